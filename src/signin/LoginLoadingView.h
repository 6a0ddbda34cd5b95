#pragma once
// The launch cover, shown while a stored session is restored: the branded
// backdrop with "Logging in as <name>…" and a large spinner, fading in from
// transparent over 0.35 s. When the restore stalls (the back end could not be
// reached), the spinner gives way to what went wrong and "Try Again". It
// starts no work of its own.

#include "app/AppState.h"

#include <QString>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QVariantAnimation;

namespace ui {
class ActivitySpinner;
}

namespace signin {

class SignInBackdrop;

class LoginLoadingView : public QWidget {
    Q_OBJECT
public:
    static constexpr double fadeInSeconds = 0.35;
    static constexpr int minimumCardWidth = 280;
    static constexpr int stallTextWidth = 320;

    explicit LoginLoadingView(std::optional<QString> displayName, QWidget *parent = nullptr);

    // "Logging in as " + the name trimmed of spaces and tabs + "…", or
    // "Logging in…" without a name.
    static QString labelText(const std::optional<QString> &displayName);

    // The text shown: the name line, or a stall's sentence.
    QString text() const;
    double appearanceOpacity() const;
    SignInBackdrop *backdrop() const { return m_backdrop; }

    // A stall shows its text and "Try Again" in place of the spinner; none
    // brings back the name and the spinner.
    void setStall(std::optional<AppState::BootstrapStall> stall);
    // The sign-in screen's words for a stall.
    static QString stallText(AppState::BootstrapStall stall);

signals:
    // "Try Again" was pressed.
    void retryRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    SignInBackdrop *m_backdrop;
    std::optional<QString> m_displayName;
    QLabel *m_label;
    QLabel *m_stallLabel;
    ui::ActivitySpinner *m_spinner;
    QPushButton *m_retry;
    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_fade;
    bool m_shown = false;
};

} // namespace signin
