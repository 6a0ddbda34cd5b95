// Pan and zoom gestures. Pixel distances become base-pair shifts at the
// view's scale: view span / width bp per pixel, both regions sharing the map's
// width in multi mode. A drag to the right moves the window to lower
// coordinates so the content follows the pointer; a reversed region moves the
// other way.

#include "viewer/model/BasePairMath.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <algorithm>
#include <cmath>

namespace {

qint64 span(const RegionSpec &r) { return bp::sub(r.endBp, r.startBp); }

qint64 negated(qint64 v) { return bp::sub(0, v); }

// The shift for a region's orientation: reversed regions run right to left.
qint64 oriented(qint64 delta, const RegionSpec &r) { return r.reversed ? negated(delta) : delta; }

// The edge at which A and B meet on the map.
qint64 innerEdgeA(const RegionSpec &a) { return a.reversed ? a.startBp : a.endBp; }
qint64 innerEdgeB(const RegionSpec &b) { return b.reversed ? b.endBp : b.startBp; }

constexpr qint64 splitWindowBp = 5'000'000;
constexpr qint64 minRegionBp = 100;
constexpr double minPairSpanBp = 200;
constexpr int toolbarZoomSteps = 12;
constexpr int toolbarZoomStepMs = 25;

} // namespace

void MultiRegionViewModel::setRegion(Side side, RegionSpec region)
{
    if (side == Side::A)
        setRegionA(std::move(region));
    else
        setRegionB(std::move(region));
}

// --- Pans ---

double MultiRegionViewModel::panRegionA(double dx, double viewWidthPixels)
{
    return panRegion(Side::A, dx, viewWidthPixels);
}

double MultiRegionViewModel::panRegionB(double dx, double viewWidthPixels)
{
    return panRegion(Side::B, dx, viewWidthPixels);
}

double MultiRegionViewModel::panRegion(Side side, double dx, double viewWidthPixels)
{
    if (!(viewWidthPixels > 0))
        return 0;
    const double bpPerPixel = double(viewSpanBp()) / viewWidthPixels;
    if (!(bpPerPixel > 0))
        return 0;
    const qint64 oldStart = (side == Side::A ? regionA() : regionB()).startBp;
    panCore(side, dx, viewWidthPixels);
    const qint64 newStart = (side == Side::A ? regionA() : regionB()).startBp;

    const double requested = std::abs(dx) * bpPerPixel;
    if (requested < 1)
        return dx;
    const double moved = std::abs(double(bp::Wide(newStart) - oldStart));
    return dx * std::min(moved / requested, 1.0);
}

void MultiRegionViewModel::panCore(Side side, double dx, double viewWidthPixels)
{
    const double bpPerPixel = double(viewSpanBp()) / viewWidthPixels;
    const RegionSpec &r = side == Side::A ? regionA() : regionB();
    const qint64 delta = oriented(bp::truncate(-dx * bpPerPixel), r);
    const qint64 clamped = side == Side::A ? clampShiftA(delta) : clampShiftB(delta);
    setRegion(side, shiftedRegion(r, clamped));
}

void MultiRegionViewModel::panBlockABHorizontally(double dx, double viewWidthPixels)
{
    if (!(viewWidthPixels > 0))
        return;
    // The scale first, as in the region pans, so both round alike.
    const double bpPerPixel = double(viewSpanBp()) / viewWidthPixels;
    const qint64 delta = bp::truncate(-dx * bpPerPixel);
    if (m_viewMode == ViewMode::single) {
        setRegionA(shiftedRegion(regionA(), oriented(delta, regionA())));
        return;
    }
    // B is clamped against A's new position, so A moves first.
    setRegionA(shiftedRegion(regionA(), clampShiftA(oriented(delta, regionA()))));
    setRegionB(shiftedRegion(regionB(), clampShiftB(oriented(delta, regionB()))));
}

void MultiRegionViewModel::panBlockABVertically(double dy, double viewWidthPixels)
{
    if (!(viewWidthPixels > 0))
        return;
    const double total = double(span(regionA())) + double(span(regionB()));
    const qint64 delta = bp::truncate(dy * total / viewWidthPixels);
    setRegionA(shiftedRegion(regionA(), clampShiftA(oriented(delta, regionA()))));
    setRegionB(shiftedRegion(regionB(), clampShiftB(oriented(negated(delta), regionB()))));
}

// --- Zooms ---

void MultiRegionViewModel::zoom(double factor, double viewWidthPixels)
{
    // The transitions own the regions while they run.
    if (m_isInSplitTransition || m_isInSingleTransition)
        return;

    if (m_viewMode == ViewMode::multi) {
        resolveOverlap();
        const double total = double(span(regionA())) + double(span(regionB()));
        const double target = std::max(minPairSpanBp, factor * total);
        // Two empty regions have no ratio to scale by: each grows to the
        // 100 bp floor of zoomedRegion instead.
        const double ratio = total > 0 ? target / total : 1.0;
        setRegionA(zoomedRegion(regionA(), innerEdgeA(regionA()), ratio));
        setRegionB(zoomedRegion(regionB(), innerEdgeB(regionB()), ratio));
        resolveOverlap();
    } else {
        const RegionSpec &a = regionA();
        const double s = double(span(a));
        const double ratio = s > 0 ? std::max(double(minRegionBp), factor * s) / s : 1.0;
        setRegionA(zoomedRegion(a, bp::midpoint(a.startBp, a.endBp), ratio));
    }
    setCurrentResolution(chooseResolution(std::nullopt, viewWidthPixels));
}

