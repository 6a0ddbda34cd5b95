/*
 * Runs the e-mail sign-in as four pages on one card, with refresh showing the page that matches
 * m_step. The members are the source of truth: setters change them and end in refresh, which fills
 * the widgets and emits stateChanged. submitEmail checks the address and has a code requested;
 * verifyCode sends that code with the session kept from the request and hands the reply to
 * AppState. m_inFlight disables the fields during an operation, and QPointers tell after each wait
 * whether the view is still there.
 */
#include "signin/LoginView.h"

#include "signin/ProfileSetupView.h"
#include "signin/SignInBackdrop.h"
#include "signin/SignInStyle.h"

#include "app/AppState.h"
#include "assistant/ChatStore.h"
#include "cloud/AuthAPI.h"
#include "cloud/CloudClient.h"
#include "cloud/KeychainSession.h"
#include "core/Text.h"
#include "ui/ActivitySpinner.h"
#include "ui/ButtonStyles.h"
#include "ui/Palette.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#ifndef KESTRINE_SUPPORT_EMAIL
// A build may define its own value. It has to be a string literal, as QStringLiteral in refresh
// takes nothing else.
#define KESTRINE_SUPPORT_EMAIL "support@kestrine.io"
#endif

namespace signin {

const QString LoginView::inviteListText =
    QStringLiteral("This email isn't on the invite list. Contact your administrator for access.");
// This text and the next are also shown by LoginLoadingView for a stall, so new wording appears
// there too.
const QString LoginView::serverErrorText = QStringLiteral("Server error. Please try again in a moment.");
const QString LoginView::unreachableText =
    QStringLiteral("Couldn't reach Kestrine UI. Check your connection and try again.");
const QString LoginView::codeMismatchText =
    QStringLiteral("That code didn't match. Double-check the email or request a new one.");
const QString LoginView::verifyFailedText = QStringLiteral("Couldn't verify code. Please try again.");

namespace {

// The fixed width with word wrap lets a long message grow downwards only, keeping the column as
// wide as the field. The colour is left to refresh.
QLabel *errorLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(textFont(12));
    l->setFixedWidth(LoginView::fieldWidth);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->hide();
    return l;
}

// Returns rich text with the input escaped, so a typed "a<b" goes in as "a&lt;b" and cannot act as
// markup in the labels that show it.
QString mono(const QString &text)
{
    return QStringLiteral("<span style=\"font-family:monospace\">") + text.toHtmlEscaped() +
           QStringLiteral("</span>");
}

// The row has the fixed width while the button inside keeps its natural one, centred. The layout
// makes the row the parent of w.
QWidget *centredRow(QWidget *w, int width, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedWidth(width);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(w, 0, Qt::AlignHCenter);
    return row;
}

} // namespace

