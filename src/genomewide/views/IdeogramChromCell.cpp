/*
 * Paints one chromosome cell as layers that all derive their geometry from the same body
 * rectangle, so they line up even when drawn in separate calls. Bands and outlines go down first,
 * then the veil and the profiles at the left, and the SV brackets last. Base positions become
 * heights by their fraction of the chromosome length. The point-of-interest bounds come from a
 * separate normalisation over all rows, which has to run before the cells are painted because they
 * only read its result.
 */
#include "genomewide/views/IdeogramChromCell.h"

#include "genomewide/views/GenomeWideStyle.h"

#include "ui/Palette.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

using genomewide::withOpacity;

namespace ideogram {

namespace {

// Written as v > 0 so that NaN, for which the comparison is false, becomes 0 along with negative
// values; clamp01 relies on the same trick.
float nonNegative(float v) { return v > 0 ? v : 0.0f; }
double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// A rounded rectangle with only the top or only the bottom corners rounded.
QPainterPath armPath(const QRectF &r, double radius, bool topRounded)
{
    // Half the width and height cap the radius, so a short arm keeps a valid shape: 11.25 wide and
    // 4 high gives 2 instead of 5.625.
    const double rr = std::min({radius, r.width() / 2, r.height() / 2});
    QPainterPath path;
    if (topRounded) {
        // The path starts and ends on the square side, so closing it draws the straight edge that
        // faces the centromere.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + rr);
        path.quadTo(r.left(), r.top(), r.left() + rr, r.top());
        path.lineTo(r.right() - rr, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + rr);
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.left(), r.bottom() - rr);
        path.quadTo(r.left(), r.bottom(), r.left() + rr, r.bottom());
        path.lineTo(r.right() - rr, r.bottom());
        path.quadTo(r.right(), r.bottom(), r.right(), r.bottom() - rr);
        path.lineTo(r.right(), r.top());
    }
    path.closeSubpath();
    return path;
}

// The "acen" bands by start.
std::vector<Cytoband> centromereBands(const CellInput &in)
{
    std::vector<Cytoband> acen;
    if (in.bands)
        for (const Cytoband &band : *in.bands)
            if (band.stain == u"acen")
                acen.push_back(band);
    // Callers take the first band's start and the last band's end as the centromere's extent,
    // which needs this order whatever order the bands arrive in.
    std::stable_sort(acen.begin(), acen.end(), [](const Cytoband &a, const Cytoband &b) { return a.start < b.start; });
    return acen;
}

// The centromere's dot: at the midpoint of the "acen" bands, rounded down and
// summed from halves so that it cannot overflow; none without a centromere.
std::optional<QPointF> centromereDot(const std::vector<Cytoband> &acen, const QRectF &B, double L)
{
    if (acen.empty() || acen.front().start >= acen.back().end)
        return std::nullopt;
    const qint64 s = acen.front().start, e = acen.back().end;
    // The last term restores what halving two odd numbers loses: 3 and 5 give 1 + 2 + 1 = 4, while
    // 3 and 6 give 1 + 3 + 0 = 4.
    const qint64 mid = s / 2 + e / 2 + (s % 2 + e % 2) / 2;
    return QPointF(B.center().x(), B.top() + B.height() * (double(mid) / L));
}

} // namespace

double canvasHeight(qint64 length, qint64 chr1Len)
{
    if (chr1Len < 1 || length < 1)
        return 16;
    return 160.0 * double(length) / double(chr1Len);
}

QRectF bodyRect(double height) { return {28, 0.75, 11.25, height - 1.5}; }

QPainterPath roundedPolylinePath(const std::vector<QPointF> &points, double radius)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    if (points.size() == 1)
        return path;
    // Only interior points are rounded. With two points the loop does not run and the path is a
    // plain line.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const QPointF a = points[i - 1], p = points[i], b = points[i + 1];
        const double la = std::hypot(p.x() - a.x(), p.y() - a.y());
        const double lb = std::hypot(b.x() - p.x(), b.y() - p.y());
        // A corner may use at most half of each adjoining segment, so the curves at both ends of a
        // segment cannot overlap. With radius 4, a 10 px tick allows the full 4, but a 2 px
        // bracket arm allows only 1.
        const double rr = std::min({radius, la / 2, lb / 2});
        // Coinciding points give a zero direction instead of a division by zero.
        const QPointF u = la > 0 ? (p - a) / la : QPointF();
        const QPointF w = lb > 0 ? (b - p) / lb : QPointF();
        path.lineTo(p - u * rr);
        path.quadTo(p, p + w * rr);
    }
    path.lineTo(points.back());
    return path;
}

