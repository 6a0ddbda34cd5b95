/*
 * A vertical slider with two thumbs that set the lower and upper contact limits, held as log
 * values in an IdeogramViewModel. The limits are not copied here: painting, hit testing and
 * dragging each read them afresh through range(), and a drag writes to the model, whose
 * linkageRangeChanged signal then repaints the widget. Hovering or dragging drives a single
 * emphasis value from 0 to 1, which raises the widget's opacity and fades in the numbers beside
 * the thumbs.
 */
#include "genomewide/views/LinkageMapThresholdSlider.h"

#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/HoverFade.h"

#include "genomewide/IdeogramViewModel.h"
#include "ui/Palette.h"
#include "ui/Appearance.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Layout in pixels, from left to right: padding, the title column with the track in its middle, a
// gap, then the numbers. sizeHint and trackRect both build on these, so a change here moves
// painting and hit testing together.
constexpr double padding = 4;
constexpr double titleColumn = 30;
constexpr double columnGap = 4;
constexpr double labelWidth = 40;
constexpr double titleGap = 9;

// Built on the first call and then shared, so measuring and painting use the same font.
const QFont &titleFont()
{
    static const QFont f = genomewide::monoFont(9, QFont::DemiBold);
    return f;
}

const QFont &valueFont()
{
    static const QFont f = genomewide::monoFont(9);
    return f;
}

QColor grey(double w) { return QColor::fromRgbF(float(w), float(w), float(w)); }

} // namespace

LinkageMapThresholdSlider::LinkageMapThresholdSlider(IdeogramViewModel *ivm, bool invertColors, QWidget *parent)
    : QWidget(parent), m_invert(invertColors), m_opacity(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("linkageThresholdSlider"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Drawn as one group, so the half opacity does not show the parts through
    // one another.
    m_opacity->setOpacity(0.5);
    setGraphicsEffect(m_opacity);
    const AnimationHint hint = genomewide::HoverFade::fadeHint;
    m_emphasisAnimation.setDuration(hint.durationMs());
    m_emphasisAnimation.setEasingCurve(hint.easingCurve());
    // Maps emphasis 0 to 1 onto opacity 0.5 to 1, so halfway the widget is at 0.75. The repaint is
    // needed as well, because the numbers take their alpha from m_emphasis in paintEvent.
    connect(&m_emphasisAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_emphasis = v.toDouble();
        m_opacity->setOpacity(0.5 + 0.5 * m_emphasis);
        update();
    });
    setModel(ivm);
}

void LinkageMapThresholdSlider::setModel(IdeogramViewModel *ivm)
{
    if (m_ivm == ivm)
        return;
    // Cuts only the links from the old model to this widget. Left in place, a model no longer
    // shown would go on causing repaints.
    if (m_ivm)
        disconnect(m_ivm, nullptr, this, nullptr);
    m_ivm = ivm;
    if (m_ivm)
        connect(m_ivm, &IdeogramViewModel::linkageRangeChanged, this, qOverload<>(&QWidget::update));
    update();
}

void LinkageMapThresholdSlider::setInvertColors(bool invert)
{
    if (invert == m_invert)
        return;
    m_invert = invert;
    update();
}

QString LinkageMapThresholdSlider::contactCountText(double x)
{
    // Undoes a log1p scale to get back the plain count: x = 7.314 gives about 1500, shown as
    // "1.5K", while counts under 1000 are shown whole, cut to an integer.
    const double c = std::expm1(x);
    if (c < 1000)
        return QString::number(qint64(std::isnan(c) ? 0 : std::max(c, -9.0e18)));
    if (c < 1'000'000)
        return QString::asprintf("%.1fK", c / 1000);
    return QString::asprintf("%.1fM", c / 1'000'000);
}

// Rounded up to a whole pixel, so that the track starts on one and the integer size hint loses
// nothing.
double LinkageMapThresholdSlider::titleHeight() const { return std::ceil(QFontMetricsF(titleFont()).height()); }

QSize LinkageMapThresholdSlider::sizeHint() const
{
    return {int(leadingOverflow + 2 * padding + titleColumn + columnGap + labelWidth),
            int(2 * padding + titleHeight() + titleGap + trackHeight)};
}

