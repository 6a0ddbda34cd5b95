/*
 * Paints one region's strip: the chromosome box with its bands, hatched centromere and band names,
 * plus the guide and point-of-interest lines. Control starts in draw, which turns the strip's
 * height into a layout, clips to the data area and paints layer over layer, so the order of its
 * calls decides what covers what. Base positions become x through the mapping; a reversed region
 * swaps the screen ends, which is why start and end go through min and max before use. Drawing
 * leaves the track's inputs unchanged, while fonts and the hatching tile live in function statics
 * shared by all strips.
 */
#include "viewer/tracks/CytobandRegionTrack.h"
#include "viewer/tracks/TrackPaint.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tracks {

namespace {

// How far beyond the canvas a segment's rectangle is kept; an end cut there
// is square, and the picture inside the canvas is the same.
constexpr double clipMargin = 4;
constexpr double hatchStep = 7;

// The centromere's hatching: 45-degree lines 2.5 wide falling to the right,
// one every 7 points along x, through (firstX, top of rect). Painted with a
// tiled brush of one lattice cell, so a block far wider than the canvas costs
// no more than the canvas.
void drawHatching(QPainter &p, const QRectF &rect, double firstX, const QColor &color)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The tile is built in device pixels: at a ratio of 2 a cell is 14 pixels wide, so the lines
    // stay sharp.
    const int cell = int(std::lround(hatchStep * dpr));
    struct Tile {
        QRgb color;
        int cell;
        QImage image;
    };
    // One entry is kept. The key includes the colour's alpha, so the tile is rebuilt for each new
    // opacity, as happens while the strip's height animates.
    static Tile cache{0, 0, {}};
    if (cache.cell != cell || cache.color != color.rgba() || cache.image.isNull()) {
        // Lines x - y = 7k, drawn over three cells each way and cut to one.
        QImage big(cell * 3, cell * 3, QImage::Format_ARGB32_Premultiplied);
        big.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is copied below.
            QPainter tp(&big);
            tp.setRenderHint(QPainter::Antialiasing);
            tp.setPen(QPen(color, 2.5 * dpr, Qt::SolidLine, Qt::FlatCap));
            // Line k satisfies x - y = k * cell. The middle cell, the one kept, is touched by k =
            // -1, 0 and 1; drawing well past its borders lets the antialiased strokes join when
            // the tile repeats.
            for (int k = -3; k <= 3; ++k)
                tp.drawLine(QPointF(k * cell - cell, -cell), QPointF(k * cell + 4 * cell, 4 * cell));
        }
        cache = {color.rgba(), cell, big.copy(cell, cell, cell, cell)};
        cache.image.setDevicePixelRatio(dpr);
    }
    QBrush brush(cache.image);
    // Align the lattice: a line passes through (firstX, rect.top()).
    const double phase = std::fmod(firstX - rect.top(), hatchStep);
    brush.setTransform(QTransform::fromTranslate(phase, 0));
    p.fillRect(rect, brush);
}

} // namespace

// Grows the box linearly with the height, centred in the strip. A height of 16 gives t 0, a box 12
// high and top 2; 68 gives t 0.5, 59 and 4.5; 120 gives t 1, 106 and 7. Beyond that range t is
// clamped and the box keeps its size.
CytobandLayout CytobandLayout::forHeight(double h)
{
    CytobandLayout lay;
    lay.t = std::clamp((h - 16) / 104, 0.0, 1.0);
    lay.bandH = 12 + 94 * lay.t;
    lay.top = h / 2 - lay.bandH / 2;
    return lay;
}

QFont CytobandRegionTrack::monoFont(double pixelSize, bool bold)
{
    // Looked up once per size: every frame asks for the same few.
    static QHash<int, QFont> fonts;
    const int px = int(std::lround(pixelSize));
    // Size and weight share one integer: 10 pixels is 20 regular and 21 bold. The size is rounded
    // first, so 9.8 and 10.2 use the same entry.
    const int key = px * 2 + (bold ? 1 : 0);
    if (auto it = fonts.constFind(key); it != fonts.constEnd())
        return *it;
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(px);
    f.setBold(bold);
    fonts.insert(key, f);
    return f;
}

void CytobandRegionTrack::setGenes(const std::vector<GenomicTranscript> &transcripts)
{
    m_coding.clear();
    // The test is on the distance between the two coding ends: 500 is kept, 499 dropped. The list
    // is rebuilt from scratch, with copies of the transcripts that pass.
    for (const GenomicTranscript &t : transcripts)
        if (t.cdsEnd - t.cdsStart >= 500)
            m_coding.push_back(t);
}