PoiNormalization normalizePoi(const QHash<QString, std::vector<float>> &rows)
{
    // The rows of all chromosomes are pooled, so one scale and one set of bounds apply to every
    // cell and their profiles stay comparable.
    std::vector<float> all;
    for (const std::vector<float> &row : rows)
        for (float v : row)
            all.push_back(nonNegative(v)); // NaN counts as 0 too
    PoiNormalization n;
    // The default bounds are all equal, which makes the cells skip both the veil and the
    // point-of-interest profile.
    if (all.empty())
        return n;
    float sum = 0;
    for (float v : all)
        sum += v;
    const float mean = sum / float(all.size());
    // Brings the overall mean to 50: a mean of 2 gives a scale of 25. When every value is 0 the
    // scale stays 1.
    n.scale = mean > 0 ? 50.0f / mean : 1.0f;
    std::vector<float> logs(all.size());
    float scaledSum = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const float s = all[i] * n.scale;
        scaledSum += s;
        logs[i] = std::log1p(s);
    }
    // The floor is the log of a tenth of the scaled mean, so with a mean of 50 it is log1p(5),
    // about 1.79.
    n.floor = std::log1p(scaledSum / float(all.size()) / 10.0f);
    n.ceil = *std::max_element(logs.begin(), logs.end());
    // The two percentiles as a full sort would place them.
    const double d = double(logs.size() - 1);
    // Indices are truncated: 11 values give d = 10, so lo is the element at 8 and hi the one at 9.
    const auto lo = logs.begin() + qsizetype(0.84 * d), hi = logs.begin() + qsizetype(0.99 * d);
    std::nth_element(logs.begin(), hi, logs.end());
    n.ceilVeil = *hi;
    // After the first selection nothing before hi exceeds it, so the lower percentile can be found
    // in that front part alone. The reordering is harmless because logs is no longer matched to
    // bins.
    std::nth_element(logs.begin(), lo, hi + 1);
    n.floorVeil = *lo;
    return n;
}

BracketStyle bracketStyle(bool annotated, bool hoverActive, bool emphasised, double fade)
{
    // w0 and o0 are the resting look, w1 and o1 the look at full hover. An annotated bracket
    // already rests at the emphasised look, so hovering can only dim it.
    double w0, w1, o0, o1;
    if (annotated) {
        w0 = 2.2;
        o0 = 0.9;
        const bool dim = hoverActive && !emphasised;
        w1 = dim ? 1.0 : 2.2;
        o1 = dim ? 0.15 : 0.9;
    } else {
        w0 = 1.0;
        o0 = 0.52;
        if (!hoverActive) {
            w1 = 1.0;
            o1 = 0.52;
        } else if (emphasised) {
            w1 = 2.2;
            o1 = 0.9;
        } else {
            w1 = 1.0;
            o1 = 0.15;
        }
    }
    // Blends linearly by fade: an unannotated, emphasised bracket at 0.5 is 1.6 px wide at opacity
    // 0.71. With no hover active both ends are equal and fade has no effect.
    return {w0 + (w1 - w0) * fade, o0 + (o1 - o0) * fade};
}

void paintCellCanvas(QPainter &p, QPointF origin, const CellInput &in)
{
    paintCellBody(p, origin, in);
    paintCellBrackets(p, origin, in);
}

void paintCellBody(QPainter &p, QPointF origin, const CellInput &in)
{
    // The order matters: the veil covers the bands in the window colour, so it has to be painted
    // after them.
    paintCellStatic(p, origin, in);
    paintCellProfiles(p, origin, in);
}

