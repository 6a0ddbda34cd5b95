/*
 * Places the ideogram's SVs over the chromosome frames, finds the one under the pointer, and
 * paints the routed lines and the hover labels. OverlayGeometry::make() works out one entry per
 * call, and the hit test and the line drawing look an entry up by the call's position in its list,
 * so the geometry and the lists have to belong together. The labels of an intra-chromosomal SV do
 * without the geometry and find their heights again from the frames and sizes. The painters take
 * all they show through OverlayInput and return early when a list they need is null.
 */
#include "genomewide/views/IdeogramOverlay.h"

#include "genomewide/views/GenomeWideStyle.h"
#include "genomewide/views/IdeogramChromCell.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using genomewide::withOpacity;

namespace ideogram {

OverlayGeometry OverlayGeometry::make(const std::vector<const SvCall *> &inter,
                                      const std::vector<const SvCall *> &intra, const ChromFrames &frames,
                                      const CachedLanes &lanes, const ChromSizes &sizes)
{
    OverlayGeometry g;
    g.routes.reserve(inter.size());
    for (const SvCall *sv : inter)
        g.routes.push_back(routePoints(*sv, frames, lanes, sizes));
    g.brackets.reserve(intra.size());
    for (const SvCall *sv : intra) {
        const auto frame = frames.constFind(sv->chrom1);
        // A call that cannot be placed still gets an empty slot, so that brackets[k] goes on
        // belonging to intra[k]. The test also comes before breakpointY(), whose result is
        // dereferenced unchecked below.
        if (frame == frames.cend() || routeChromSize(sizes, sv->chrom1) < 1) {
            g.brackets.emplace_back();
            continue;
        }
        // The breakpoints may come in either order: 900 and 200 give lo 200 and hi 900.
        const qint64 lo = std::min(sv->breakpoint1, sv->breakpoint2), hi = std::max(sv->breakpoint1, sv->breakpoint2);
        g.brackets.push_back(Bracket{anchorX(*frame), *breakpointY(frames, sizes, sv->chrom1, lo),
                                     *breakpointY(frames, sizes, sv->chrom1, hi)});
    }
    return g;
}

namespace {

// The squared distance from p to the segment a–b: the hit test compares
// these, without a root per segment.
double segmentDistance2(QPointF p, QPointF a, QPointF b)
{
    // Projects p on the line through a and b, holding t within the segment. For a (0,0) and b
    // (10,0), p (5,4) gives t 0.5 and 16; p (13,4) gives t 1.3, held at 1, so the distance is to
    // b: 3² + 4² = 25. A segment of no length leaves t at 0 and measures to a.
    const double abx = b.x() - a.x(), aby = b.y() - a.y();
    const double apx = p.x() - a.x(), apy = p.y() - a.y();
    const double len2 = abx * abx + aby * aby;
    double t = 0;
    if (len2 > 0)
        t = std::clamp((apx * abx + apy * aby) / len2, 0.0, 1.0);
    const double dx = apx - abx * t, dy = apy - aby * t;
    return dx * dx + dy * dy;
}

} // namespace

double segmentDistance(QPointF p, QPointF a, QPointF b) { return std::sqrt(segmentDistance2(p, a, b)); }

QString breakpointLabel(const QString &chrom, qint64 bp, const Cytoband::Table &bands)
{
    // A chromosome missing from the table, or a position in no band, leaves just the name.
    QString text = chrom.startsWith(u"chr") ? chrom.mid(3) : chrom;
    if (const auto it = bands.constFind(chrom); it != bands.cend())
        if (const std::optional<Cytoband> band = cytoband(bp, *it))
            text += band->name;
    return text;
}

HoverState overlayHoverTarget(QPointF p, const ChromFrames &frames, const std::vector<const SvCall *> &inter,
                              const std::vector<const SvCall *> &intra, const OverlayGeometry &geometry,
                              const ChromSizes &sizes, const Cytoband::Table &bands)
{
    // Within 3 px; a strictly nearer one replaces.
    const QUuid *best = nullptr;
    // The square of 3 px; as the comparison below is strict, a line exactly 3 px away is not hit.
    double bestD2 = 9;
    auto consider = [&](const QUuid &id, QPointF a, QPointF b) {
        // Segments whose box, grown by 3 px, misses p are no nearer.
        if (p.x() < std::min(a.x(), b.x()) - 3 || p.x() > std::max(a.x(), b.x()) + 3
            || p.y() < std::min(a.y(), b.y()) - 3 || p.y() > std::max(a.y(), b.y()) + 3)
            return;
        const double d2 = segmentDistance2(p, a, b);
        if (d2 < bestD2) {
            best = &id;
            bestD2 = d2;
        }
    };
    for (size_t k = 0; k < intra.size() && k < geometry.brackets.size(); ++k) {
        const auto &b = geometry.brackets[k];
        if (!b)
            continue;
        // The arm at yLo, the upright 16.2 to the right of x and the arm at yHi; the side at x is
        // open, so nothing is tested there.
        const QPointF a(b->x, b->yLo), c(b->x + 16.2, b->yLo), d(b->x + 16.2, b->yHi), e(b->x, b->yHi);
        consider(intra[k]->id, a, c);
        consider(intra[k]->id, c, d);
        consider(intra[k]->id, d, e);
    }
    for (size_t k = 0; k < inter.size() && k < geometry.routes.size(); ++k) {
        const auto &route = geometry.routes[k];
        if (!route)
            continue;
        // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap round for an
        // empty route.
        for (size_t i = 0; i + 1 < route->size(); ++i)
            consider(inter[k]->id, (*route)[i], (*route)[i + 1]);
    }
    // A line wins over the chromosome it crosses; the frames are tried when no line is near
    // enough.
    if (best)
        return HoverState::svLine(*best);
    for (const QString &name : gridOrder()) {
        const auto it = frames.constFind(name);
        if (it == frames.cend())
            continue;
        const QRectF &f = *it;
        if (!(f.left() <= p.x() && p.x() < f.right() && f.top() <= p.y() && p.y() < f.bottom()))
            continue;
        const qint64 size = routeChromSize(sizes, name);
        // The test above leaves p.y() in [top, bottom), so the height is above zero here. With top
        // 100, height 200 and size 1000, a pointer at y 150 is at 0.25 * 1000 = 250.
        const double exact = (p.y() - f.top()) / f.height() * double(size);
        // Converting a double outside qint64's range is undefined, so it is clamped first, to just
        // inside the limit of about 9.22e18.
        const qint64 position = qint64(std::clamp(exact, -9.0e18, 9.0e18));
        std::optional<QString> band;
        if (const auto b = bands.constFind(name); b != bands.cend())
            if (const std::optional<Cytoband> c = cytoband(position, *b))
                band = c->name;
        return HoverState::chromosome(name, position, band);
    }
    return {};
}

namespace {

// The callers have already scaled color's opacity by hoverFade; the fade is handed on as well for
// the box to use.
void labelAt(QPainter &p, const OverlayInput &in, const QFont &font, const QString &text, QPointF at, double ux,
             double uy, const QColor &color)
{
    genomewide::drawLabelBox(p, font, text, at, ux, uy, color, in.window, in.hoverFade);
}

} // namespace

namespace {

// Takes both ends of the route, so the route must not be empty; both callers check that. The
// display label needs a pointer position and is left out without one.
void drawInterLabels(QPainter &p, const OverlayInput &in, const SvCall &sv, const std::vector<QPointF> &route)
{
    // Empty tables that outlive the call, for the references to bind to when the input has null
    // pointers.
    static const SVAnnotations noAnnotations;
    static const Cytoband::Table noBands;
    const Cytoband::Table &bands = in.bands ? *in.bands : noBands;
    const QColor labelColor = withOpacity(sv.color(), 0.95 * in.hoverFade);
    const QFont &small = genomewide::ideogramSmallLabelFont();
    for (int end = 0; end < 2; ++end) {
        // The route runs from the first breakpoint to the second, so its front goes with chrom1
        // and strand1, its back with chrom2 and strand2.
        const QPointF at = end == 0 ? route.front() : route.back();
        const QString &chrom = end == 0 ? sv.chrom1 : sv.chrom2;
        const qint64 bp = end == 0 ? sv.breakpoint1 : sv.breakpoint2;
        const bool plus = (end == 0 ? sv.strand1 : sv.strand2) == u"+";
        // The label goes 12 above the end for "+" and 12 below for anything else, the side on
        // which drawRoutedSvLines() draws that end's stub.
        labelAt(p, in, small, breakpointLabel(chrom, bp, bands), {at.x(), at.y() + (plus ? -12 : 12)}, 0, plus ? 1 : 0,
                labelColor);
    }
    if (in.hoverCursor) {
        const QString text = sv.displayLabel(in.annotations ? *in.annotations : noAnnotations, bands);
        if (!text.isEmpty())
            labelAt(p, in, genomewide::ideogramLabelFont(), text, {in.hoverCursor->x(), in.hoverCursor->y() - 15},
                    0.5, 0.5, labelColor);
    }
}

} // namespace

void drawRoutedSvLines(QPainter &p, const OverlayInput &in)
{
    if (!in.inter || in.inter->empty() || !in.frames || in.frames->isEmpty() || !in.geometry)
        return;
    static const SVAnnotations noAnnotations;
    const SVAnnotations &annotations = in.annotations ? *in.annotations : noAnnotations;
    const QUuid hoveredId = in.displayed.kind == HoverState::Kind::svLine ? in.displayed.svID : QUuid();
    const bool hoverActive = in.dimAll || !in.displayed.isNone();
    const double fade = in.hoverFade;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    std::vector<QPointF> points;
    for (size_t k = 0; k < in.inter->size() && k < in.geometry->routes.size(); ++k) {
        // Relaxed is enough, as the flag hands over no other data. Breaking out rather than
        // returning lets restore() below run.
        if (in.stop && in.stop->load(std::memory_order_relaxed))
            break;
        const SvCall &sv = *(*in.inter)[k];
        const auto &route = in.geometry->routes[k];
        if (!route || route->empty())
            continue;
        // With dimAll no line is highlighted while hoverActive stays true, so every line heads for
        // the dimmed look. A hovered chromosome highlights the lines with either end on it.
        const bool highlighted =
            !in.dimAll
            && ((in.displayed.kind == HoverState::Kind::svLine && in.displayed.svID == sv.id)
                || (in.displayed.kind == HoverState::Kind::chromosome
                    && (in.displayed.chrom == sv.chrom1 || in.displayed.chrom == sv.chrom2)));
        if (in.emphasisedOnly && !highlighted)
            continue;
        const QPointF p1 = route->front(), p2 = route->back();
        points.clear();
        points.reserve(route->size() + 2);
        // The stored route has no stubs; each end gets one of 10, upwards for "+". A "+" route
        // starting at y 50 gains a first point at y 40.
        points.emplace_back(p1.x(), p1.y() + (sv.strand1 == u"+" ? -10 : 10));
        points.insert(points.end(), route->begin(), route->end());
        points.emplace_back(p2.x(), p2.y() + (sv.strand2 == u"+" ? -10 : 10));
        const bool annotated = isSvAnnotated(sv, annotations);
        const double restW = annotated ? 2 : 1, restO = annotated ? 0.85 : 0.44;
        double targetW = restW, targetO = restO;
        if (hoverActive) {
            targetW = highlighted ? 2 : 1;
            targetO = highlighted ? 0.85 : 0.12;
        }
        // Width and opacity move from rest to target by the fade. A highlighted line without
        // annotation at fade 0.5 is 1 + 1 * 0.5 = 1.5 wide, with opacity 0.44 + 0.41 * 0.5 =
        // 0.645.
        p.setPen(QPen(withOpacity(sv.color(), restO + (targetO - restO) * fade), restW + (targetW - restW) * fade));
        p.drawPath(roundedPolylinePath(points, 4));
        if (in.withLabels && sv.id == hoveredId)
            drawInterLabels(p, in, sv, *route);
    }
    p.restore();
}

// Kept apart from the line pass so that the labels can be painted after all the lines, with none
// crossing them.
void drawInterSvHoverLabels(QPainter &p, const OverlayInput &in)
{
    if (in.displayed.kind != HoverState::Kind::svLine || !in.inter || !in.geometry)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t k = 0; k < in.inter->size() && k < in.geometry->routes.size(); ++k) {
        const auto &route = in.geometry->routes[k];
        if ((*in.inter)[k]->id == in.displayed.svID && route && !route->empty())
            drawInterLabels(p, in, *(*in.inter)[k], *route);
    }
    p.restore();
}

