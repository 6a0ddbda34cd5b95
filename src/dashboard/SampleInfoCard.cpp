/*
 * Shows the facts of an opened sample and turns the user's edits into calls on the shared
 * AppState. Data comes in through refresh(), which makes texts from the stored record, hands them
 * to the rows and then sets the rights and the action buttons; it runs at construction, on a new
 * record, and when the profile or the open sample id changes. Edits go the other way: a row keeps
 * a draft, closes its editor and calls the commit function the card gave it. A row does not adopt
 * the value it sends, so the old one stays on show until setInfo() brings a record with the new
 * one.
 */
#include "dashboard/SampleInfoCard.h"

#include "core/Text.h"
#include "curation/CommunityAnnotationsAPI.h"
#include "dashboard/NumberText.h"
#include "dashboard/SectionCard.h"
#include "ui/Appearance.h"
#include "ui/LabelColors.h"
#include "ui/PlainMessageBox.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace infocard {

namespace {

const QString dash = QStringLiteral("\u2014");
constexpr int labelWidth = 110;
constexpr int fieldWidth = 260;
// The label's 110 pixels plus the row spacing of 4, so the hints and the note start under the
// input field. It has to follow labelWidth and that spacing.
constexpr int hintIndent = 114;

// The style hint lets Qt pick some fixed-pitch font where no family is called "monospace".
QFont monoFont(int px)
{
    QFont f = QApplication::font();
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(px);
    return f;
}

// Sample names and metadata pass through here, and Qt would otherwise render a text that looks
// like HTML as rich text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Colours set on a label's palette follow the appearance.
void tint(QWidget *w, ui::AdaptiveColor color, double opacity)
{
    ui::followAppearance(w, [w, color, opacity] {
        // The palette is read afresh on each change and only the two text roles are replaced, so
        // the widget's other colours are kept.
        QPalette pal = w->palette();
        QColor c = color.current();
        c.setAlphaF(float(opacity));
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::ButtonText, c);
        w->setPalette(pal);
    });
}

QLabel *factLabel(const QString &label, QWidget *parent)
{
    auto *l = plainLabel(label + u':', parent);
    l->setFont(monoFont(12));
    l->setMinimumWidth(labelWidth);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tint(l, ui::Color::brandNavy, 0.6);
    return l;
}

QLabel *factValue(QWidget *parent)
{
    auto *l = plainLabel(QString(), parent);
    l->setFont(monoFont(12));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tint(l, ui::Color::brandNavy, 1.0);
    return l;
}

QToolButton *pencilButton(const QString &help, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIconSize(QSize(10, 10));
    b->setCursor(Qt::PointingHandCursor);
    b->setToolTip(help);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; }"));
    // The colour is handed over when the icon is made, so the icon has to be made again when the
    // appearance changes.
    ui::followAppearance(b, [b] {
        QColor c = ui::Color::brandNavy.current();
        c.setAlphaF(0.55f);
        b->setIcon(ui::Symbols::icon(QStringLiteral("pencil"), c));
    });
    return b;
}

QLineEdit *editorField(const QString &placeholder, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setPlaceholderText(placeholder);
    f->setFont(monoFont(12));
    f->setMaximumWidth(fieldWidth);
    return f;
}

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *b = new QPushButton(title, parent);
    QFont f = b->font();
    f.setPixelSize(11);
    b->setFont(f);
    return b;
}

// Both rows judge a draft by this one rule, so text that counts as blank for the Save button or
// the hints also counts as blank on saving.
QString trimmed(const QString &s) { return core::trimSpacesTabs(s); }

} // namespace

// --- Name ---

EditableInfoRow::EditableInfoRow(const QString &label, const QString &placeholder, QWidget *parent)
    : QWidget(parent), m_label(label)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(factLabel(label, this));
    m_valueLabel = factValue(this);
    m_valueLabel->setObjectName(QStringLiteral("nameValue"));
    m_pencil = pencilButton(QStringLiteral("Edit ") + label.toLower(), this);
    m_pencil->setObjectName(QStringLiteral("editNameButton"));
    m_field = editorField(placeholder, this);
    m_field->setObjectName(QStringLiteral("nameField"));
    m_save = smallButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveNameButton"));
    m_cancel = smallButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelNameButton"));
    // All five widgets share one row for good; showState() picks which are seen, either value and
    // pencil or field, Save and Cancel.
    for (QWidget *w : std::initializer_list<QWidget *>{m_valueLabel, m_pencil, m_field, m_save, m_cancel})
        row->addWidget(w);
    row->addStretch(1);
    m_field->installEventFilter(this);
    connect(m_pencil, &QToolButton::clicked, this, &EditableInfoRow::startEditing);
    // Return reaches save() even while a blank draft has the Save button off; save() then closes
    // the editor without a commit.
    connect(m_field, &QLineEdit::returnPressed, this, &EditableInfoRow::save);
    connect(m_save, &QPushButton::clicked, this, &EditableInfoRow::save);
    connect(m_cancel, &QPushButton::clicked, this, &EditableInfoRow::cancel);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_save->setEnabled(!trimmed(t).isEmpty()); });
    showState();
}