void paintCellStatic(QPainter &p, QPointF origin, const CellInput &in)
{
    const double L = double(in.length);
    // Every position below is divided by the length, so an empty chromosome draws nothing.
    if (in.length < 1)
        return;
    const double height = canvasHeight(in.length, in.chr1Len);
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF B = bodyRect(height);
    const double r = B.width() * 0.5;
    QPainterPath body;
    body.addRoundedRect(B, r, r);

    // Body and bands, clipped to the body.
    p.save();
    // Bands are plain rectangles; the clip trims them to the rounded ends. Intersecting keeps
    // whatever clip the caller has already set.
    p.setClipPath(body, Qt::IntersectClip);
    p.fillPath(body, in.window);
    if (in.bands) {
        for (const Cytoband &band : *in.bands) {
            const double y0 = B.top() + B.height() * (double(band.start) / L);
            const double y1 = B.top() + B.height() * (double(band.end) / L);
            if (!(y1 > y0))
                continue;
            const QRectF R(B.left(), y0, B.width(), y1 - y0);
            if (band.stain == u"acen") {
                p.save();
                p.setClipRect(R, Qt::IntersectClip);
                p.fillRect(R, withOpacity(in.navy, 0.06));
                p.setPen(QPen(withOpacity(in.navy, 0.55), 1.5));
                // The hatch lines fall at 45 degrees, so they start one body width above the band;
                // otherwise its upper right corner would stay empty. The clip cuts off what sticks
                // out.
                for (double t = R.top() - R.width(); t < R.bottom() + 4; t += 4)
                    p.drawLine(QPointF(R.left(), t), QPointF(R.right(), t + R.width()));
                p.restore();
            } else if (const double o = band.shade(); o > 0) {
                p.fillRect(R, withOpacity(in.navy, o));
            }
        }
    }
    // The body clip ends here because the outlines straddle the body's edge and would lose their
    // outer half under it.
    p.restore();

    // Arms and centromere.
    const QColor outline = withOpacity(in.navy, 0.75);
    const std::vector<Cytoband> acen = centromereBands(in);
    const std::optional<QPointF> dot = centromereDot(acen, B, L);
    const double dotD = B.width() * 0.75;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(outline, 1.5));
    if (!dot) {
        p.drawPath(body);
    } else {
        // A dot implies at least one "acen" band, so front and back are valid here.
        const qint64 s = acen.front().start, e = acen.back().end;
        const double yS = B.top() + B.height() * (double(s) / L), yE = B.top() + B.height() * (double(e) / L);
        // An arm of no height is left out, as when the centromere begins at position 0. The
        // stretch between the arms gets no side outline.
        if (yS - B.top() > 0)
            p.drawPath(armPath(QRectF(B.left(), B.top(), B.width(), yS - B.top()), r, true));
        if (B.bottom() - yE > 0)
            p.drawPath(armPath(QRectF(B.left(), yE, B.width(), B.bottom() - yE), r, false));
        p.setBrush(Qt::white);
        p.setPen(QPen(outline, 1));
        p.drawEllipse(*dot, dotD / 2, dotD / 2);
    }
    p.restore();
}

