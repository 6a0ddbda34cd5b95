/*
 * Paints a button that shows a wash while hovered, around either a tinted symbol or a child label.
 * With a symbol, paintEvent draws the icon itself; with a label, the layout places the child and
 * only the wash is painted. The HoverableIcon functions hold no state and take everything as
 * arguments, so other painting code can produce the same look.
 */
#include "ui/HoverableIconButton.h"

#include "ui/Symbols.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace HoverableIcon {

QSize buttonSize(QSize labelSize)
{
    return labelSize + QSize(2 * padding, 2 * padding);
}

void paintWash(QPainter &p, const QRectF &rect, const QPalette &palette)
{
    QColor fill = palette.color(QPalette::WindowText);
    // The wash multiplies the alpha of the text colour, so a translucent text colour gives a
    // fainter wash.
    fill.setAlphaF(float(fill.alphaF() * washOpacity));
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    // Saving and restoring keeps the antialiasing hint from leaking into what the caller paints
    // next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape, fill);
    p.restore();
}

void paint(QPainter &p, const QRect &rect, const QPixmap &icon, bool hovered, bool enabled,
           const QPalette &palette)
{
    if (hovered && enabled)
        paintWash(p, QRectF(rect), palette);
    // A label button passes a null icon and is done after the wash.
    if (icon.isNull())
        return;
    // The size is taken in logical pixels: a 32 px pixmap with a device ratio of 2 counts as 16,
    // so in a rectangle 24 wide it starts 4 from the left. Raw pixels would put it off centre on
    // dense screens.
    const QSizeF logical = icon.deviceIndependentSize();
    const QPointF at(rect.x() + (rect.width() - logical.width()) / 2.0,
                     rect.y() + (rect.height() - logical.height()) / 2.0);
    const double opacity = p.opacity();
    // Dimming multiplies the opacity the painter came with, which is put back after drawing.
    if (!enabled)
        p.setOpacity(opacity * 0.35);
    p.drawPixmap(at, icon);
    p.setOpacity(opacity);
}

} // namespace HoverableIcon

HoverableIconButton::HoverableIconButton(const QString &symbol, int pixelSize, Tint tint, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_symbolSize(pixelSize), m_tint(std::move(tint))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
}

HoverableIconButton::HoverableIconButton(QWidget *label, QWidget *parent)
    : QAbstractButton(parent), m_label(label)
{
    auto *layout = new QHBoxLayout(this);
    const int pad = HoverableIcon::padding;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(0);
    if (label) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize HoverableIconButton::sizeHint() const
{
    // m_label is set only by the constructor that also installs the layout, so layout() is not
    // null here.
    if (m_label)
        return QAbstractButton::sizeHint().expandedTo(layout()->sizeHint());
    return HoverableIcon::buttonSize(QSize(m_symbolSize, m_symbolSize));
}

void HoverableIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QPixmap icon;
    if (!m_symbol.isEmpty()) {
        // The tint is asked at each paint with the current palette, so the icon follows a palette
        // switch without being refreshed. Without a tint function the text colour is used.
        const QColor colour = m_tint ? m_tint(palette()) : palette().color(QPalette::WindowText);
        icon = Symbols::pixmap(m_symbol, m_symbolSize, colour, devicePixelRatioF());
    }
    HoverableIcon::paint(p, rect(), icon, m_hovering, isEnabled(), palette());
}

void HoverableIconButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void HoverableIconButton::enterEvent(QEnterEvent *event)
{
    if (isEnabled())
        setHovering(true);
    QAbstractButton::enterEvent(event);
}

void HoverableIconButton::leaveEvent(QEvent *event)
{
    // While disabled this leaves m_hovering alone; changeEvent has already cleared it.
    if (isEnabled())
        setHovering(false);
    QAbstractButton::leaveEvent(event);
}

// Disabling clears the hover at once. Enabling sets it only if the pointer lies in the rectangle
// and Qt also counts the widget as under the mouse.
void HoverableIconButton::changeEvent(QEvent *event)
{
    // The pointer may have come or gone while hover was ignored.
    if (event->type() == QEvent::EnabledChange)
        setHovering(isEnabled() && rect().contains(mapFromGlobal(QCursor::pos())) && underMouse());
    QAbstractButton::changeEvent(event);
}

bool HoverableIconButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

} // namespace ui
