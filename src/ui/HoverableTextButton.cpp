/*
 * Paints one line of text whose colour and scale are both derived from m_progress, a number that
 * the hover animation moves between 0 and 1. Pointer events go through setHovering, which
 * retargets the animation; each tick stores the new progress and asks for a repaint, and
 * paintEvent reads colour and scale from it. The size hint depends on font and title alone, so
 * hovering needs no new layout.
 */
#include "ui/HoverableTextButton.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace ui {

namespace {

// The same components serve as light and dark, so any palette resolves to this colour.
// AdaptiveColor holds no alpha, so a translucent colour comes out opaque.
AdaptiveColor fixedColor(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return AdaptiveColor(rgb.red(), rgb.green(), rgb.blue(), rgb.red(), rgb.green(), rgb.blue());
}

// Blends each channel linearly, alpha included: going from 0.2 to 0.6 at t = 0.25 gives 0.3.
QColor mix(const QColor &a, const QColor &b, double t)
{
    auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

} // namespace

HoverableTextButton::HoverableTextButton(const QString &title, const QFont &font, AdaptiveColor restColor,
                                         AdaptiveColor hoverColor, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_rest(restColor), m_hover(hoverColor), m_action(std::move(action)),
      m_animation(new QVariantAnimation(this))
{
    setText(title);
    setFont(font);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    // Calling an empty std::function throws, so a button built without an action only emits
    // clicked().
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

HoverableTextButton::HoverableTextButton(const QString &title, const QFont &font, const QColor &restColor,
                                         const QColor &hoverColor, std::function<void()> action, QWidget *parent)
    : HoverableTextButton(title, font, fixedColor(restColor), fixedColor(hoverColor), std::move(action), parent)
{
}

void HoverableTextButton::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    updateGeometry();
    update();
}

QColor HoverableTextButton::currentColor() const
{
    return mix(m_rest.resolved(this), m_hover.resolved(this), m_progress);
}

double HoverableTextButton::currentScale() const
{
    return 1.0 + (hoverScale - 1.0) * m_progress;
}

QSize HoverableTextButton::sizeHint() const
{
    // Room for the hover scale, so the enlarged title is not clipped.
    const QSizeF text = QFontMetricsF(font()).size(Qt::TextSingleLine, this->text());
    // A title measuring 50 by 10 asks for 55 by 11: 52.5 rounds up to 53, plus 2, and 10.5 rounds
    // up to 11.
    const double w = std::ceil(text.width() * hoverScale) + 2;
    const double h = std::ceil(text.height() * hoverScale);
    return QSize(int(w), int(h));
}

void HoverableTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QPointF c = QRectF(rect()).center();
    const double s = currentScale();
    // Moving the centre to the origin and back makes the title grow evenly on all sides; scaling
    // alone would push it away from the top left corner.
    p.translate(c);
    p.scale(s, s);
    p.translate(-c);
    p.setFont(font());
    p.setPen(currentColor());
    // drawText with a plain string never interprets markup.
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void HoverableTextButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_animation->stop();
    // Starting from the current progress avoids a jump when the pointer turns back midway: leaving
    // at 0.4 eases from 0.4 down to 0.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovering ? 1.0 : 0.0);
    m_animation->start();
}

void HoverableTextButton::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HoverableTextButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void HoverableTextButton::changeEvent(QEvent *event)
{
    // The size hint is measured with the font, so the layout has to ask for it again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

} // namespace ui