void paintCellProfiles(QPainter &p, QPointF origin, const CellInput &in)
{
    const double L = double(in.length);
    if (in.length < 1)
        return;
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    // Must be the same rectangle as in paintCellStatic, or the veil and profiles would drift from
    // the bands beneath.
    const QRectF B = bodyRect(canvasHeight(in.length, in.chr1Len));
    const QColor outline = withOpacity(in.navy, 0.75);
    const double dotD = B.width() * 0.75;

    // Veil.
    const bool veil = in.opacityByLinkage && in.poi && !in.poi->empty() && in.poiResolution >= 1
                      && in.norm.ceilVeil > in.norm.floorVeil && L > 0;
    // Needs distinct veil bounds: when the two percentiles coincide there is no contrast to show
    // and the body stays uncovered.
    if (veil) {
        const double range = std::max(0.0001, double(in.norm.ceilVeil - in.norm.floorVeil));
        QGradientStops stops;
        for (size_t i = 0; i < in.poi->size(); ++i) {
            // The row is already multiplied by the scale, so only the log is taken here, matching
            // how the veil bounds were computed.
            const double w = std::log1p(double(nonNegative((*in.poi)[i])));
            const double t = (w - double(in.norm.floorVeil)) / range;
            // At or below the floor the veil is opaque and hides the body; at or above the ceiling
            // it is clear. With bounds 2 and 4, a log of 3 gives t = 0.5 and alpha 0.5.
            const double alpha = t >= 0 ? 1 - std::min(t, 1.0) : 1;
            // Each stop sits at its bin's middle: the first 1,000,000-base bin of a
            // 100,000,000-base chromosome lands at 0.005. The clamp catches a last bin that
            // reaches past the end.
            const double at = clamp01((double(i) * double(in.poiResolution) + 0.5 * double(in.poiResolution)) / L);
            stops.append({at, withOpacity(in.window, alpha)});
        }
        // The outermost values are carried to both ends, so the half bins there keep a constant
        // opacity.
        if (stops.front().first > 0)
            stops.prepend({0, stops.front().second});
        if (stops.back().first < 1)
            stops.append({1, stops.back().second});
        // Two extra pixels on each side let the veil cover the outer half of the outline stroke as
        // well.
        const QRectF V = B.adjusted(-2, -2, 2, 2);
        QLinearGradient g(V.center().x(), V.top(), V.center().x(), V.bottom());
        g.setStops(stops);
        QPainterPath clip;
        clip.addRoundedRect(V, B.width() * 0.5 + 2, B.width() * 0.5 + 2);
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);
        p.fillRect(V, g);
        p.restore();
        // The veil has just covered the centromere's dot, so it is drawn again on top.
        if (const std::optional<QPointF> dot = centromereDot(centromereBands(in), B, L)) {
            p.setBrush(in.window);
            p.setPen(QPen(outline, 1));
            p.drawEllipse(*dot, dotD / 2, dotD / 2);
        }
    }

    // Linkage profile, or a dashed axis without data.
    const double x0 = B.left() - 5;
    const bool hasPoi = in.poi && !in.poi->empty();
    if (in.avgLinkage && !in.avgLinkage->empty() && in.linkageMid > 0) {
        const std::vector<float> &avg = *in.avgLinkage;
        const size_t n = avg.size();
        // A value equal to linkageMid reaches half the profile's width, 11.5 of 23 px, and twice
        // that fills it. linkageMid therefore has to be on the drawn scale: logs unless
        // linearScale is set.
        const double F = 2.0 * double(in.linkageMid);
        const double step = B.height() / double(n);
        auto profile = [&](auto valueAt) {
            std::vector<QPointF> pts(n);
            for (size_t i = 0; i < n; ++i)
                pts[i] = {x0 - 23 * clamp01(valueAt(i)), B.top() + double(i) * step};
            return pts;
        };
        auto drawProfile = [&](const std::vector<QPointF> &pts, const QColor &fill, const QColor &stroke) {
            QPainterPath area;
            area.moveTo(x0, B.top());
            for (const QPointF &pt : pts)
                area.lineTo(pt);
            area.lineTo(pts.back().x(), B.bottom());
            area.lineTo(x0, B.bottom());
            area.closeSubpath();
            p.fillPath(area, fill);
            // The stroke uses its own open path, so it follows the curve but not the axis; the
            // filled area is closed along the axis.
            QPainterPath curve;
            curve.moveTo(x0, B.top());
            for (const QPointF &pt : pts)
                curve.lineTo(pt);
            curve.lineTo(pts.back().x(), B.bottom());
            curve.lineTo(x0, B.bottom());
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(stroke, 1));
            p.drawPath(curve);
        };
        // With point-of-interest data the average steps back to 0.375 of its strength, so its fill
        // drops from 0.2 to 0.075.
        const double k = hasPoi ? 0.375 : 1;
        drawProfile(profile([&](size_t i) {
                        const float v = nonNegative(avg[i]);
                        return double(in.linearScale ? v : std::log1p(v)) / F;
                    }),
                    withOpacity(in.navy, 0.2 * k), withOpacity(in.navy, k));
        p.setPen(QPen(withOpacity(in.navy, 0.8 * k), 1.5));
        p.drawLine(QPointF(x0, B.top()), QPointF(x0, B.bottom()));
        const double span = double(in.norm.ceil - in.norm.floor);
        // profile() walks the n average bins and indexes poi with them, so both rows must have
        // equal length. A positive span also avoids dividing by zero; values below the floor lie
        // on the axis.
        if (hasPoi && in.poi->size() == n && span > 0) {
            const std::vector<float> &poi = *in.poi;
            drawProfile(profile([&](size_t i) {
                            return (std::log1p(double(nonNegative(poi[i]))) - double(in.norm.floor)) / span;
                        }),
                        withOpacity(ui::Color::accentOrange(), 0.25), ui::Color::accentOrange());
        }
    } else {
        // The dash lengths count in pen widths, here 1 px, giving 2 px drawn and 3 px left open.
        // This branch also means no point-of-interest profile appears without average linkage.
        QPen dashed(withOpacity(in.navy, 0.2), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setDashPattern({2, 3});
        dashed.setMiterLimit(10);
        p.setPen(dashed);
        p.drawLine(QPointF(B.left(), B.top()), QPointF(B.left(), B.bottom()));
    }

    p.restore();
}