std::pair<bool, bool> CytobandRegionTrack::loadedEndFlags(qint64 startBp, qint64 endBp) const
{
    // Each limit falls back to the region on its own, and both are inclusive. For region 100 to
    // 200 with nothing loaded, a segment 50 to 150 has only its end inside: {false, true} forward,
    // {true, false} when reversed, because the higher position is then at screen left.
    const qint64 lo = loadedExtentStartBp.value_or(region.startBp);
    const qint64 hi = loadedExtentEndBp.value_or(region.endBp);
    const bool inS = lo <= startBp && startBp <= hi;
    const bool inE = lo <= endBp && endBp <= hi;
    return region.reversed ? std::pair{inE, inS} : std::pair{inS, inE};
}

// Splits the chromosome at its "acen" bands. Bands 0-10, 10-12 acen, 12-14 acen, 14-30 give arms
// 0-10 and 14-30 around a centromere 10-14. The outer ends come from the first and last list
// entries, so the bands must be in position order. Without an acen band there is a single arm;
// without bands, no segment.
std::vector<ChromosomeSegment> CytobandRegionTrack::chromosomeSegments(const QList<Cytoband> &bands)
{
    if (bands.isEmpty())
        return {};
    std::vector<const Cytoband *> acen;
    for (const Cytoband &b : bands)
        if (b.stain == u"acen")
            acen.push_back(&b);
    std::stable_sort(acen.begin(), acen.end(), [](const Cytoband *a, const Cytoband *b) { return a->start < b->start; });
    const qint64 first = bands.first().start;
    const qint64 last = bands.last().end;
    if (acen.empty())
        return {{first, last, ChromosomeSegment::Kind::arm}};
    return {{first, acen.front()->start, ChromosomeSegment::Kind::pArm},
            {acen.front()->start, acen.back()->end, ChromosomeSegment::Kind::centromere},
            {acen.back()->end, last, ChromosomeSegment::Kind::qArm}};
}

QPainterPath CytobandRegionTrack::capsulePath(const QRectF &rect, bool capLeft, bool capRight, double radius)
{
    // Half the shorter side is the limit, so that two arcs never overlap: a box 8 wide with radius
    // 6 gets radius 4.
    const double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    QPainterPath path;
    path.moveTo(minX + (capLeft ? r : 0), minY);
    path.lineTo(maxX - (capRight ? r : 0), minY);
    if (capRight && r > 0) {
        // Qt measures arc angles counter-clockwise from three o'clock, so the negative sweeps run
        // clockwise on screen, matching the order in which the outline is traced.
        path.arcTo(QRectF(maxX - 2 * r, minY, 2 * r, 2 * r), 90, -90);
        path.lineTo(maxX, maxY - r);
        path.arcTo(QRectF(maxX - 2 * r, maxY - 2 * r, 2 * r, 2 * r), 0, -90);
    } else {
        path.lineTo(maxX, minY);
        path.lineTo(maxX, maxY);
    }
    if (capLeft && r > 0) {
        path.lineTo(minX + r, maxY);
        path.arcTo(QRectF(minX, maxY - 2 * r, 2 * r, 2 * r), 270, -90);
        path.lineTo(minX, minY + r);
        path.arcTo(QRectF(minX, minY, 2 * r, 2 * r), 180, -90);
    } else {
        path.lineTo(minX, maxY);
        path.lineTo(minX, minY);
    }
    path.closeSubpath();
    return path;
}

std::pair<bool, bool> CytobandRegionTrack::segmentCaps(const ChromosomeSegment &segment) const
{
    if (segment.kind == ChromosomeSegment::Kind::centromere)
        return {false, false};
    // Starts from the loaded ends, then squares the centromere end: screen right for the p arm and
    // screen left for the q arm, the other way round when reversed. The conditional selects one of
    // the two variables, so the assignment changes it directly. A plain arm keeps both flags.
    auto [capLeft, capRight] = loadedEndFlags(segment.start, segment.end);
    // The arm's end at the centromere is always square.
    if (segment.kind == ChromosomeSegment::Kind::pArm)
        (region.reversed ? capLeft : capRight) = false;
    if (segment.kind == ChromosomeSegment::Kind::qArm)
        (region.reversed ? capRight : capLeft) = false;
    return {capLeft, capRight};
}

