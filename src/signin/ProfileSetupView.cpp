/*
 * Collects a new user's name, affiliation and agreement to the terms, and leaves acting on them to
 * the owner through signals. Typing and ticking emit a change signal and call refresh(), which
 * derives the error labels and enabled states from the fields, their touched flags,
 * m_eulaErrorShown and m_inFlight. Return or submit() marks fields as touched, so a fresh form
 * shows no errors while it is being filled in. submit() emits nextRequested() only for a complete
 * form with no request in flight, which the owner reports through setInFlight(). The terms start
 * as a loading text and are read and laid out again at each show.
 */
#include "signin/ProfileSetupView.h"

#include "signin/SignInStyle.h"
#include "signin/TermsText.h"

#include "core/Text.h"
#include "ui/ButtonStyles.h"
#include "ui/UrlRouter.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace signin {

const QString ProfileSetupView::termsFailedText = QStringLiteral("Terms of Service failed to load.");
const QString ProfileSetupView::termsLoadingText = QStringLiteral("Loading Terms of Service…");

namespace {

// Created hidden, so the form opens without errors; refresh() shows it once its condition is met.
QLabel *redLabel(const QString &text, int px, QWidget *parent)
{
    auto *l = label(text, textFont(px), false, false, ProfileSetupView::fieldWidth, parent);
    l->setStyleSheet(QStringLiteral("color: #e0443a;"));
    l->hide();
    return l;
}

// Spaces and tabs alone do not count: "  " is not filled, " Ann " is. The field's own text is not
// changed.
bool filled(const QLineEdit *e) { return !core::trimSpacesTabs(e->text()).isEmpty(); }

} // namespace

ProfileSetupView::ProfileSetupView(QWidget *parent) : QWidget(parent), m_eulaContent(termsLoadingText)
{
    setObjectName(QStringLiteral("profileSetupView"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(20);
    v->addWidget(label(QStringLiteral("Welcome! Set up your profile."), textFont(20, QFont::DemiBold), false, true),
                 0, Qt::AlignHCenter);
    v->addWidget(label(QStringLiteral("Enter your name and affiliation, then review the Terms below."), textFont(13),
                       true, true, fieldWidth),
                 0, Qt::AlignHCenter);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(12);
    fields->addWidget(buildField(m_first, QStringLiteral("First name"), QStringLiteral("First name is required."),
                                 QStringLiteral("firstName")));
    fields->addWidget(buildField(m_last, QStringLiteral("Last name"), QStringLiteral("Last name is required."),
                                 QStringLiteral("lastName")));
    fields->addWidget(buildField(m_affiliation, QStringLiteral("e.g. 'Stanford Genetics Lab'"),
                                 QStringLiteral("Affiliation is required."), QStringLiteral("affiliation")));
    // textEdited fires for the user's typing but not for setText(), so a value passed to
    // setFirstName() is not reported back to its sender. The other two fields work the same way.
    connect(m_first.edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        emit firstNameChanged(t);
        refresh();
    });
    connect(m_last.edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        emit lastNameChanged(t);
        refresh();
    });
    connect(m_affiliation.edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        emit affiliationChanged(t);
        refresh();
    });
    v->addLayout(fields);

    // The terms box.
    auto *terms = new QVBoxLayout;
    terms->setSpacing(6);
    terms->addWidget(label(QStringLiteral("Terms of Service"), textFont(12, QFont::Medium), true));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("termsBox"));
    scroll->setFixedSize(fieldWidth, 280);
    scroll->setWidgetResizable(true);
    // A permanent bar keeps the text width constant, so rows do not wrap anew when the content
    // outgrows the 280 px box. Sideways scrolling is not needed because the rows wrap.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#termsBox { border: 0.5px solid palette(mid); "
                                         "border-radius: 6px; background: palette(base); }"));
    // Container for the rows that showTerms() creates. As the scroll area's resizable widget it
    // follows the box's width and grows in height with its content.
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("termsRows"));
    rows->setBackgroundRole(QPalette::Base);
    rows->setAutoFillBackground(true);
    m_termsRows = new QVBoxLayout(rows);
    m_termsRows->setContentsMargins(10, 10, 10, 10);
    m_termsRows->setSpacing(4);
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    terms->addWidget(scroll);
    v->addLayout(terms);

    // The agreement.
    auto *agreement = new QVBoxLayout;
    agreement->setSpacing(4);
    m_agree = new QCheckBox(QStringLiteral("I have read and agree to the Terms of Service."), this);
    m_agree->setObjectName(QStringLiteral("agreeBox"));
    m_agree->setFont(textFont(12));
    m_agree->setFixedWidth(fieldWidth);
    m_agree->setStyleSheet(QStringLiteral("QCheckBox { padding: 8px 10px; border-radius: 6px; "
                                          "background: rgba(128,128,128,0.08); }"));
    // Ticking and unticking both clear the error; only submit() raises it. Unlike textEdited,
    // toggled also fires for a change made by setAgreedEULA(), so that one is reported as well.
    connect(m_agree, &QCheckBox::toggled, this, [this](bool on) {
        m_eulaErrorShown = false;
        emit agreedEULAChanged(on);
        refresh();
    });
    agreement->addWidget(m_agree);
    m_eulaError = redLabel(QStringLiteral("You must agree to the Terms of Service to continue."), 12, this);
    m_eulaError->setObjectName(QStringLiteral("eulaError"));
    agreement->addWidget(m_eulaError);
    v->addLayout(agreement);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_back = new QPushButton(QStringLiteral("Back"), this);
    m_back->setObjectName(QStringLiteral("backButton"));
    ui::styleBorderlessButton(m_back);
    connect(m_back, &QPushButton::clicked, this, &ProfileSetupView::goBack);
    m_next = new QPushButton(QStringLiteral("Next"), this);
    m_next->setObjectName(QStringLiteral("setupNextButton"));
    ui::styleProminentButton(m_next);
    connect(m_next, &QPushButton::clicked, this, &ProfileSetupView::submit);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    // A layout cannot be given a fixed width, so a widget carries the row. Its margins are zeroed
    // because a widget's layout otherwise takes the style's default insets, which would shift the
    // buttons out of line with the fields.
    auto *buttonRow = new QWidget(this);
    buttonRow->setFixedWidth(fieldWidth);
    buttonRow->setLayout(buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    v->addWidget(buttonRow, 0, Qt::AlignHCenter);

    // Puts the loading text in the box until the first showEvent() reads the terms.
    showTerms(m_eulaContent);
    // Must follow the creation of all fields, labels and buttons, which refresh() uses without
    // null checks.
    refresh();
}

