/*
 * Computes the shared geometry of the strips: padding from the two spans, the part of the map's
 * axis each strip covers, and conversions between base pairs, x and fractions. stripGuides()
 * chains the first steps, from padFractions() through the intervals to guideBps(). Fractions
 * outside [0, 1] become an absent value through unitFraction(), so callers must handle absence.
 */
#include "viewer/tracks/TrackLayout.h"

#include <cmath>

namespace tracks {

TrackPads padFractions(ViewMode mode, const RegionSpec &regionA, const RegionSpec &regionB)
{
    if (mode != ViewMode::multi)
        return {};
    const qint64 spanA = regionA.endBp - regionA.startBp;
    const qint64 spanB = regionB.endBp - regionB.startBp;
    if (spanA <= 0 || spanB <= 0)
        return {};
    // The longer span sets the scale. Spans of 1,000,000 and 4,000,000 give a = 0.75 and b = 0;
    // equal spans leave both at 0.
    const double m = double(std::max(spanA, spanB));
    TrackPads pads;
    if (spanB > spanA)
        pads.a = (m - double(spanA)) / m;
    if (spanA > spanB)
        pads.b = (m - double(spanB)) / m;
    return pads;
}

GuideInterval guideIntervalA(ViewMode mode, const TrackPads &pads)
{
    // A pad of 0.75 gives [0.375, 0.5], the part of the left half that holds data.
    if (mode == ViewMode::multi)
        return {0.5 * pads.a, 0.5};
    return {0, 1};
}

GuideInterval guideIntervalB(const TrackPads &pads)
{
    return {0.5, 1 - 0.5 * pads.b};
}

std::vector<qint64> guideBps(const RegionSpec &region, const std::optional<GuidePositions> &guides,
                             const GuideInterval &interval)
{
    std::vector<qint64> result;
    const double width = interval.to - interval.from;
    const qint64 span = region.endBp - region.startBp;
    if (!guides || !(width > 0) || span <= 0)
        return result;
    for (double frac : {guides->rowFrac, guides->colFrac}) {
        // Both ends count, so in multi mode a guide at exactly 0.5 appears in both strips.
        if (!(frac >= interval.from && frac <= interval.to))
            continue;
        // With the interval [0.375, 0.5] and a span of 1,000,000, a guide at 0.4375 gives an
        // offset of 500,000, counted from the end if the region is reversed.
        const auto offset = qint64(std::trunc(double(span) * (frac - interval.from) / width));
        result.push_back(region.reversed ? region.endBp - offset : region.startBp + offset);
    }
    return result;
}

StripGuides stripGuides(ViewMode mode, const PanState &pan)
{
    const TrackPads pads = padFractions(mode, pan.regionA(), pan.regionB());
    StripGuides guides;
    guides.a = guideBps(pan.regionA(), pan.guidePositions(), guideIntervalA(mode, pads));
    if (mode == ViewMode::multi)
        guides.b = guideBps(pan.regionB(), pan.guidePositions(), guideIntervalB(pads));
    return guides;
}

double StripMapping::xPosition(qint64 bp, double w) const
{
    const qint64 s = span();
    // An empty region has no scale, so every position falls on the edge where the strips meet.
    if (s <= 0)
        return padLeft ? w : 0;
    const double d = region.reversed ? double(region.endBp - bp) : double(bp - region.startBp);
    // With w = 200 and a left pad of 0.75, the middle of the region lands at 0.5 * 50 + 150 = 175.
    return d / double(s) * dataWidth(w) + dataOffset(w);
}

std::optional<qint64> StripMapping::bpAt(std::optional<double> frac) const
{
    const qint64 s = span();
    if (!frac || s <= 0)
        return std::nullopt;
    // The conversion drops the fractional base pair; a fraction of 1 gives the region's far
    // boundary.
    const auto offset = qint64(double(s) * *frac);
    return region.reversed ? region.endBp - offset : region.startBp + offset;
}

std::optional<double> StripMapping::hoverFraction(double x, double viewWidth) const
{
    const double w = viewWidth > 0 ? viewWidth : 1;
    return unitFraction((x - (padLeft ? padFrac * w : 0)) / ((1 - padFrac) * w));
}

std::optional<double> labelCentreWithin(double cx, double before, double after, double left, double right,
                                        double margin)
{
    const double lo = left + margin + before, hi = right - margin - after;
    // std::clamp needs lo <= hi, so a label that is too wide must leave here. With cx = 2, reaches
    // of 10, bounds 0 to 100 and margin 2, the centre moves to 12.
    if (!(lo <= hi))
        return std::nullopt;
    return std::clamp(cx, lo, hi);
}

std::optional<double> unitFraction(double frac)
{
    // NaN fails both comparisons and so also gives nothing.
    if (frac >= 0 && frac <= 1)
        return frac;
    return std::nullopt;
}

} // namespace tracks