// The pages are all built before the closing refresh, because refresh writes to widgets on each of
// them, not just the visible one.
LoginView::LoginView(AppState *appState, QString eulaVersion, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_eulaVersion(std::move(eulaVersion))
{
    setObjectName(QStringLiteral("loginView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backdrop = new SignInBackdrop(this);
    outer->addWidget(m_backdrop);

    // A page's place in the array is its step's number, which refresh compares with int(m_step). A
    // new step needs an entry here and a longer loop there.
    m_pages[int(LoginStep::enteringEmail)] = buildEmailStep();
    m_pages[int(LoginStep::userNotFound)] = buildNotFoundStep();
    m_pages[int(LoginStep::enteringCode)] = buildCodeStep();
    m_profileSetup = new ProfileSetupView(m_backdrop->card());
    m_pages[int(LoginStep::profileSetup)] = m_profileSetup;
    for (QWidget *page : m_pages) {
        m_backdrop->cardLayout()->addWidget(page, 0, Qt::AlignHCenter);
        page->hide();
    }

    // The form already shows what was typed, so this handler and the three after it store the
    // value and announce it without a refresh.
    connect(m_profileSetup, &ProfileSetupView::firstNameChanged, this, [this](const QString &v) {
        m_newUserFirstName = v;
        emit stateChanged();
    });
    connect(m_profileSetup, &ProfileSetupView::lastNameChanged, this, [this](const QString &v) {
        m_newUserLastName = v;
        emit stateChanged();
    });
    connect(m_profileSetup, &ProfileSetupView::affiliationChanged, this, [this](const QString &v) {
        m_newUserAffiliation = v;
        emit stateChanged();
    });
    connect(m_profileSetup, &ProfileSetupView::agreedEULAChanged, this, [this](bool v) {
        m_newUserAgreedEULA = v;
        emit stateChanged();
    });
    connect(m_profileSetup, &ProfileSetupView::nextRequested, this, [this] { requestCode(); });
    connect(m_profileSetup, &ProfileSetupView::backRequested, this, &LoginView::leaveProfileSetup);

    // The step cross-fade: a picture of the old card fades out over the new one.
    m_fadeOverlay = new QLabel(m_backdrop);
    // The picture lies over the live card while it fades; without this, clicks would stop at it
    // instead of reaching the new page.
    m_fadeOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fadeOverlay->hide();
    auto *overlayOpacity = new QGraphicsOpacityEffect(m_fadeOverlay);
    m_fadeOverlay->setGraphicsEffect(overlayOpacity);
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(AnimationHint::easeInOut(stepAnimationSeconds).durationMs());
    m_fade->setEasingCurve(AnimationHint::easeInOut(stepAnimationSeconds).easingCurve());
    // The animation runs from 0 to 1 and the picture takes the rest: at 0.25 it is still 0.75
    // opaque.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this, overlayOpacity](const QVariant &v) {
        overlayOpacity->setOpacity(1.0 - v.toDouble());
    });
    connect(m_fade, &QVariantAnimation::finished, m_fadeOverlay, &QWidget::hide);

    m_backdrop->setLogo(loadLogo());
    refresh();
}

LoginView::~LoginView() = default;

QWidget *LoginView::buildEmailStep()
{
    auto *page = new QWidget(m_backdrop->card());
    page->setObjectName(QStringLiteral("emailStep"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(24);
    v->addWidget(label(QStringLiteral("Sign in to Kestrine UI"), textFont(20, QFont::DemiBold), false, true), 0,
                 Qt::AlignHCenter);
    v->addWidget(label(QStringLiteral("Please enter your email below"), textFont(13), true, true), 0,
                 Qt::AlignHCenter);

    auto *group = new QVBoxLayout;
    group->setSpacing(6);
    m_emailField = new QLineEdit(page);
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setPlaceholderText(QStringLiteral("Email"));
    m_emailField->setFont(textFont(14));
    m_emailField->setFixedWidth(fieldWidth);
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                      Qt::ImhNoPredictiveText);
    // textEdited fires for the user's edits only, so the setText in refresh does not come back
    // through setEmail.
    connect(m_emailField, &QLineEdit::textEdited, this, &LoginView::setEmail);
    connect(m_emailField, &QLineEdit::returnPressed, this, [this] { submitEmail(); });
    group->addWidget(m_emailField);
    m_emailError = errorLabel(page);
    m_emailError->setObjectName(QStringLiteral("emailError"));
    group->addWidget(m_emailError);
    v->addLayout(group);

    m_nextButton = new QPushButton(QStringLiteral("Next"), page);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setFixedWidth(fieldWidth);
    ui::styleProminentButton(m_nextButton);
    // A layout on the button itself keeps the spinner centred in it, where refresh blanks the text
    // during a request.
    auto *spinnerLayout = new QHBoxLayout(m_nextButton);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_nextSpinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, m_nextButton);
    m_nextSpinner->setObjectName(QStringLiteral("nextSpinner"));
    m_nextSpinner->setColor(QColor(Qt::white));
    spinnerLayout->addWidget(m_nextSpinner, 0, Qt::AlignCenter);
    m_nextSpinner->hide();
    connect(m_nextButton, &QPushButton::clicked, this, [this] { submitEmail(); });
    v->addWidget(m_nextButton, 0, Qt::AlignHCenter);
    return page;
}

QWidget *LoginView::buildNotFoundStep()
{
    auto *page = new QWidget(m_backdrop->card());
    page->setObjectName(QStringLiteral("notFoundStep"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(24);
    v->addWidget(label(QStringLiteral("Account not found"), textFont(20, QFont::DemiBold), false, true), 0,
                 Qt::AlignHCenter);
    // Starts empty, as refresh writes the sentence with the current address. The same goes for the
    // text on the code page.
    m_notFoundText = label({}, textFont(13), true, true, 320);
    m_notFoundText->setObjectName(QStringLiteral("notFoundText"));
    m_notFoundText->setTextFormat(Qt::RichText); // the address inside is escaped
    v->addWidget(m_notFoundText, 0, Qt::AlignHCenter);
    auto *button = new QPushButton(QStringLiteral("Try a different email"), page);
    button->setObjectName(QStringLiteral("tryDifferentEmailButton"));
    ui::styleProminentButton(button);
    connect(button, &QPushButton::clicked, this, &LoginView::tryDifferentEmail);
    v->addWidget(centredRow(button, fieldWidth, page), 0, Qt::AlignHCenter);
    return page;
}

QWidget *LoginView::buildCodeStep()
{
    auto *page = new QWidget(m_backdrop->card());
    page->setObjectName(QStringLiteral("codeStep"));
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(24);
    v->addWidget(label(QStringLiteral("Enter your code"), textFont(20, QFont::DemiBold), false, true), 0,
                 Qt::AlignHCenter);
    m_sentToText = label({}, textFont(13), true, true, fieldWidth);
    m_sentToText->setObjectName(QStringLiteral("sentToText"));
    m_sentToText->setTextFormat(Qt::RichText); // the address inside is escaped
    v->addWidget(m_sentToText, 0, Qt::AlignHCenter);

    auto *group = new QVBoxLayout;
    group->setSpacing(6);
    m_codeField = new QLineEdit(page);
    m_codeField->setObjectName(QStringLiteral("codeField"));
    m_codeField->setPlaceholderText(QStringLiteral("000000"));
    m_codeField->setFont(textFont(24, QFont::DemiBold, true));
    m_codeField->setFixedWidth(fieldWidth);
    m_codeField->setAlignment(Qt::AlignCenter);
    m_codeField->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    // textChanged also fires for setText, and the loop this makes ends by itself. Typing "12a"
    // stores "12", refresh writes "12" back, that calls setCode again, and now field and member
    // agree, so nothing more is written.
    connect(m_codeField, &QLineEdit::textChanged, this, &LoginView::setCode);
    connect(m_codeField, &QLineEdit::returnPressed, this, [this] { verifyCode(); });
    group->addWidget(m_codeField);
    m_codeError = errorLabel(page);
    m_codeError->setObjectName(QStringLiteral("codeError"));
    group->addWidget(m_codeError);
    auto *spam = label(QStringLiteral("If the email with the 6-digit code doesn't arrive within a minute, please "
                                      "check your spam folder."),
                       textFont(11), true, true, fieldWidth, page);
    auto *spamOpacity = new QGraphicsOpacityEffect(spam);
    spamOpacity->setOpacity(0.75);
    spam->setGraphicsEffect(spamOpacity);
    group->addWidget(spam);
    v->addLayout(group);

    m_continueButton = new QPushButton(QStringLiteral("Continue"), page);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    ui::styleProminentButton(m_continueButton);
    connect(m_continueButton, &QPushButton::clicked, this, [this] { verifyCode(); });
    v->addWidget(centredRow(m_continueButton, fieldWidth, page), 0, Qt::AlignHCenter);

    auto *different = new QPushButton(QStringLiteral("Use a different email"), page);
    different->setObjectName(QStringLiteral("useDifferentEmailButton"));
    ui::styleBorderlessButton(different);
    connect(different, &QPushButton::clicked, this, &LoginView::resetToEmail);
    v->addWidget(different, 0, Qt::AlignHCenter);
    return page;
}

// --- State ---

void LoginView::setEmail(const QString &email)
{
    // Kept as typed, since refresh compares it with the field. It is trimmed and lowered only when
    // an operation sends it.
    m_email = email;
    refresh();
}

void LoginView::setCode(const QString &code)
{
    m_code = sanitizeCode(code);
    refresh();
}

bool LoginView::isFading() const { return m_fade->state() == QAbstractAnimation::Running; }

void LoginView::setInFlight(bool value)
{
    m_inFlight = value;
    refresh();
}

void LoginView::setError(std::optional<QString> value)
{
    m_error = std::move(value);
    refresh();
}

void LoginView::setStep(LoginStep step)
{
    // No fade and no move of the focus when the step stays the same, but callers may have changed
    // other members just before, so the widgets are still brought up to date.
    if (step == m_step) {
        refresh();
        return;
    }
    QWidget *card = m_backdrop->card();
    if (isVisible() && card->isVisible()) {
        // The picture has to be taken before m_step changes and refresh swaps the pages, or it
        // would show the new page. A card that is not on screen skips the fade.
        m_fadeOverlay->setPixmap(card->grab());
        m_fadeOverlay->setGeometry(card->geometry());
        m_fadeOverlay->show();
        m_fadeOverlay->raise();
        // start does nothing on a running animation, so one still under way is stopped first and
        // begins again with the new picture.
        m_fade->stop();
        m_fade->start();
    }
    m_step = step;
    refresh();
    // After the action that changed the step has finished (and enabled the field).
    QMetaObject::invokeMethod(this, &LoginView::focusField, Qt::QueuedConnection);
}

// Writes the full state into the widgets from the members alone, so it can be called after any
// change and as often as needed.
void LoginView::refresh()
{
    for (int i = 0; i < 4; ++i)
        m_pages[i]->setVisible(i == int(m_step));

    // Writing an equal text back would still move the cursor to the end, so a field is set only
    // when it differs from its member.
    if (m_emailField->text() != m_email)
        m_emailField->setText(m_email);
    if (m_codeField->text() != m_code)
        m_codeField->setText(m_code);
    m_emailField->setEnabled(!m_inFlight);
    m_codeField->setEnabled(!m_inFlight);

    // Both labels get the same message, and the visible page decides which is seen. The colour is
    // resolved anew here on each refresh.
    for (QLabel *e : {m_emailError, m_codeError}) {
        e->setText(m_error.value_or(QString()));
        e->setVisible(m_error.has_value());
        QPalette p = e->palette();
        p.setColor(QPalette::WindowText, ui::Color::brandNavy.resolved(e));
        e->setPalette(p);
    }

    m_nextButton->setEnabled(!m_inFlight && !core::trimSpaceSeparatorsTabs(m_email).isEmpty());
    // The button has a fixed width, so it does not shrink when the text gives way to the spinner.
    m_nextButton->setText(m_inFlight ? QString() : QStringLiteral("Next"));
    m_nextSpinner->setVisible(m_inFlight);
    // Needs exactly codeLength code points, the same test verifyCode makes, because Return gets
    // there without this button.
    m_continueButton->setEnabled(!m_inFlight && codePointCount(m_code) == codeLength);

    m_notFoundText->setText(
        QStringLiteral("We couldn't find a Kestrine UI account for ") + mono(m_email) +
        QStringLiteral(". Please double-check the address and try again. If you believe this is a "
                       "mistake, contact us at ") +
        mono(QStringLiteral(KESTRINE_SUPPORT_EMAIL)) + QStringLiteral("."));
    m_sentToText->setText(QStringLiteral("We sent a 6-digit code to ") + mono(m_email));

    m_profileSetup->setFirstName(m_newUserFirstName);
    m_profileSetup->setLastName(m_newUserLastName);
    m_profileSetup->setAffiliation(m_newUserAffiliation);
    m_profileSetup->setAgreedEULA(m_newUserAgreedEULA);
    m_profileSetup->setInFlight(m_inFlight);
    // Comes last, so a listener finds the widgets already agreeing with the members.
    emit stateChanged();
}

void LoginView::focusField()
{
    // The other two steps leave the focus where it is.
    if (m_step == LoginStep::enteringEmail)
        m_emailField->setFocus();
    else if (m_step == LoginStep::enteringCode)
        m_codeField->setFocus();
}

void LoginView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusField();
}

// --- Rules ---

QString LoginView::normalizeEmail(QStringView email) { return core::trimSpaceSeparatorsTabs(email).toLower(); }

QString LoginView::sanitizeCode(QStringView code)
{
    // Keeps number characters and drops the rest until codeLength are kept: "1a 2" gives "12". It
    // walks by code point, so a number stored as a surrogate pair counts once, just as
    // codePointCount counts it. Half a pair is no number and is dropped.
    QString out;
    int kept = 0;
    for (qsizetype i = 0; i < code.size() && kept < codeLength; ++i) {
        char32_t cp = code[i].unicode();
        qsizetype units = 1;
        if (code[i].isHighSurrogate() && i + 1 < code.size() && code[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(code[i], code[i + 1]);
            units = 2;
        }
        // isNumber accepts number characters beyond 0 to 9, so digits of other scripts pass
        // unchanged.
        if (QChar::isNumber(cp)) {
            out += code.mid(i, units);
            ++kept;
        }
        // The loop adds one itself, so only the second half of a pair is skipped here.
        i += units - 1;
    }
    return out;
}

// Counts a surrogate pair as one and a lone half as one, where size() would give 2 for a single
// character outside the basic plane.
qsizetype LoginView::codePointCount(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

QString LoginView::checkFailureText(const std::exception &e)
{
    // Only an HTTP error says that the server answered with a status: 403 gives the invite list
    // text, 500 the server error text. The exception must arrive by reference, or the cast could
    // not see its real type.
    if (const auto *http = dynamic_cast<const CloudClient::HTTPError *>(&e))
        return http->status == 403 ? inviteListText : serverErrorText;
    return unreachableText; // Unauthorized, transport, time-out, undecodable answer
}

// --- Operations ---

QCoro::Task<> LoginView::submitEmail()
{
    // Clears the last error and blocks the fields before anything else, so an old message does not
    // stand beside the new attempt.
    setError(std::nullopt);
    setInFlight(true);
    const QString address = normalizeEmail(m_email);
    // Return in an empty or blank field gets here although Next is disabled, so the flag is
    // lowered again and nothing is sent.
    if (address.isEmpty()) {
        setInFlight(false);
        co_return;
    }
    QPointer<LoginView> self(this);
    QPointer<AppState> state = m_appState;
    if (!state)
        co_return;
    bool requiresSetup = false;
    try {
        requiresSetup = co_await AuthAPI::checkEmail(address, state->client());
    } catch (const std::exception &e) {
        // The view may have been destroyed during the request, so this comes before any member is
        // touched, on the failure paths as well as after success.
        if (!self)
            co_return;
        setError(checkFailureText(e));
        setInFlight(false);
        co_return;
    } catch (...) {
        // Takes what is not a std::exception, so that such a failure also lowers the flag and
        // shows a message.
        if (!self)
            co_return;
        setError(unreachableText);
        setInFlight(false);
        co_return;
    }
    if (!self)
        co_return;
    if (requiresSetup) {
        // The step changes before the flag falls, so the old page does not become usable for a
        // moment in between.
        setStep(LoginStep::userNotFound);
        setInFlight(false);
        co_return;
    }
    // The flag stays up from the address check into the code request, so the spinner runs through
    // both. The awaited coroutine lowers it when the request succeeds or fails.
    co_await requestCodeFor(address);
}

QCoro::Task<> LoginView::requestCode()
{
    // Asks for a code without checking the address first; the profile form's Next comes here.
    setError(std::nullopt);
    setInFlight(true);
    co_await requestCodeFor(normalizeEmail(m_email));
}

QCoro::Task<> LoginView::requestCodeFor(QString address)
{
    // Reports its own failures in the view, so its two callers await it without a try block. The
    // address is a value parameter, kept in this coroutine's frame across the wait.
    QPointer<LoginView> self(this);
    QPointer<AppState> state = m_appState;
    if (!state)
        co_return;
    try {
        QString session = co_await AuthAPI::requestMagicLink(address, state->client());
        if (!self)
            co_return;
        // verifyCode does nothing without this session, so it is stored before the code page comes
        // up.
        m_session = std::move(session);
        setStep(LoginStep::enteringCode);
        setInFlight(false);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        setError(checkFailureText(e));
        setInFlight(false);
    } catch (...) {
        if (!self)
            co_return;
        setError(unreachableText);
        setInFlight(false);
    }
}

QCoro::Task<> LoginView::verifyCode()
{
    setError(std::nullopt);
    setInFlight(true);
    const QString address = normalizeEmail(m_email);
    // Return can arrive with too few digits. Such a code, or a missing session, ends quietly
    // without a request or a message.
    if (codePointCount(m_code) != codeLength || !m_session) {
        setInFlight(false);
        co_return;
    }
    std::optional<QString> firstName, lastName, affiliation, eula;
    // Off the new-user path the four values stay unset, which differs from sending empty texts. On
    // it the names are trimmed of spaces and tabs.
    if (m_isNewUserPath) {
        firstName = core::trimSpacesTabs(m_newUserFirstName);
        lastName = core::trimSpacesTabs(m_newUserLastName);
        affiliation = core::trimSpacesTabs(m_newUserAffiliation);
        eula = m_eulaVersion;
    }
    QPointer<LoginView> self(this);
    QPointer<AppState> state = m_appState;
    if (!state)
        co_return;
    // Local copies, because the request runs across a wait in which the view and its members may
    // be destroyed.
    const QString session = *m_session;
    const QString code = m_code;
    try {
        const AuthAPI::MagicLinkVerifyResponse reply = co_await AuthAPI::verifyMagicLink(
            address, session, code, firstName, lastName, affiliation, eula, state->client());
        // Both are needed from here on: state receives the sign-in, and if the view has gone the
        // reply is dropped without being stored.
        if (!self || !state)
            co_return;
        // The phase changes last, when the session is saved and the tokens, profile and chat store
        // are in place, so whatever reacts to it finds them ready. An exception from one of these
        // steps ends in the handlers below like a failed request.
        KeychainSession::save(KeychainSession::Stored::from(reply), state->secrets());
        state->client().setTokens(reply.accessToken, reply.refreshToken, reply.expiresIn);
        state->setUserProfile(reply.user.profile());
        state->setChatStore(new ChatStore(reply.user.id, std::nullopt, state->chatEnvironment));
        state->setAuthPhaseAnimated(AuthPhase::authenticated(reply.user.id, reply.user.username));
        // Asked again because the change of phase may already have destroyed this view.
        if (self)
            setInFlight(false);
    } catch (const CloudClient::Unauthorized &) {
        if (!self)
            co_return;
        // Unauthorized is read here as a code that did not match. Other failures get the general
        // text, HTTP errors included.
        setError(codeMismatchText);
        setInFlight(false);
    } catch (...) {
        if (!self)
            co_return;
        setError(verifyFailedText);
        setInFlight(false);
    }
}

void LoginView::resetToEmail()
{
    // Forgets the code, its session and the profile entries but keeps the address, so the user can
    // correct it. The members are cleared directly, and the one refresh inside setStep shows it
    // all at once.
    m_code.clear();
    m_session.reset();
    m_error.reset();
    m_isNewUserPath = false;
    m_newUserFirstName.clear();
    m_newUserLastName.clear();
    m_newUserAffiliation.clear();
    m_newUserAgreedEULA = false;
    setStep(LoginStep::enteringEmail);
}

void LoginView::tryDifferentEmail()
{
    // Here the address itself is what was not found, so it is cleared and the field comes up
    // empty.
    m_email.clear();
    m_error.reset();
    setStep(LoginStep::enteringEmail);
}

void LoginView::leaveProfileSetup()
{
    // Drops what was entered in the form and keeps the address for the e-mail page. With
    // m_isNewUserPath lowered, a later verifyCode sends no profile values.
    m_newUserFirstName.clear();
    m_newUserLastName.clear();
    m_newUserAffiliation.clear();
    m_newUserAgreedEULA = false;
    m_isNewUserPath = false;
    setStep(LoginStep::enteringEmail);
}

} // namespace signin
