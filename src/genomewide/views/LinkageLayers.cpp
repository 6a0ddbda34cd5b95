/*
 * Paints a linkage map frame as independent layers over one QPainter, with the matrix as a
 * triangle standing on its diagonal and the chromosome strip and average track beneath it.
 * paintLinkageCanvas sets the render hints and calls the layers from back to front, so a later
 * layer covers an earlier one. The layers share no state except a static cache of mark pictures:
 * geometry comes from the LinkageCanvasLayout, data and colours from the LinkageLayerInput. Bin
 * pairs are mapped by one rule, x growing with row plus column and height with column minus row,
 * so pictures, outlines and marks line up. A layer whose input is null or empty draws nothing or
 * leaves out that part.
 */
#include "genomewide/views/LinkageLayers.h"

#include "genomewide/views/GenomeWideStyle.h"

#include "ui/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

using genomewide::withOpacity;

namespace {

// max(v, 0) that maps NaN to 0 as well.
float nonNegative(float v) { return v > 0 ? v : 0.0f; }

// Both tests are false for NaN or fail at the first one, so NaN gives 0 and cannot reach a painter
// coordinate.
double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

void strokeLine(QPainter &p, QPointF a, QPointF b, const QColor &c, double width)
{
    // The flat cap ends the stroke exactly at a and b; a square cap would push it half a pen width
    // past the track's edges.
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
}

// Linear search that returns the first entry with this id, or null when the list is null or has no
// match. The pointer points into the vector, so it lasts only until the vector changes.
const LinkageSvEntry *firstSv(const std::vector<LinkageSvEntry> *svs, const QUuid &id)
{
    if (!svs)
        return nullptr;
    for (const LinkageSvEntry &e : *svs)
        if (e.call && e.call->id == id)
            return &e;
    return nullptr;
}

QString stripChrPrefix(const QString &name)
{
    // The match is case-sensitive: "chr12" gives "12", while "12" or "Chr12" comes back unchanged.
    return name.startsWith(u"chr") ? name.mid(3) : name;
}

// A cross or the ring inscribed in the square of the radius around centre.
void drawMark(QPainter &p, QPointF c, double radius, double width, const QColor &color, bool cross)
{
    // The pen is centred on the outline, so the ring paints up to half the width outside the
    // radius. drawMarkSprite sizes its picture with room for this.
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    if (cross) {
        QPainterPath path;
        path.moveTo(c.x() - radius, c.y() - radius);
        path.lineTo(c.x() + radius, c.y() + radius);
        path.moveTo(c.x() - radius, c.y() + radius);
        path.lineTo(c.x() + radius, c.y() - radius);
        p.drawPath(path);
    } else {
        p.drawEllipse(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius));
    }
}

// Identifies one look of a mark. Lengths and the pixel ratio are held as whole hundredths, so
// equality is exact and tiny floating point differences do not create new pictures: radius 5 and
// width 1.5 become 500 and 150.
struct MarkKey {
    QRgb rgba;
    int radius, width;
    bool cross;
    int dpr;
    friend bool operator==(const MarkKey &, const MarkKey &) = default;
};
// Must hash the same fields that operator== compares; a new field that changes the look belongs in
// both, or marks would share a wrong picture.
size_t qHash(const MarkKey &k, size_t seed = 0) { return qHashMulti(seed, k.rgba, k.radius, k.width, k.cross, k.dpr); }