// Picks a label colour that contrasts with the band. On a forward region the choice turns at shade
// 0.4, which itself still counts as light, and dark mode swaps the two colours. A reversed region
// ignores the shade.
QColor CytobandRegionTrack::bandLabelColor(double shade) const
{
    if (region.reversed)
        return isDarkMode ? Qt::white : Qt::black;
    if (!isDarkMode)
        return shade > 0.4 ? Qt::white : Qt::black;
    return shade > 0.4 ? Qt::black : Qt::white;
}

std::vector<qint64> CytobandRegionTrack::allGuides() const
{
    std::vector<qint64> guides = guideBps;
    // The point of interest counts as a guide, so hovering alone is enough to dim the bands it
    // does not touch.
    if (const auto poi = poiBp())
        guides.push_back(*poi);
    return guides;
}

void CytobandRegionTrack::draw(QPainter &p, QSizeF size, const TrackColors &colors) const
{
    const double w = size.width();
    const double h = size.height();
    if (span() <= 0 || w <= 0)
        return;
    const CytobandLayout lay = CytobandLayout::forHeight(h);
    const std::vector<qint64> guides = allGuides();
    const bool hasGuides = !guides.empty();
    QSet<QString> guideBandNames;
    if (hasGuides)
        for (const Cytoband &b : bands)
            for (qint64 g : guides)
                if (b.start <= g && g < b.end)
                    guideBandNames.insert(b.name);
    const QColor regionColor = region.reversed ? colors.orange : colors.navy;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Nothing past the region's ends: the pad stays as blank as the map's.
    const StripMapping m = mapping();
    p.setClipRect(QRectF(m.dataOffset(w), 0, m.dataWidth(w), h), Qt::IntersectClip);
    drawChromosome(p, w, lay, colors, hasGuides, guideBandNames, regionColor);
    // Reached above a height of 68, so genes appear only in the second half of the expansion.
    if (lay.t > 0.5)
        drawGenes(p, w, lay, colors, guides);
    if (hasGuides) {
        p.setPen(QPen(withAlpha(colors.navy, 0.55), 1.5));
        // Uses guideBps and not the combined list: the point of interest gets its own orange line
        // below.
        for (qint64 g : guideBps) {
            const double x = xPosition(g, w);
            if (x >= 0 && x <= w)
                p.drawLine(QPointF(x, 0), QPointF(x, h));
        }
    }
    // Comes after the genes and guide lines so that the names stay readable on top of them.
    drawBandNames(p, w, lay, hasGuides, guideBandNames);
    if (poiFrac) {
        // The fraction is of the data width without the pad. With w 1000, padFrac 0.05 and
        // fraction 0.5, x is 475, or 525 when the pad is on the left.
        const double x = (1 - padFrac) * w * *poiFrac + (padLeft ? padFrac * w : 0);
        if (x >= 0 && x <= w) {
            p.setPen(QPen(withAlpha(colors.orange, 0.65), 1.5));
            p.drawLine(QPointF(x, 0), QPointF(x, h));
        }
    }
    p.restore();
}

