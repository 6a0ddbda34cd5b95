// The split (one region cut into A and B) and the expand (A or B alone becomes
// the single view). Each start call computes the new layout, raises its flag
// and requests the new tiles at once, so the request runs while the animation
// plays; a driver task then steps the published animation values, waits for
// the tiles, applies the layout in one step and puts the values back to rest.
// The views draw the split lines, block highlights, track fade and map zoom
// from those values.

#include "dataservice/TileClient.h"
#include "viewer/model/BasePairMath.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QElapsedTimer>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

struct MultiRegionViewModel::SplitPlan {
    RegionSpec newA, newB;
    RegionSpec windowA, windowB; // the overscanned fetch windows
    qint64 resolution = 0;
    bool remote = false;
};

struct MultiRegionViewModel::ExpandPlan {
    RegionSpec region; // the region being expanded, as it was shown
    RegionSpec window;
    qint64 resolution = 0;
    bool remote = false;
};

struct MultiRegionViewModel::TransitionTiles {
    TileReply reply;
    qint64 fetchMs = 0;
};

namespace {

constexpr auto splitFirstDelay = 350ms;
constexpr auto splitStepDelay = 100ms;
constexpr double highlightOpacity = 0.3;
constexpr auto expandFirstDelay = 150ms;
constexpr auto expandZoomDelay = 350ms;

qint64 valueCount(const std::optional<ContactTile> &tile) { return tile ? qint64(tile->floats.size()) : 0; }

} // namespace

const RegionSpec &MultiRegionViewModel::region(SingleTransitionAnchor anchor) const
{
    return anchor == SingleTransitionAnchor::regionB ? regionB() : regionA();
}

QCoro::Task<std::optional<MultiRegionViewModel::TransitionTiles>>
MultiRegionViewModel::requestTransitionTiles(RegionSpec windowA, RegionSpec windowB, qint64 resolution, bool oe,
                                             bool single, core::CancelToken token)
{
    QElapsedTimer clock;
    clock.start();
    try {
        TileReply reply = co_await requestTiles(m_src, windowA, windowB, resolution, oe, single, token);
        co_return TransitionTiles{std::move(reply), clock.elapsed()};
    } catch (const std::exception &) {
        // The apply step falls back to an ordinary fetch, which reports.
        co_return std::nullopt;
    }
}

// The tiles of the new layout as a finished fetch; without them an ordinary
// fetch at the last width takes over.
void MultiRegionViewModel::publishTransitionTiles(std::optional<TransitionTiles> tiles, qint64 resolution,
                                                  bool remote, bool isMultiRegion)
{
    if (!tiles) {
        fetchTiles(0);
        return;
    }
    TileSet &set = tiles->reply.tiles;
    TileFetchStats stats;
    stats.at = QDateTime::currentDateTime();
    stats.resolution = resolution;
    stats.fetchMs = tiles->fetchMs;
    stats.totalBytes = 4 * (qint64(set.aa.floats.size()) + valueCount(set.ab) + valueCount(set.bb));
    stats.isRemote = remote;
    stats.serverMs = tiles->reply.serverMs;
    stats.isMultiRegion = isMultiRegion;
    stats.phaseTiming = tiles->reply.phaseTiming;
    recordFetchStats(std::move(stats));
    applyTiles(std::move(set), tiles->reply.windowA, tiles->reply.windowB, resolution, false);
    // A fetch started since the transition began (by an observer of the new
    // tiles, say) owns the loading state now.
    if (!m_fetchTask.isActive())
        withAnimation(AnimationHint::easeInOut(0.15), [this] { setIsLoading(false); });
}

// --- Split ---

void MultiRegionViewModel::splitIntoRegions()
{
    if (m_isInSplitTransition || m_viewMode == ViewMode::multi)
        return;
    m_fetchTask.cancel();
    withAnimation(AnimationHint::easeInOut(0.15), [this] { setIsLoading(true); });
    pushNavSnapshot(); // the single view being left

    // Both halves forward, whatever the region's orientation.
    const RegionSpec a = regionA();
    const qint64 mid = bp::midpoint(a.startBp, a.endBp);
    SplitPlan plan;
    plan.newA = RegionSpec{a.chrom, a.startBp, mid, false};
    plan.newB = RegionSpec{a.chrom, mid, a.endBp, false};
    plan.windowA = overscannedWindow(plan.newA, plan.newB);
    plan.windowB = overscannedWindow(plan.newB, plan.newA);
    setIsInSplitTransition(true);
    plan.remote = TileClient::isRemoteSource(m_src);
    const bool oe = m_oeMode;
    plan.resolution = m_lastViewWidthPixels > 0
                          ? chooseResolution(double(bp::sub(a.endBp, a.startBp)), m_lastViewWidthPixels)
                          : m_currentResolution;

    const core::CancelToken token = m_splitTransitionTask.renew();
    auto prefetch = requestTransitionTiles(plan.windowA, plan.windowB, plan.resolution, oe, false, token);
    withAnimation(AnimationHint::easeIn(0.35), [this] { setSplitLinesProgress(1); });
    runSplit(std::move(prefetch), std::move(plan), token);
}

