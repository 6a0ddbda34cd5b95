/*
 * Paints a labelled vertical slider and turns drags of its thumb into a threshold on the view
 * model. The mouse handlers lead to dragTo, which writes the value; the model's change signal then
 * asks for a repaint, which reads the thumb's place back from the model. Hovering or dragging
 * feeds setActiveState, which eases the two opacities that paintEvent hands to paintTo.
 * thumbPosition and threshold are inverse mappings and have to change together. Without a view
 * model the slider shows 3 and drags store nothing.
 */
#include "window/HybridOverlaySliderView.h"

#include "ui/Palette.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/AnimatedValue.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double inset = 4;
constexpr double columnWidth = 30;
constexpr double columnSpacing = 9;
constexpr double rowSpacing = 4;
constexpr double readoutWidth = 40;
constexpr double trackAreaWidth = 20;
constexpr double capsuleWidth = 8;
constexpr double thumbDiameter = 14;
constexpr AnimationHint activeHint = AnimationHint::easeInOut(0.15);

QFont makeMonoFont(QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(9);
    f.setWeight(weight);
    return f;
}

// The label's and the readout's fonts, made once.
const QFont &labelFont()
{
    static const QFont font = makeMonoFont(QFont::DemiBold);
    return font;
}

const QFont &readoutFont()
{
    static const QFont font = makeMonoFont(QFont::Normal);
    return font;
}

// A capsule (or, square, a circle) of that size and colour.
QImage capsuleImage(QSizeF size, const QColor &color, qreal dpr)
{
    // Allocated in device pixels but drawn in logical ones, since the ratio is set before the
    // painter opens: 8 × 80 at ratio 2 gives 16 × 160 pixels.
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = std::min(size.width(), size.height()) / 2;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    p.fillPath(path, color);
    return image;
}

} // namespace

HybridOverlaySliderView::HybridOverlaySliderView(MultiRegionViewModel *viewModel, bool invertColors, QWidget *parent)
    : QWidget(parent), m_vm(viewModel), m_invertColors(invertColors),
      m_opacity(new window::AnimatedValue(0.5, [this] { update(); }, this)),
      m_readoutOpacity(new window::AnimatedValue(0, [this] { update(); }, this))
{
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    if (m_vm)
        connect(m_vm, &MultiRegionViewModel::oeOverlayThresholdChanged, this, qOverload<>(&QWidget::update));
}

void HybridOverlaySliderView::setInvertColors(bool invert)
{
    m_invertColors = invert;
    update();
}

// Maps 4 to the top (0) and 1 to the bottom (h), linearly: 3 at h 80 gives 80 × (1 - 2/3), about
// 26.7. Values outside 1 to 4 stop at the ends, and NaN goes to the top.
double HybridOverlaySliderView::thumbPosition(float threshold, double h)
{
    const float above = threshold - 1.0f; // single precision, like the stored value
    const double y = h * (1.0 - double(above) / 3.0);
    if (!(y >= 0)) // NaN too
        return 0;
    return std::min(y, h);
}

// Inverts thumbPosition: y 20 of 80 leaves a fraction of 0.75 and gives 3.25. NaN counts as the
// top and so gives 4. h must be above zero, as it is a divisor.
float HybridOverlaySliderView::threshold(double position, double h)
{
    double y = std::isnan(position) ? 0 : position;
    y = std::max(std::min(y, h), 0.0);
    const float fraction = float(1.0 - y / h);
    return std::clamp(fraction * 3.0f + 1.0f, 1.0f, 4.0f);
}

QString HybridOverlaySliderView::readout(float threshold)
{
    // A threshold of 3 gives 8 and prints as 8x; 2.5 gives 5.657 and prints as 5.7x. The 9e15
    // bound keeps the cast to qint64 in range and sends infinity to the other branch.
    const double r = std::pow(2.0, double(threshold));
    if (r == std::floor(r) && std::abs(r) < 9e15)
        return QString::number(qint64(r)) + u'x';
    return QString::asprintf("%.1fx", r);
}

double HybridOverlaySliderView::shownOpacity() const { return m_opacity->value(); }
double HybridOverlaySliderView::shownReadoutOpacity() const { return m_readoutOpacity->value(); }

double HybridOverlaySliderView::labelHeight() const
{
    // Rounded up so that the track starts on a whole pixel.
    static const double height = std::ceil(QFontMetricsF(labelFont()).height());
    return height;
}