QRectF LinkageMapThresholdSlider::trackRect() const
{
    // Centres the narrow track in the title column. The 9 pixels of titleGap hold the upper half
    // of a thumb at the very top, whose shadow reaches 7.8 pixels up.
    return {leadingOverflow + padding + (titleColumn - trackWidth) / 2, padding + titleHeight() + titleGap,
            double(trackWidth),
            double(trackHeight)};
}

// Gives the full range as its minimum and its extent, followed by the user's limits. Without a
// model it is 0 to 1 with both thumbs at the ends.
LinkageMapThresholdSlider::Range LinkageMapThresholdSlider::range() const
{
    if (!m_ivm)
        return {0, 1, 0, 1};
    const float gMin = m_ivm->linkageGlobalLogMin(), gMax = m_ivm->linkageGlobalLogMax();
    // An empty or reversed range gets the extent 1, because fractionY divides by it.
    const float r = gMax - gMin > 0 ? gMax - gMin : 1.0f;
    return {gMin, r, m_ivm->linkageUserLogMin(), m_ivm->linkageUserLogMax()};
}

// Distance in pixels from the top of the track, with high values at the top. For gMin 0 and range
// 8, the value 6 lies at a quarter of the height. The result is not clamped.
double LinkageMapThresholdSlider::fractionY(float value, const Range &r) const
{
    return (1.0 - double(value - r.gMin) / double(r.range)) * trackHeight;
}

// Uses the same formula as paintEvent, so the area that can be grabbed follows the thumb that is
// drawn.
QPointF LinkageMapThresholdSlider::thumbCenter(ActiveThumb thumb) const
{
    const Range r = range();
    const QRectF t = trackRect();
    return {t.center().x(), t.top() + fractionY(thumb == ActiveThumb::max ? r.uMax : r.uMin, r)};
}

void LinkageMapThresholdSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = m_invert;
    // The text follows the palette's theme, whereas the track and thumbs follow the inverted flag,
    // so the two can differ.
    const QColor slate = ui::Color::slateBlue.resolved(ui::isDarkPalette(palette()));
    const QRectF t = trackRect();

    p.setFont(titleFont());
    p.setPen(slate);
    // The title may run past its 30 px column.
    p.drawText(QRectF(leadingOverflow + padding + titleColumn / 2 - 40, padding, 80, titleHeight()), Qt::AlignCenter,
               QStringLiteral("Contacts"));

    const Range r = range();
    const double yMax = fractionY(r.uMax, r), yMin = fractionY(r.uMin, r);
    // Gradient stops must lie between 0 and 1, so limits outside the full range are held at the
    // ends.
    const double sMax = std::clamp(yMax / trackHeight, 0.0, 1.0), sMin = std::clamp(yMin / trackHeight, 0.0, 1.0);
    const QColor top = grey(dark ? 0.95 : 0.2), bottom = grey(dark ? 0.18 : 0.92);
    QLinearGradient g(t.center().x(), t.top(), t.center().x(), t.bottom());
    // One flat colour above the upper thumb, a ramp between the thumbs and another flat colour
    // below. With range 0 to 8 and limits 2 and 6 the ramp runs from 0.25 to 0.75. The max keeps
    // the stops in rising order if the limits are ever crossed.
    g.setStops({{0, top}, {sMax, top}, {std::max(sMin, sMax), bottom}, {1, bottom}});
    const QRectF bar(t.center().x() - 4, t.top(), 8, t.height());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(bar, 4, 4);

    const QColor ring = dark ? QColor(255, 255, 255, 89) : QColor(0, 0, 0, 89);
    auto thumb = [&](const QColor &fill, double y) {
        const QPointF c(t.center().x(), t.top() + y);
        // A soft shadow, then the disc and its ring.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(c, 7.8, 7.8);
        p.setBrush(fill);
        p.setPen(QPen(ring, 0.5));
        p.drawEllipse(c, 7, 7);
    };
    thumb(dark ? Qt::white : Qt::black, yMax);
    thumb(dark ? QColor(30, 30, 30) : Qt::white, yMin); // the lower thumb over the upper

    if (m_emphasis > 0) {
        p.setFont(valueFont());
        QColor c = slate;
        c.setAlphaF(float(m_emphasis));
        p.setPen(c);
        const double x = leadingOverflow + padding + titleColumn + columnGap;
        // A box 20 pixels high around the thumb's centre, so the number is level with its thumb.
        p.drawText(QRectF(x, t.top() + yMax - 10, labelWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   contactCountText(double(r.uMax)));
        p.drawText(QRectF(x, t.top() + yMin - 10, labelWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   contactCountText(double(r.uMin)));
    }
}

// A press counts only on a thumb; one on the bare track moves nothing.
void LinkageMapThresholdSlider::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_ivm) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPointF pos = e->position();
    auto hits = [&](ActiveThumb thumb) {
        const QPointF c = thumbCenter(thumb);
        return std::abs(pos.x() - c.x()) <= thumbArea / 2.0 && std::abs(pos.y() - c.y()) <= thumbArea / 2.0;
    };
    // The lower thumb lies on top where the two meet.
    if (hits(ActiveThumb::min))
        m_active = ActiveThumb::min;
    else if (hits(ActiveThumb::max))
        m_active = ActiveThumb::max;
    else
        return;
    // m_active must be set by now: updateEmphasis and dragTo both read it. The drag starts at
    // once, so the thumb's centre jumps to the pointer.
    updateEmphasis();
    dragTo(pos.y());
}