QCoro::Task<void> MultiRegionViewModel::runSplit(QCoro::Task<std::optional<TransitionTiles>> prefetch, SplitPlan plan,
                                                 core::CancelToken token)
{
    // Every step first checks the flag: clearing it from outside stops the
    // split before it applies anything.
    try {
        co_await core::sleepFor(splitFirstDelay, token);
        if (!m_isInSplitTransition)
            co_return;
        withAnimation(AnimationHint::easeIn(0.1), [this] { setSplitRegionAAOpacity(highlightOpacity); });
        co_await core::sleepFor(splitStepDelay, token);
        if (!m_isInSplitTransition)
            co_return;
        withAnimation(AnimationHint::easeIn(0.1), [this] { setSplitRegionABOpacity(highlightOpacity); });
        co_await core::sleepFor(splitStepDelay, token);
        if (!m_isInSplitTransition)
            co_return;
        withAnimation(AnimationHint::easeIn(0.1), [this] { setSplitRegionBBOpacity(highlightOpacity); });
        co_await core::sleepFor(splitStepDelay, token);
        if (!m_isInSplitTransition)
            co_return;
        std::optional<TransitionTiles> tiles = co_await std::move(prefetch);
        token.check();

        finishSplit(plan, std::move(tiles));

        withAnimation(AnimationHint::easeOut(0.1), [this] { setSplitRegionAAOpacity(0); });
        co_await core::sleepFor(splitStepDelay, token);
        withAnimation(AnimationHint::easeOut(0.1), [this] { setSplitRegionABOpacity(0); });
        co_await core::sleepFor(splitStepDelay, token);
        withAnimation(AnimationHint::easeOut(0.1), [this] {
            setSplitRegionBBOpacity(0);
            setSplitLinesOpacity(0);
        });
        co_await core::sleepFor(splitStepDelay, token);
        withAnimation(AnimationHint::none(), [this] {
            setIsInSplitTransition(false);
            setSplitLinesProgress(0);
            setSplitLinesOpacity(1);
            setSplitRegionAAOpacity(0);
            setSplitRegionABOpacity(0);
            setSplitRegionBBOpacity(0);
        });
    } catch (const core::Cancelled &) {
        // The view model is gone, or a newer split took over.
    }
}

void MultiRegionViewModel::finishSplit(const SplitPlan &plan, std::optional<TransitionTiles> tiles)
{
    setViewMode(ViewMode::multi);
    setRegionA(plan.newA);
    setRegionB(plan.newB);
    setCurrentResolution(plan.resolution);
    pushNavSnapshot(); // the two-region view
    setChipDataA({});
    setChipDataB({});
    publishTransitionTiles(std::move(tiles), plan.resolution, plan.remote, true);
    fetchTracks();
}

// --- Expand ---

void MultiRegionViewModel::expandToSingle(SingleTransitionAnchor anchor)
{
    if (m_isInSingleTransition)
        return;
    m_fetchTask.cancel();
    withAnimation(AnimationHint::easeInOut(0.15), [this] { setIsLoading(true); });
    pushNavSnapshot(); // the two-region view being left

    ExpandPlan plan;
    plan.region = region(anchor);
    plan.window = overscannedWindow(plan.region, std::nullopt);
    setSingleTransitionAnchor(anchor);
    setIsInSingleTransition(true);
    plan.remote = TileClient::isRemoteSource(m_src);
    const bool oe = m_oeMode;
    plan.resolution =
        m_lastViewWidthPixels > 0
            ? chooseResolution(double(bp::sub(plan.region.endBp, plan.region.startBp)), m_lastViewWidthPixels)
            : m_currentResolution;

    const core::CancelToken token = m_expandTransitionTask.renew();
    auto fetch = requestTransitionTiles(plan.window, plan.window, plan.resolution, oe, true, token);
    withAnimation(AnimationHint::easeInOut(0.15), [this] { setTrackFadeProgress(0); });
    runExpand(std::move(fetch), std::move(plan), token);
}

QCoro::Task<void> MultiRegionViewModel::runExpand(QCoro::Task<std::optional<TransitionTiles>> fetch, ExpandPlan plan,
                                                  core::CancelToken token)
{
    try {
        co_await core::sleepFor(expandFirstDelay, token);
        if (!m_isInSingleTransition)
            co_return;
        withAnimation(AnimationHint::easeInOut(0.35), [this] { setContactMapZoomProgress(1); });
        co_await core::sleepFor(expandZoomDelay, token);
        if (!m_isInSingleTransition)
            co_return;
        std::optional<TransitionTiles> tiles = co_await std::move(fetch);
        token.check();
        finishExpand(plan, std::move(tiles));
    } catch (const core::Cancelled &) {
        // The view model is gone, or a newer expand took over.
    }
}

void MultiRegionViewModel::finishExpand(const ExpandPlan &plan, std::optional<TransitionTiles> tiles)
{
    setViewMode(ViewMode::single);
    RegionSpec shown = plan.region;
    shown.reversed = false;
    setRegionA(std::move(shown)); // mirrored into B
    setCurrentResolution(plan.resolution);
    pushNavSnapshot(); // the single view
    setChipDataA({});
    setChipDataB({});
    publishTransitionTiles(std::move(tiles), plan.resolution, plan.remote, false);
    fetchTracks();
    withAnimation(AnimationHint::none(), [this] {
        setIsInSingleTransition(false);
        setTrackFadeProgress(1);
        setContactMapZoomProgress(0);
    });
}