// Marks at rest look alike by the hundred: each look is drawn once into a
// small picture (per device pixel ratio) and then copied.
void drawMarkSprite(QPainter &p, QPointF c, double radius, double width, const QColor &color, bool cross)
{
    static QHash<MarkKey, QImage> sprites;
    // The pixel ratio is part of the key, because a picture made for one screen would look blurred
    // or jagged on a screen with another ratio.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const MarkKey key{color.rgba(), int(std::lround(radius * 100)), int(std::lround(width * 100)), cross,
                  int(std::lround(dpr * 100))};
    auto it = sprites.constFind(key);
    // Half the side of the picture in logical pixels, rounded up so that the stroke outside the
    // radius fits. Radius 7 and width 2.4 give 10, so the picture is 20 by 20 logical pixels, or
    // 40 by 40 device pixels at ratio 2.
    const double half = std::ceil(radius + width);
    if (it == sprites.cend()) {
        // Keeps the memory bounded: a new look that finds more than 256 stored empties the whole
        // cache, and the looks still in use are drawn again when next needed.
        if (sprites.size() > 256)
            sprites.clear();
        QImage sprite(int(std::ceil(2 * half * dpr)), int(std::ceil(2 * half * dpr)),
                      QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter below works in logical pixels, so drawMark gets the same
        // radius and width as when it draws straight to the canvas.
        sprite.setDevicePixelRatio(dpr);
        sprite.fill(Qt::transparent);
        QPainter sp(&sprite);
        sp.setRenderHint(QPainter::Antialiasing);
        drawMark(sp, {half, half}, radius, width, color, cross);
        sp.end();
        // The iterator has to be replaced here: it was the end iterator, and clear() may have run
        // since.
        it = sprites.insert(key, sprite);
    }
    p.drawImage(QPointF(c.x() - half, c.y() - half), *it);
}

} // namespace

// Reads the live hover, not the displayed one that drawSvMarks uses. A block gives both its
// chromosomes, a chromosome hover gives one and leaves the other name empty, which contains()
// never matches. An SV hover gives the two chromosomes of its call, or none when the id is no
// longer in the list.
EmphasizedChromosomes emphasizedChromosomes(const LinkageHoverState &hover, const std::vector<LinkageSvEntry> *svs)
{
    switch (hover.kind) {
    case LinkageHoverState::Kind::block: return {hover.chromA, hover.chromB};
    case LinkageHoverState::Kind::chrom: return {hover.chromA, {}};
    case LinkageHoverState::Kind::sv:
        if (const LinkageSvEntry *e = firstSv(svs, hover.id))
            return {e->call->chrom1, e->call->chrom2};
        return {};
    case LinkageHoverState::Kind::none: break;
    }
    return {};
}

QPainterPath linkageBlockPath(const QString &chromA, const QString &chromB, const LinkageCanvasLayout &l,
                              const ChromLookup &matrix)
{
    QPainterPath path;
    const ChromBinInfo *a = matrix.byName(chromA);
    const ChromBinInfo *b = matrix.byName(chromB);
    if (!a || !b)
        return path;
    // Row first, then column. Ends are exclusive bin indices, so a block's outline runs along the
    // outer edges of its last bins.
    auto pt = [&](qint64 row, qint64 col) { return l.matrixPoint(double(row), double(col)); };
    if (chromA == chromB) {
        // Within one chromosome the triangle has its base on the diagonal from (s, s) to (e, e)
        // and its apex at (s, e). With startBin 10 and nBins 5 the corners are (10, 10), (10, 15)
        // and (15, 15).
        const qint64 s = a->startBin, e = s + a->nBins;
        path.moveTo(pt(s, s));
        path.lineTo(pt(s, e));
        path.lineTo(pt(e, e));
    } else {
        // The chromosome that starts first supplies the rows and the other the columns, so the
        // block falls in the half where row is below column, the half that is drawn. The order of
        // the two names therefore makes no difference.
        const ChromBinInfo *lo = b->startBin < a->startBin ? b : a;
        const ChromBinInfo *hi = lo == a ? b : a;
        const qint64 loEnd = lo->startBin + lo->nBins, hiEnd = hi->startBin + hi->nBins;
        path.moveTo(pt(lo->startBin, hi->startBin));
        path.lineTo(pt(lo->startBin, hiEnd));
        path.lineTo(pt(loEnd, hiEnd));
        path.lineTo(pt(loEnd, hi->startBin));
    }
    path.closeSubpath();
    return path;
}

