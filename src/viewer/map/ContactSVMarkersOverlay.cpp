/*
 * Draws a ring on the contact map for each SV call in view, names the hovered one and answers
 * whether a press hits a ring. setState() and a resize both rebuild a list of marker positions,
 * and painting and hit tests read that same list, so what is drawn is what can be hit. The list
 * points into the stored state, so it must be rebuilt whenever that state is replaced. Hover and
 * fade changes only repaint. The widget lets mouse events through, so its owner has to pass
 * presses in through takesPress() and pressAt().
 */
#include "viewer/map/ContactSVMarkersOverlay.h"

#include "dataservice/SvCall.h"
#include "viewer/map/ContactMapGeometry.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace contactmap {

namespace {

// Lets a marker exactly on a region's edge survive rounding in the zoom and pan sums.
constexpr double eps = 1e-9;

QFont labelFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Both region ends count as inside. For a region of 1000 to 2000, position 1250 gives 0.25, or
// 0.75 when reversed.
std::optional<double> fractionIn(const QString &chrom, qint64 bp, const std::optional<RegionSpec> &region,
                                 bool reversed)
{
    if (!region || chrom != region->chrom || bp < region->startBp || bp > region->endBp)
        return std::nullopt;
    // Converted before subtracting, so far-apart ends cannot overflow an integer.
    const double span = double(region->endBp) - double(region->startBp);
    if (span < 1)
        return std::nullopt;
    const double f = (double(bp) - double(region->startBp)) / span;
    return reversed ? 1 - f : f;
}

} // namespace

// Runs the map's own placement backwards, from tile fraction to view position. It tries both ends
// in A, then both in B, then one in each, and returns the first that is in view. The y it returns
// is measured up from the bottom edge.
std::optional<QPointF> markerPoint(const SVMarkersState::SVMarker &m, const SVMarkersState &s, double w, double h)
{
    const auto a1 = fractionIn(m.chrom1, m.bp1, s.loadedRegionA, s.reverseA);
    const auto a2 = fractionIn(m.chrom2, m.bp2, s.loadedRegionA, s.reverseA);
    // A named empty region, so that the reference below binds to an object that lives as long as
    // the function.
    const std::optional<RegionSpec> noRegion;
    const std::optional<RegionSpec> &regionB = s.isSingleMode ? noRegion : s.loadedRegionB;
    const auto b1 = fractionIn(m.chrom1, m.bp1, regionB, s.reverseB);
    const auto b2 = fractionIn(m.chrom2, m.bp2, regionB, s.reverseB);

    // The mean of the two fractions gives x and their difference the height. With w 800 and h 400,
    // fractions 0.25 and 0.75 give (400, 200); 0 and 1 give the top of the triangle.
    auto point = [w, h](double lo, double hi) { return QPointF(w * (lo + hi) / 2, h * (hi - lo)); };
    // The inverse of the shader's place(). With zoom 0.5 and pan 0.1, a fraction of 0.85 gives
    // 0.25 / 0.5 + 0.5 = 1. Zoom must not be zero.
    auto v = [&](double f) { return (f - 0.5 - s.panA) / s.zoomA + 0.5; };
    // The same inverse, squeezed into A's part of the axis, [padA, 0.5]; nothing when the end has
    // been panned or zoomed out of it.
    auto cA = [&](double f) -> std::optional<double> {
        const double c = s.padA + (0.5 - s.padA) * ((f - 0.5 - s.panA) / s.zoomA + 0.5);
        return c >= s.padA - eps && c <= 0.5 + eps ? std::optional(c) : std::nullopt;
    };
    auto cB = [&](double f) -> std::optional<double> {
        const double c = 0.5 + (0.5 - s.padB) * ((f - 0.5 - s.panB) / s.zoomB + 0.5);
        return c >= 0.5 - eps && c <= 1 - s.padB + eps ? std::optional(c) : std::nullopt;
    };

    // A marker outside the AA view falls through to the later cases, since the regions may overlap
    // and the same ends may show in BB or AB.
    if (a1 && a2) {
        const double lo = std::min(*a1, *a2);
        const double hi = std::max(*a1, *a2);
        if (s.isSingleMode) {
            const double vlo = v(lo);
            const double vhi = v(hi);
            if (vlo >= -eps && vlo <= 1 + eps && vhi >= -eps && vhi <= 1 + eps && vhi >= vlo - eps)
                return point(vlo, vhi);
        } else {
            const auto clo = cA(lo);
            const auto chi = cA(hi);
            if (clo && chi && *chi >= *clo - eps)
                return point(*clo, *chi);
        }
    }
    if (s.isSingleMode || !regionB || double(regionB->endBp) - double(regionB->startBp) < 1)
        return std::nullopt;
    if (b1 && b2) {
        const auto clo = cB(std::min(*b1, *b2));
        const auto chi = cB(std::max(*b1, *b2));
        if (clo && chi && *chi >= *clo - eps)
            return point(*clo, *chi);
    }
    // AB needs one end in each region. Either end may be the one in A, so the next case tries them
    // the other way round.
    if (a1 && b2) {
        const auto ca = cA(*a1);
        const auto cb = cB(*b2);
        if (ca && cb)
            return point(*ca, *cb);
    }
    if (a2 && b1) {
        const auto ca = cA(*a2);
        const auto cb = cB(*b1);
        if (ca && cb)
            return point(*ca, *cb);
    }
    return std::nullopt;
}