// Creates the edit and its error label and stores them in `field`. The Return handler keeps a
// reference to `field`, so it must be a member that lives as long as the view, not a local
// variable.
QWidget *ProfileSetupView::buildField(Field &field, const QString &placeholder, const QString &errorText,
                                      const QString &name)
{
    auto *group = new QWidget(this);
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    field.edit = new QLineEdit(group);
    field.edit->setObjectName(name + QStringLiteral("Field"));
    field.edit->setPlaceholderText(placeholder);
    field.edit->setFont(textFont(14));
    field.edit->setFixedWidth(fieldWidth);
    field.edit->setInputMethodHints(Qt::ImhNoPredictiveText);
    // Return does not submit the form. It marks this one field as touched, so its error appears if
    // it is still blank.
    connect(field.edit, &QLineEdit::returnPressed, this, [this, &field] {
        field.touched = true;
        refresh();
    });
    v->addWidget(field.edit);
    field.error = redLabel(errorText, 12, group);
    field.error->setObjectName(name + QStringLiteral("Error"));
    v->addWidget(field.error);
    return group;
}

// These return the text as typed, surrounding blanks included, although validity is judged on the
// trimmed text.
QString ProfileSetupView::firstName() const { return m_first.edit->text(); }
QString ProfileSetupView::lastName() const { return m_last.edit->text(); }
QString ProfileSetupView::affiliation() const { return m_affiliation.edit->text(); }
bool ProfileSetupView::agreedEULA() const { return m_agree->isChecked(); }

// An equal text is not set again: setText() moves the cursor to the end and clears the undo
// history, which would disturb typing if the owner passes each reported change back. The other two
// text setters do the same.
void ProfileSetupView::setFirstName(const QString &value)
{
    if (m_first.edit->text() != value)
        m_first.edit->setText(value);
    refresh();
}
void ProfileSetupView::setLastName(const QString &value)
{
    if (m_last.edit->text() != value)
        m_last.edit->setText(value);
    refresh();
}
void ProfileSetupView::setAffiliation(const QString &value)
{
    if (m_affiliation.edit->text() != value)
        m_affiliation.edit->setText(value);
    refresh();
}
// Needs no refresh() of its own, because a real change fires toggled and that handler calls it.
void ProfileSetupView::setAgreedEULA(bool value)
{
    if (m_agree->isChecked() != value)
        m_agree->setChecked(value);
}
// While set, the fields and both buttons are disabled and submit() emits nothing.
void ProfileSetupView::setInFlight(bool value)
{
    m_inFlight = value;
    refresh();
}

bool ProfileSetupView::firstNameValid() const { return filled(m_first.edit); }
bool ProfileSetupView::lastNameValid() const { return filled(m_last.edit); }
bool ProfileSetupView::affiliationValid() const { return filled(m_affiliation.edit); }