// Leaves the field alone, so a record that arrives during editing does not overwrite what the user
// is typing. save() then compares the draft with this newer value.
void EditableInfoRow::setValue(const QString &value)
{
    m_value = value;
    m_valueLabel->setText(value);
}

void EditableInfoRow::setEditable(bool editable)
{
    // Losing the right to edit closes an open editor, while a repeated true leaves it open;
    // refresh() calls this for each new record. A draft left behind in the hidden field does no
    // harm, as startEditing() fills the field again.
    m_editable = editable;
    if (!editable)
        m_editing = false;
    showState();
}

QString EditableInfoRow::draft() const { return m_field->text(); }
QString EditableInfoRow::valueText() const { return m_valueLabel->text(); }

void EditableInfoRow::showState()
{
    const bool editing = m_editable && m_editing;
    m_valueLabel->setVisible(!editing);
    m_pencil->setVisible(m_editable && !editing);
    m_field->setVisible(editing);
    m_save->setVisible(editing);
    m_cancel->setVisible(editing);
}

void EditableInfoRow::startEditing()
{
    if (!m_editable)
        return;
    m_field->setText(m_value);
    m_editing = true;
    showState();
    m_field->setFocus(Qt::OtherFocusReason);
}

void EditableInfoRow::save()
{
    // A second trigger, after the editor has closed, must not commit again.
    if (!m_editing)
        return;
    const QString t = trimmed(m_field->text());
    // The editor closes before the change is sent.
    m_editing = false;
    showState();
    // A name can't be cleared here: a blank draft is dropped and the old name stays. The
    // comparison respects case, so changing "s1" to "S1" is sent, while "S1" with trailing spaces
    // against a stored "S1" is not.
    if (!t.isEmpty() && t != m_value && m_commit)
        m_commit(t);
}

void EditableInfoRow::cancel()
{
    m_editing = false;
    m_field->clear();
    showState();
}

bool EditableInfoRow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees Escape before the field does, and returning true stops it there, so the key
    // cancels the edit and does not travel on to a parent widget.
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Disease type ---