void MultiRegionViewModel::zoomRegionA(qint64 aroundBp, double factor, double viewWidthPixels)
{
    zoomRegion(Side::A, aroundBp, factor, viewWidthPixels);
}

void MultiRegionViewModel::zoomRegionB(qint64 aroundBp, double factor, double viewWidthPixels)
{
    zoomRegion(Side::B, aroundBp, factor, viewWidthPixels);
}

void MultiRegionViewModel::zoomRegion(Side side, qint64 aroundBp, double factor, double viewWidthPixels)
{
    setRegion(side, zoomedRegion(side == Side::A ? regionA() : regionB(), aroundBp, factor));
    resolveOverlap();
    setCurrentResolution(chooseResolution(std::nullopt, viewWidthPixels));
}

// --- Splits at two loci and inner edges ---

void MultiRegionViewModel::splitFromRegionA(qint64 locus1, qint64 locus2) { splitAtLoci(locus1, locus2, Side::A); }

void MultiRegionViewModel::splitFromRegionB(qint64 locus1, qint64 locus2) { splitAtLoci(locus1, locus2, Side::B); }

void MultiRegionViewModel::splitAtLoci(qint64 locus1, qint64 locus2, Side from)
{
    const qint64 lo = std::min(locus1, locus2);
    const qint64 hi = std::max(locus1, locus2);
    const RegionSpec source = from == Side::A ? regionA() : regionB();
    const qint64 size = chromSize(source.chrom);

    // The windows lie on the far sides of the loci, so the clicked contact
    // sits at the corner where A and B meet.
    RegionSpec a{source.chrom, 0, 0, source.reversed};
    RegionSpec b{source.chrom, 0, 0, source.reversed};
    if (!source.reversed) {
        a.startBp = std::max<qint64>(0, bp::sub(lo, splitWindowBp));
        a.endBp = lo;
        b.startBp = hi;
        b.endBp = std::min(bp::add(hi, splitWindowBp), size);
    } else {
        a.startBp = lo;
        a.endBp = std::min(bp::add(lo, splitWindowBp), size);
        b.startBp = std::max<qint64>(0, bp::sub(hi, splitWindowBp));
        b.endBp = hi;
    }
    setRegionA(std::move(a));
    setRegionB(std::move(b));
    fetchTiles(0);
    fetchTracks();
}

void MultiRegionViewModel::setRegionAInnerEdge(qint64 bp)
{
    RegionSpec a = regionA();
    if (!a.reversed)
        a.endBp = std::max(bp, bp::add(a.startBp, minRegionBp));
    else
        a.startBp = std::min(bp, bp::sub(a.endBp, minRegionBp));
    setRegionA(std::move(a));
}

void MultiRegionViewModel::setRegionBInnerEdge(qint64 bp)
{
    RegionSpec b = regionB();
    if (!b.reversed)
        b.startBp = std::min(bp, bp::sub(b.endBp, minRegionBp));
    else
        b.endBp = std::max(bp, bp::add(b.startBp, minRegionBp));
    setRegionB(std::move(b));
}

// --- Fetch cancellation and the toolbar zoom ---

void MultiRegionViewModel::cancelTileFetch()
{
    m_fetchTask.cancel();
    withAnimation(AnimationHint::easeInOut(0.15), [this] { setIsLoading(false); });
}

void MultiRegionViewModel::toolbarZoom(double factor)
{
    // A new click replaces the running animation and starts it over.
    m_toolbarZoomWidth = m_lastViewWidthPixels;
    m_toolbarZoomStep = std::pow(factor, 1.0 / toolbarZoomSteps);
    m_toolbarZoomStepsLeft = toolbarZoomSteps;
    m_zoomAnimTimer.setTimerType(Qt::PreciseTimer);
    m_zoomAnimTimer.setSingleShot(false);
    connect(&m_zoomAnimTimer, &QTimer::timeout, this, &MultiRegionViewModel::toolbarZoomTick, Qt::UniqueConnection);
    m_zoomAnimTimer.start(toolbarZoomStepMs);

    setIsDragging(true);

    // One commit, toolbarZoomDebounceSeconds after the most recent click.
    m_zoomCommitWork.setTimerType(Qt::PreciseTimer);
    connect(&m_zoomCommitWork, &QTimer::timeout, this, &MultiRegionViewModel::commitToolbarZoom,
            Qt::UniqueConnection);
    m_zoomCommitWork.start(int(toolbarZoomDebounceSeconds * 1000));
}

void MultiRegionViewModel::toolbarZoomTick()
{
    // A step during a transition is ignored by the zoom but still counts.
    zoom(m_toolbarZoomStep, m_toolbarZoomWidth);
    if (--m_toolbarZoomStepsLeft <= 0)
        m_zoomAnimTimer.stop();
}

void MultiRegionViewModel::commitToolbarZoom()
{
    commitNavigation(m_lastViewWidthPixels);
}

void MultiRegionViewModel::commitNavigation(double viewWidthPixels)
{
    const double w = viewWidthPixels;
    equalizeSpans();
    resolveOverlap();
    pushNavSnapshot();

    const bool needsTiles =
        (w > 0 && chooseResolution(std::nullopt, w) != m_loadedResolution) || !loadedRegionsCover();
    if (needsTiles) {
        m_poiLinkageFrozen = true;
        fetchTiles(w);
    } else {
        // The loaded tiles still cover the view: only the linkage is redone.
        m_poiLinkageFrozen = false;
        prepareLinkage();
    }
    fetchTracks();
    setIsDragging(false);
}