// Hides the errors but keeps the text and the tick, so a user who comes back finds the earlier
// input without red text. The flags are reset before the signal, so listeners meet a view that is
// already up to date.
void ProfileSetupView::goBack()
{
    m_first.touched = m_last.touched = m_affiliation.touched = false;
    m_eulaErrorShown = false;
    refresh();
    emit backRequested();
}

// Marks everything before checking, so all missing parts are reported together and not one per
// attempt. The conditions are tested here as well as in refresh(), so a direct call cannot get
// past them.
void ProfileSetupView::submit()
{
    m_first.touched = m_last.touched = m_affiliation.touched = true;
    if (!agreedEULA())
        m_eulaErrorShown = true;
    refresh();
    if (!firstNameValid() || !lastNameValid() || !affiliationValid())
        return;
    if (agreedEULA() && !m_inFlight)
        emit nextRequested();
}

// An untouched field shows no error but still blocks Next. With "Ann", "Lee" and an affiliation of
// two spaces, Next is disabled at once, while the affiliation error waits until Return or submit()
// has touched that field.
void ProfileSetupView::refresh()
{
    m_first.error->setVisible(m_first.touched && !firstNameValid());
    m_last.error->setVisible(m_last.touched && !lastNameValid());
    m_affiliation.error->setVisible(m_affiliation.touched && !affiliationValid());
    for (QLineEdit *e : {m_first.edit, m_last.edit, m_affiliation.edit})
        e->setEnabled(!m_inFlight);
    m_eulaError->setVisible(m_eulaErrorShown);
    m_back->setEnabled(!m_inFlight);
    m_next->setEnabled(firstNameValid() && lastNameValid() && affiliationValid() && agreedEULA() && !m_inFlight);
}

// A file that cannot be opened and content for which utf8Text() gives no value both yield
// termsFailedText, so the box shows a message in either case.
QString ProfileSetupView::loadEULA(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return termsFailedText;
    return core::utf8Text(file.readAll()).value_or(termsFailedText);
}

// Reads the file at each show, so a failed load is tried again the next time. The bundled
// resources are loaded before loadEULA() opens its default path.
void ProfileSetupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadBundledResources();
    m_eulaContent = loadEULA();
    showTerms(m_eulaContent);
}

void ProfileSetupView::showTerms(const QString &content)
{
    // takeAt() hands over the item and returns null once the layout is empty, which ends the loop.
    // The widget is deleted while its item can still name it, and a bullet's container takes its
    // dot and text along. Spacers have no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_termsRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const TermsRow &row : renderTerms(content)) {
        if (row.kind == TermsRow::Kind::gap) {
            m_termsRows->addSpacing(8);
            continue;
        }
        const QFont::Weight weight = row.kind == TermsRow::Kind::heading1   ? QFont::Bold
                                     : row.kind == TermsRow::Kind::heading2 ? QFont::DemiBold
                                     : row.kind == TermsRow::Kind::heading3 ? QFont::DemiBold
                                                                            : QFont::Normal;
        auto *text = new QLabel(row.text);
        // Set explicitly because QLabel's default format guesses from the content, so a plain row
        // containing something like <b> could be taken for markup.
        text->setTextFormat(row.rich ? Qt::RichText : Qt::PlainText);
        text->setFont(textFont(termsFontPixels(row.kind), weight));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        // If QLabel opened external links itself, it would not emit linkActivated, and they would
        // bypass UrlRouter.
        text->setOpenExternalLinks(false);
        connect(text, &QLabel::linkActivated, this, [](const QString &link) { ui::UrlRouter::open(link); });
        // Extra pixels above a heading, on top of the layout's spacing of 4: a second-level
        // heading after a text row starts 4 + 8 = 12 px below it. Other kinds keep 0.
        int above = 0;
        if (row.kind == TermsRow::Kind::heading3)
            above = 6;
        else if (row.kind == TermsRow::Kind::heading2)
            above = 8;
        else if (row.kind == TermsRow::Kind::heading1)
            above = 10;
        // The dot and the text are separate labels, so wrapped lines align under the text and not
        // under the dot. Top alignment keeps the dot beside the first line, and stretch 1 gives
        // the text the remaining width.
        if (row.kind == TermsRow::Kind::bullet) {
            auto *item = new QWidget;
            auto *h = new QHBoxLayout(item);
            h->setContentsMargins(12, 0, 0, 0);
            h->setSpacing(6);
            auto *dot = new QLabel(QStringLiteral("•"));
            dot->setFont(textFont(12));
            h->addWidget(dot, 0, Qt::AlignTop);
            h->addWidget(text, 1, Qt::AlignTop);
            m_termsRows->addWidget(item);
        } else {
            text->setContentsMargins(0, above, 0, 0);
            m_termsRows->addWidget(text);
        }
    }
    // Takes up spare height, so short content such as the failure text stays at the top of the
    // box. It is a layout item too, and the next call's clearing loop removes it.
    m_termsRows->addStretch(1);
}

} // namespace signin