TumorTypeEditableRow::TumorTypeEditableRow(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(factLabel(QStringLiteral("Disease Type"), this));
    m_valueLabel = factValue(this);
    m_valueLabel->setObjectName(QStringLiteral("diseaseValue"));
    m_pencil = pencilButton(QStringLiteral("Edit disease type"), this);
    m_pencil->setObjectName(QStringLiteral("editDiseaseButton"));
    m_field = editorField(QStringLiteral("Type to search \u2014 e.g. \"lymp\" for Lymphoma"), this);
    m_field->setObjectName(QStringLiteral("diseaseField"));
    m_save = smallButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveDiseaseButton"));
    m_cancel = smallButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelDiseaseButton"));
    for (QWidget *w : std::initializer_list<QWidget *>{m_valueLabel, m_pencil, m_field, m_save, m_cancel})
        row->addWidget(w);
    row->addStretch(1);
    column->addLayout(row);

    m_hints = new QListWidget(this);
    m_hints->setObjectName(QStringLiteral("diseaseHints"));
    m_hints->setFont(monoFont(11));
    m_hints->setMaximumSize(fieldWidth, 120);
    m_hints->setFrameShape(QFrame::NoFrame);
    // Without selection and focus the list is purely clickable: choosing a hint leaves the
    // keyboard in the field, so the user can go on typing or press Return.
    m_hints->setSelectionMode(QAbstractItemView::NoSelection);
    m_hints->setFocusPolicy(Qt::NoFocus);
    m_hints->setCursor(Qt::PointingHandCursor);
    m_hints->setStyleSheet(QStringLiteral(
        "QListWidget { border: 1px solid rgba(128,128,128,0.35); border-radius: 4px;"
        " background: rgba(128,128,128,0.06); }"
        "QListWidget::item { padding: 3px 6px; }"));
    auto *hintsRow = new QHBoxLayout;
    hintsRow->setContentsMargins(hintIndent, 0, 0, 0);
    hintsRow->addWidget(m_hints);
    hintsRow->addStretch(1);
    column->addLayout(hintsRow);

    m_freeText = new QWidget(this);
    m_freeText->setObjectName(QStringLiteral("freeTextHint"));
    auto *note = new QHBoxLayout(m_freeText);
    note->setContentsMargins(hintIndent, 0, 0, 0);
    note->setSpacing(4);
    auto *noteIcon = new QLabel(m_freeText);
    noteIcon->setPixmap(ui::Symbols::pixmap(QStringLiteral("text.badge.plus"), 9, ui::Color::accentOrange(),
                                            devicePixelRatioF()));
    auto *noteText = plainLabel(QStringLiteral("No vocabulary match \u2014 will be stored as free text."), m_freeText);
    QFont small = noteText->font();
    small.setPixelSize(9);
    noteText->setFont(small);
    ui::followAppearance(noteText, [noteText] {
        QPalette pal = noteText->palette();
        pal.setColor(QPalette::WindowText, ui::secondaryLabel(QApplication::palette()));
        noteText->setPalette(pal);
    });
    note->addWidget(noteIcon);
    note->addWidget(noteText);
    note->addStretch(1);
    column->addWidget(m_freeText);

    m_field->installEventFilter(this);
    connect(m_pencil, &QToolButton::clicked, this, &TumorTypeEditableRow::startEditing);
    connect(m_field, &QLineEdit::returnPressed, this, &TumorTypeEditableRow::save);
    connect(m_save, &QPushButton::clicked, this, &TumorTypeEditableRow::save);
    connect(m_cancel, &QPushButton::clicked, this, &TumorTypeEditableRow::cancel);
    // Typing, a clicked hint and clearing the field all come through this signal. Setting a text
    // equal to the present one emits nothing, which is why showState() also calls updateHints()
    // itself.
    connect(m_field, &QLineEdit::textChanged, this, &TumorTypeEditableRow::updateHints);
    // A hint only fills the draft; saving stays the user's step.
    connect(m_hints, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { setDraft(item->text()); });
    showState();
}

// Keeps two forms of the value: the raw optional, from which the editor starts, and the finished
// text shown to those who can't edit. The raw one lets an absent type open an empty field and not
// one holding a dash.
void TumorTypeEditableRow::setValue(const std::optional<QString> &value, const QString &plainText)
{
    m_value = value;
    m_plainText = plainText;
    showState();
}

void TumorTypeEditableRow::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable)
        m_editing = false;
    showState();
}

QString TumorTypeEditableRow::draft() const { return m_field->text(); }
// When a hint was clicked, the text is already a copy. That matters because the change signal
// leads to updateHints(), which clears the list and so deletes the clicked item.
void TumorTypeEditableRow::setDraft(const QString &text) { m_field->setText(text); }
QString TumorTypeEditableRow::valueText() const { return m_valueLabel->text(); }

void TumorTypeEditableRow::showState()
{
    const bool editing = m_editable && m_editing;
    if (m_editable) {
        // For an editor, an absent, empty or blank type shows as a dash; only the label gets it,
        // and m_value stays as it was.
        const QString shown = trimmed(m_value.value_or(QString()));
        m_valueLabel->setText(shown.isEmpty() ? dash : shown);
    } else {
        m_valueLabel->setText(m_plainText);
    }
    m_valueLabel->setVisible(!editing);
    m_pencil->setVisible(m_editable && !editing);
    m_field->setVisible(editing);
    m_save->setVisible(editing);
    m_cancel->setVisible(editing);
    // Opening or closing the editor changes whether hints may show, even when the text in the
    // field stays the same.
    updateHints();
}

QStringList TumorTypeEditableRow::shownSuggestions() const
{
    QStringList out;
    // isHidden() reports the list's own flag, so the answer holds even while the card itself is
    // not on screen; isVisible() would be false then.
    if (m_hints->isHidden())
        return out;
    for (int i = 0; i < m_hints->count(); ++i)
        out << m_hints->item(i)->text();
    return out;
}