void drawMatrixImages(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    const double progress = in.fadeProgress;
    const double c = l.cell();
    // Written as a negation so that a NaN cell size leaves here too.
    if (!(c > 0))
        return;
    auto draw = [&](const QImage &image, double opacity) {
        p.save();
        // A hard-edged clip: an antialiased one costs as much as the picture.
        p.setRenderHint(QPainter::Antialiasing, false);
        // The clip is set before the transform because the triangle path is in canvas coordinates.
        // Without it the turned square picture would also paint its mirrored half below the base
        // line, over the strip and the track.
        p.setClipPath(l.trianglePath(), Qt::IntersectClip);
        // Keeps bins as hard-edged cells when the picture is scaled up, instead of blending
        // neighbours.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Turns the square picture by 45 degrees: x becomes sidePad + c * (col + row) / 2 and y
        // becomes baseY - c * (col - row) / 2. With c = 4, row 2 and column 6 land 16 right of
        // sidePad and 8 above the base. The final true combines this with the painter's present
        // transform instead of replacing it.
        p.setTransform(QTransform(c / 2, -c / 2, c / 2, c / 2, l.sidePad, l.baseY()), true);
        p.setOpacity(opacity);
        // The target is measured in bins, so the picture may have any pixel size and still covers
        // the whole matrix.
        p.drawImage(QRectF(0, 0, double(l.totalBins), double(l.totalBins)), image);
        p.restore();
    };
    // The old picture stays fully opaque under the new one, which is laid over it with opacity
    // equal to progress. Fading both would let the background shine through halfway. At progress 1
    // the old one is skipped as it would be covered.
    if (progress < 1 && in.previousImage && !in.previousImage->isNull())
        draw(*in.previousImage, 1);
    if (in.currentImage && !in.currentImage->isNull())
        draw(*in.currentImage, progress);
}

std::vector<QLineF> chromosomeBoundaryLines(const LinkageCanvasLayout &l)
{
    std::vector<QLineF> lines;
    // A single chromosome has no inner boundary, and the first one starts on the triangle's edge,
    // so the loop begins at 1.
    if (l.chromBins.size() < 2)
        return lines;
    const qint64 n = l.totalBins;
    lines.reserve(2 * l.chromBins.size());
    for (size_t k = 1; k < l.chromBins.size(); ++k) {
        const double s = double(l.chromBins[k].startBin);
        // Each start s gives two strokes that meet on the diagonal at (s, s): one along column s
        // up from row 0, the other along row s towards the last column.
        lines.emplace_back(l.matrixPoint(0, s), l.matrixPoint(s, s));
        lines.emplace_back(l.matrixPoint(s, s), l.matrixPoint(s, double(n - 1)));
    }
    return lines;
}

