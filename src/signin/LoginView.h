#pragma once
// The login screen: an e-mail address, then the six-digit code e-mailed to it.
// Holds the flow's state and its operations; a successful verify stores the
// session, hands the tokens to the cloud client and sets the profile, the
// chat store and then (with the session gate's fade) the signed-in phase of
// the application state.
//
// Requests are never cancelled and apply to the state as it is when they end;
// each holds the screen weakly, so a reply after the screen is gone touches
// nothing. The address is sent trimmed and lower-cased; `email` stays as typed
// and is what the screens show. No code, session or address is logged.

#include "core/Async.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace ui {
class ActivitySpinner;
}

namespace signin {

class ProfileSetupView;
class SignInBackdrop;

class LoginView : public QWidget {
    Q_OBJECT
public:
    enum class LoginStep { enteringEmail, profileSetup, userNotFound, enteringCode };
    Q_ENUM(LoginStep)

    static constexpr double stepAnimationSeconds = 0.25;
    static constexpr int codeLength = 6;
    static constexpr int fieldWidth = 280;

    // Failure texts.
    static const QString inviteListText;
    static const QString serverErrorText;
    static const QString unreachableText;
    static const QString codeMismatchText;
    static const QString verifyFailedText;

    explicit LoginView(AppState *appState, QString eulaVersion = QStringLiteral("v0.1-placeholder"),
                       QWidget *parent = nullptr);
    ~LoginView() override;

    // --- State ---
    LoginStep step() const { return m_step; }
    const QString &email() const { return m_email; }
    void setEmail(const QString &email);
    const QString &code() const { return m_code; }
    // Stores the sanitised value.
    void setCode(const QString &code);
    const std::optional<QString> &session() const { return m_session; }
    const std::optional<QString> &error() const { return m_error; }
    bool inFlight() const { return m_inFlight; }
    const QString &newUserFirstName() const { return m_newUserFirstName; }
    const QString &newUserLastName() const { return m_newUserLastName; }
    const QString &newUserAffiliation() const { return m_newUserAffiliation; }
    bool newUserAgreedEULA() const { return m_newUserAgreedEULA; }
    bool isNewUserPath() const { return m_isNewUserPath; }
    const QString &eulaVersion() const { return m_eulaVersion; }
    // The step change being shown (a cross-fade of the card).
    bool isFading() const;

    // --- Operations ---
    QCoro::Task<> submitEmail();
    QCoro::Task<> requestCode();
    QCoro::Task<> verifyCode();
    void resetToEmail();
    void tryDifferentEmail();
    void leaveProfileSetup();
    // Sets the step at once; the card cross-fades to it.
    void setStep(LoginStep step);

    // Trimmed of space separators and tabs (not line breaks), lower-cased.
    static QString normalizeEmail(QStringView email);
    // The characters that are numbers (any script), the first six, in order;
    // counted in code points.
    static QString sanitizeCode(QStringView code);
    static qsizetype codePointCount(QStringView text);

    ProfileSetupView *profileSetupView() const { return m_profileSetup; }

signals:
    // Any change of the state above.
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> requestCodeFor(QString address);
    void setInFlight(bool value);
    void setError(std::optional<QString> value);
    void refresh();
    void focusField();
    QWidget *buildEmailStep();
    QWidget *buildNotFoundStep();
    QWidget *buildCodeStep();
    static QString checkFailureText(const std::exception &e);

    QPointer<AppState> m_appState;
    LoginStep m_step = LoginStep::enteringEmail;
    QString m_email;
    QString m_code;
    std::optional<QString> m_session;
    std::optional<QString> m_error;
    bool m_inFlight = false;
    QString m_newUserFirstName;
    QString m_newUserLastName;
    QString m_newUserAffiliation;
    bool m_newUserAgreedEULA = false;
    bool m_isNewUserPath = false;
    QString m_eulaVersion;

    SignInBackdrop *m_backdrop = nullptr;
    QWidget *m_pages[4] = {};
    ProfileSetupView *m_profileSetup = nullptr;
    QLineEdit *m_emailField = nullptr;
    QLineEdit *m_codeField = nullptr;
    QLabel *m_emailError = nullptr;
    QLabel *m_codeError = nullptr;
    QLabel *m_notFoundText = nullptr;
    QLabel *m_sentToText = nullptr;
    QPushButton *m_nextButton = nullptr;
    ui::ActivitySpinner *m_nextSpinner = nullptr;
    QPushButton *m_continueButton = nullptr;
    QLabel *m_fadeOverlay = nullptr;
    QVariantAnimation *m_fade = nullptr;
};

} // namespace signin
