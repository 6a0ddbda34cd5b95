// Contact-map tile fetching: the ordinary fetch, the progressive fetch after a
// jump, the request step shared by both (and by the overlay), publication and
// the fetch statistics.

#include "viewer/model/MultiRegionViewModel.h"

#include "core/Log.h"
#include "core/Parallel.h"
#include "core/Settings.h"
#include "core/StallMonitor.h"
#include "dataservice/TileClient.h"
#include "viewer/model/FetchErrors.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Settings key of the block size sent with remote sources.
const QString blockSizeKey = QStringLiteral("perfBlockSizeMb");

qint64 blockSizeMb(bool remote)
{
    if (!remote)
        return 0;
    const qint64 stored = core::Settings::instance().intValue(blockSizeKey, 0);
    return stored < 1 ? 4 : stored;
}

// A tile as the view model keeps it. A shape that does not fit the tile type
// is not a tile the service can have meant.
ContactTile toContactTile(BinaryTileResponse &&reply)
{
    ContactTile tile;
    tile.shape.reserve(reply.shape.size());
    for (qint64 extent : reply.shape) {
        if (extent < 0 || extent > std::numeric_limits<int>::max())
            throw TileClientError::unexpectedResponse();
        tile.shape.push_back(int(extent));
    }
    tile.floats = std::move(reply.floats);
    return tile;
}

qint64 payloadBytes(const MultiRegionViewModel::TileSet &set)
{
    size_t values = set.aa.floats.size();
    if (set.ab)
        values += set.ab->floats.size();
    if (set.bb)
        values += set.bb->floats.size();
    return qint64(values) * qint64(sizeof(float));
}

// AA, AB (window A first) and BB, in that order. Built outside the coroutine:
// GCC mishandles some braced initialisers inside coroutines.
std::vector<BatchTileRequest> batchRequests(const QString &src, const RegionSpec &windowA, const RegionSpec &windowB,
                                            qint64 resolution, const QString &normalization, bool oe,
                                            qint64 blockSize)
{
    BatchTileRequest aa;
    aa.src = src;
    aa.chrom = windowA.chrom;
    aa.start = windowA.startBp;
    aa.end = windowA.endBp;
    aa.resolution = resolution;
    aa.normalization = normalization;
    aa.oe = oe;
    aa.blockSizeMb = blockSize;
    BatchTileRequest ab = aa;
    ab.chrom2 = windowB.chrom;
    ab.start2 = windowB.startBp;
    ab.end2 = windowB.endBp;
    BatchTileRequest bb = aa;
    bb.chrom = windowB.chrom;
    bb.start = windowB.startBp;
    bb.end = windowB.endBp;
    return {std::move(aa), std::move(ab), std::move(bb)};
}

QString joined(const std::vector<qint64> &numbers)
{
    QStringList parts;
    parts.reserve(qsizetype(numbers.size()));
    for (qint64 n : numbers)
        parts << QString::number(n);
    return parts.join(u',');
}

bool sameWindow(const std::optional<RegionSpec> &loaded, const RegionSpec &window)
{
    return loaded && *loaded == window;
}

// The record of a fetch whose reply has just arrived.
TileFetchStats fetchStats(const MultiRegionViewModel::TileReply &reply, qint64 resolution, qint64 fetchMs,
                          bool remote, bool single)
{
    TileFetchStats stats;
    stats.at = QDateTime::currentDateTime();
    stats.resolution = resolution;
    stats.fetchMs = fetchMs;
    stats.totalBytes = payloadBytes(reply.tiles);
    stats.isRemote = remote;
    stats.serverMs = reply.serverMs;
    stats.isMultiRegion = !single;
    stats.phaseTiming = reply.phaseTiming;
    return stats;
}

} // namespace

using fetcherrors::describe;
using fetcherrors::isCancellation;
using fetcherrors::isTimeout;

// --- Entry points ---