QColor markerColor(const SVMarkersState::SVMarker &m)
{
    return svColor(m.chrom1, m.bp1, m.strand1, m.chrom2, m.bp2, m.strand2);
}

// Centres the label on the ring, then keeps its plate, 2 px wider on each side, at least 4 px from
// the edges. With width 400, text 40 and centre 390, x = 370 would end at 412, so it becomes 354
// and the plate ends at 396. A label too wide for both edges keeps to the left one.
QPointF markerLabelOrigin(QPointF ringCentre, QSizeF textSize, double width)
{
    const double tw = textSize.width();
    double x = ringCentre.x() - tw / 2;
    if (x - 2 < 4)
        x = 6;
    else if (x + tw + 2 > width - 4)
        x = width - 4 - 2 - tw;
    // 15 px above the centre: the label's bottom edge.
    return {x, ringCentre.y() - 15 - textSize.height()};
}

} // namespace contactmap

using namespace contactmap;

ContactSVMarkersOverlay::ContactSVMarkersOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contactSVMarkersOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
}

void ContactSVMarkersOverlay::setState(const SVMarkersState &state)
{
    if (state == m_state)
        return;
    // Assign first, then rebuild: the cached pointers must refer to the new list of calls, not to
    // the one just replaced.
    m_state = state;
    rebuildMarkerPoints();
    update();
}

void ContactSVMarkersOverlay::setHoveredSvId(std::optional<QUuid> id)
{
    if (id == m_hoveredSvId)
        return;
    m_hoveredSvId = id;
    update();
}

void ContactSVMarkersOverlay::setHiddenForFlip(bool hidden)
{
    if (hidden == m_isHiddenForFlip)
        return;
    // The flag changes at once, so presses are refused or taken from here on, whatever the fade
    // still shows.
    m_isHiddenForFlip = hidden;
    m_fade.stop();
    // Starts from the opacity now on screen, so a flip that ends in mid-fade, say at 0.4, turns
    // back without a jump.
    m_fade.setStartValue(m_opacity);
    m_fade.setEndValue(hidden ? 0.0 : 1.0);
    m_fade.setDuration(hidden ? 100 : 180);
    m_fade.start();
}

std::optional<ContactSVMarkersOverlay::CachedMarker> ContactSVMarkersOverlay::markerHit(QPointF point) const
{
    // Goes backwards because later markers are painted over earlier ones; where rings overlap, the
    // top one is hit.
    for (auto it = m_cached.rbegin(); it != m_cached.rend(); ++it) {
        const QPointF d = it->point - point;
        if (d.x() * d.x() + d.y() * d.y() <= hitRadius * hitRadius)
            return *it;
    }
    return std::nullopt;
}

bool ContactSVMarkersOverlay::takesPress(QPointF point) const
{
    return !m_state.hideAll && !m_isHiddenForFlip && markerHit(point).has_value();
}

