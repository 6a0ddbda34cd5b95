/*
 * Paints one region's linkage curve as a strip, with a scale, an optional second profile, guide
 * lines and value labels. paint() drives the work: it takes its scales from avgMax() and poiMax(),
 * turns values into heights with yFor() and bins into positions with binXs(), then builds
 * polylines that the helpers at the top trim, thin and stroke. With a data window, bins sit at
 * their genomic positions; without one, they are spread evenly over the strip. In O/E mode the
 * curve swings around y 24, otherwise it rises toward y 12. sharedMaxima() computes maxima over
 * two pairs of arrays, and a positive shared maximum in a track overrides its own.
 */
#include "viewer/tracks/LinkageRegionTrack.h"
#include "viewer/tracks/TrackPaint.h"

#include "viewer/tracks/CytobandRegionTrack.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tracks {

namespace {

constexpr float logOfThree = 1.0986123f; // log1p(2)
const QColor red(Qt::red);
const QColor blue(Qt::blue);

// The largest f(v) over the arrays, NaN left out; 0 over nothing.
template <class F>
float largest(std::initializer_list<const std::vector<float> *> arrays, F f)
{
    float m = 0;
    // Lets the first usable value replace the initial 0, so arrays holding only negative values
    // give their true, negative maximum.
    bool any = false;
    for (const auto *a : arrays)
        for (float v : *a) {
            if (std::isnan(v))
                continue;
            const float t = f(v);
            if (std::isnan(t))
                continue;
            m = any ? std::max(m, t) : t;
            any = true;
        }
    return m;
}

// The same line with at most four points per point column: the first,
// the highest, the lowest and the last of each column, in their order. Wide
// strokes and fills cost by the vertex, and a strip holds far more bins than
// points; what is drawn stays the same.
QPolygonF thinned(const QPolygonF &line)
{
    // Short lines have too few points for thinning to pay off.
    if (line.size() < 64)
        return line;
    QPolygonF out;
    out.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        const double column = std::floor(line[i].x());
        qsizetype j = i;
        qsizetype top = i, bottom = i;
        // A column is a run of neighbouring points whose x has the same floor, so the walk works
        // for rising and falling x alike.
        while (j + 1 < line.size() && std::floor(line[j + 1].x()) == column) {
            ++j;
            if (line[j].y() < line[top].y())
                top = j;
            if (line[j].y() > line[bottom].y())
                bottom = j;
        }
        // The four indices are already in ascending order, so duplicates are adjacent and
        // comparing with the last pick is enough. If points 10 to 15 share a column with the
        // highest at 12 and the lowest at 10, the picks 10, 10, 12, 15 emit 10, 12 and 15.
        qsizetype picks[] = {i, std::min(top, bottom), std::max(top, bottom), j};
        qsizetype last = -1;
        for (qsizetype k : picks)
            if (k != last) {
                out << line[k];
                last = k;
            }
        i = j + 1;
    }
    return out;
}

// The part of a line over [0, w], with one point beyond each edge; the rest
// is clipped anyway.
QPolygonF visiblePart(const QPolygonF &line, double w)
{
    // The trimming expects x to rise along the line. The point just outside each edge stays, so
    // the segment crossing the edge keeps its slope. An empty line gives last = -1 and comes back
    // empty.
    qsizetype first = 0, last = line.size() - 1;
    while (first + 1 < line.size() && line[first + 1].x() < 0)
        ++first;
    while (last - 1 > first && line[last - 1].x() > w)
        --last;
    return line.mid(first, last - first + 1);
}