std::pair<RegionSpec, RegionSpec> MultiRegionViewModel::fetchWindows() const
{
    const bool multi = m_viewMode == ViewMode::multi;
    const RegionSpec &a = regionA();
    const RegionSpec &b = regionB();
    return {overscannedWindow(a, multi ? std::optional<RegionSpec>(b) : std::nullopt),
            overscannedWindow(b, multi ? std::optional<RegionSpec>(a) : std::nullopt)};
}

void MultiRegionViewModel::fetchTiles(double viewWidthPixels)
{
    resolveOverlap();
    if (viewWidthPixels > 0)
        m_lastViewWidthPixels = viewWidthPixels;
    const qint64 resolution = chooseResolution(std::nullopt, m_lastViewWidthPixels);
    setCurrentResolution(resolution);

    const auto [windowA, windowB] = fetchWindows();
    const bool single = m_viewMode == ViewMode::single;
    const bool oe = m_oeMode;
    const bool remote = TileClient::isRemoteSource(m_src);

    const core::CancelToken token = m_fetchTask.renew();
    m_fetchWithoutWidth = !(m_lastViewWidthPixels > 0);
    m_fetchProgressive = false;
    setIsLoading(true);
    restartOverlay(windowA, windowB, overlayResolution(resolution), single);
    runMainFetch(token, m_src, windowA, windowB, resolution, oe, single, remote);
}

void MultiRegionViewModel::fetchTilesProgressive(double viewWidthPixels)
{
    resolveOverlap();
    if (viewWidthPixels > 0)
        m_lastViewWidthPixels = viewWidthPixels;
    const qint64 target = chooseResolution(std::nullopt, m_lastViewWidthPixels);
    setCurrentResolution(target);

    const std::vector<qint64> previews = previewResolutions(target);
    core::log(core::tag::plexar, QStringLiteral("progressive: target=%1 previews=%2 resolutions=%3")
                                     .arg(target)
                                     .arg(joined(previews), joined(m_resolutions)));
    if (previews.empty()) {
        fetchTiles(0);
        // Without a width the target is a guess: the first width redoes it
        // with its previews.
        m_fetchProgressive = m_fetchWithoutWidth;
        return;
    }

    const auto [windowA, windowB] = fetchWindows();
    const bool single = m_viewMode == ViewMode::single;
    const bool oe = m_oeMode;
    const bool remote = TileClient::isRemoteSource(m_src);

    const core::CancelToken token = m_fetchTask.renew();
    m_fetchWithoutWidth = !(m_lastViewWidthPixels > 0);
    m_fetchProgressive = true;
    setIsLoading(true);
    m_loadedResolution = 0; // the first tier to arrive is always shown
    restartOverlay(windowA, windowB, overlayResolution(target), single);

    std::vector<qint64> tiers = previews;
    tiers.push_back(target);
    // Shared by the tiers: the last one to finish ends the loading state.
    auto pending = std::make_shared<int>(int(tiers.size()));
    for (qint64 tier : tiers)
        runProgressiveTier(token, pending, m_src, windowA, windowB, tier, tier == target, oe, single, remote);
}

void MultiRegionViewModel::fetchTilesForViewWidth(double viewWidthPixels)
{
    if (m_isLoading && !m_fetchWithoutWidth)
        return;
    if (m_isLoading && m_fetchProgressive)
        fetchTilesProgressive(viewWidthPixels);
    else
        fetchTiles(viewWidthPixels);
}

void MultiRegionViewModel::takeFirstViewWidth(double viewWidthPixels)
{
    if (m_lastViewWidthPixels <= 0 && viewWidthPixels > 0)
        m_lastViewWidthPixels = viewWidthPixels;
}

// --- Tasks ---