void LinkageMapThresholdSlider::mouseMoveEvent(QMouseEvent *e)
{
    // Mouse tracking delivers moves without a button too, and those are dropped because no thumb
    // is active.
    if (m_active)
        dragTo(e->position().y());
}

void LinkageMapThresholdSlider::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_active) {
        m_active.reset();
        // The pointer may have left the widget during the drag, so hovering is worked out again
        // from where it was released.
        setHovering(rect().contains(e->position().toPoint()));
        // Still needed after setHovering, which returns early when hovering is unchanged, although
        // the end of the drag may alter the target.
        updateEmphasis();
    }
}

void LinkageMapThresholdSlider::dragTo(double y)
{
    if (!m_ivm || !m_active)
        return;
    const Range r = range();
    // Turns the height back into a share of the range, the inverse of fractionY, and holds it at
    // the ends when the pointer is dragged past the track.
    const double f = std::clamp(1.0 - (y - trackRect().top()) / trackHeight, 0.0, 1.0);
    const float v = float(f) * r.range + r.gMin;
    // The thumbs stay at least 5 percent of the range apart. With range 8 and a lower limit of 2,
    // the upper one stops at 2.4.
    const float gap = 0.05f * r.range;
    // The outer limit is applied last, so the end of the range wins over the gap: with gMin 0,
    // range 8 and a lower limit of 7.8, the upper one is set to 8, not 8.2.
    if (*m_active == ActiveThumb::max)
        m_ivm->setLinkageUserLogMax(std::min(std::max(v, r.uMin + gap), r.gMin + r.range));
    else
        m_ivm->setLinkageUserLogMin(std::max(std::min(v, r.uMax - gap), r.gMin));
}

void LinkageMapThresholdSlider::enterEvent(QEnterEvent *) { setHovering(true); }

void LinkageMapThresholdSlider::leaveEvent(QEvent *) { setHovering(false); }

void LinkageMapThresholdSlider::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    updateEmphasis();
}

void LinkageMapThresholdSlider::updateEmphasis()
{
    // A drag keeps the emphasis at full even when the pointer is outside the widget.
    const double target = m_hovering || m_active ? 1 : 0;
    // Leaves a fade alone that is already heading for this target or has arrived. Restarting it on
    // each event would stretch it out. The validity check covers the time before the first fade,
    // when no end value is set.
    if (m_emphasisAnimation.endValue().isValid() && m_emphasisAnimation.endValue().toDouble() == target
        && (m_emphasisAnimation.state() == QAbstractAnimation::Running || m_emphasis == target))
        return;
    m_emphasisAnimation.stop();
    // Starts from the present value, so a fade that is reversed midway turns round without a jump.
    m_emphasisAnimation.setStartValue(m_emphasis);
    m_emphasisAnimation.setEndValue(target);
    m_emphasisAnimation.start();
}
