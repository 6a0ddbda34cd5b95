/*
 * Lays out one card with two sets of widgets that trade places: the name line with the spinner,
 * and the stall sentence with the retry button. setStall is the switch between them and works in
 * both directions. The constructor leaves the cover fully transparent with the fade prepared, and
 * the first showEvent starts it. A press of the button only emits retryRequested, so retrying is
 * up to whoever listens.
 */
#include "signin/LoginLoadingView.h"

#include "signin/LoginView.h"
#include "signin/SignInBackdrop.h"
#include "signin/SignInStyle.h"

#include "core/Text.h"
#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/ButtonStyles.h"
#include "ui/Palette.h"
#include "core/Animation.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace signin {

LoginLoadingView::LoginLoadingView(std::optional<QString> displayName, QWidget *parent)
    : QWidget(parent), m_displayName(std::move(displayName))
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
    // Reads the member, because the displayName parameter was already moved from in the
    // initialiser list.
    m_label = label(labelText(m_displayName), textFont(15, QFont::Medium), false, true);
    m_label->setObjectName(QStringLiteral("loadingLabel"));
    v->addWidget(m_label, 0, Qt::AlignHCenter);
    // The sentence of a stall wraps in a card of about the sign-in screen's width.
    m_stallLabel = label({}, textFont(15, QFont::Medium), false, true, stallTextWidth);
    m_stallLabel->setObjectName(QStringLiteral("stallLabel"));
    m_stallLabel->hide();
    v->addWidget(m_stallLabel, 0, Qt::AlignHCenter);
    m_spinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::large, content);
    m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
    ui::followAppearance(m_spinner, [this] { m_spinner->setColor(ui::Color::brandNavy.current()); });
    v->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(QStringLiteral("Try Again"), content);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    ui::styleProminentButton(m_retry);
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, &LoginLoadingView::retryRequested);
    v->addWidget(m_retry, 0, Qt::AlignHCenter);
    m_backdrop->cardLayout()->addWidget(content, 0, Qt::AlignCenter);

    // The whole cover (band, backdrop and card) fades in.
    m_opacity = new QGraphicsOpacityEffect(m_backdrop);
    // Zero before the first paint, or the cover would flash up at full strength ahead of its fade.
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

// A missing name, an empty one and one of only blanks all give the nameless text. " Ada " gives
// "Logging in as Ada…".
QString LoginLoadingView::labelText(const std::optional<QString> &displayName)
{
    const QString name = displayName ? core::trimSpacesTabs(*displayName) : QString();
    if (name.isEmpty())
        return QStringLiteral("Logging in…");
    return QStringLiteral("Logging in as ") + name + QChar(0x2026);
}

// isVisibleTo tells whether the label would show if this view did, so the answer is right even
// before the cover appears, when isVisible would be false.
QString LoginLoadingView::text() const
{
    return m_stallLabel->isVisibleTo(this) ? m_stallLabel->text() : m_label->text();
}

QString LoginLoadingView::stallText(AppState::BootstrapStall stall)
{
    // unreachable leaves the switch for the last return, which also gives a text for a value
    // matching neither case.
    switch (stall) {
    case AppState::BootstrapStall::unreachable:
        break;
    case AppState::BootstrapStall::serverError:
        return LoginView::serverErrorText;
    }
    return LoginView::unreachableText;
}

void LoginLoadingView::setStall(std::optional<AppState::BootstrapStall> stall)
{
    m_stallLabel->setText(stall ? stallText(*stall) : QString());
    m_stallLabel->setVisible(stall.has_value());
    m_label->setVisible(!stall);
    m_spinner->setVisible(!stall);
    m_retry->setVisible(stall.has_value());
    // Done after the button is made visible, so that it can be pressed from the keyboard at once.
    if (stall)
        m_retry->setFocus();
}

double LoginLoadingView::appearanceOpacity() const { return m_opacity->opacity(); }

void LoginLoadingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The logo is loaded on a show only while the backdrop has none, whereas the fade below runs
    // on the first show alone.
    if (!m_backdrop->hasLogo())
        m_backdrop->setLogo(loadLogo());
    if (!m_shown) {
        m_shown = true;
        m_fade->start();
    }
}

} // namespace signin