bool TumorTypeEditableRow::showsFreeTextHint() const { return !m_freeText->isHidden(); }

// Works out the list and the note from the draft, the vocabulary and the editing state, so it can
// be called at any time. With "Lymphoma" in the vocabulary, "lymp" lists it, while "lymphoma" is
// an exact match regardless of case and hides both list and note. For the same reason the list
// closes once a hint has been clicked.
void TumorTypeEditableRow::updateHints()
{
    const QString q = trimmed(m_field->text());
    bool exact = false;
    for (const QString &entry : m_vocabulary)
        exact = exact || entry.compare(q, Qt::CaseInsensitive) == 0;
    const bool show = m_editable && m_editing && !q.isEmpty() && !exact;
    const QStringList hints = show ? SampleInfoCard::suggestions(m_vocabulary, q) : QStringList();
    m_hints->clear();
    m_hints->addItems(hints); // list items show plain text
    m_hints->setVisible(!hints.isEmpty());
    if (!hints.isEmpty()) {
        // The first row's height stands for all, and the 2 pixels are the border's top and bottom.
        // With rows of 20 pixels, three hints need 62; ten would need 202, so the list stops at
        // 120 and scrolls.
        const int rows = m_hints->sizeHintForRow(0) * int(hints.size()) + 2;
        m_hints->setFixedHeight(std::min(120, rows));
    }
    // Until the vocabulary has loaded, an empty result says nothing about a match, so the note
    // waits. After a failed load the vocabulary is empty and the note shows for any draft that
    // isn't blank.
    m_freeText->setVisible(show && hints.isEmpty() && m_vocabularyLoaded);
}

void TumorTypeEditableRow::startEditing()
{
    if (!m_editable)
        return;
    m_field->setText(m_value.value_or(QString()));
    m_editing = true;
    // The vocabulary is fetched on the first edit, so merely viewing a sample costs no request.
    // The started flag keeps closing and reopening the editor during the load from sending a
    // second one.
    if (!m_vocabularyLoaded && !m_vocabularyStarted) {
        m_vocabularyStarted = true;
        loadVocabulary();
    }
    showState();
    m_field->setFocus(Qt::OtherFocusReason);
}

// Once per row: a failure counts as loaded and shows nothing.
QCoro::Task<void> TumorTypeEditableRow::loadVocabulary()
{
    const core::CancelToken token = m_loadTask.renew();
    // The row can be destroyed while the request is under way, so after the wait no member may be
    // touched before this pointer has been checked.
    QPointer<TumorTypeEditableRow> self(this);
    QStringList vocabulary;
    try {
        if (m_loader)
            vocabulary = co_await m_loader(token);
    } catch (const core::Cancelled &) {
        co_return;
    } catch (...) {
    }
    if (!self || token.isCancelled())
        co_return;
    m_vocabulary = vocabulary;
    m_vocabularyLoaded = true;
    // The user may have typed a good part of a word by now, so the present draft is matched at
    // once and does not wait for the next key.
    updateHints();
}

void TumorTypeEditableRow::save()
{
    if (!m_editing)
        return;
    const QString t = trimmed(m_field->text());
    m_editing = false;
    showState();
    QString result = t;
    // Typed text takes the spelling of the first entry that equals it apart from case, so
    // "lymphoma" is stored as "Lymphoma". Text without such an entry is kept as typed, which is
    // the free-text case the note announces.
    for (const QString &entry : m_vocabulary)
        if (entry.compare(t, Qt::CaseInsensitive) == 0) {
            result = entry;
            break;
        }
    if (!m_commit)
        return;
    // Unlike the name, the type can be removed: a blank draft commits nullopt, which the card
    // turns into an explicit clearing.
    if (result.isEmpty()) {
        m_commit(std::nullopt);
        return;
    }
    // The comparison follows the change of spelling, so a stored "lymphoma" that is opened and
    // saved untouched is still sent as "Lymphoma" when the vocabulary has that entry.
    if (result == m_value.value_or(QString()))
        return;
    m_commit(result);
}

void TumorTypeEditableRow::cancel()
{
    m_editing = false;
    m_field->clear();
    showState();
}

bool TumorTypeEditableRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace infocard

using namespace infocard;

// --- The card ---

