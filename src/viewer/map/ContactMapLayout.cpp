/*
 * Turns genomic regions and their loaded windows into positions on the map, and points on the map
 * back into loci. computePads sets the blank margins, and placementOf calls it to place the
 * chromosome ends beside the zoom and pan it derives. contactAt runs the other way: blockAt picks
 * the block, and the block decides which window, pad, zoom and pan turn the point into texture
 * fractions and then loci. Its answer fits the picture only if pads, shown geometry and windows
 * belong together. dragZoomRegion and overlayOnGrid stand apart from that chain. No state is kept
 * between calls.
 */
#include "viewer/map/ContactMapLayout.h"

#include "viewer/map/ContactMapShading.h"
#include "viewer/model/BasePairMath.h"

#include <algorithm>
#include <cmath>

namespace contactmap {

namespace {

// A loaded edge within this many base pairs of a region's edge counts as the
// same edge (the fetch windows are rounded to bins).
constexpr double edgeSlackBp = 999;

double spanOf(const RegionSpec &r)
{
    // Each end becomes a double before the subtraction, so far-apart ends cannot overflow qint64.
    // An empty or inverted region gives zero or less, which callers test before dividing.
    return double(r.endBp) - double(r.startBp);
}

bool hasSpan(const std::optional<RegionSpec> &r)
{
    return r && spanOf(*r) > 0;
}

// A texture fraction of a normalised coordinate: the region's data range of
// the axis mapped onto [0, 1], then zoomed about its centre and panned.
double fraction(double coord, double dataStart, double dataWidth, double zoom, double panOffset)
{
    // With dataStart 0, dataWidth 0.5, zoom 0.5 and pan 0.1, coordinate 0.4 gives 0.8 of the
    // range, 0.3 from its centre, 0.15 after zoom, and so 0.75. The result may leave [0, 1];
    // contactAt rejects that.
    return ((coord - dataStart) / dataWidth - 0.5) * zoom + 0.5 + panOffset;
}

bool inUnit(double f)
{
    return f >= 0 && f <= 1;
}

qint64 locusAt(double frac, const RegionSpec &loaded)
{
    // The fraction must already run in ascending genomic order, since it counts from startBp; 1
    // lands on endBp itself.
    return bp::add(loaded.startBp, bp::truncate(frac * spanOf(loaded)));
}

} // namespace

Pads computePads(const RegionSpec &regionA, const RegionSpec &regionB, const std::optional<RegionSpec> &loadedA,
                 const std::optional<RegionSpec> &loadedB)
{
    const double spanA = spanOf(regionA);
    const double spanB = spanOf(regionB);
    // Also guards the divisions by spanA, spanB and maxSpan below.
    if (spanA <= 0 || spanB <= 0)
        return {};
    const double maxSpan = std::max(spanA, spanB);
    Pads pads;
    // Spans of 1 Mb for A and 2 Mb for B give padA 0.5 * 1 / 2 = 0.25: A keeps a quarter of the
    // width and B half, so a base pair is equally wide in both.
    if (spanA < spanB)
        pads.padA = 0.5 * (maxSpan - spanA) / maxSpan;
    if (spanB < spanA)
        pads.padB = 0.5 * (maxSpan - spanB) / maxSpan;

    // The missing part takes its share of the width A has left. A region 0 to 2 Mb with a window
    // starting at 0.5 Mb and no pad so far gets 0.5 * 0.25 = 0.125. A window that starts before
    // the region adds nothing, because the difference is held at 0.
    if (!regionA.reversed && hasSpan(loadedA) && loadedA->chrom == regionA.chrom &&
        std::abs(double(loadedA->endBp) - double(regionA.endBp)) <= edgeSlackBp)
        pads.padA += (0.5 - pads.padA) * std::max(0.0, double(loadedA->startBp) - double(regionA.startBp)) / spanA;
    if (!regionB.reversed && hasSpan(loadedB) && loadedB->chrom == regionB.chrom &&
        std::abs(double(loadedB->startBp) - double(regionB.startBp)) <= edgeSlackBp)
        pads.padB += (0.5 - pads.padB) * std::max(0.0, double(regionB.endBp) - double(loadedB->endBp)) / spanB;
    return pads;
}

std::optional<Placement> placementOf(const RegionSpec &regionA, const RegionSpec &regionB,
                                     const std::optional<RegionSpec> &loadedA, const std::optional<RegionSpec> &loadedB,
                                     std::optional<qint64> chromSizeB)
{
    if (!hasSpan(loadedA) || !hasSpan(loadedB))
        return std::nullopt;
    const RegionSpec &la = *loadedA;
    const RegionSpec &lb = *loadedB;

    // A region that only reaches beyond its window's outer end shows the
    // window unscaled; that part is pad.
    const bool anchorA = !regionA.reversed && regionA.chrom == la.chrom &&
                         std::abs(double(la.endBp) - double(regionA.endBp)) <= edgeSlackBp &&
                         regionA.startBp < la.startBp;
    const bool anchorB = !regionB.reversed && regionB.chrom == lb.chrom &&
                         std::abs(double(lb.startBp) - double(regionB.startBp)) <= edgeSlackBp &&
                         lb.endBp < regionB.endBp;

    auto place = [](const RegionSpec &region, const RegionSpec &loaded, double &zoom, double &pan) {
        const double mid = (double(region.startBp) + double(region.endBp)) / 2;
        const double loadedMid = (double(loaded.startBp) + double(loaded.endBp)) / 2;
        // For a window 0 to 1000 and a region 500 to 1000, pan is (750 - 500) / 1000 = 0.25 and
        // zoom 0.5, so the region's left edge reads texture fraction 0.5 and its right edge 1. A
        // reversed region is read from the mirrored window, where the same offset points the other
        // way.
        pan = (mid - loadedMid) / spanOf(loaded);
        if (region.reversed)
            pan = -pan;
        zoom = spanOf(region) / spanOf(loaded);
    };

    Placement p;
    // An anchored axis skips this and keeps the defaults, zoom 1 and pan 0.
    if (!anchorA)
        place(regionA, la, p.zoomA, p.panOffsetA);
    if (!anchorB)
        place(regionB, lb, p.zoomB, p.panOffsetB);

    const Pads pads = computePads(regionA, regionB, loadedA, loadedB);
    const double spanA = spanOf(regionA);
    const double spanB = spanOf(regionB);
    // Extends A's scale to base 0: a region 1 to 3 Mb without pad gives 0.5 * -1 / 2 = -0.25, left
    // of the view, while a region starting at 0 gives padA. Reversed regions keep the off-view
    // default.
    if (!regionA.reversed && spanA > 0)
        p.chromStartColA = pads.padA + (0.5 - pads.padA) * (0 - double(regionA.startBp)) / spanA;
    if (!regionB.reversed && chromSizeB && spanB > 0)
        p.chromEndColB = 0.5 + (0.5 - pads.padB) * (double(*chromSizeB) - double(regionB.startBp)) / spanB;
    return p;
}

DragBlock blockAt(MatrixPoint m, bool singleMode, Pads pads)
{
    if (!isInsideTriangle(m))
        return DragBlock::outside;
    // Single mode ignores the pads, just as contactAt then maps the whole width onto window A.
    if (singleMode)
        return DragBlock::aa;
    // Column 0.5 already belongs to B: AA stops short of it, AB takes it for rows below 0.5 and BB
    // for rows from 0.5 on.
    if (m.rowN >= pads.padA && m.colN < 0.5)
        return DragBlock::aa;
    if (m.rowN >= pads.padA && m.rowN < 0.5 && m.colN >= 0.5 && m.colN <= 1 - pads.padB)
        return DragBlock::ab;
    if (m.rowN >= 0.5 && m.rowN <= 1 - pads.padB && m.colN <= 1 - pads.padB)
        return DragBlock::bb;
    return DragBlock::outside;
}

DragBlock blockAt(QPointF viewPoint, QSizeF viewSize, bool singleMode, Pads pads)
{
    const std::optional<MatrixPoint> m = matrixPointAt(viewPoint, viewSize);
    return m ? blockAt(*m, singleMode, pads) : DragBlock::outside;
}

std::optional<GuidePositions> guidePositionsAt(MatrixPoint m, Pads pads)
{
    // Tests only the outer limits, edges included, so a guide may cross from one block into
    // another.
    if (m.rowN >= 0 && m.colN <= 1 && m.rowN >= pads.padA && m.colN >= m.rowN && m.colN <= 1 - pads.padB)
        return GuidePositions{m.rowN, m.colN};
    return std::nullopt;
}

std::optional<ContactPoint> contactAt(MatrixPoint m, bool singleMode, Pads pads, const ShownGeometry &shown,
                                      const std::optional<RegionSpec> &loadedA,
                                      const std::optional<RegionSpec> &loadedB)
{
    // The window dereferences at the end rely on this test; single mode never touches loadedB.
    if (!isInsideTriangle(m) || !hasSpan(loadedA) || (!singleMode && !hasSpan(loadedB)))
        return std::nullopt;

    ContactPoint c;
    c.block = blockAt(m, singleMode, pads);
    const double widthA = 0.5 - pads.padA;
    const double widthB = 0.5 - pads.padB;
    bool rowInB = false;
    bool colInB = false;
    if (singleMode) {
        c.rowFrac = fraction(m.rowN, 0, 1, shown.zoomA, shown.panOffsetA);
        c.colFrac = fraction(m.colN, 0, 1, shown.zoomA, shown.panOffsetA);
    } else {
        // Each axis is scaled by the region it lies in, so AB mixes A's zoom and pan for the row
        // with B's for the column.
        switch (c.block) {
        case DragBlock::aa:
            c.rowFrac = fraction(m.rowN, pads.padA, widthA, shown.zoomA, shown.panOffsetA);
            c.colFrac = fraction(m.colN, pads.padA, widthA, shown.zoomA, shown.panOffsetA);
            break;
        case DragBlock::ab:
            c.rowFrac = fraction(m.rowN, pads.padA, widthA, shown.zoomA, shown.panOffsetA);
            c.colFrac = fraction(m.colN, 0.5, widthB, shown.zoomB, shown.panOffsetB);
            colInB = true;
            break;
        case DragBlock::bb:
            c.rowFrac = fraction(m.rowN, 0.5, widthB, shown.zoomB, shown.panOffsetB);
            c.colFrac = fraction(m.colN, 0.5, widthB, shown.zoomB, shown.panOffsetB);
            rowInB = colInB = true;
            break;
        // Reached by points inside the triangle that fall in a pad band.
        case DragBlock::outside: return std::nullopt;
        }
    }
    // Outside the loaded window there is no locus to report. Testing before the mirroring is
    // enough, as 1 - f keeps [0, 1] within itself.
    if (!inUnit(c.rowFrac) || !inUnit(c.colFrac))
        return std::nullopt;
    // A reversed axis is drawn from its high end, so a drawn fraction of 0.25 is 0.75 in ascending
    // order, which locusAt expects.
    if (rowInB ? shown.reverseB : shown.reverseA)
        c.rowFrac = 1 - c.rowFrac;
    if (colInB ? shown.reverseB : shown.reverseA)
        c.colFrac = 1 - c.colFrac;
    c.rowLocus = locusAt(c.rowFrac, rowInB ? *loadedB : *loadedA);
    c.colLocus = locusAt(c.colFrac, colInB ? *loadedB : *loadedA);
    return c;
}

std::optional<RegionSpec> dragZoomRegion(const RegionSpec &startRegion, QPointF pressUp, QPointF pointerUp,
                                         QSizeF viewSize, std::optional<qint64> chromSize)
{
    // No usable size: no upper limit.
    const qint64 size = chromSize.value_or(0);
    const bool bounded = size > 0;
    const double w = viewSize.width();
    const double h = viewSize.height();
    const double span = spanOf(startRegion);
    // Written as a negated conjunction so that NaN fails too. The heights are divisors below or
    // scale the span, so zero cannot pass.
    if (!(w > 0 && h > 0 && span > 0 && pressUp.y() > 0 && pointerUp.y() > 0))
        return std::nullopt;

    // A pointer just above the diagonal widens without bound: keep the span a
    // finite number of base pairs.
    constexpr double maxSpan = 9.0e18;
    // Dragging down from height 200 to 100 doubles a 1 Mb span to 2 Mb; dragging up narrows it.
    const double newSpan = std::min(span * pressUp.y() / pointerUp.y(), maxSpan);
    // Column on the map, as a fraction of the region's width: in an 800 x 400 view, a press at
    // (200, 200) gives 0.25 + 0.25 = 0.5.
    double f0 = pressUp.x() / w + 0.5 * pressUp.y() / h;
    double f1 = pointerUp.x() / w + 0.5 * pointerUp.y() / h;
    if (startRegion.reversed) {
        // Fractions must count from startBp, which a reversed region shows on the right.
        f0 = 1 - f0;
        f1 = 1 - f1;
    }
    // The first two terms are the pressed locus; stepping back f1 of the new span puts it under
    // the pointer. From 1 Mb with span 1 Mb, f0 0.5, f1 0.375 and a new span of 2 Mb, start is 1.5
    // - 0.75 = 0.75 Mb.
    double start = double(startRegion.startBp) + f0 * span - f1 * newSpan;
    double end = start + newSpan;
    const double limit = bounded ? double(size) : maxSpan;
    // A region past either limit is shifted back with its span intact, and is shortened only when
    // the span exceeds the limit.
    if (start < 0) {
        start = 0;
        end = std::min(newSpan, limit);
    } else if (end > limit) {
        start = std::max(limit - newSpan, 0.0);
        end = limit;
    }

    RegionSpec r = startRegion;
    r.startBp = bp::truncate(std::round(start));
    r.endBp = bp::truncate(std::round(end));
    // Never an empty region, however far up the pointer went.
    if (r.endBp <= r.startBp) {
        // Grows upward by one base where there is room, otherwise downward: with size 1000, an
        // empty region at 1000 becomes 999 to 1000.
        if (r.startBp < (bounded ? size : bp::noUpperBound))
            r.endBp = r.startBp + 1;
        else
            r.startBp = r.endBp - 1;
    }
    return r;
}

std::vector<float> overlayOnGrid(const ContactTile &overlay, const RegionSpec &overlayCols,
                                 const RegionSpec &overlayRows, const RegionSpec &cols, int colBins,
                                 const RegionSpec &rows, int rowBins)
{
    // Negative bin counts become 0 before the cast, which would otherwise turn them into huge
    // sizes.
    std::vector<float> out(size_t(std::max(colBins, 0)) * size_t(std::max(rowBins, 0)), 0.0f);
    const CpuTexture texture{overlay.floats.data(), overlay.cols(), overlay.rows()};
    const auto span = [](const RegionSpec &r) { return double(r.endBp - r.startBp); };
    // Checked before sampling, so the spans are valid divisors and the value array covers the
    // shape the texture claims.
    if (out.empty() || texture.width < 1 || texture.height < 1 ||
        overlay.floats.size() < size_t(texture.width) * size_t(texture.height) || span(overlayCols) <= 0 ||
        span(overlayRows) <= 0 || span(cols) <= 0 || span(rows) <= 0)
        return out;
    // Where the centre of each base bin falls on the overlay's axis.
    const auto fractions = [&](const RegionSpec &grid, int bins, const RegionSpec &over) {
        std::vector<float> f(static_cast<size_t>(bins));
        for (int i = 0; i < bins; ++i) {
            // For 4 bins over 0 to 4000, bin 0 has its centre at 500, which is fraction 0.05 of an
            // overlay window 0 to 10000.
            const double bp = double(grid.startBp) + (i + 0.5) / bins * span(grid);
            f[size_t(i)] = float((bp - double(over.startBp)) / span(over));
        }
        return f;
    };
    // A column's fraction is the same in every row and a row's in every column, so each is
    // computed once. The output is row by row, colBins values to a row.
    const std::vector<float> u = fractions(cols, colBins, overlayCols), v = fractions(rows, rowBins, overlayRows);
    for (int r = 0; r < rowBins; ++r)
        for (int c = 0; c < colBins; ++c)
            out[size_t(r) * size_t(colBins) + size_t(c)] = texture.linear(u[size_t(c)], v[size_t(r)]);
    return out;
}

} // namespace contactmap
