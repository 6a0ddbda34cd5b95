// Measuring regions A and B and computing new ones. Region A is drawn left of
// region B: A's inner edge is its end (its start when reversed), B's inner
// edge its start (its end when reversed).

#include "viewer/model/BasePairMath.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <algorithm>
#include <cmath>

namespace {

qint64 span(const RegionSpec &r) { return bp::sub(r.endBp, r.startBp); }

bool contains(const RegionSpec &loaded, const RegionSpec &shown)
{
    return shown.chrom == loaded.chrom && shown.startBp >= loaded.startBp && shown.endBp <= loaded.endBp;
}

} // namespace

qint64 MultiRegionViewModel::chromSize(const QString &chrom) const
{
    const auto size = m_chromSizes.find(chrom);
    return size != m_chromSizes.end() ? size->second : bp::noUpperBound;
}

void MultiRegionViewModel::equalizeSpans()
{
    const RegionSpec &a = regionA();
    const RegionSpec &b = regionB();
    const qint64 spanA = span(a);
    const qint64 spanB = span(b);
    if (spanA > 0 && spanB > 0 && spanA != spanB) {
        // Widen the narrower region on its outer side; the chromosome's ends may
        // cut the widening short.
        if (spanA < spanB) {
            RegionSpec widened = a;
            if (!a.reversed) {
                const qint64 start = std::max<qint64>(bp::sub(a.endBp, spanB), 0);
                if (start < a.endBp) {
                    widened.startBp = start;
                    setRegionA(std::move(widened));
                }
            } else {
                const qint64 end = std::min(bp::add(a.startBp, spanB), chromSize(a.chrom));
                if (a.startBp < end) {
                    widened.endBp = end;
                    setRegionA(std::move(widened));
                }
            }
        } else {
            RegionSpec widened = b;
            if (!b.reversed) {
                const qint64 end = std::min(bp::add(b.startBp, spanA), chromSize(b.chrom));
                if (b.startBp < end) {
                    widened.endBp = end;
                    setRegionB(std::move(widened));
                }
            } else {
                const qint64 start = std::max<qint64>(bp::sub(b.endBp, spanA), 0);
                if (start < b.endBp) {
                    widened.startBp = start;
                    setRegionB(std::move(widened));
                }
            }
        }
    }
    resolveOverlap();
}

void MultiRegionViewModel::resolveOverlap()
{
    const RegionSpec a = regionA();
    const RegionSpec b = regionB();
    if (m_viewMode != ViewMode::multi || a.chrom != b.chrom)
        return;
    if (!(a.startBp < b.endBp && b.startBp < a.endBp))
        return;
    const qint64 mid = bp::midpoint(std::max(a.startBp, b.startBp), std::min(a.endBp, b.endBp));
    // A always ends at the middle, also when B lies before it.
    setRegionA(RegionSpec{a.chrom, a.startBp, mid, a.reversed});
    setRegionB(RegionSpec{b.chrom, mid, b.endBp, b.reversed});
    m_overlapResolutionPending = true;
}

bool MultiRegionViewModel::loadedRegionsCover() const
{
    if (!m_loadedRegionA || !contains(*m_loadedRegionA, regionA()))
        return false;
    if (m_viewMode == ViewMode::single)
        return true;
    return m_loadedRegionB && contains(*m_loadedRegionB, regionB());
}

qint64 MultiRegionViewModel::viewSpanBp() const
{
    if (m_viewMode == ViewMode::single)
        return span(regionA());
    return bp::add(span(regionA()), span(regionB()));
}

qint64 MultiRegionViewModel::clampShiftA(qint64 delta) const
{
    const RegionSpec &a = regionA();
    const RegionSpec &b = regionB();
    if (m_viewMode != ViewMode::multi || a.chrom != b.chrom)
        return delta;
    if (b.startBp >= a.endBp) // A before B
        return std::min(delta, b.startBp - a.endBp);
    if (a.startBp >= b.endBp) // A after B
        return std::max(delta, b.endBp - a.startBp);
    return delta;
}

qint64 MultiRegionViewModel::clampShiftB(qint64 delta) const
{
    const RegionSpec &a = regionA();
    const RegionSpec &b = regionB();
    if (m_viewMode != ViewMode::multi || a.chrom != b.chrom)
        return delta;
    if (b.startBp >= a.endBp) // B after A
        return std::max(delta, a.endBp - b.startBp);
    if (a.startBp >= b.endBp) // B before A
        return std::min(delta, a.startBp - b.endBp);
    return delta;
}

RegionSpec MultiRegionViewModel::shiftedRegion(const RegionSpec &region, qint64 delta) const
{
    // 128-bit intermediates: near a missing chromosome's open end the sums
    // pass the 64-bit range before they are clamped back into [0, size].
    const bp::Wide size = chromSize(region.chrom);
    const bp::Wide s = bp::Wide(region.startBp) + delta;
    const bp::Wide e = bp::Wide(region.endBp) + delta;
    RegionSpec shifted = region;
    if (s < 0) {
        shifted.startBp = 0;
        shifted.endBp = qint64(std::min(e - s, size));
    } else if (e <= size) {
        shifted.startBp = qint64(s);
        shifted.endBp = qint64(e);
    } else {
        shifted.startBp = qint64(std::max<bp::Wide>(size - (e - s), 0));
        shifted.endBp = qint64(size);
    }
    return shifted;
}

RegionSpec MultiRegionViewModel::zoomedRegion(const RegionSpec &region, qint64 locus, double factor) const
{
    // No caller zooms by a factor that is not a positive number; such a zoom
    // leaves the region as it is.
    if (!(factor > 0) || !std::isfinite(factor))
        return region;

    const bp::Wide size = chromSize(region.chrom);
    const qint64 oldSpan = span(region);
    const double newSpan = factor * double(oldSpan);
    const bp::Wide n = bp::truncate(newSpan);
    const bp::Wide p = locus;

    bp::Wide s, e;
    if (p == region.endBp) {
        s = p - n;
        e = p;
    } else if (p == region.startBp) {
        s = p;
        e = p + n;
    } else {
        // The locus keeps its fraction of the window. A window of no width has
        // no fraction to keep: it grows from the locus. The offset is
        // truncated on its own, so loci far beyond 2^53 stay exact.
        const double frac = oldSpan != 0 ? double(p - region.startBp) / double(oldSpan) : 0.0;
        s = p - bp::truncate(frac * newSpan);
        e = s + n;
    }

    // Fit into the chromosome, keeping the span where there is room.
    if (s < 0) {
        e = e - s;
        s = 0;
        if (e > size)
            e = size;
    } else if (e > size) {
        s = s + size - e;
        e = size;
    }
    bp::Wide end = std::min(e, size);
    bp::Wide start = std::max<bp::Wide>(s, 0);

    // At least 100 bp, centred on the window that was too narrow.
    if (end - start <= 99) {
        start = start + end < 100 ? 0 : (start + end) / 2 - 50;
        end = std::min(start + 100, size);
    }

    RegionSpec zoomed = region;
    zoomed.startBp = qint64(start);
    zoomed.endBp = qint64(end);
    return zoomed;
}

SVCoordOverride MultiRegionViewModel::junctionBreakpoints() const
{
    const RegionSpec &a = regionA();
    const RegionSpec &b = regionB();
    return {a.chrom,
            a.reversed ? a.startBp : a.endBp,
            a.reversed ? QStringLiteral("-") : QStringLiteral("+"),
            b.chrom,
            b.reversed ? b.endBp : b.startBp,
            b.reversed ? QStringLiteral("+") : QStringLiteral("-")};
}
