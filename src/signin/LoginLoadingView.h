#pragma once
// The launch cover, shown while a stored session is restored: the branded
// backdrop with "Logging in as <name>…" and a large spinner, fading in from
// transparent over 0.35 s. It starts no work of its own.

#include <QString>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace signin {

class SignInBackdrop;

class LoginLoadingView : public QWidget {
    Q_OBJECT
public:
    static constexpr double fadeInSeconds = 0.35;
    static constexpr int minimumCardWidth = 280;

    explicit LoginLoadingView(std::optional<QString> displayName, QWidget *parent = nullptr);

    // "Logging in as " + the name trimmed of spaces and tabs + "…", or
    // "Logging in…" without a name.
    static QString labelText(const std::optional<QString> &displayName);

    QString text() const;
    double appearanceOpacity() const;
    SignInBackdrop *backdrop() const { return m_backdrop; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    SignInBackdrop *m_backdrop;
    QLabel *m_label;
    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_fade;
    bool m_shown = false;
};

} // namespace signin