void drawIntraSvHoverLabels(QPainter &p, const OverlayInput &in)
{
    if (in.displayed.kind != HoverState::Kind::svLine || !in.intra || !in.frames || !in.sizes)
        return;
    const SvCall *sv = nullptr;
    for (const SvCall *c : *in.intra)
        if (c->id == in.displayed.svID) {
            sv = c;
            break;
        }
    if (!sv)
        return;
    const auto frame = in.frames->constFind(sv->chrom1);
    // breakpointY() is dereferenced below, so a call without a frame or a chromosome length has to
    // leave here.
    if (frame == in.frames->cend() || routeChromSize(*in.sizes, sv->chrom1) < 1)
        return;
    static const SVAnnotations noAnnotations;
    static const Cytoband::Table noBands;
    const Cytoband::Table &bands = in.bands ? *in.bands : noBands;
    const qint64 lo = std::min(sv->breakpoint1, sv->breakpoint2), hi = std::max(sv->breakpoint1, sv->breakpoint2);
    const double yLo = *breakpointY(*in.frames, *in.sizes, sv->chrom1, lo);
    const double yHi = *breakpointY(*in.frames, *in.sizes, sv->chrom1, hi);
    const double x = anchorX(*frame);
    const QColor color = withOpacity(sv->color(), 0.95 * in.hoverFade);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont &small = genomewide::ideogramSmallLabelFont();
    // The lower position's label goes above the SV and the higher one's below, so that even with
    // yLo and yHi both at 100 they are anchored apart, at 88 and 112.
    labelAt(p, in, small, breakpointLabel(sv->chrom1, lo, bands), {x, yLo - 12}, 0, 1, color);
    labelAt(p, in, small, breakpointLabel(sv->chrom1, hi, bands), {x, yHi + 12}, 0, 0, color);
    if (in.hoverCursor) {
        const QString text = sv->displayLabel(in.annotations ? *in.annotations : noAnnotations, bands);
        if (!text.isEmpty()) {
            // In column 0 the label is put 5 to the right of the anchor line, in the others 5 to
            // the left, with the horizontal alignment switched to match.
            const bool right = gridColumn(sv->chrom1) == 0;
            labelAt(p, in, genomewide::ideogramLabelFont(), text,
                    {right ? x + 5 : x - 5, in.hoverCursor->y() - 15}, right ? 0 : 1, 0.5, color);
        }
    }
    p.restore();
}

} // namespace ideogram
