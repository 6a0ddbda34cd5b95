/*
 * Compares four editable drafts with the stored profile and sends them as one update. refresh()
 * derives what is shown and enabled from the drafts, the profile, m_isSaving and m_serverError, so
 * a handler changes one of these and then calls it. Showing the sheet fills the drafts through
 * loadDrafts(), and typing re-evaluates canSave(). save() suspends on the request with m_isSaving
 * set, which locks the fields and refuses closing. A successful reply still updates AppState when
 * the sheet is gone, while the sheet's own members are touched only after its weak pointer is
 * checked.
 */
#include "signin/ProfileEditSheet.h"

#include "signin/SignInStyle.h"

#include "app/AppState.h"
#include "cloud/AuthAPI.h"
#include "cloud/CloudClient.h"
#include "core/Text.h"
#include "ui/ButtonStyles.h"
#include "ui/Sheet.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace signin {

const QString ProfileEditSheet::takenText = QStringLiteral("That username is taken.");
const QString ProfileEditSheet::failedText = QStringLiteral("Couldn't save your profile. Please try again.");
// Tells the user the same rule that usernamePattern() enforces, so the two must change together.
const QString ProfileEditSheet::usernameHint = QStringLiteral("3–32 letters, numbers, '.', '_', or '-'.");

namespace {

// Built on first use and shared by later calls. "a.b" passes with three characters, "ab" fails
// with two, and "josé" fails because é lies outside the ASCII ranges.
const QRegularExpression &usernamePattern()
{
    // The whole text must match: "$" alone would also pass a final line feed.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]{3,32}")));
    return pattern;
}

// Starts hidden; refresh() decides when it shows. Word wrap lets a long message grow downwards, as
// the sheet's width is fixed.
QLabel *redText(int px, QWidget *parent)
{
    auto *l = label({}, textFont(px), false, false, 0, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #e0443a;"));
    l->hide();
    return l;
}

// Turns a blank field into no value rather than an empty string: " Lab " gives "Lab", while "" and
// "  " give nullopt.
std::optional<QString> nonEmpty(const QString &text)
{
    const QString t = core::trimSpacesTabs(text);
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

ProfileEditSheet::ProfileEditSheet(AppState *appState, QWidget *parent) : QDialog(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("profileEditSheet"));
    setWindowTitle(QStringLiteral("Edit Profile"));
    ui::makeSheet(this);
    setFixedWidth(380);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 20, 14);
    bar->addWidget(label(QStringLiteral("Edit Profile"), textFont(14, QFont::DemiBold)));
    bar->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    ui::styleBorderlessButton(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &ProfileEditSheet::reject);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setAutoDefault(false);
    ui::styleProminentButton(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    bar->addSpacing(8);
    bar->addWidget(m_cancel);
    bar->addSpacing(8);
    bar->addWidget(m_save);
    outer->addLayout(bar);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    outer->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(16);
    // Adds a titled group to the body and returns its container. Adding `content` to the inner
    // layout also reparents it to that container, whatever parent it was created with.
    auto block = [&](const QString &title, QWidget *content, QWidget *extra = nullptr) {
        auto *w = new QWidget(body);
        auto *b = new QVBoxLayout(w);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        b->addWidget(label(title, textFont(11, QFont::Medium), true));
        b->addWidget(content);
        if (extra)
            b->addWidget(extra);
        v->addWidget(w);
        return w;
    };
    m_email = label({}, textFont(13), true, false, 0, body);
    m_email->setObjectName(QStringLiteral("emailText"));
    QWidget *emailBlock = block(QStringLiteral("Email"), m_email);
    emailBlock->setObjectName(QStringLiteral("emailBlock"));
    auto *divider2 = new QFrame(body);
    divider2->setFrameShape(QFrame::HLine);
    divider2->setFrameShadow(QFrame::Sunken);
    v->addWidget(divider2);
    m_username = field(QStringLiteral("Username"), QStringLiteral("usernameField"));
    m_hint = redText(11, body);
    m_hint->setObjectName(QStringLiteral("usernameHint"));
    m_hint->setText(usernameHint);
    block(QStringLiteral("Username"), m_username, m_hint);
    m_firstName = field(QStringLiteral("First name"), QStringLiteral("firstNameField"));
    block(QStringLiteral("First name"), m_firstName);
    m_lastName = field(QStringLiteral("Last name"), QStringLiteral("lastNameField"));
    block(QStringLiteral("Last name"), m_lastName);
    m_affiliation = field(QStringLiteral("e.g. 'Stanford Genetics Lab'"), QStringLiteral("affiliationField"));
    block(QStringLiteral("Affiliation"), m_affiliation);
    m_error = redText(12, body);
    m_error->setObjectName(QStringLiteral("serverError"));
    v->addWidget(m_error);
    v->addStretch(1);
    scroll->setWidget(body);
    // Tall enough for every block and a line of error text without scrolling.
    scroll->setMinimumHeight(body->sizeHint().height() + 24);
    outer->addWidget(scroll);

    // Editing the username, and only it, clears the server's message.
    connect(m_username, &QLineEdit::textChanged, this, [this] {
        m_serverError.reset();
        refresh();
    });
    for (QLineEdit *e : {m_firstName, m_lastName, m_affiliation})
        connect(e, &QLineEdit::textChanged, this, &ProfileEditSheet::refresh);
    // A profile change from elsewhere updates the address and the comparison behind Save but
    // leaves the drafts as typed, because refresh() does not write to the four fields.
    if (m_appState)
        connect(m_appState, &AppState::userProfileChanged, this, &ProfileEditSheet::refresh);
    // Comes last, since refresh() dereferences the labels, fields and buttons created above.
    refresh();
}

QLineEdit *ProfileEditSheet::field(const QString &placeholder, const QString &name)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    e->setFont(textFont(13));
    e->setInputMethodHints(Qt::ImhNoPredictiveText);
    return e;
}

bool ProfileEditSheet::isUsernameValid(QStringView username)
{
    const QString trimmed = core::trimSpacesTabs(username);
    return !trimmed.isEmpty() && usernamePattern().match(trimmed).hasMatch();
}

// Compares the drafts exactly as typed, before any trimming. An absent name or affiliation counts
// as empty text, so a profile without an affiliation equals an empty field. Without a profile
// there is nothing to compare with, and the answer is false.
bool ProfileEditSheet::hasChanges() const
{
    if (!m_appState || !m_appState->userProfile())
        return false;
    const UserProfile &p = *m_appState->userProfile();
    return m_username->text() != p.username || m_firstName->text() != p.firstName.value_or(QString()) ||
           m_lastName->text() != p.lastName.value_or(QString()) ||
           m_affiliation->text() != p.affiliation.value_or(QString());
}

// Serves both as the Save button's enabled state and as the entry check of save(), so a second
// call during a save is turned away.
bool ProfileEditSheet::canSave() const { return hasChanges() && isUsernameValid(m_username->text()) && !m_isSaving; }

// Overwrites whatever the fields hold; without a profile they are left as they are.
void ProfileEditSheet::loadDrafts()
{
    if (!m_appState || !m_appState->userProfile())
        return;
    const UserProfile &p = *m_appState->userProfile();
    m_username->setText(p.username);
    m_firstName->setText(p.firstName.value_or(QString()));
    m_lastName->setText(p.lastName.value_or(QString()));
    m_affiliation->setText(p.affiliation.value_or(QString()));
    // setText() emits textChanged only when the text differs, so this call covers the case where
    // no field changed.
    refresh();
}

void ProfileEditSheet::refresh()
{
    const bool hasProfile = m_appState && m_appState->userProfile();
    // The parent is the group made by `block` in the constructor, so hiding it takes the "Email"
    // title away together with the address.
    if (QWidget *emailBlock = m_email->parentWidget())
        emailBlock->setVisible(hasProfile);
    m_email->setText(hasProfile ? m_appState->userProfile()->email : QString());
    // An empty username is invalid too but shows no hint: "" only keeps Save disabled, while "ab"
    // also brings up the rule.
    m_hint->setVisible(!m_username->text().isEmpty() && !isUsernameValid(m_username->text()));
    m_error->setText(m_serverError.value_or(QString()));
    m_error->setVisible(m_serverError.has_value());
    for (QLineEdit *e : {m_username, m_firstName, m_lastName, m_affiliation})
        e->setEnabled(!m_isSaving);
    m_cancel->setEnabled(!m_isSaving);
    m_save->setEnabled(canSave());
}

QCoro::Task<> ProfileEditSheet::save()
{
    if (!canSave())
        co_return;
    QPointer<AppState> state = m_appState;
    if (!state)
        co_return;
    m_serverError.reset();
    m_isSaving = true;
    refresh();
    // Trimmed copies are taken before suspending and live in the coroutine, so the request does
    // not depend on the fields. The username has a value here, because canSave() has already
    // refused an empty one.
    const std::optional<QString> username = core::trimSpacesTabs(m_username->text());
    const std::optional<QString> firstName = nonEmpty(m_firstName->text());
    const std::optional<QString> lastName = nonEmpty(m_lastName->text());
    const std::optional<QString> affiliation = nonEmpty(m_affiliation->text());
    // The sheet may be deleted during the co_await, so each path below tests `self` before it
    // touches a member.
    QPointer<ProfileEditSheet> self(this);
    try {
        const AuthAPI::MeResponse me =
            co_await AuthAPI::updateProfile(username, firstName, lastName, affiliation, state->client());
        // Stored before the sheet is tested: the update has succeeded, so the profile is replaced
        // even with the sheet gone. Testing `self` afterwards also covers a listener that destroys
        // the sheet in response.
        if (state)
            state->setUserProfile(me.profile());
        if (!self)
            co_return;
        // The flag falls before accept(), because closeEvent() ignores a close while it is set.
        m_isSaving = false;
        refresh();
        accept();
    } catch (const CloudClient::HTTPError &e) {
        if (!self)
            co_return;
        // 409 is HTTP's Conflict status and is shown as a taken username; any other status gets
        // the general text. The sheet stays open with its drafts, ready for another try.
        m_serverError = e.status == 409 ? takenText : failedText;
        m_isSaving = false;
        refresh();
    } catch (...) {
        // Failures other than HTTPError end here. The Save button's lambda drops the task, so an
        // escaping exception would not be handled there, and m_isSaving would stay set and keep
        // the sheet locked.
        if (!self)
            co_return;
        m_serverError = failedText;
        m_isSaving = false;
        refresh();
    }
}

// Closing during a save would leave a later failure message on a hidden sheet, so the call does
// nothing until the save has ended.
void ProfileEditSheet::reject()
{
    if (m_isSaving)
        return;
    QDialog::reject();
}

void ProfileEditSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    loadDrafts();
}

// The window's close button arrives as an event, not as a click on Cancel, so it needs its own
// check. When no save runs, the base class takes over and sends a visible dialog through reject().
void ProfileEditSheet::closeEvent(QCloseEvent *event)
{
    if (m_isSaving) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace signin