QRectF ContactSVMarkersOverlay::clickRect(QPointF centre)
{
    return {centre.x() - 7, centre.y() - 7, 14, 14};
}

bool ContactSVMarkersOverlay::pressAt(QPointF point)
{
    if (m_state.hideAll || m_isHiddenForFlip)
        return false;
    const std::optional<CachedMarker> hit = markerHit(point);
    if (!hit)
        return false;
    // The marker is passed by reference into m_state, so a receiver that needs it beyond the next
    // setState() has to copy it. The press counts as taken even with no callback set.
    if (onMarkerClicked)
        onMarkerClicked(*hit->marker, clickRect(hit->point));
    return true;
}

void ContactSVMarkersOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuildMarkerPoints();
    update();
}

void ContactSVMarkersOverlay::rebuildMarkerPoints()
{
    // Cleared before the early returns, so a hidden, unloaded or zero-sized overlay keeps no old
    // markers to draw or hit.
    m_cached.clear();
    const std::optional<RegionSpec> &a = m_state.loadedRegionA;
    if (m_state.hideAll || !a || double(a->endBp) - double(a->startBp) < 1)
        return;
    const double w = width();
    const double h = height();
    if (!(w > 0 && h > 0))
        return;
    // Markers out of view are left out. The call order is kept and so sets the painting order.
    for (const SVMarkersState::SVMarker &m : m_state.svCalls)
        if (const std::optional<QPointF> p = markerPoint(m, m_state, w, h))
            m_cached.push_back({&m, bottomUp(*p, h)});
}

void ContactSVMarkersOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p);
}

void ContactSVMarkersOverlay::paint(QPainter &p) const
{
    if (m_state.hideAll || m_cached.empty() || m_opacity <= 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    p.setBrush(Qt::NoBrush);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Draws each kind of ring once and reuses the image. The returned reference is for use
    // straight away, as a later insert may move the stored images.
    auto sprite = [&](const QColor &color, bool isHovered) -> const QImage & {
        // The colour in the key includes alpha, so the caller has to set alpha before asking. The
        // ratio is there so that a move to another screen gets sharp rings.
        const QString key = QStringLiteral("%1:%2:%3").arg(color.rgba()).arg(isHovered).arg(ratio);
        auto it = m_ringSprites.find(key);
        if (it == m_ringSprites.end()) {
            const double r = isHovered ? 7 : 5;
            // Leaves 2 px around the ring for the outer half of the pen and its smoothing: radius
            // 5 gives a side of 14, which is 28 device pixels at ratio 2.
            const double side = 2 * r + 4;
            QImage image(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter ring(&image);
            ring.setRenderHint(QPainter::Antialiasing);
            ring.setPen(QPen(color, isHovered ? 2.4 : 1.5));
            ring.drawEllipse(QPointF(side / 2, side / 2), r, r);
            ring.end();
            it = m_ringSprites.insert(key, image);
        }
        return *it;
    };
    const CachedMarker *hovered = nullptr;
    for (const CachedMarker &c : m_cached) {
        const bool isHovered = m_hoveredSvId && c.marker->id == *m_hoveredSvId;
        if (isHovered && !hovered)
            hovered = &c;
        QColor color = markerColor(*c.marker);
        color.setAlphaF(isHovered ? 1.0f : 0.85f);
        const QImage &ring = sprite(color, isHovered);
        const double half = ring.width() / ratio / 2;
        p.drawImage(c.point - QPointF(half, half), ring);
    }
    // The label comes after the loop so that no ring is painted over it.
    if (!hovered || hovered->marker->displayName.isEmpty())
        return;
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString &text = hovered->marker->displayName;
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    const QPointF origin = markerLabelOrigin(hovered->point, size, width());
    QPainterPath plate;
    plate.addRoundedRect(QRectF(origin, size).adjusted(-2, -1, 2, 1), 2, 2);
    p.fillPath(plate, palette().color(QPalette::Window));
    p.setFont(font);
    p.setPen(markerColor(*hovered->marker));
    p.drawText(QRectF(origin, size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}