QSize HybridOverlaySliderView::sizeHint() const
{
    const double w = inset + columnWidth + rowSpacing + readoutWidth + inset;
    const double h = inset + labelHeight() + columnSpacing + trackHeight + inset;
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QRectF HybridOverlaySliderView::trackArea() const
{
    return {inset + (columnWidth - trackAreaWidth) / 2, inset + labelHeight() + columnSpacing, trackAreaWidth,
            trackHeight};
}

QRectF HybridOverlaySliderView::thumbRect() const
{
    const QRectF area = trackArea();
    const double y = thumbPosition(m_vm ? m_vm->oeOverlayThreshold() : 3.0f);
    // Centred on the thumb, the 20-pixel square reaches 3 pixels beyond the 14-pixel circle, which
    // makes it easier to grab.
    return {area.left(), area.top() + y - 10, 20, 20};
}

const HybridOverlaySliderView::Sprites &HybridOverlaySliderView::sprites(const QColor &base, const QColor &fill,
                                                                         const QColor &thumb) const
{
    const qreal dpr = devicePixelRatioF();
    Sprites &s = m_sprites;
    // A new palette, inversion or screen ratio shows up as a changed key and rebuilds the images;
    // otherwise the last set is reused. The reference returned is to this one cache, so the next
    // call may overwrite it.
    if (s.base != base || s.fill != fill || s.thumb != thumb || s.dpr != dpr) {
        s = Sprites{base, fill, thumb, dpr, capsuleImage({capsuleWidth, trackHeight}, base, dpr),
                    capsuleImage({capsuleWidth, trackHeight}, fill, dpr),
                    capsuleImage({thumbDiameter, thumbDiameter}, thumb, dpr)};
    }
    return s;
}

void HybridOverlaySliderView::paintTo(QPainter &p, double opacity, double readoutOpacity) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor slate = ui::Color::slateBlue.resolved(this);
    const QColor red = ui::Color::alertRed.resolved(this);
    const float t = m_vm ? m_vm->oeOverlayThreshold() : 3.0f;
    const double y = thumbPosition(t);
    const QRectF area = trackArea();

    // Composited as one group: faded, it is drawn opaque into a layer first.
    const bool faded = opacity < 1;
    // Fading the parts one by one would let the track show through the thumb.
    QImage layer;
    if (faded) {
        layer = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(devicePixelRatioF());
        layer.fill(Qt::transparent);
    }
    {
        // Ends with this block, so the layer is finished before it is drawn below. When nothing is
        // faded, l is the caller's painter, and save and restore keep the pen, font and readout
        // opacity from leaking out.
        QPainter layerPainter;
        if (faded) {
            layerPainter.begin(&layer);
            layerPainter.setRenderHints(p.renderHints());
        }
        QPainter &l = faded ? layerPainter : p;
        l.save();
        l.setPen(slate);
        l.setFont(labelFont());
        l.drawText(QRectF(inset, inset, columnWidth, labelHeight()), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                   QStringLiteral("Overlay"));

        QColor base = m_invertColors ? QColor::fromRgbF(1, 1, 1, 0.85f) : QColor::fromRgbF(0, 0, 0, 0.7f);
        base.setAlphaF(base.alphaF() * 0.25f);
        QColor fill = red;
        fill.setAlphaF(0.35f);
        const Sprites &s = sprites(base, fill, red);
        const double cx = area.center().x();
        l.drawImage(QPointF(cx - capsuleWidth / 2, area.top()), s.track);
        // The bar runs from the top down to the thumb, so at 4 there is nothing to draw. The
        // source rectangle is in image pixels, the target in logical ones: y 20 at ratio 2 copies
        // 16 × 40 pixels.
        if (y > 0)
            l.drawImage(QRectF(cx - capsuleWidth / 2, area.top(), capsuleWidth, y), s.fillBar,
                        QRectF(0, 0, capsuleWidth * s.dpr, y * s.dpr));
        l.drawImage(QPointF(cx - thumbDiameter / 2, area.top() + y - thumbDiameter / 2), s.dot);

        if (readoutOpacity > 0) {
            // Multiplies with the layer's fade: 0.5 here under a control opacity of 0.75 shows the
            // text at 0.375.
            l.setOpacity(readoutOpacity);
            l.setPen(slate);
            l.setFont(readoutFont());
            l.drawText(QRectF(inset + columnWidth + rowSpacing, area.top() + y - 10, readoutWidth, 20),
                       Qt::AlignLeft | Qt::AlignVCenter, readout(t));
        }
        l.restore();
    }
    if (faded) {
        p.setOpacity(opacity);
        p.drawImage(QPointF(0, 0), layer);
        p.setOpacity(1);
    }
}

void HybridOverlaySliderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTo(p, m_opacity->value(), m_readoutOpacity->value());
}

void HybridOverlaySliderView::setActiveState(bool hovering, bool dragging)
{
    // isActive reads both flags, so they are stored before the targets are chosen. Leaving during
    // a drag thus keeps the control at full opacity until the release.
    m_hovering = hovering;
    m_dragging = dragging;
    m_opacity->animateTo(isActive() ? 1 : 0.5, activeHint);
    m_readoutOpacity->animateTo(isActive() ? 1 : 0, activeHint);
}

void HybridOverlaySliderView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setActiveState(true, m_dragging);
}

void HybridOverlaySliderView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setActiveState(false, m_dragging);
}

void HybridOverlaySliderView::dragTo(double y)
{
    // The first step starts the drag, so a press alone already activates the control and brings
    // the thumb's centre to the pointer.
    if (!m_dragging)
        setActiveState(m_hovering, true);
    if (m_vm)
        m_vm->setOeOverlayThreshold(threshold(y - trackArea().top()));
}

void HybridOverlaySliderView::mousePressEvent(QMouseEvent *event)
{
    // Only the thumb's square takes the drag; a click elsewhere does nothing.
    if (event->button() != Qt::LeftButton || !thumbRect().contains(event->position()))
        return;
    dragTo(event->position().y());
}

void HybridOverlaySliderView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a started drag are ignored, so a press beside the thumb cannot pick it up
    // later by passing over it.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        dragTo(event->position().y());
}

void HybridOverlaySliderView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    // A pointer that left during the drag gets its leave event after this.
    setActiveState(m_hovering, false);
}