SampleInfoCard::Facts SampleInfoCard::factsOf(const SampleInfo &info)
{
    // Missing metadata and a missing key both give nullopt, so callers needn't tell them apart.
    auto meta = [&](const QString &key) -> std::optional<QString> {
        if (!info.metadata)
            return std::nullopt;
        const auto it = info.metadata->constFind(key);
        if (it == info.metadata->cend())
            return std::nullopt;
        return it->stringValue();
    };
    // A text that parses as a number is formatted anew; any other is kept as it came.
    auto numberOrText = [](const QString &t) {
        const auto x = core::parseCDouble(t);
        return x ? numberText(*x) : t;
    };
    Facts f;
    f.sampleName = info.sampleName;
    f.diseaseType = meta(QStringLiteral("Tumor Type")).value_or(dash);
    const auto coverage = meta(QStringLiteral("Mean Coverage"));
    f.coverage = coverage ? numberOrText(*coverage) + u'x' : dash;
    const QString purity = meta(QStringLiteral("Purity")).value_or(QString());
    const QString ploidy = meta(QStringLiteral("Ploidy")).value_or(QString());
    // One dash stands for the pair only when both are absent or empty. Otherwise both halves are
    // written around the slash. The x follows a ploidy that is a number, such as "2", while a text
    // such as "diploid" goes without it.
    if (purity.isEmpty() && ploidy.isEmpty())
        f.purityPloidy = dash;
    else
        f.purityPloidy = percentText(purity) + QStringLiteral(" / ") +
                         (core::parseCDouble(ploidy) ? numberOrText(ploidy) + u'x' : ploidy);
    f.reportId = info.reportId;
    f.date = info.reportDate;
    return f;
}

// Gives the type without the dash that factsOf() puts in for an absent one, since a dash in the
// edit field could be saved as if it were a disease.
std::optional<QString> SampleInfoCard::tumorTypeOf(const SampleInfo &info)
{
    if (!info.metadata)
        return std::nullopt;
    const auto it = info.metadata->constFind(QStringLiteral("Tumor Type"));
    if (it == info.metadata->cend())
        return std::nullopt;
    return it->stringValue();
}

// Matches without regard to case and puts entries that start with the query before those that
// merely contain it, each group in vocabulary order. For "lymp", the entries "B-cell lymphoma",
// "Lymphoma", "Melanoma" give "Lymphoma", then "B-cell lymphoma". An empty query would match
// everything; updateHints() doesn't ask with one.
QStringList SampleInfoCard::suggestions(const QStringList &vocabulary, const QString &query)
{
    const QString q = query.toLower();
    QStringList starts, contains;
    for (const QString &entry : vocabulary) {
        const QString lower = entry.toLower();
        if (lower.startsWith(q))
            starts << entry;
        else if (lower.contains(q))
            contains << entry;
    }
    return starts + contains;
}