void paintCellBrackets(QPainter &p, QPointF origin, const CellInput &in, bool emphasisedOnly)
{
    const double L = double(in.length);
    if (in.length < 1 || in.intraSVs.empty())
        return;
    const QRectF B = bodyRect(canvasHeight(in.length, in.chr1Len));
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);
    // Brackets of the intra-chromosomal SVs.
    qint64 maxSpan = 0;
    // The widest span is taken over all SVs before any are skipped, so a bracket keeps its place
    // when only the emphasised ones are drawn.
    for (const SvCall *sv : in.intraSVs)
        maxSpan = std::max(maxSpan, svSpan(sv->breakpoint1, sv->breakpoint2));
    // If every span is 0, 1 stands in as the divisor.
    if (in.intraSVs.empty() || maxSpan < 1)
        maxSpan = std::max<qint64>(maxSpan, 1);
    const double bx = B.right() + 5;
    // dimAll counts as an active hover but rules out emphasis in both tests below, so every
    // bracket takes its dimmed look.
    const bool hoverActive = in.dimAll || in.hoveredChrom.has_value() || !in.activeSVID.isNull();
    const bool chromHovered = !in.dimAll && in.hoveredChrom && *in.hoveredChrom == in.chrom;
    static const SVAnnotations noAnnotations;
    for (const SvCall *sv : in.intraSVs) {
        const qint64 lo = std::min(sv->breakpoint1, sv->breakpoint2), hi = std::max(sv->breakpoint1, sv->breakpoint2);
        // Sorting the ends must carry their strands along: breakpoints 500 and 200 make 200 the
        // low end, with strand2.
        const bool swapped = sv->breakpoint2 < sv->breakpoint1;
        const QString &strandLo = swapped ? sv->strand2 : sv->strand1;
        const QString &strandHi = swapped ? sv->strand1 : sv->strand2;
        const double yLo = B.top() + B.height() * (double(lo) / L), yHi = B.top() + B.height() * (double(hi) / L);
        // Ends no more than 1 px apart get no bracket.
        if (!(yHi > yLo + 1))
            continue;
        // A "+" end has its tick pointing up, towards the chromosome's start; any other strand
        // points down.
        const double tickLo = strandLo == u"+" ? -10 : 10, tickHi = strandHi == u"+" ? -10 : 10;
        // The reach grows with the span: the widest SV gets 16.2 px, one half as wide 8.1, and one
        // a tenth as wide would get 1.62 and is raised to 2.
        const double xb = bx + std::max(2.0, 16.2 * double(svSpan(sv->breakpoint1, sv->breakpoint2)) / double(maxSpan));
        const QPainterPath path = roundedPolylinePath(
            {{bx, yLo + tickLo}, {bx, yLo}, {xb, yLo}, {xb, yHi}, {bx, yHi}, {bx, yHi + tickHi}}, 4);
        // The null check keeps an SV with a null id from matching when no SV is active. Hovering
        // the chromosome emphasises all its brackets.
        const bool emphasised =
            chromHovered || (!in.dimAll && !in.activeSVID.isNull() && in.activeSVID == sv->id);
        if (emphasisedOnly && !emphasised)
            continue;
        const bool annotated = isSvAnnotated(*sv, in.annotations ? *in.annotations : noAnnotations);
        const BracketStyle style = bracketStyle(annotated, hoverActive, emphasised, in.hoverFade);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(sv->color(), style.opacity), style.width));
        p.drawPath(path);
    }
    p.restore();
}

} // namespace ideogram
