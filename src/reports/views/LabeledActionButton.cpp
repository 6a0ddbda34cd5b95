/*
 * Draws a row's action button by hand and fades it between its opacities. Enabling and hovering
 * decide targetOpacity; settleOpacity moves m_opacity there, at once or through an animation, and
 * paintEvent draws with whatever m_opacity holds. The symbol and the spinner share one 14-pixel
 * frame, so switching between them never moves the label. The spinner and the animation are
 * created at first use and then kept.
 */
#include "reports/views/LabeledActionButton.h"

#include "reports/views/ReportStyle.h"

#include "ui/ActivitySpinner.h"
#include "ui/Symbols.h"
#include "ui/TextStyles.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int padding = 4;
constexpr int spacing = 5;
constexpr int symbolSize = 13;
constexpr int spinnerFrame = 14;
} // namespace

LabeledActionButton::LabeledActionButton(const QString &icon, const QString &label, Tint tint, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_tint(std::move(tint))
{
    setText(label);
    setToolTip(label);
    setFocusPolicy(Qt::TabFocus);
}

void LabeledActionButton::setAction(const QString &icon, const QString &label, Tint tint)
{
    m_icon = icon;
    m_tint = std::move(tint);
    // The cached hint was measured for the old label. Change the label through here: a plain
    // setText would leave the old width in the cache.
    m_sizeHint = QSize();
    setText(label);
    setToolTip(label);
    updateGeometry();
    update();
}

double LabeledActionButton::targetOpacity() const
{
    if (!isEnabled())
        return disabledOpacity;
    return m_hovering ? hoveredOpacity : restingOpacity;
}

void LabeledActionButton::setShowsSpinner(bool shows)
{
    if (shows == m_showsSpinner)
        return;
    m_showsSpinner = shows;
    // Created at the first request; later calls only show or hide it. A child added to a visible
    // parent stays hidden until the setVisible below.
    if (shows && !m_spinner) {
        m_spinner = new ui::ActivitySpinner(ui::ActivitySpinner::Size::small, this);
        // Pointer events over the spinner go to the button beneath it.
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeSpinner();
    }
    if (m_spinner)
        m_spinner->setVisible(shows);
    update();
}

static const QFontMetrics &labelMetrics()
{
    // Built once, at first use, so it needs a running application and does not follow a later font
    // change.
    static const QFontMetrics fm(ui::TextStyle::sized(12));
    return fm;
}

int LabeledActionButton::preferredHeight()
{
    // A label 16 pixels high gives 2 * 4 + max(13, 14, 16) = 24.
    static const int height = 2 * padding + std::max({symbolSize, spinnerFrame, labelMetrics().height()});
    return height;
}

QSize LabeledActionButton::sizeHint() const
{
    // A label 60 pixels wide gives 8 + 14 + 5 + 60 = 87, whether the symbol or the spinner shows.
    if (!m_sizeHint.isValid())
        m_sizeHint = {2 * padding + spinnerFrame + spacing + labelMetrics().horizontalAdvance(text()),
                      preferredHeight()};
    return m_sizeHint;
}

void LabeledActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    if (!m_showsSpinner) {
        const QColor tint = m_tint ? m_tint(palette()) : palette().color(QPalette::WindowText);
        const QPixmap pixmap = ui::Symbols::pixmap(m_icon, symbolSize, tint, devicePixelRatioF());
        // The 13-pixel symbol is centred in the 14-pixel frame, half a pixel in.
        p.drawPixmap(QPointF(inner.x() + (spinnerFrame - symbolSize) / 2.0, inner.y() + (inner.height() - symbolSize) / 2.0),
                     pixmap);
    }
    p.setFont(ui::TextStyle::sized(12));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(inner.adjusted(spinnerFrame + spacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void LabeledActionButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (isEnabled())
        setHovering(true);
}

void LabeledActionButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (isEnabled())
        setHovering(false);
}

void LabeledActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Enabling and disabling jump to the new opacity; only hover changes fade.
    if (event->type() == QEvent::EnabledChange)
        settleOpacity(false);
}

void LabeledActionButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeSpinner();
}

void LabeledActionButton::placeSpinner()
{
    if (m_spinner) {
        const QSize side = m_spinner->sizeHint();
        // A spinner 10 pixels wide sits at 4 + (14 - 10) / 2 = 6, centred where the symbol would
        // be.
        m_spinner->setGeometry(padding + (spinnerFrame - side.width()) / 2, (height() - side.height()) / 2,
                               side.width(), side.height());
    }
}

void LabeledActionButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    settleOpacity(true);
}

void LabeledActionButton::settleOpacity(bool animated)
{
    const double target = targetOpacity();
    // Stopped first, or a running fade would overwrite the value set below.
    if (m_animation)
        m_animation->stop();
    // Opacities lie between 0.35 and 1, so qFuzzyCompare's relative test is sound; it would not be
    // near zero.
    if (!animated || qFuzzyCompare(m_opacity, target)) {
        m_opacity = target;
        update();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(animationMs);
        m_animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_opacity = v.toDouble();
            update();
        });
    }
    // Starts from the opacity on screen, so a reversal does not jump: a pointer leaving at 0.8
    // fades from 0.8 to 0.55.
    m_animation->setStartValue(m_opacity);
    m_animation->setEndValue(target);
    m_animation->start();
}