QCoro::Task<void> MultiRegionViewModel::runMainFetch(core::CancelToken token, QString src, RegionSpec windowA,
                                                     RegionSpec windowB, qint64 resolution, bool oe, bool single,
                                                     bool remote)
{
    QPointer<MultiRegionViewModel> self(this);
    QElapsedTimer clock;
    clock.start();
    try {
        TileReply reply = co_await requestTiles(src, windowA, windowB, resolution, oe, single, token);
        if (token.isCancelled() || !self)
            co_return;
        recordFetchStats(fetchStats(reply, resolution, clock.elapsed(), remote, single));
        // The bin size fetched, not currentResolution at this moment: a live
        // zoom may have moved that while the request ran.
        applyTiles(std::move(reply.tiles), reply.windowA, reply.windowB, resolution, false);
        // An observer of the new tiles may have started the next fetch, which
        // now owns the loading state.
        if (!token.isCancelled())
            setIsLoading(false);
    } catch (const std::exception &e) {
        if (isCancellation(e) || token.isCancelled() || !self)
            co_return;
        if (isTimeout(e))
            core::log(core::tag::plexar,
                      QStringLiteral("fetchTiles timed out at %1 bp/bin; coarse preview retained").arg(resolution));
        else
            core::log(core::tag::plexar, QStringLiteral("fetchTiles ERROR: %1").arg(describe(e)));
        // A map left as it was (or blank) must not pass for the answer.
        setTileFetchError(describe(e));
        setIsLoading(false);
    }
}

QCoro::Task<void> MultiRegionViewModel::runProgressiveTier(core::CancelToken token, std::shared_ptr<int> pending,
                                                           QString src, RegionSpec windowA, RegionSpec windowB,
                                                           qint64 tier, bool isTarget, bool oe, bool single,
                                                           bool remote)
{
    QPointer<MultiRegionViewModel> self(this);
    QElapsedTimer clock;
    clock.start();
    try {
        TileReply reply = co_await requestTiles(src, windowA, windowB, tier, oe, single, token);
        if (!token.isCancelled() && self) {
            // Already showing these windows at this bin size or finer. Each
            // tier publishes its windows aligned to its own bins, so the shown
            // tiles answer these windows when they are these windows aligned
            // to the shown bin size.
            const bool finerShown =
                m_loadedResolution != 0 && tier >= m_loadedResolution &&
                sameWindow(m_loadedRegionA, alignedWindow(windowA, m_loadedResolution)) &&
                sameWindow(m_loadedRegionB, alignedWindow(single ? windowA : windowB, m_loadedResolution));
            if (!finerShown) {
                if (isTarget)
                    recordFetchStats(fetchStats(reply, tier, clock.elapsed(), remote, single));
                applyTiles(std::move(reply.tiles), reply.windowA, reply.windowB, tier, false);
            }
        }
    } catch (const std::exception &e) {
        if (!isCancellation(e) && !token.isCancelled() && self) {
            if (isTarget) {
                core::log(core::tag::plexar, QStringLiteral("fetchTilesProgressive target ERROR: %1").arg(describe(e)));
                setTileFetchError(describe(e));
            } else
                core::log(core::tag::plexar, QStringLiteral("fetchTilesProgressive preview tier=%1 ERROR: %2")
                                                 .arg(tier)
                                                 .arg(describe(e)));
        }
    }
    if (--*pending == 0 && !token.isCancelled() && self)
        setIsLoading(false);
}

// --- Request and publication ---

QCoro::Task<MultiRegionViewModel::TileReply> MultiRegionViewModel::requestTiles(QString src, RegionSpec windowA,
                                                                              RegionSpec windowB, qint64 resolution,
                                                                              bool oe, bool single,
                                                                              core::CancelToken token)
{
    // Read before the first suspension: the normalization of this moment.
    const QString normalization = m_normalization;
    const qint64 blockSize = blockSizeMb(TileClient::isRemoteSource(src));
    // The service answers with every bin that overlaps a window; asking for
    // whole bins makes the tiles cover exactly the windows published with them.
    windowA = alignedWindow(windowA, resolution);
    windowB = single ? windowA : alignedWindow(windowB, resolution);

    TileReply result;
    result.windowA = windowA;
    result.windowB = windowB;
    if (single) {
        BinaryTileResponse reply =
            co_await TileClient::fetchTile(src, windowA.chrom, windowA.startBp, windowA.endBp, resolution,
                                           normalization, std::nullopt, std::nullopt, std::nullopt, oe, blockSize,
                                           token);
        result.serverMs = reply.serverMs;
        result.phaseTiming = reply.phaseTiming;
        result.tiles.aa = toContactTile(std::move(reply));
        result.tiles.isSingle = true;
        co_return result;
    }

    std::vector<BinaryTileResponse> replies = co_await TileClient::fetchTilesBatch(
        batchRequests(src, windowA, windowB, resolution, normalization, oe, blockSize), token);
    // The rest of the view needs all three blocks; a short reply is not one.
    if (replies.size() < 3)
        throw TileClientError::unexpectedResponse();
    std::tie(result.serverMs, result.phaseTiming) = combineBatchTiming(replies);
    result.tiles.aa = toContactTile(std::move(replies[0]));
    result.tiles.ab = toContactTile(std::move(replies[1]));
    result.tiles.bb = toContactTile(std::move(replies[2]));
    result.tiles.isSingle = false;
    co_return result;
}

