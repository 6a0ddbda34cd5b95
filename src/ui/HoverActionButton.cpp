/*
 * Wraps a label in a button whose hover look follows a single number, m_progress, from 0 at rest
 * to 1 hovered. Enter and leave events start an animation that moves it, and each step goes
 * through applyProgress, which sets the label's opacity and repaints the fill. Enabling or
 * disabling skips the animation and jumps to the final state.
 */
#include "ui/HoverActionButton.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace ui {

HoverActionButton::HoverActionButton(QWidget *label, int horizontalPadding, int verticalPadding,
                                     double disabledOpacity, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_opacity(new QGraphicsOpacityEffect(this)),
      m_animation(new QVariantAnimation(this)), m_disabledOpacity(disabledOpacity)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    layout->setSpacing(0);
    if (label) {
        // The whole padded rectangle takes the pointer, the label included.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setGraphicsEffect(m_opacity);
        layout->addWidget(label);
    }
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        applyProgress();
    });
    applyProgress();
}

double HoverActionButton::labelOpacity() const
{
    // Opacity runs in a straight line between the two ends: halfway through, 0.65 + 0.35 * 0.5
    // gives 0.825, while the fill stands at 0.04. A disabled button ignores the progress.
    return isEnabled() ? restingOpacity + (1.0 - restingOpacity) * m_progress : m_disabledOpacity;
}

double HoverActionButton::fillOpacity() const
{
    return isEnabled() ? hoverFillOpacity * m_progress : 0.0;
}

void HoverActionButton::applyProgress()
{
    m_opacity->setOpacity(labelOpacity());
    update();
}

void HoverActionButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_animation->stop();
    // The animation starts from the present progress, not from 0 or 1, so a pointer that leaves
    // halfway fades back from there without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->start();
}

void HoverActionButton::paintEvent(QPaintEvent *)
{
    const double alpha = fillOpacity();
    if (alpha <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // This replaces the alpha of the palette colour, so the fill has the same strength even if the
    // text colour is translucent.
    fill.setAlphaF(float(alpha));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(shape, fill);
}

void HoverActionButton::enterEvent(QEnterEvent *event)
{
    if (isEnabled())
        setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HoverActionButton::leaveEvent(QEvent *event)
{
    if (isEnabled())
        setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void HoverActionButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A running animation would go on writing m_progress and undo the state set below.
        m_animation->stop();
        if (isEnabled()) {
            // The pointer may have come or gone while hover was ignored.
            m_hovering = rect().contains(mapFromGlobal(QCursor::pos()));
        } else {
            m_hovering = false;
        }
        // Enabling or disabling shows its state at once.
        m_progress = m_hovering ? 1.0 : 0.0;
        applyProgress();
    }
    QAbstractButton::changeEvent(event);
}

bool HoverActionButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

} // namespace ui