SampleInfoCard::SampleInfoCard(AppState *state, const SampleInfo &info, Widgets widgets, QWidget *parent)
    : QWidget(parent), m_state(state), m_widgets(std::move(widgets)), m_info(info)
{
    setObjectName(QStringLiteral("sampleInfoCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("sampleActions"));
    m_actionRow = new QHBoxLayout(m_actions);
    m_actionRow->setContentsMargins(0, 0, 0, 0);
    m_actionRow->setSpacing(12);
    column->addWidget(new SectionHeader(QStringLiteral("Sample Information"), m_actions, this));

    // This button and Delete are made once and live as long as the card. They enter the action row
    // only in rebuildActions(), when there is a sample id.
    m_assistant = new QToolButton(m_actions);
    m_assistant->setObjectName(QStringLiteral("assistantButton"));
    m_assistant->setAutoRaise(true);
    m_assistant->setIconSize(QSize(20, 20));
    m_assistant->setToolTip(QStringLiteral("Assistant \u2014 ask about this sample"));
    m_assistant->setCursor(Qt::PointingHandCursor);
    m_assistant->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    ui::followAppearance(m_assistant, [this] {
        m_assistant->setIcon(ui::Symbols::icon(QStringLiteral("sparkles"), QApplication::palette().color(QPalette::WindowText)));
    });
    connect(m_assistant, &QToolButton::clicked, this, &SampleInfoCard::toggleAssistant);
    m_delete = new QToolButton(m_actions);
    m_delete->setObjectName(QStringLiteral("deleteSampleButton"));
    m_delete->setAutoRaise(true);
    m_delete->setIconSize(QSize(20, 20));
    m_delete->setToolTip(QStringLiteral("Delete this sample"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_delete->setIcon(ui::Symbols::icon(QStringLiteral("trash"), QColor(255, 59, 48)));
    connect(m_delete, &QToolButton::clicked, this, &SampleInfoCard::askDelete);

    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(16, 0, 16, 0);
    columns->setSpacing(0);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    // The value parameter is a reference to the member pointer, so one call makes the label,
    // places it and stores it for refresh() to fill.
    auto factRow = [this](QVBoxLayout *col, const QString &label, QLabel *&value, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(factLabel(label, this), 0, Qt::AlignTop);
        value = factValue(this);
        value->setObjectName(name);
        value->setWordWrap(true);
        row->addWidget(value, 1, Qt::AlignTop);
        col->addLayout(row);
    };
    m_name = new EditableInfoRow(QStringLiteral("Sample Name"), QStringLiteral("Enter a sample name"), this);
    m_name->setObjectName(QStringLiteral("nameRow"));
    left->addWidget(m_name);
    m_disease = new TumorTypeEditableRow(this);
    m_disease->setObjectName(QStringLiteral("diseaseRow"));
    left->addWidget(m_disease);
    factRow(left, QStringLiteral("Coverage"), m_coverage, QStringLiteral("coverageValue"));
    factRow(left, QStringLiteral("Purity/Ploidy"), m_purity, QStringLiteral("purityValue"));
    // The stretch takes up spare height, so the rows stay at the top when the other column is
    // taller.
    left->addStretch(1);
    factRow(right, QStringLiteral("Report ID"), m_reportId, QStringLiteral("reportIdValue"));
    factRow(right, QStringLiteral("Date"), m_date, QStringLiteral("dateValue"));
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    column->addLayout(columns);

    // The callbacks hold a guarded pointer to the state, which may go before they run. They read
    // the open sample id when the user saves, not when the card is made.
    QPointer<AppState> s = m_state;
    m_name->setCommit([s](QString name) {
        if (s && s->currentCloudSampleId())
            s->updateSample(*s->currentCloudSampleId(), std::move(name), std::nullopt);
    });
    m_disease->setCommit([s](std::optional<QString> type) {
        if (!s || !s->currentCloudSampleId())
            return;
        // The disease type has three cases to tell apart: a new value, an explicit clearing, and
        // no mention at all, which is the plain nullopt that the name's commit passes. Folding the
        // last two together would make every rename wipe the type.
        s->updateSample(*s->currentCloudSampleId(), std::nullopt,
                        type ? ExplicitOptional<QString>::set(*type) : ExplicitOptional<QString>::cleared());
    });
    m_disease->setLoader([s](core::CancelToken token) -> QCoro::Task<QStringList> {
        if (!s)
            co_return QStringList();
        // The capture lives in the lambda object and not in the coroutine's frame, so s is used
        // only before the wait. Code added after it must not touch s, as the row and its loader
        // may be gone.
        co_return co_await CommunityAnnotationsAPI::tumorTypes(s->client(), token);
    });

    // The rights hang on the user and the open sample as well as on the record, so these changes
    // refresh the card too; a new record comes through setInfo().
    if (m_state) {
        connect(m_state, &AppState::userProfileChanged, this, &SampleInfoCard::refresh);
        connect(m_state, &AppState::currentCloudSampleIdChanged, this, &SampleInfoCard::refresh);
    }
    refresh();
}

SampleInfoCard::~SampleInfoCard()
{
    // The box is a child of the window, not of the card, and would outlive it. Deleting it here,
    // while the members still exist, also lets its destroyed handler reset m_pendingDelete without
    // harm.
    if (m_confirmation)
        delete m_confirmation;
}

void SampleInfoCard::setInfo(const SampleInfo &info)
{
    m_info = info;
    refresh();
}

bool SampleInfoCard::canEdit() const
{
    // A record that doesn't say who owns it counts as not owned, so the pencils stay hidden.
    return m_state && m_state->currentCloudSampleId() && m_info.isOwnerRaw.value_or(false);
}

QStringList SampleInfoCard::factTexts() const
{
    // The order is that of the screen: the left column from the top, then the right one.
    return {m_name->valueText(), m_disease->valueText(), m_coverage->text(), m_purity->text(),
            m_reportId->text(), m_date->text()};
}

void SampleInfoCard::refresh()
{
    const Facts f = factsOf(m_info);
    const bool editable = canEdit();
    m_name->setValue(f.sampleName);
    m_name->setEditable(editable);
    // The disease row gets both forms and picks between them by the right set on the next line.
    // Neither call touches a draft, so an editor in use survives a refresh as long as the right
    // remains.
    m_disease->setValue(tumorTypeOf(m_info), f.diseaseType);
    m_disease->setEditable(editable);
    m_coverage->setText(f.coverage);
    m_purity->setText(f.purityPloidy);
    m_reportId->setText(f.reportId);
    m_date->setText(f.date);
    rebuildActions();
}

// The widgets are made once per sample id; the buttons follow the rights.
void SampleInfoCard::rebuildActions()
{
    const std::optional<QUuid> id = m_state ? m_state->currentCloudSampleId() : std::nullopt;
    m_actions->setVisible(id.has_value());
    // The two factory widgets belong to one sample id, so they are replaced only when it changes;
    // other refreshes leave them alone, with whatever state they hold.
    if (id != m_actionsFor) {
        delete m_annotate;
        delete m_report;
        m_actionsFor = id;
        if (id && m_widgets.annotate)
            m_annotate = m_widgets.annotate(*id, m_actions);
        if (id && m_widgets.report)
            m_report = m_widgets.report(*id, m_info.sampleName, m_actions);
        // The factory widgets go in from the front, so the row reads annotate, report, assistant,
        // delete. If one is absent the next moves up, because the position advances only for a
        // widget that exists.
        int at = 0;
        for (QWidget *w : {m_annotate.data(), m_report.data()})
            if (w)
                m_actionRow->insertWidget(at++, w);
        // Adding a widget that is already in the layout moves it, so repeating this for a later
        // sample gives no duplicates.
        m_actionRow->addWidget(m_assistant);
        m_actionRow->addWidget(m_delete);
    }
    // An id exists only when there is a state, so the left side of the && also guards the pointer.
    // The assistant is for admins and deletion for the owner; an admin who isn't the owner sees
    // only the first.
    m_assistant->setVisible(id && m_state->isAdmin());
    m_delete->setVisible(id && m_info.isOwnerRaw.value_or(false));
}

void SampleInfoCard::toggleAssistant()
{
    if (!m_state || !m_state->currentCloudSampleId())
        return;
    // The store first: the drawer opens only over a store.
    m_state->chatStore(*m_state->currentCloudSampleId());
    // Whether the drawer is open is kept in the state alone, so this toggles correctly even if
    // something else opened or closed it.
    m_state->setSampleChatPanelOpen(!m_state->sampleChatPanelOpen());
}

void SampleInfoCard::askDelete()
{
    // A second click while the question is open does nothing, so there is one box at a time.
    if (!m_state || !m_state->currentCloudSampleId() || m_confirmation)
        return;
    m_pendingDelete = *m_state->currentCloudSampleId();
    auto *box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("deleteSampleConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete this sample?"));
    // The sample name is part of the message, and plain text keeps it from being read as markup.
    ui::setPlainTexts(box, QStringLiteral("Delete this sample?"),
                      u'"' + core::isolatedName(m_info.sampleName) +
                          QStringLiteral("\" and everything associated with it (reports, access grants, "
                                         "annotations) will be permanently removed. This cannot be undone."));
    QPushButton *remove = box->addButton(QStringLiteral("Delete Sample"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDeleteButton"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    // Escape and Return both fall on Cancel, so deleting takes a deliberate choice of the other
    // button.
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The id is fixed when the question is asked. If another sample is opened before the answer,
    // the one deleted is still the one the message names.
    const QUuid presented = *m_pendingDelete;
    QPointer<AppState> s = m_state;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, presented, s](QAbstractButton *clicked) {
        m_pendingDelete.reset();
        if (clicked != remove || !s)
            return;
        // Deleting closes the sample, and with it this card: the call runs
        // queued, on the state, and nothing here is touched after it.
        QTimer::singleShot(0, s, [s, presented] {
            if (s)
                s->deleteSample(presented);
        });
    });
    // Any dismissal clears the pending deletion.
    connect(box, &QObject::destroyed, this, [this] { m_pendingDelete.reset(); });
    m_confirmation = box;
    // open() returns at once and the answer arrives through buttonClicked, so no nested event loop
    // runs in which the card could be destroyed beneath this call.
    box->open();
}
