// Which bin size to fetch and which window. Settings are read at every call,
// so a changed setting applies to the next fetch. The resolution list is used
// in the source's order, finest first, its last entry the coarsest.

#include "core/Settings.h"
#include "dataservice/TileClient.h"
#include "viewer/model/BasePairMath.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A scale setting: the stored value when greater than 0, else the default
// (an absent setting reads as 0).
double resolutionScale(const QString &key, double fallback)
{
    const double stored = core::Settings::instance().doubleValue(key, 0);
    return stored > 0 ? stored : fallback;
}

// The first bin of at least `need`, else the last one; the list is not empty.
qint64 firstAtLeast(const std::vector<qint64> &resolutions, double need)
{
    for (qint64 r : resolutions)
        if (double(r) >= need)
            return r;
    return resolutions.back();
}

} // namespace

qint64 MultiRegionViewModel::chooseResolution(std::optional<double> span, double viewWidthPixels) const
{
    if (!(viewWidthPixels > 0))
        return m_currentResolution;
    const double shown = span ? *span : double(viewSpanBp());
    if (TileClient::isRemoteSource(m_src))
        return remoteResolution(resolutionScale(QStringLiteral("perfRemoteResScale"), 4), viewWidthPixels, shown);
    if (m_resolutions.empty())
        return m_currentResolution;
    const double scale = resolutionScale(QStringLiteral("perfLocalResScale"), 0.5);
    return firstAtLeast(m_resolutions, shown / viewWidthPixels * scale);
}

qint64 MultiRegionViewModel::remoteResolution(double scale, double viewWidthPixels, double span) const
{
    if (!(viewWidthPixels > 0) || m_resolutions.empty())
        return m_currentResolution;
    const double bpp = span / viewWidthPixels;
    // The finest bins of at least 2, 4 and 8 times the bp per pixel.
    std::array<qint64, 3> candidates = {firstAtLeast(m_resolutions, bpp + bpp),
                                        firstAtLeast(m_resolutions, 4 * bpp),
                                        firstAtLeast(m_resolutions, 8 * bpp)};
    // Where two tiers coincide, push the later one a bin coarser.
    for (size_t k = 1; k < candidates.size(); ++k) {
        if (candidates[k - 1] >= candidates[k]) {
            const auto j = std::find(m_resolutions.begin(), m_resolutions.end(), candidates[k - 1]);
            if (j != m_resolutions.end() && j + 1 != m_resolutions.end())
                candidates[k] = *(j + 1);
        }
    }
    if (scale <= 2.5)
        return candidates[0];
    if (scale <= 6)
        return candidates[1];
    return candidates[2];
}

qint64 MultiRegionViewModel::resolution(double forRemoteScale) const
{
    if (m_lastViewWidthPixels > 0)
        return remoteResolution(forRemoteScale, m_lastViewWidthPixels, double(viewSpanBp()));
    return m_currentResolution;
}

std::vector<qint64> MultiRegionViewModel::previewResolutions(qint64 target) const
{
    std::vector<qint64> previews;
    for (qint64 tier : {25'000'000LL, 10'000'000LL, 1'000'000LL})
        if (target < tier && std::find(m_resolutions.begin(), m_resolutions.end(), tier) != m_resolutions.end())
            previews.push_back(tier);
    return previews;
}

qint64 MultiRegionViewModel::overlayResolution(qint64 mainResolution) const
{
    if (m_resolutions.empty())
        return mainResolution;
    const qint64 need = std::max<qint64>(bp::add(mainResolution, mainResolution), 50'000);
    for (qint64 r : m_resolutions)
        if (r >= need)
            return r;
    return m_resolutions.back();
}

double MultiRegionViewModel::overscanFraction() const
{
    const double f = core::Settings::instance().doubleValue(QStringLiteral("perfOverscanFraction"), 0.5);
    return std::isnan(f) ? 0.5 : f;
}

RegionSpec MultiRegionViewModel::overscannedWindow(const RegionSpec &region,
                                                   const std::optional<RegionSpec> &other) const
{
    const double f = overscanFraction();
    if (f <= 0)
        return region;
    const qint64 span = bp::sub(region.endBp, region.startBp);
    if (span <= 0)
        return region;
    const qint64 pad = bp::truncate(f * double(span));
    qint64 start = std::max<qint64>(bp::sub(region.startBp, pad), 0);
    qint64 end = std::min(bp::add(region.endBp, pad), chromSize(region.chrom));
    // Widen towards the other region but never across its visible edge.
    if (other && other->chrom == region.chrom) {
        if (other->startBp >= region.endBp)
            end = std::min(end, other->startBp);
        else if (region.startBp >= other->endBp)
            start = std::max(start, other->endBp);
    }
    return RegionSpec{region.chrom, start, end, region.reversed};
}

RegionSpec MultiRegionViewModel::alignedWindow(const RegionSpec &window, qint64 resolution) const
{
    const bp::Wide size = chromSize(window.chrom);
    bp::Wide start = window.startBp, end = window.endBp;
    if (resolution > 0) {
        // Floor and ceiling division, also for coordinates before the chromosome.
        const bp::Wide r = resolution;
        start = (start >= 0 ? start / r : -((-start + r - 1) / r)) * r;
        end = (end >= 0 ? (end + r - 1) / r : -(-end / r)) * r;
    }
    const auto clamped = [&](bp::Wide v) { return qint64(std::clamp<bp::Wide>(v, 0, size)); };
    return RegionSpec{window.chrom, clamped(start), clamped(end), window.reversed};
}