void CytobandRegionTrack::drawChromosome(QPainter &p, double w, const CytobandLayout &lay, const TrackColors &colors,
                                         bool hasGuides, const QSet<QString> &guideBandNames,
                                         const QColor &regionColor) const
{
    const std::vector<ChromosomeSegment> segments = chromosomeSegments(bands);
    auto visible = [&](const ChromosomeSegment &s) {
        const double x0 = xPosition(s.start, w), x1 = xPosition(s.end, w);
        return std::max(x0, x1) > 0 && std::min(x0, x1) < w;
    };
    const bool anyArmVisible = std::any_of(segments.begin(), segments.end(), [&](const ChromosomeSegment &s) {
        return s.kind != ChromosomeSegment::Kind::centromere && visible(s);
    });
    const QPen outline(regionColor, 1);
    // The segment loop below still runs after this, so a centromere in view is painted over the
    // plain box.
    if (!anyArmVisible) {
        // The view lies inside the centromere, beyond the bands, or there are
        // no bands at all: a plain box.
        const QRectF box(0, lay.top, w, lay.bandH);
        if (lay.t > 0)
            p.fillRect(box, withAlpha(colors.background, lay.t));
        p.fillRect(box, withAlpha(regionColor, 0.06));
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }

    // The hatching is one block for all acen bands, so a guide in any of them keeps the whole
    // block at full strength.
    bool centromereInGuides = false;
    for (const Cytoband &b : bands)
        if (b.stain == u"acen" && guideBandNames.contains(b.name))
            centromereInGuides = true;

    for (const ChromosomeSegment &s : segments) {
        if (!visible(s))
            continue;
        const double x0 = xPosition(s.start, w), x1 = xPosition(s.end, w);
        const double lo0 = std::min(x0, x1), hi0 = std::max(x0, x1);
        const bool centromere = s.kind == ChromosomeSegment::Kind::centromere;
        auto [capLeft, capRight] = segmentCaps(s);
        // Only a little beyond the canvas is ever built; a cut end is square.
        double lo = lo0, hi = hi0;
        // On a canvas 1000 wide, a segment from -5000 to 400 is built as -4 to 400 and loses its
        // left cap.
        if (lo < -clipMargin) {
            lo = -clipMargin;
            capLeft = false;
        }
        if (hi > w + clipMargin) {
            hi = w + clipMargin;
            capRight = false;
        }
        const QRectF rect(lo, lay.top, hi - lo, lay.bandH);
        const QPainterPath path = capsulePath(rect, capLeft, capRight, centromere ? 0 : 6);

        p.save();
        // A rectangle clips far faster than a path; the path only where a
        // rounded end shows.
        if (capLeft || capRight)
            p.setClipPath(path, Qt::IntersectClip);
        else
            p.setClipRect(rect, Qt::IntersectClip);
        if (lay.t > 0)
            p.fillRect(rect, withAlpha(colors.background, lay.t));
        p.fillRect(rect, withAlpha(regionColor, 0.06));
        if (!centromere) {
            for (const Cytoband &b : bands) {
                // Acen bands are left to the centromere segment. The strict comparisons drop a
                // band that merely touches the segment's border.
                if (b.stain == u"acen" || !(b.start < s.end && s.start < b.end))
                    continue;
                const double bx0 = xPosition(b.start, w), bx1 = xPosition(b.end, w);
                if (!(std::max(bx0, bx1) > 0 && std::min(bx0, bx1) < w))
                    continue;
                const double cl = std::max(std::min(bx0, bx1), 0.0), ch = std::min(std::max(bx0, bx1), w);
                if (!(ch > cl))
                    continue;
                double alpha = b.shade();
                if (hasGuides && !guideBandNames.contains(b.name))
                    alpha *= 0.18;
                if (alpha <= 0)
                    continue;
                // Bands fill only the top 12 points: the whole box when collapsed, a stripe above
                // the genes when expanded. The clip set above rounds them at the arm's ends.
                p.fillRect(QRectF(cl, lay.top, ch - cl, 12), withAlpha(regionColor, alpha));
            }
        } else {
            // The hatching fades from 1 at t 0 to 0.2 at t 1, leaving the genes legible; dimmed by
            // guides, the expanded value is 0.036.
            const double alpha = (hasGuides && !centromereInGuides ? 0.18 : 1) * std::max(1 - 0.8 * lay.t, 0.2);
            // Anchored to the uncut left end lo0, so the lines move with the chromosome during a
            // pan. Anchored to the cut rectangle they would stand still while the bands slide.
            drawHatching(p, rect, lo0 - lay.bandH, withAlpha(regionColor, alpha));
        }
        // The clip is dropped before the outline is stroked; otherwise the outer half of the line
        // would be cut off.
        p.restore();
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

void CytobandRegionTrack::drawBandNames(QPainter &p, double w, const CytobandLayout &lay, bool hasGuides,
                                        const QSet<QString> &guideBandNames) const
{
    const QFont font = monoFont(10);
    const QFontMetricsF fm(font);
    p.setFont(font);
    const double left = mapping().dataOffset(w), right = mapping().dataEnd(w);
    for (const Cytoband &b : bands) {
        if (b.stain == u"acen")
            continue;
        const double x0 = xPosition(b.start, w), x1 = xPosition(b.end, w);
        const double lo = std::min(x0, x1), hi = std::max(x0, x1);
        if (!(hi > left && lo < right))
            continue;
        // Centred on the part of the band that is drawn.
        const double vl = std::max(lo, left), vh = std::min(hi, right);
        // This cheap test spares measuring the text of narrow bands; the next one needs the name
        // plus 4 points to fit.
        if (vh - vl < 20)
            continue;
        const double textW = fm.horizontalAdvance(b.name);
        if (vh - vl < textW + 4)
            continue;
        const double alpha = hasGuides && !guideBandNames.contains(b.name) ? 0.18 : 1;
        p.setPen(withAlpha(bandLabelColor(b.shade()), alpha));
        const double cx = (vl + vh) / 2;
        // Centred on the 12-point band stripe whatever the box's height: with top 7 it spans 3 to
        // 23, and its middle, 13, is 7 + 6.
        const QRectF box(cx - textW / 2 - 1, lay.top + 6 - 10, textW + 2, 20);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, b.name);
    }
}

} // namespace tracks
