// How the contact map is shown rather than where: the matrix mode with the
// request parameters it implies, the O/E hotspot overlay fetched beside the
// main tiles, and the user's colour range remembered per bin size and mode.

#include "viewer/model/MultiRegionViewModel.h"

#include "core/Log.h"
#include "core/Settings.h"
#include "viewer/model/FetchErrors.h"

#include <QPointer>

namespace {

// Used both to look for balancing weights in the available list and as the normalization to
// request when they are there.
const QString weight = QStringLiteral("weight");

// Bin size and mode joined by a colon: at 5,000 bp the key is "5000:" followed by the mode's raw
// value, so one bin size can hold a separate range for each mode.
QString colorRangeKey(qint64 resolution, MatrixMode mode)
{
    return QString::number(resolution) + u':' + rawValue(mode);
}

} // namespace

// --- Matrix mode ---

void MultiRegionViewModel::matrixModeDidChange(MatrixMode oldValue)
{
    // setMatrixMode calls this even when the value is unchanged; without the test, choosing the
    // current mode again would refetch the tiles.
    if (m_matrixMode == oldValue)
        return;
    applyMatrixMode();
    if (m_matrixMode == MatrixMode::oeSnr) {
        // No overlay over an O/E map.
        m_oeOverlayTask.cancel();
        // Cleared after the cancel: a reply still on its way finds its token cancelled and cannot
        // fill the overlay again.
        clearOEOverlay();
    }
    fetchTiles(0);
}

// Sets the request parameters only and starts no fetch, so callers that need new tiles must fetch
// them afterwards.
void MultiRegionViewModel::applyMatrixMode()
{
    const bool hasWeight = m_availableNormalizations.contains(weight);
    // Without weights both balanced modes request raw counts. O/E then stays O/E on raw data,
    // while setAvailableNormalizations turns ice into raw mode.
    const QString balanced = hasWeight ? weight : QStringLiteral("raw");
    switch (m_matrixMode) {
    case MatrixMode::raw:
        setNormalization(QStringLiteral("raw"));
        setOeMode(false);
        break;
    case MatrixMode::ice:
        setNormalization(balanced);
        setOeMode(false);
        break;
    case MatrixMode::oeSnr:
        setNormalization(balanced);
        setOeMode(true);
        break;
    }
}

void MultiRegionViewModel::setAvailableNormalizations(QStringList normalizations)
{
    // Assigned first, because both the test below and applyMatrixMode read the new list.
    assignAvailableNormalizations(std::move(normalizations));
    if (m_matrixMode == MatrixMode::ice && !m_availableNormalizations.contains(weight))
        setMatrixMode(MatrixMode::raw); // its observer applies the mode and refetches
    else
        applyMatrixMode();
}

// --- O/E overlay ---

bool MultiRegionViewModel::isOEOverlayEnabled() const
{
    return core::Settings::instance().boolValue(QStringLiteral("showOEOverlay"), false) &&
           m_matrixMode != MatrixMode::oeSnr;
}

void MultiRegionViewModel::refreshOEOverlay()
{
    if (!isOEOverlayEnabled()) {
        m_oeOverlayTask.cancel();
        clearOEOverlay();
        return;
    }
    // The overlay has its own bin size, derived from the map's, but covers the same fetch windows.
    const auto [windowA, windowB] = fetchWindows();
    restartOverlay(windowA, windowB, overlayResolution(m_currentResolution), m_viewMode == ViewMode::single);
}

void MultiRegionViewModel::restartOverlay(const RegionSpec &windowA, const RegionSpec &windowB,
                                          qint64 overlayResolution, bool single)
{
    // Cancelled before the enabled test, so a switched-off overlay also stops its running fetch.
    // Overlay tiles already stored stay until they are replaced or cleared.
    m_oeOverlayTask.cancel();
    if (!isOEOverlayEnabled())
        return;
    runOverlayFetch(m_oeOverlayTask.renew(), m_src, windowA, windowB, overlayResolution, single);
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's windows would dangle once it suspends.
QCoro::Task<void> MultiRegionViewModel::runOverlayFetch(core::CancelToken token, QString src, RegionSpec windowA,
                                                        RegionSpec windowB, qint64 resolution, bool single)
{
    QPointer<MultiRegionViewModel> self(this);
    try {
        TileReply reply = co_await requestTiles(src, windowA, windowB, resolution, true, single, token);
        // The model may have been destroyed or the fetch replaced during the wait, so both are
        // checked before any member is touched.
        if (token.isCancelled() || !self)
            co_return;
        setTileAA_oe(std::move(reply.tiles.aa));
        setTileAB_oe(std::move(reply.tiles.ab));
        setTileBB_oe(std::move(reply.tiles.bb));
        // The windows come from the reply, so they describe the tiles just stored.
        setLoadedOverlayRegionA(reply.windowA);
        setLoadedOverlayRegionB(reply.windowB);
    } catch (const std::exception &e) {
        // A failure that is logged leaves the previous overlay and its windows in place.
        if (fetcherrors::isCancellation(e) || token.isCancelled() || !self)
            co_return;
        core::log(core::tag::plexar, QStringLiteral("O/E overlay fetch ERROR: %1").arg(fetcherrors::describe(e)));
    }
}

// --- Colour range ---

void MultiRegionViewModel::setColorRange(float min, float max)
{
    setUserLogMin(min);
    setUserLogMax(max);
    // Setting a range again for the same bin size and mode replaces the earlier one.
    m_thresholdsByResolution.insert(colorRangeKey(m_currentResolution, m_matrixMode), {min, max});
}

// Empty when setColorRange has not been called for this bin size and mode; ranges of neighbouring
// bin sizes are not consulted.
std::optional<std::pair<float, float>> MultiRegionViewModel::storedColorRange(qint64 resolution, MatrixMode mode) const
{
    const auto found = m_thresholdsByResolution.constFind(colorRangeKey(resolution, mode));
    if (found == m_thresholdsByResolution.constEnd())
        return std::nullopt;
    return *found;
}