// A line 1.5 points wide, as two 1-point lines half a point apart: Qt
// strokes lines wider than a point far more slowly, and the picture is the
// same.
void drawWideLine(QPainter &p, const QPolygonF &line, const QColor &color)
{
    p.setPen(QPen(color, 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    // Strokes centred at -0.25 and +0.25 together cover -0.75 to +0.75, which is 1.5 points. They
    // overlap in the middle, so a translucent colour would come out darker there.
    p.drawPolyline(line.translated(0, -0.25));
    p.drawPolyline(line.translated(0, 0.25));
}

// Fills the area under a curve. Its edge is covered by the curve's own
// antialiased line, so the fill is not antialiased (many times faster for a
// strip of thousands of bins).
void fillArea(QPainter &p, const QPolygonF &area)
{
    // Uses the pen and brush the caller has set; callers switch the pen off first so that the fill
    // gets no outline.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawPolygon(area);
    p.restore();
}

// Strokes runs of consecutive segments of one colour as one polyline each.
class SegmentRuns {
public:
    SegmentRuns(QPainter &p, double width, double visibleWidth)
        : m_p(p), m_width(width), m_visibleWidth(visibleWidth)
    {
    }
    // The last run is stroked only here, so the object must go out of scope while the painter
    // still has the clip it should be drawn under.
    ~SegmentRuns() { flush(); }
    void add(QPointF a, QPointF b, const QColor &c)
    {
        // A run ends when the colour changes or the new segment does not start where the last one
        // ended. The new run starts at its own first point, so touching runs share a vertex and
        // leave no gap.
        if (!m_line.isEmpty() && (c != m_color || m_line.last() != a))
            flush();
        if (m_line.isEmpty()) {
            m_line << a;
            m_color = c;
        }
        m_line << b;
    }
    void flush()
    {
        if (m_line.size() >= 2) {
            m_p.setPen(QPen(m_color, m_width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
            // Trimming comes first, so thinning only handles points near the visible strip.
            m_p.drawPolyline(thinned(visiblePart(m_line, m_visibleWidth)));
        }
        m_line.clear();
    }

private:
    QPainter &m_p;
    double m_width;
    double m_visibleWidth;
    QPolygonF m_line;
    QColor m_color;
};

} // namespace

// Takes unscaled values and applies log1p itself, whereas avgMax() and poiMax() read the track's
// arrays as they are, already on the display scale.
LinkageMaxima LinkageRegionTrack::sharedMaxima(const std::vector<float> &linkageA, const std::vector<float> &linkageB,
                                               const std::vector<float> &poiA, const std::vector<float> &poiB,
                                               bool oeMode, bool logScale)
{
    LinkageMaxima m;
    if (oeMode) {
        // O/E maxima use magnitudes, because the scale is symmetric around zero, and are capped at
        // 2. A peak of 5 gives 2 on the linear scale or log1p(2) = 1.0986 on the log scale; a peak
        // of -0.5 gives 0.5 or about 0.405.
        const float avg = largest({&linkageA, &linkageB}, [](float v) { return std::abs(v); });
        const float poi = largest({&poiA, &poiB}, [](float v) { return std::abs(v); });
        if (logScale) {
            m.avg = avg > 0 ? std::min(std::log1p(std::min(avg, 2.0f)), logOfThree) : 0;
            m.poi = poi > 0 ? std::min(std::log1p(std::min(poi, 2.0f)), logOfThree) : 0;
        } else {
            m.avg = std::min(avg, 2.0f);
            m.poi = std::min(poi, 2.0f);
        }
        return m;
    }
    // Outside O/E mode the profile maximum is log1p whatever logScale says, which matches how
    // scaleTexts() converts it back. Clamping at 0 keeps log1p away from inputs below -1, where it
    // has no real value.
    m.poi = largest({&poiA, &poiB}, [](float v) { return std::log1p(std::max(v, 0.0f)); });
    m.avg = logScale ? largest({&linkageA, &linkageB}, [](float v) { return std::log1p(std::max(v, 0.0f)); })
                     : largest({&linkageA, &linkageB}, [](float v) { return std::max(v, 0.0f); });
    return m;
}

float LinkageRegionTrack::avgMax() const
{
    // Zero means no shared maximum is set, and the track then scales to its own data.
    if (sharedAvgMax > 0)
        return sharedAvgMax;
    return oeMode ? largest({&linkage}, [](float v) { return std::abs(v); }) : largest({&linkage}, [](float v) { return v; });
}

float LinkageRegionTrack::poiMax() const
{
    if (sharedPoiMax > 0)
        return sharedPoiMax;
    if (poiLinkage.empty())
        return 0;
    return oeMode ? largest({&poiLinkage}, [](float v) { return std::abs(v); })
                  : largest({&poiLinkage}, [](float v) { return v; });
}

double LinkageRegionTrack::yFor(double v, double max) const
{
    // In O/E mode max maps to y 12, zero to 24 and -max to 36; otherwise max maps to 12 and zero
    // to 36. Values above max are not clamped: with max 2, an O/E value of 4 lands at y 0. The
    // caller must make sure max is not zero.
    return oeMode ? 24 - 12 * v / max : 12 + 24 * (1 - v / max);
}

std::pair<QString, QString> LinkageRegionTrack::scaleTexts() const
{
    const double t = avgMax();
    const double u = poiMax();
    // Undoes log1p so the label shows real units: a maximum of 2.303 on the log scale reads as
    // about 9.
    const double a = linearScale ? t : std::expm1(t);
    QString main = oeMode ? QStringLiteral("±") + compactNumber(a) + QStringLiteral(" O/E")
                          : compactNumber(a) + QStringLiteral(" cts");
    QString poi;
    if (u > 0) {
        // The raw profile is always on the log1p scale.
        if (oeMode)
            poi = QStringLiteral(" (±") + compactNumber(linearScale ? u : std::expm1(u)) + QStringLiteral(" O/E)");
        else
            poi = QStringLiteral(" (") + compactNumber(std::expm1(u)) + QStringLiteral(" cts)");
    }
    return {main, poi};
}

// The profile is drawn at the curve's bin positions and indexed by the same bins, so both arrays
// must have equal length. The positive maximum also protects the division by it in paint().
bool LinkageRegionTrack::drawsProfile() const
{
    // An all-zero profile has no scale: nothing to draw.
    return hasDataWindow() && !linkage.empty() && poiLinkage.size() == linkage.size() && poiMax() > 0 &&
           region.endBp - region.startBp > 0;
}

double LinkageRegionTrack::x(qint64 bp, double w) const
{
    return StripMapping{region, padFrac, padLeft}.xPosition(bp, w);
}

std::vector<double> LinkageRegionTrack::binXs(double w) const
{
    // Without a data window the result still has one entry per bin, all zero.
    std::vector<double> xs(linkage.size());
    if (!hasDataWindow() || linkage.empty())
        return xs;
    const qint64 dataStart = dataRegion->startBp;
    const double bw = double(dataRegion->endBp - dataStart) / double(linkage.size());
    // Each bin is placed at its centre. For a window from 1000 to 2000 with 10 bins, a bin is 100
    // bp wide and bin 0 lands at 1050.
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = x(dataStart + qint64((double(i) + 0.5) * bw), w);
    return xs;
}

std::vector<LinkageRegionTrack::GuideLabel> LinkageRegionTrack::guideLabels(double w) const
{
    std::vector<GuideLabel> labels;
    if (!hasDataWindow() || linkage.empty() || region.endBp - region.startBp <= 0)
        return labels;
    // Repeated guides get one label, in order of first appearance.
    std::vector<qint64> unique;
    for (qint64 g : guideBps)
        if (std::find(unique.begin(), unique.end(), g) == unique.end())
            unique.push_back(g);
    const qint64 dataStart = dataRegion->startBp;
    const double n = double(linkage.size());
    const double bw = double(dataRegion->endBp - dataStart) / n;
    const QFontMetricsF fm(CytobandRegionTrack::monoFont(9));
    std::vector<double> xs, widths;
    for (qint64 g : unique) {
        const double gx = x(g, w);
        // Written as a negated range test so that a NaN position is skipped too.
        if (!(gx >= 0 && gx <= w))
            continue;
        // Finds the bin holding the guide: with a window starting at 1000 and 100 bp bins, 1250
        // falls in bin 2. A guide exactly at the window's end gives bin n and gets no label.
        const double bin = std::trunc(double(g - dataStart) / bw);
        if (bin < 0 || bin >= n)
            continue;
        const QString text = guideValueText(linkage[size_t(bin)]);
        labels.push_back({gx, text, GuideLabelSide::trailing});
        xs.push_back(gx);
        widths.push_back(fm.horizontalAdvance(text));
    }
    // Sides are chosen once all labels are known. labels, xs and widths are filled together, so
    // index i means the same label in each.
    const auto sides = guideLabelSides(xs, widths, !isRegionB, w, 4);
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i].side = sides[i];
    return labels;
}

void LinkageRegionTrack::paint(QPainter &p, QSizeF size, const StripColors &colors) const
{
    const double w = size.width(), h = size.height();
    if (w <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font10 = CytobandRegionTrack::monoFont(10);
    const QFont font9 = CytobandRegionTrack::monoFont(9);
    const QFontMetricsF fm10(font10), fm9(font9);
    // The map area inside the strip: with w 400, padFrac 0.1 and the pad on the left, x0 is 40 and
    // dw is 360.
    const double x0 = padLeft ? padFrac * w : 0;
    const double dw = (1 - padFrac) * w;

    // Caption.
    if (!isRegionB) {
        const QString caption = oeMode ? QStringLiteral("Avg O/E") : QStringLiteral("Avg Link");
        p.setFont(font10);
        p.setPen(colors.text);
        p.drawText(QPointF(2, 2 + fm10.ascent()), caption);
        if (poiFrac) {
            p.setPen(colors.orange);
            p.drawText(QPointF(fm10.horizontalAdvance(caption) + 2, 2 + fm10.ascent()), QStringLiteral(" (v4C)"));
        }
    }
    // Baseline.
    p.setPen(QPen(withAlpha(colors.navy, 0.25), 0.5));
    p.drawLine(QPointF(x0, h - 0.5), QPointF(x0 + dw, h - 0.5));
    if (linkage.empty()) {
        p.restore();
        return;
    }
    const double t = avgMax();
    // Without a positive maximum there is no scale to divide by, so the strip ends with caption
    // and baseline, and guides and labels are left out too. Each early return must restore the
    // painter first.
    if (!(t > 0)) {
        p.restore();
        return;
    }
    const double u = poiMax();

    // Scale.
    if (isRegionB || showScale) {
        p.setPen(QPen(withAlpha(colors.text, 0.5), 1));
        // The tick sits at y 12, the height yFor() gives to the maximum.
        p.drawLine(QPointF(w - 4, 12), QPointF(w, 12));
        const auto [main, poi] = scaleTexts();
        const double mainW = fm10.horizontalAdvance(main), poiW = fm10.horizontalAdvance(poi);
        // Right-aligns the two texts as one block ending 6 points from the right edge, with the
        // profile's part directly after the main one.
        const double left = w - 6 - mainW - poiW;
        const double baseline = 12 - fm10.descent();
        p.setFont(font10);
        p.setPen(colors.text);
        p.drawText(QPointF(left, baseline), main);
        if (!poi.isEmpty()) {
            p.setPen(colors.orange);
            p.drawText(QPointF(left + mainW, baseline), poi);
        }
    }
    const qint64 span = region.endBp - region.startBp;
    if (span <= 0) {
        p.restore();
        return;
    }
    const double k = curveFade();
    const size_t n = linkage.size();
    std::vector<double> ys(n);
    // NaN bins are drawn as zero, so the curve stays unbroken.
    for (size_t i = 0; i < n; ++i)
        ys[i] = yFor(std::isnan(linkage[i]) ? 0.0 : double(linkage[i]), t);
    const QColor redLine = withAlpha(red, k), blueLine = withAlpha(blue, k);
    // Meant for O/E mode, where y 24 is zero; zero itself counts as red.
    auto signColor = [&](double y) { return y <= 24 ? redLine : blueLine; };

    // The curves end where the region ends: the loaded window reaches past
    // it, but the pad stays as blank as the map's.
    p.save();
    p.setClipRect(QRectF(x0, 0, dw, h), Qt::IntersectClip);
    if (!hasDataWindow()) {
        // Bins spread evenly, in screen order.
        std::vector<double> xs(n), yv(n);
        for (size_t i = 0; i < n; ++i) {
            // Bins start at the left edge of equal slices, and the last value is carried flat to
            // the right edge. With dw 300 and 3 bins they sit at 0, 100 and 200 from x0, then run
            // level to 300.
            xs[i] = x0 + double(i) * dw / double(n);
            yv[i] = region.reversed ? ys[n - 1 - i] : ys[i];
        }
        const double xe = x0 + dw;
        p.setPen(Qt::NoPen);
        if (oeMode) {
            p.setPen(QPen(withAlpha(colors.navy, 0.25), 0.5));
            p.drawLine(QPointF(x0, 24), QPointF(x0 + dw, 24));
            p.setPen(Qt::NoPen);
            // One fill per sign: each clamps the curve at the zero line, leaving only the part
            // above it for red or below it for blue.
            for (int sign : {1, -1}) {
                QPolygonF area;
                area << QPointF(x0, 24);
                for (size_t i = 0; i < n; ++i)
                    area << QPointF(xs[i], sign > 0 ? std::min(yv[i], 24.0) : std::max(yv[i], 24.0));
                area << QPointF(xe, sign > 0 ? std::min(yv[n - 1], 24.0) : std::max(yv[n - 1], 24.0)) << QPointF(xe, 24);
                p.setBrush(withAlpha(sign > 0 ? red : blue, 0.4 * k));
                fillArea(p, thinned(area));
            }
            SegmentRuns runs(p, 1, w);
            for (size_t i = 0; i + 1 < n; ++i)
                runs.add({xs[i], yv[i]}, {xs[i + 1], yv[i + 1]}, signColor((yv[i] + yv[i + 1]) / 2));
            runs.add({xs[n - 1], yv[n - 1]}, {xe, yv[n - 1]}, signColor(yv[n - 1]));
        } else {
            QPolygonF area, line;
            // The area starts and ends on the bottom edge. thinned() keeps the first and last
            // point of each column, so these two corners survive.
            area << QPointF(x0, h);
            for (size_t i = 0; i < n; ++i) {
                area << QPointF(xs[i], yv[i]);
                line << QPointF(xs[i], yv[i]);
            }
            area << QPointF(xe, yv[n - 1]) << QPointF(xe, h);
            line << QPointF(xe, yv[n - 1]);
            p.setBrush(withAlpha(colors.navy, 0.2 * k));
            fillArea(p, thinned(area));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(colors.navy, k), 1));
            p.drawPolyline(thinned(visiblePart(line, w)));
        }
    } else {
        const std::vector<double> xs = binXs(w);
        // The window's edges lie half a bin outside the first and last bin centres, so the first
        // and last values are extended flat to reach them.
        const double xS = x(dataRegion->startBp, w), xE = x(dataRegion->endBp, w);
        // A stride below 1 would keep the walk from advancing, so it is raised to 1.
        const size_t s = size_t(std::max(strideFactor, 1));
        // The strided walk: indices 0, s, 2s, ... and always the last.
        std::vector<size_t> walk{0};
        // With 10 bins and a stride of 4 the loop adds 4 and 8, and the step after it adds 9. The
        // bound n - 1 is unsigned and relies on the earlier return for empty data.
        for (size_t i = 0; i + s < n - 1; i += s)
            walk.push_back(i + s);
        if (n > 1 && walk.back() != n - 1)
            walk.push_back(n - 1);
        if (oeMode) {
            p.setPen(QPen(withAlpha(colors.navy, 0.25), 0.5));
            p.drawLine(QPointF(x0, 24), QPointF(x0 + dw, 24));
            p.setPen(Qt::NoPen);
            for (int sign : {1, -1}) {
                auto clampY = [&](double y) { return sign > 0 ? std::min(y, 24.0) : std::max(y, 24.0); };
                QPolygonF area;
                area << QPointF(xS, 24) << QPointF(xS, clampY(ys[0]));
                // The O/E fill follows every bin, while the line over it follows only the strided
                // walk.
                for (size_t i = 0; i < n; ++i)
                    area << QPointF(xs[i], clampY(ys[i]));
                area << QPointF(xE, clampY(ys[n - 1])) << QPointF(xE, 24);
                p.setBrush(withAlpha(sign > 0 ? red : blue, 0.4 * k));
                fillArea(p, thinned(area));
            }
            SegmentRuns runs(p, 1, w);
            runs.add({xS, ys[0]}, {xs[0], ys[0]}, signColor(ys[0]));
            for (size_t w_ = 0; w_ + 1 < walk.size(); ++w_) {
                const size_t i = walk[w_], j = walk[w_ + 1];
                // The midpoint decides the colour of a segment that crosses zero: heights 20 and
                // 26 average 23, so the whole segment is red.
                runs.add({xs[i], ys[i]}, {xs[j], ys[j]}, signColor((ys[i] + ys[j]) / 2));
            }
            runs.add({xs[n - 1], ys[n - 1]}, {xE, ys[n - 1]}, signColor(ys[n - 1]));
        } else {
            // The pieces down to the bottom edge join into one area under
            // one line (the same picture, one fill).
            QPolygonF line;
            line << QPointF(xS, ys[0]) << QPointF(xs[0], ys[0]);
            // Starts at 1 because bin 0 is already in the line.
            for (size_t w_ = 1; w_ < walk.size(); ++w_)
                line << QPointF(xs[walk[w_]], ys[walk[w_]]);
            line << QPointF(xE, ys[n - 1]);
            QPolygonF area = line;
            area.prepend(QPointF(xS, h));
            area << QPointF(xE, h);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(colors.navy, 0.2 * k));
            fillArea(p, thinned(area));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(colors.navy, k), 1));
            // Only the line is cut to the visible part; the area keeps its full length so that its
            // bottom corners stay in place.
            p.drawPolyline(thinned(visiblePart(line, w)));
        }
        // Drawn after the curve, so the profile lies on top. It uses every bin regardless of the
        // stride.
        if (drawsProfile()) {
            const double base = oeMode ? 24 : h;
            QPolygonF line;
            auto py = [&](size_t i) {
                const double v = std::isnan(poiLinkage[i]) ? 0.0 : double(poiLinkage[i]);
                // The same mapping as yFor(), but divided by the profile's own maximum. Both
                // maxima land at y 12, so equal heights in the two curves do not mean equal
                // values.
                return oeMode ? 24 - 12 * v / u : 12 + 24 * (1 - v / u);
            };
            line << QPointF(xS, py(0));
            for (size_t i = 0; i < n; ++i)
                line << QPointF(xs[i], py(i));
            line << QPointF(xE, py(n - 1));
            QPolygonF area = line;
            area.prepend(QPointF(xS, base));
            area << QPointF(xE, base);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(colors.orange, 0.2));
            fillArea(p, thinned(area));
            p.setBrush(Qt::NoBrush);
            drawWideLine(p, thinned(visiblePart(line, w)), colors.orange);
        }
    }
    // Drops the clip to the map area, so the guides below can also appear in the pad.
    p.restore();

    // Guides and the POI line.
    p.setPen(QPen(withAlpha(colors.navy, 0.55), 1.5));
    for (qint64 g : guideBps) {
        const double gx = x(g, w);
        if (gx >= 0 && gx <= w)
            p.drawLine(QPointF(gx, 0), QPointF(gx, h));
    }
    if (poiFrac) {
        // The fraction is measured over the map area, not the whole strip: with x0 40 and dw 360,
        // 0.5 gives 220.
        const double px = x0 + dw * *poiFrac;
        if (px >= 0 && px <= w) {
            p.setPen(QPen(withAlpha(colors.orange, 0.65), 1.5));
            p.drawLine(QPointF(px, 0), QPointF(px, h));
        }
    }

    // Value labels.
    for (const GuideLabel &l : guideLabels(w))
        drawValueLabel(p, l.text, l.x, l.side, 24, colors.navy, colors.background);
    p.restore();
}

} // namespace tracks
