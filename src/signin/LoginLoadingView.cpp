#include "signin/LoginLoadingView.h"

#include "signin/SignInBackdrop.h"
#include "signin/SignInStyle.h"

#include "core/Text.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "core/Animation.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace signin {

LoginLoadingView::LoginLoadingView(std::optional<QString> displayName, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginLoadingView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_backdrop = new SignInBackdrop(this);
    m_backdrop->setMinimumCardWidth(minimumCardWidth);
    outer->addWidget(m_backdrop);

    auto *content = new QWidget(m_backdrop->card());
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(20);
    m_label = label(labelText(displayName), textFont(15, QFont::Medium), false, true);
    m_label->setObjectName(QStringLiteral("loadingLabel"));
    v->addWidget(m_label, 0, Qt::AlignHCenter);
    auto *spinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::large, content);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    ui::followAppearance(spinner, [spinner] { spinner->setColor(ui::Color::brandNavy.current()); });
    v->addWidget(spinner, 0, Qt::AlignHCenter);
    m_backdrop->cardLayout()->addWidget(content, 0, Qt::AlignCenter);

    // The whole cover (band, backdrop and card) fades in.
    m_opacity = new QGraphicsOpacityEffect(m_backdrop);
    m_opacity->setOpacity(0.0);
    m_backdrop->setGraphicsEffect(m_opacity);
    const AnimationHint hint = AnimationHint::easeInOut(fadeInSeconds);
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(hint.durationMs());
    m_fade->setEasingCurve(hint.easingCurve());
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_opacity->setOpacity(v.toDouble()); });
}

QString LoginLoadingView::labelText(const std::optional<QString> &displayName)
{
    const QString name = displayName ? core::trimSpacesTabs(*displayName) : QString();
    if (name.isEmpty())
        return QStringLiteral("Logging in…");
    return QStringLiteral("Logging in as ") + name + QChar(0x2026);
}

QString LoginLoadingView::text() const { return m_label->text(); }

double LoginLoadingView::appearanceOpacity() const { return m_opacity->opacity(); }

void LoginLoadingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_backdrop->hasLogo())
        m_backdrop->setLogo(loadLogo());
    if (!m_shown) {
        m_shown = true;
        m_fade->start();
    }
}

} // namespace signin