std::pair<std::optional<qint64>, std::optional<TilePhaseTiming>>
MultiRegionViewModel::combineBatchTiming(const std::vector<BinaryTileResponse> &replies)
{
    std::optional<qint64> serverMs;
    std::optional<TilePhaseTiming> timing;
    for (const BinaryTileResponse &reply : replies) {
        if (reply.serverMs)
            serverMs = std::max(serverMs.value_or(*reply.serverMs), *reply.serverMs);
        if (const auto &p = reply.phaseTiming) {
            if (!timing) {
                timing = *p;
                continue;
            }
            timing->open = std::max(timing->open, p->open);
            timing->metadata = std::max(timing->metadata, p->metadata);
            timing->index = std::max(timing->index, p->index);
            timing->pixel = std::max(timing->pixel, p->pixel);
            timing->filter = std::max(timing->filter, p->filter);
            timing->balance = std::max(timing->balance, p->balance);
            timing->assemble = std::max(timing->assemble, p->assemble);
            timing->finalize = std::max(timing->finalize, p->finalize);
            timing->cacheHit = std::min(timing->cacheHit, p->cacheHit);
        }
    }
    return {serverMs, timing};
}

void MultiRegionViewModel::applyTiles(TileSet tiles, const RegionSpec &windowA, const RegionSpec &windowB,
                                      qint64 resolution, bool useCurrentResolution)
{
    core::StallLabel label("MultiRegionViewModel.applyTiles");
    const bool single = tiles.isSingle;
    // The tiles replaced here are freed on a worker: three 2,000-bin tiles
    // are 48 MB to hand back.
    core::releaseLater(std::array<std::optional<ContactTile>, 3>{std::move(m_tileAA), std::move(m_tileAB),
                                                                  std::move(m_tileBB)});
    setTileAA(std::move(tiles.aa));
    setTileAB(std::move(tiles.ab));
    setTileBB(std::move(tiles.bb));
    m_loadedRegionA = windowA;
    m_loadedRegionB = single ? windowA : windowB;
    m_loadedOeMode = m_oeMode;
    m_loadedMatrixMode = m_matrixMode;
    m_loadedResolution = useCurrentResolution ? m_currentResolution : resolution;
    m_overlapResolutionPending = false;
    setTileFetchError(std::nullopt);

    if (single) {
        setLinkageA(linkageFromTile());
        setLinkageB({});
    } else if (auto profiles = linkageFromTiles()) {
        setLinkageA(std::move(profiles->first));
        setLinkageB(std::move(profiles->second));
    } else {
        setLinkageA({});
        setLinkageB({});
    }

    refreshCytobands(Side::A);
    refreshCytobands(Side::B);
}

void MultiRegionViewModel::recordFetchStats(TileFetchStats stats)
{
    setTileStats(stats);
    std::vector<TileFetchStats> history = m_perfHistory;
    history.insert(history.begin(), std::move(stats));
    if (history.size() > size_t(perfHistoryMax))
        history.resize(size_t(perfHistoryMax));
    setPerfHistory(std::move(history));
}