void drawChromosomeBoundaryLine(QPainter &p, const QLineF &line, const LinkageLayerInput &in)
{
    p.setPen(QPen(in.window, 1, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(line);
}

void drawTriangleOutline(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    // The stroke's shape filled: each pixel is blended once, where a thin pen
    // blends a corner twice.
    const QPen pen(withOpacity(in.navy, 0.55), 1);
    p.fillPath(QPainterPathStroker(pen).createStroke(l.trianglePath()), pen.color());
}

void drawChromosomeBoundaries(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    // Line by line: the matrix picture's cache blends each line's own pixels
    // in this order and must land on the same levels.
    for (const QLineF &line : chromosomeBoundaryLines(l))
        drawChromosomeBoundaryLine(p, line, in);
    drawTriangleOutline(p, l, in);
}

void drawBlockHighlight(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    // The path helper needs the matrix lookup, so without it there is no highlight even when a
    // block is hovered.
    if (in.hover.kind != LinkageHoverState::Kind::block || !in.matrix)
        return;
    p.setPen(QPen(withOpacity(in.navy, 0.85), 1.5));
    p.setBrush(Qt::NoBrush);
    auto stroke = [&](const QString &a, const QString &b) {
        const QPainterPath path = linkageBlockPath(a, b, l, *in.matrix);
        if (!path.isEmpty())
            p.drawPath(path);
    };
    // A block between two chromosomes is outlined together with the diagonal triangle of each,
    // which shows where its two sides come from. Within one chromosome all three would be the same
    // path, so it is stroked just once; a second stroke would darken the translucent line.
    stroke(in.hover.chromA, in.hover.chromB);
    if (in.hover.chromA != in.hover.chromB) {
        stroke(in.hover.chromA, in.hover.chromA);
        stroke(in.hover.chromB, in.hover.chromB);
    }
}

void drawSvMarks(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    if (in.hideSVs || !in.svs || in.svs->empty() || in.matrixResolution < 1)
        return;
    // Uses the displayed state with hoverFade, so the enlarged mark and its label follow the fade
    // rather than the live hover. A null id means that no mark is being emphasised.
    const QUuid hoveredId = in.displayed.kind == LinkageHoverState::Kind::sv ? in.displayed.id : QUuid();
    const QColor cross = in.dark ? Qt::white : Qt::black;
    const double c = l.cell();
    const double fade = in.hoverFade;
    const LinkageSvEntry *hovered = nullptr;
    QPointF hoveredAt;
    double hoveredRadius = 0;
    for (const LinkageSvEntry &e : *in.svs) {
        if (!e.mark.valid)
            continue;
        // The same mapping as the matrix picture: the middle of the two bins across, half their
        // distance upwards. With c = 4, lo 10 and hi 30 give sidePad + 80 and 40 above the base.
        const double x = l.sidePad + c * double(e.mark.lo + e.mark.hi) / 2;
        const double y = l.baseY() - c * double(e.mark.hi - e.mark.lo) / 2;
        // Annotated calls are larger, thicker and fully opaque at rest. These are also the values
        // that a hovered mark fades towards.
        double width = e.annotated ? 2.4 : 1.5, radius = e.annotated ? 7 : 5;
        double crossOpacity = e.annotated ? 1 : 0.72, ringOpacity = e.annotated ? 1 : 0.68;
        if (!hoveredId.isNull() && e.call->id == hoveredId) {
            // Moves each value from its resting look to the annotated look. At fade 0.5 a plain
            // mark has width 1.95, radius 6 and cross opacity 0.86; an annotated mark is already
            // there and does not change.
            width += fade * (2.4 - width);
            radius += fade * (7 - radius);
            crossOpacity += fade * (1 - crossOpacity);
            ringOpacity += fade * (1 - ringOpacity);
            // Several entries may carry the same id. All of them grow, but just the first gets the
            // label, so the text is not drawn twice.
            if (!hovered) {
                hovered = &e;
                hoveredAt = {x, y};
                hoveredRadius = radius;
            }
        }
        // A hidden call is a cross in black or white by theme; other calls are a ring in their own
        // colour.
        const QColor color = e.hidden ? withOpacity(cross, crossOpacity) : withOpacity(e.color, ringOpacity);
        // Drawn directly because its size changes from frame to frame, and each step would
        // otherwise leave a picture in the cache that is hardly used again.
        if (&e == hovered)
            drawMark(p, {x, y}, radius, width, color, e.hidden); // it is being resized
        else
            drawMarkSprite(p, {x, y}, radius, width, color, e.hidden);
    }
    // The label waits until the loop is over, so no later mark can cover it.
    if (!hovered)
        return;
    static const SVAnnotations noAnnotations;
    static const Cytoband::Table noBands;
    const QString text = hovered->call->displayLabel(in.annotations ? *in.annotations : noAnnotations,
                                                     in.cytobands ? *in.cytobands : noBands);
    const QFont &font = genomewide::ideogramLabelFont();
    // Half the text width plus 2 pixels, used to see whether a centred label would come within 4
    // pixels of a canvas side.
    const double half = QFontMetricsF(font).horizontalAdvance(text) / 2 + 2;
    // ax is the anchor point and ux the share of the label that lies left of it. At x = 20 with
    // half = 40 a centred label would begin at -20, so it is pinned with its left side at 4; near
    // the right side it is pinned by its right side instead.
    double ax = hoveredAt.x(), ux = 0.5;
    if (hoveredAt.x() - half < 4) {
        ax = 4;
        ux = 0;
    } else if (hoveredAt.x() + half > in.canvasWidth - 4) {
        ax = in.canvasWidth - 4;
        ux = 1;
    }
    if (text.isEmpty())
        return;
    genomewide::drawLabelBox(p, font, text, {ax, hoveredAt.y() - hoveredRadius - 8}, ux, 0.5,
                             withOpacity(hovered->color, fade), in.window, fade);
}

namespace {

void drawAvgLinkLabel(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    const QFont font = genomewide::monoFont(10);
    p.setFont(font);
    p.setPen(in.label);
    // drawText at a point places the baseline, so the ascent is added to bring the top of the
    // letters to the top of the track.
    const QFontMetricsF fm(font);
    p.drawText(QPointF(l.sidePad + 2, l.trackTop() + fm.ascent()), QStringLiteral("Avg Link"));
}

} // namespace

void drawAvgLinkFrame(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    p.fillRect(QRectF(l.sidePad, l.trackTop(), l.matrixW, l.avgTrackH), in.window);
    strokeLine(p, {l.sidePad, l.trackBottom()}, {l.sidePad + l.matrixW, l.trackBottom()}, withOpacity(in.navy, 0.3), 1);
    drawAvgLinkLabel(p, l, in);
}

void drawAvgLinkProfile(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    if (!in.rowSums)
        return;
    const std::vector<float> &sums = *in.rowSums;
    static const std::vector<float> none;
    const std::vector<float> &poi = in.poiRow ? *in.poiRow : none;
    // Bins are placed by index, so sums of another length, such as those of another resolution,
    // would land in the wrong place. Leaving before the fill keeps the empty frame drawn earlier.
    if (qint64(sums.size()) != l.totalBins)
        return;
    // The second profile needs a row of the same length with at least one positive value; NaN does
    // not count as positive.
    const bool hasPoi = !sums.empty() && poi.size() == sums.size()
                        && std::any_of(poi.begin(), poi.end(), [](float v) { return v > 0; });
    const QRectF track(l.sidePad, l.trackTop(), l.matrixW, l.avgTrackH);
    // Covers the label and line that drawAvgLinkFrame has painted, since both are drawn again
    // further down and would otherwise be blended twice.
    p.fillRect(track, in.window);
    float total = 0;
    int positives = 0;
    for (float v : sums)
        if (v > 0) {
            total += v;
            ++positives;
        }
    if (positives == 0)
        return;
    // The mean covers positive bins only, so empty or unmappable stretches do not pull the scale
    // down.
    const float mean = total / float(positives);
    std::vector<float> values(sums.size());
    float ref;
    if (in.linear) {
        ref = mean;
        std::transform(sums.begin(), sums.end(), values.begin(), nonNegative);
    } else {
        // In log mode the reference goes through the same log1p as the values, which keeps a bin
        // equal to the mean at half height in both modes.
        ref = std::log1p(nonNegative(mean));
        std::transform(sums.begin(), sums.end(), values.begin(), [](float v) { return std::log1p(nonNegative(v)); });
    }
    if (!(ref > 0))
        return;
    // The average is dimmed to 0.375 of its strength when the orange profile is to be laid over
    // it.
    const double f = hasPoi ? 0.375 : 1;
    // Leaves 12 pixels at the top for the label, and at least 1 pixel of height in a very low
    // track.
    const double height = std::max(l.avgTrackH - 12, 1.0);
    const double w = l.matrixW / double(sums.size());
    const double bottom = l.trackBottom();
    // Twice the reference fills the height and anything above is cut off there. With a linear mean
    // of 40, a bin of 40 reaches half the height, and bins of 80 and 200 both reach the top.
    auto yOf = [&](float v) { return bottom - clamp01(double(v) / (2.0 * double(ref))) * height; };
    // One polygon per chromosome: drawPolygon fills these far faster than
    // an antialiased fillPath does.
    std::vector<QPolygonF> area;
    QPainterPath line;
    const qint64 count = qint64(values.size());
    if (in.matrix) {
        for (const ChromBinInfo &e : in.matrix->entries()) {
            if (e.nBins < 1)
                continue;
            // Never read past the sums, whatever the entry claims.
            const qint64 first = std::max<qint64>(e.startBin, 0);
            const qint64 last = std::min<qint64>(e.startBin + e.nBins, count);
            if (first >= last)
                continue;
            // Each polygon starts and ends on the base line at the chromosome's outer edges, with
            // one point at the centre of each bin between them.
            QPolygonF polygon;
            polygon.reserve(last - first + 2);
            polygon.append({l.sidePad + w * double(first), bottom});
            for (qint64 k = first; k < last; ++k) {
                const QPointF pt(l.sidePad + w * (double(k) + 0.5), yOf(values[size_t(k)]));
                polygon.append(pt);
                // A new subpath per chromosome keeps the line from joining the last bin of one to
                // the first bin of the next.
                if (k == first)
                    line.moveTo(pt);
                else
                    line.lineTo(pt);
            }
            polygon.append({l.sidePad + w * double(last), bottom});
            area.push_back(std::move(polygon));
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(in.navy, 0.2 * f));
    for (const QPolygonF &polygon : area)
        p.drawPolygon(polygon);
    p.setPen(QPen(withOpacity(in.navy, f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    strokeLine(p, {l.sidePad, bottom}, {l.sidePad + l.matrixW, bottom}, withOpacity(in.navy, 0.8 * f), 1);
    drawAvgLinkLabel(p, l, in);
    if (!hasPoi)
        return;

    const QFont font = genomewide::monoFont(10);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(ui::Color::accentOrange());
    // Continues the label just drawn, in the same font, so the measured width of "Avg Link" gives
    // the place where the suffix starts.
    p.drawText(QPointF(l.sidePad + 2 + fm.horizontalAdvance(QStringLiteral("Avg Link")), l.trackTop() + fm.ascent()),
               QStringLiteral(" (v4C)"));
    std::vector<double> logs(poi.size());
    double peak = -std::numeric_limits<double>::infinity(), sum = 0;
    for (size_t j = 0; j < poi.size(); ++j) {
        const float v = nonNegative(poi[j]);
        // The sum takes in all bins, zeros included, unlike the mean of the average profile.
        sum += v;
        logs[j] = std::log1p(double(v));
        peak = std::max(peak, logs[j]);
    }
    if (poi.empty())
        peak = 1;
    // A tenth of the mean is the zero line, and the highest bin fills the height. With a mean of
    // 50 and a peak of 1000 the floor is log1p(5) = 1.79 and the top 6.91, so a bin of 50 stands
    // at (3.93 - 1.79) / 5.12, about 42 percent. Bins below the floor are clamped to the base.
    const double floor = std::log1p(sum / double(poi.size()) / 10);
    // The lower limit keeps the division below from dividing by zero.
    const double span = std::max(peak - floor, 0.000001);
    QPolygonF poiArea, poiLine;
    poiArea.reserve(qsizetype(logs.size()) + 2);
    poiLine.reserve(qsizetype(logs.size()));
    poiArea.append({l.sidePad, bottom});
    for (size_t j = 0; j < logs.size(); ++j)
        poiLine.append({l.sidePad + w * (double(j) + 0.5), bottom - clamp01((logs[j] - floor) / span) * height});
    // The line's points are reused for the area, between two corners on the base line. This
    // profile runs through the whole genome without a break at chromosomes.
    poiArea += poiLine;
    poiArea.append({l.sidePad + l.matrixW, bottom});
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ui::Color::accentOrange(), 0.25));
    p.drawPolygon(poiArea);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::Color::accentOrange(), 1));
    p.drawPolyline(poiLine);
}

namespace {

// The strip chromosome by chromosome, its pill and then its label, or either
// alone: the pills lie under the label band, so drawn apart they look the same.
void drawStrip(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in, bool pills, bool labels)
{
    const double c = l.cell();
    const double top = l.stripTop(), h = l.chromStripH;
    const EmphasizedChromosomes emphasized = emphasizedChromosomes(in.hover, in.svs);
    const bool blockHover = in.hover.kind == LinkageHoverState::Kind::block;
    const QFont regular = genomewide::monoFont(8), bold = genomewide::monoFont(8, QFont::Bold);
    const auto &reference = grch38ChromosomeLengths();
    for (const ChromBinInfo &e : l.chromBins) {
        const double x0 = l.sidePad + c * double(e.startBin);
        const double x1 = l.sidePad + c * double(e.startBin + e.nBins);
        // One pixel is left free as a gap to the next pill. It can fall to zero or below for a
        // tiny chromosome, so the pill itself is given at least 2 pixels.
        const double w = x1 - x0 - 1;
        QPainterPath pill;
        pill.addRoundedRect(QRectF(x0, top, std::max(w, 2.0), h), h / 2, h / 2);
        const bool isEmphasized = emphasized.contains(e.chrom);
        // Only a block hover fades the other chromosomes. A chromosome or SV hover changes just
        // the labels, which are never faded by alpha.
        const double alpha = blockHover && !isEmphasized ? 0.2 : 1;
        auto drawLabel = [&] {
            // A pill under 10 pixels has no room for its name, except when it is emphasised: the
            // hovered chromosome is named however small it is.
            if (!labels || (std::max(w, 2.0) < 10 && !isEmphasized))
                return;
            p.setFont(isEmphasized ? bold : regular);
            p.setPen(isEmphasized ? withOpacity(in.navy, 0.95) : in.secondary);
            const QPointF centre((x0 + x1) / 2, l.baseY() + l.labelTopGap + l.labelBandH / 2);
            // A box 100 pixels wide around the chromosome's middle, so that a name wider than its
            // pill stays centred and is not cut.
            p.drawText(QRectF(centre.x() - 50, centre.y() - l.labelBandH / 2, 100, l.labelBandH),
                       Qt::AlignCenter | Qt::TextSingleLine, stripChrPrefix(e.chrom));
        };
        if (!pills) {
            drawLabel();
            continue;
        }
        p.save();
        p.setClipPath(pill, Qt::IntersectClip);
        p.fillPath(pill, in.window);
        qint64 size = 0;
        // The given sizes come first and the GRCh38 table fills in for a chromosome they lack.
        // With no given sizes the iterator is a mere placeholder of the right type, and the check
        // of the pointer keeps it from being used. If neither knows the name, size stays 0 and the
        // pill is drawn without bands.
        if (auto it = in.chromSizes ? in.chromSizes->find(e.chrom) : reference.end();
            in.chromSizes && it != in.chromSizes->end())
            size = it->second;
        else if (auto ref = reference.find(e.chrom); ref != reference.end())
            size = ref->second;
        if (size > 0 && in.cytobands) {
            const auto bands = in.cytobands->constFind(e.chrom);
            if (bands != in.cytobands->cend()) {
                for (const Cytoband &b : *bands) {
                    // Bases are scaled to the pill's width: with size 100,000,000 and w = 50, a
                    // band from 20,000,000 to 30,000,000 runs from x0 + 10 to x0 + 15. When w is
                    // zero or negative no band has a positive width and all are skipped.
                    const double bx0 = x0 + double(b.start) / double(size) * w;
                    const double bx1 = x0 + double(b.end) / double(size) * w;
                    if (!(bx1 > bx0))
                        continue;
                    const QRectF band(bx0, top, bx1 - bx0, h);
                    if (b.stain == u"acen") {
                        p.save();
                        // Narrows the pill's clip to this band, since the slanted lines run past
                        // both its sides.
                        p.setClipRect(band, Qt::IntersectClip);
                        p.fillRect(band, withOpacity(in.navy, 0.06 * alpha));
                        p.setPen(QPen(withOpacity(in.navy, 0.55 * alpha), 1));
                        // Each line rises h to the right over the height h, so the first starts h
                        // before the band to fill its top left corner as well.
                        for (double x = bx0 - h; x < bx1 + 3; x += 3)
                            p.drawLine(QPointF(x, top + h), QPointF(x + h, top));
                        p.restore();
                    } else if (const double level = b.shade(); level > 0) {
                        p.fillRect(band, withOpacity(in.navy, level * alpha));
                    }
                }
            }
        }
        // The pill's clip must be gone before the outline is stroked, or the outer half of the
        // stroke would be cut away.
        p.restore();
        p.setPen(QPen(withOpacity(in.navy, 0.75 * alpha), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(pill);
        drawLabel();
    }
}

} // namespace

void drawChromosomeStrip(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    drawStrip(p, l, in, true, true);
}

void drawChromosomePills(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    drawStrip(p, l, in, true, false);
}

void drawChromosomeLabels(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    drawStrip(p, l, in, false, true);
}

void drawChromosomeSeparators(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    if (l.totalBins < 1)
        return;
    QPainterPath path;
    // Starts at 1 because the first chromosome has no neighbour on its left. All lines go into one
    // path and are stroked together, from the matrix base through the strip to the bottom of the
    // track.
    for (size_t k = 1; k < l.chromBins.size(); ++k) {
        const double x = l.sidePad + l.cell() * double(l.chromBins[k].startBin);
        path.moveTo(x, l.baseY());
        path.lineTo(x, l.trackBottom());
    }
    p.setPen(QPen(withOpacity(in.navy, 0.3), 0.75));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void drawPoiMarker(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    if (in.hover.kind != LinkageHoverState::Kind::chrom || !in.matrix)
        return;
    const ChromBinInfo *e = in.matrix->byName(in.hover.chromA);
    // The resolution is a divisor below, so it is checked here along with the layout.
    if (!e || in.matrixResolution < 1 || l.totalBins < 1 || !(l.cell() > 0))
        return;
    // Turns the position in the chromosome into a bin of the whole matrix: startBin 100, position
    // 3,000,000 and resolution 1,000,000 give bin 103.
    const double b = double(e->startBin + in.hover.position / in.matrixResolution);
    const QColor c = withOpacity(ui::Color::accentOrange(), 0.65);
    const double x = l.sidePad + l.cell() * b;
    strokeLine(p, {x, l.baseY()}, {x, l.trackBottom()}, c, 1.5);
    // The two arms rise from the bin's point on the diagonal, one along its column and one along
    // its row. Together they pass over the bin's contacts with the rest of the genome.
    strokeLine(p, l.matrixPoint(b, b), l.matrixPoint(0, b), c, 1.5);
    strokeLine(p, l.matrixPoint(b, b), l.matrixPoint(b, double(l.totalBins - 1)), c, 1.5);
}

void paintLinkageCanvas(QPainter &p, const LinkageCanvasLayout &l, const LinkageLayerInput &in)
{
    // Leaves before the painter is touched, so an empty layout paints nothing at all.
    if (l.chromBins.empty() || l.totalBins < 1)
        return;
    p.save();
    // The layers rely on these hints and do not set them, so a caller that paints a single layer
    // has to set them itself to get the same look.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (l.hasMatrix) {
        drawMatrixImages(p, l, in);
        drawChromosomeBoundaries(p, l, in);
    } else {
        // Without a matrix a faint outline holds the triangle's place, and the frame, strip and
        // separators are still drawn.
        p.setPen(QPen(withOpacity(in.navy, 0.25), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(l.trianglePath());
    }
    drawBlockHighlight(p, l, in);
    drawSvMarks(p, l, in);
    drawAvgLinkFrame(p, l, in);
    // The frame is always laid first, so the track keeps its label and base line when the profile
    // has no usable sums.
    if (l.hasMatrix)
        drawAvgLinkProfile(p, l, in);
    drawChromosomeStrip(p, l, in);
    drawChromosomeSeparators(p, l, in);
    drawPoiMarker(p, l, in);
    p.restore();
}
