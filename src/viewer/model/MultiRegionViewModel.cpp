/*
 * Builds the view model and gives its state a common way in: setters that hand the new value and
 * its change signal to publish. Some setters then do work that depends on the new value, such as
 * refetching after a mode change, saving the normalization or recomputing the point-of-interest
 * linkage. The two regions are kept in the PanState object instead, and in single mode whatever is
 * set as region A is also set as B. The constructor chooses the starting resolution, loads the
 * cytobands, shows the first chromosome and opens the history with that view. The object must be
 * destroyed on the GUI thread.
 */
#include "viewer/model/MultiRegionViewModel.h"

#include "core/Settings.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Read at construction and written by persistNormalization, so the last normalization carries over
// to the next view model.
const QString normalizationKey = QStringLiteral("contactMapNormalization");

// The text stored under the key, or "raw" when no text is stored there.
QString storedNormalization()
{
    const auto stored = core::Settings::instance().value(normalizationKey);
    if (stored && stored->typeId() == QMetaType::QString)
        return stored->toString();
    return QStringLiteral("raw");
}

} // namespace

// The resolutions must be in ascending order, since the last one is taken as the coarsest.
// Starting values are mostly assigned straight to the members; the region goes through setRegionA.
MultiRegionViewModel::MultiRegionViewModel(QString src, std::vector<qint64> resolutions, ChromSizes chromSizes,
                                           const QStringList &chromosomes, QString assembly,
                                           std::optional<double> avgLinkageMeanAtRef,
                                           std::optional<qint64> avgLinkageRefRes, QObject *parent)
    : QObject(parent),
      m_panState(new PanState(RegionSpec{}, RegionSpec{}, this)),
      m_normalization(storedNormalization()),
      m_src(std::move(src)),
      m_resolutions(std::move(resolutions)),
      m_avgLinkageMeanAtRef(avgLinkageMeanAtRef),
      m_avgLinkageRefRes(avgLinkageRefRes),
      m_chromSizes(std::move(chromSizes)),
      m_assembly(std::move(assembly))
{
    // The coarsest bin; an empty list (which the opener refuses) leaves 0.
    if (!m_resolutions.empty())
        m_currentResolution = m_resolutions.back();

    // toolbarZoom starts this timer without setting its mode; a repeating timer would commit the
    // navigation over and over after a single click.
    m_zoomCommitWork.setSingleShot(true);

    // The tables of the named assembly, else of the one the sizes suggest; the
    // property keeps the name as given.
    const QString inferred = Cytoband::inferAssembly(m_chromSizes);
    m_allCytobands = Cytoband::loadBands(m_assembly.isEmpty() ? inferred : m_assembly);
    // Covers an assembly name for which no tables exist. With an empty name the inferred tables
    // were already tried, so there is no second attempt.
    if (!m_assembly.isEmpty() && m_allCytobands.isEmpty())
        m_allCytobands = Cytoband::loadBands(inferred);

    if (chromosomes.isEmpty())
        return; // both regions stay empty, and so does the history

    const QString &first = chromosomes.first();
    const auto size = m_chromSizes.find(first);
    // A chromosome without a listed size gets the empty region 0 to 0.
    setRegionA(RegionSpec{first, 0, size != m_chromSizes.end() ? size->second : 0, false});
    // The region setters refresh bands only when the chromosome name changes; these two calls fill
    // both lists whichever setters ran.
    refreshCytobands(Side::A);
    refreshCytobands(Side::B);

    // The opening view becomes entry 0, so the first navigation after it can be stepped back from.
    m_navStack = {currentSnapshot()};
    m_navCursor = 0;
}

// A missing assembly is passed on as an empty name, which makes the main constructor infer it from
// the chromosome sizes.
MultiRegionViewModel::MultiRegionViewModel(QString src, const InfoResponse &info, QObject *parent)
    : MultiRegionViewModel(std::move(src), info.resolutions, info.chromsizes, info.chromosomes,
                           info.assembly.value_or(QString()), info.avgLinkageMeanAtRef, info.avgLinkageRefRes, parent)
{
}

MultiRegionViewModel::~MultiRegionViewModel()
{
    // Passes when no application object exists, as there is then no GUI thread to compare with.
    // The check is active only in builds with assertions enabled.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "MultiRegionViewModel", "destroyed off the GUI thread");
}

// --- Regions ---

void MultiRegionViewModel::setRegionA(RegionSpec region)
{
    // Compared before the new region is stored, as the old chromosome name is gone afterwards.
    const bool chromChanged = region.chrom != m_panState->regionA().chrom;
    // Passed as a copy, because single mode still needs the region for B below.
    m_panState->setRegionA(region);
    if (chromChanged)
        refreshCytobands(Side::A);
    // In single mode B follows A. Code that sets both regions must therefore set A first, as
    // restore does, or A would overwrite B.
    if (m_viewMode == ViewMode::single)
        setRegionB(std::move(region));
}

// Does not touch A, so calling it alone in single mode lets the two regions differ until A is next
// set.
void MultiRegionViewModel::setRegionB(RegionSpec region)
{
    const bool chromChanged = region.chrom != m_panState->regionB().chrom;
    m_panState->setRegionB(std::move(region));
    if (chromChanged)
        refreshCytobands(Side::B);
}

// A chromosome without bands yields an empty list, which also clears the bands of the chromosome
// shown before.
void MultiRegionViewModel::refreshCytobands(Side side)
{
    if (side == Side::A)
        setCytobandsA(m_allCytobands.value(regionA().chrom));
    else
        setCytobandsB(m_allCytobands.value(regionB().chrom));
}

// --- Loading and overlay ---

void MultiRegionViewModel::updateRefreshFade()
{
    // The fade goes to 0.85 while tiles load and back to 1.0 afterwards, eased rather than
    // switched.
    withAnimation(AnimationHint::easeInOut(0.15), [this] { setRefreshFade(m_isLoading ? 0.85 : 1.0); });
}

// Tiles and their windows are dropped together, so no window is left describing tiles that are
// gone. Nothing is cancelled here: a running overlay fetch could fill them again unless it is
// cancelled first.
void MultiRegionViewModel::clearOEOverlay()
{
    setTileAA_oe(std::nullopt);
    setTileAB_oe(std::nullopt);
    setTileBB_oe(std::nullopt);
    setLoadedOverlayRegionA(std::nullopt);
    setLoadedOverlayRegionB(std::nullopt);
}

void MultiRegionViewModel::persistNormalization()
{
    core::Settings::instance().setValue(normalizationKey, m_normalization);
}

// --- Published setters ---

#define PUBLISH(name) publish(m_##name, std::move(value), &MultiRegionViewModel::name##Changed)

// PUBLISH builds both the member and the signal from the one name, here m_viewMode and
// viewModeChanged, so the names must match exactly. It also moves from value, which must not be
// read afterwards. Switching to single mode does not copy region A to B; the next setRegionA does.
void MultiRegionViewModel::setViewMode(ViewMode value) { PUBLISH(viewMode); }
void MultiRegionViewModel::setIsInSingleTransition(bool value) { PUBLISH(isInSingleTransition); }
void MultiRegionViewModel::setSingleTransitionAnchor(SingleTransitionAnchor value) { PUBLISH(singleTransitionAnchor); }
void MultiRegionViewModel::setTrackFadeProgress(double value) { PUBLISH(trackFadeProgress); }
void MultiRegionViewModel::setContactMapZoomProgress(double value) { PUBLISH(contactMapZoomProgress); }
void MultiRegionViewModel::setIsInSplitTransition(bool value) { PUBLISH(isInSplitTransition); }
void MultiRegionViewModel::setSplitLinesProgress(double value) { PUBLISH(splitLinesProgress); }
void MultiRegionViewModel::setSplitRegionAAOpacity(double value) { PUBLISH(splitRegionAAOpacity); }
void MultiRegionViewModel::setSplitRegionABOpacity(double value) { PUBLISH(splitRegionABOpacity); }
void MultiRegionViewModel::setSplitRegionBBOpacity(double value) { PUBLISH(splitRegionBBOpacity); }
void MultiRegionViewModel::setSplitLinesOpacity(double value) { PUBLISH(splitLinesOpacity); }
void MultiRegionViewModel::setCanGoBack(bool value) { PUBLISH(canGoBack); }
void MultiRegionViewModel::setCanGoForward(bool value) { PUBLISH(canGoForward); }

void MultiRegionViewModel::setIsLoading(bool value)
{
    PUBLISH(isLoading);
    // Follows the publish because the fade is worked out from m_isLoading, not from the argument.
    updateRefreshFade();
}

void MultiRegionViewModel::setRefreshFade(double value) { PUBLISH(refreshFade); }
void MultiRegionViewModel::setOeMode(bool value) { PUBLISH(oeMode); }

void MultiRegionViewModel::setMatrixMode(MatrixMode value)
{
    // Saved before the publish overwrites it; matrixModeDidChange needs the old mode to tell a
    // real change from a repeated one.
    const MatrixMode previous = m_matrixMode;
    PUBLISH(matrixMode);
    matrixModeDidChange(previous);
}

// Stores the list and nothing more. setAvailableNormalizations wraps it and brings the matrix mode
// into line with the new list.
void MultiRegionViewModel::assignAvailableNormalizations(QStringList value) { PUBLISH(availableNormalizations); }

void MultiRegionViewModel::setNormalization(QString value)
{
    PUBLISH(normalization);
    // Saves the member, so it must come after the publish. This also runs for values
    // applyMatrixMode picks, so a fallback to raw is remembered as well.
    persistNormalization();
}

void MultiRegionViewModel::setTileStats(std::optional<TileFetchStats> value) { PUBLISH(tileStats); }
void MultiRegionViewModel::setTileFetchError(std::optional<QString> value) { PUBLISH(tileFetchError); }
void MultiRegionViewModel::setPerfHistory(std::vector<TileFetchStats> value) { PUBLISH(perfHistory); }
void MultiRegionViewModel::setGlobalLogMin(float value) { PUBLISH(globalLogMin); }
void MultiRegionViewModel::setGlobalLogMax(float value) { PUBLISH(globalLogMax); }
void MultiRegionViewModel::setDefaultLogMax(float value) { PUBLISH(defaultLogMax); }
void MultiRegionViewModel::setHistogramBins(std::vector<float> value) { PUBLISH(histogramBins); }
// Setting a limit here does not remember it for the bin size and mode; setColorRange sets both
// limits and records them.
void MultiRegionViewModel::setUserLogMin(float value) { PUBLISH(userLogMin); }
void MultiRegionViewModel::setUserLogMax(float value) { PUBLISH(userLogMax); }
void MultiRegionViewModel::setTileAA(std::optional<ContactTile> value) { PUBLISH(tileAA); }
void MultiRegionViewModel::setTileAB(std::optional<ContactTile> value) { PUBLISH(tileAB); }
void MultiRegionViewModel::setTileBB(std::optional<ContactTile> value) { PUBLISH(tileBB); }
void MultiRegionViewModel::setTileAA_oe(std::optional<ContactTile> value) { PUBLISH(tileAA_oe); }
void MultiRegionViewModel::setTileAB_oe(std::optional<ContactTile> value) { PUBLISH(tileAB_oe); }
void MultiRegionViewModel::setTileBB_oe(std::optional<ContactTile> value) { PUBLISH(tileBB_oe); }
void MultiRegionViewModel::setLoadedOverlayRegionA(std::optional<RegionSpec> value) { PUBLISH(loadedOverlayRegionA); }
void MultiRegionViewModel::setLoadedOverlayRegionB(std::optional<RegionSpec> value) { PUBLISH(loadedOverlayRegionB); }
void MultiRegionViewModel::setOeOverlayThreshold(float value) { PUBLISH(oeOverlayThreshold); }
// The prepared linkage needs no reset here: the resolution is part of its cache key, so the next
// preparedLinkage call smooths again with the new width. At 500 bp bins that is 4 bins to each
// side, at 5,000 bp none.
void MultiRegionViewModel::setCurrentResolution(qint64 value) { PUBLISH(currentResolution); }
void MultiRegionViewModel::setCytobandsA(QList<Cytoband> value) { PUBLISH(cytobandsA); }
void MultiRegionViewModel::setCytobandsB(QList<Cytoband> value) { PUBLISH(cytobandsB); }
void MultiRegionViewModel::setBedSrcA(std::optional<QString> value) { PUBLISH(bedSrcA); }
void MultiRegionViewModel::setBedFeaturesA(std::vector<BedFeature> value) { PUBLISH(bedFeaturesA); }
void MultiRegionViewModel::setVcfSrcA(std::optional<QString> value) { PUBLISH(vcfSrcA); }
void MultiRegionViewModel::setVcfVariantsA(std::vector<VcfVariant> value) { PUBLISH(vcfVariantsA); }
void MultiRegionViewModel::setGenesA(std::vector<GenomicTranscript> value) { PUBLISH(genesA); }
void MultiRegionViewModel::setBedSrcB(std::optional<QString> value) { PUBLISH(bedSrcB); }
void MultiRegionViewModel::setBedFeaturesB(std::vector<BedFeature> value) { PUBLISH(bedFeaturesB); }
void MultiRegionViewModel::setVcfSrcB(std::optional<QString> value) { PUBLISH(vcfSrcB); }
void MultiRegionViewModel::setVcfVariantsB(std::vector<VcfVariant> value) { PUBLISH(vcfVariantsB); }
void MultiRegionViewModel::setGenesB(std::vector<GenomicTranscript> value) { PUBLISH(genesB); }
void MultiRegionViewModel::setChipDataA(ChipData value) { PUBLISH(chipDataA); }
void MultiRegionViewModel::setChipDataB(ChipData value) { PUBLISH(chipDataB); }
void MultiRegionViewModel::setChipDataRegionA(std::optional<RegionSpec> value) { PUBLISH(chipDataRegionA); }
void MultiRegionViewModel::setChipDataRegionB(std::optional<RegionSpec> value) { PUBLISH(chipDataRegionB); }
void MultiRegionViewModel::setUserBigWigTracks(std::vector<ChipTrackDef> value) { PUBLISH(userBigWigTracks); }
void MultiRegionViewModel::setBamSrc(std::optional<QString> value) { PUBLISH(bamSrc); }
void MultiRegionViewModel::setReadsA(std::vector<ReadAlignment> value) { PUBLISH(readsA); }
void MultiRegionViewModel::setReadsB(std::vector<ReadAlignment> value) { PUBLISH(readsB); }
void MultiRegionViewModel::setTotalReadsA(qint64 value) { PUBLISH(totalReadsA); }
void MultiRegionViewModel::setTotalReadsB(qint64 value) { PUBLISH(totalReadsB); }
void MultiRegionViewModel::setReferenceSeqA(QString value) { PUBLISH(referenceSeqA); }
void MultiRegionViewModel::setReferenceSeqB(QString value) { PUBLISH(referenceSeqB); }
void MultiRegionViewModel::setReadsStartA(qint64 value) { PUBLISH(readsStartA); }
void MultiRegionViewModel::setReadsStartB(qint64 value) { PUBLISH(readsStartB); }
void MultiRegionViewModel::setBamError(std::optional<QString> value) { PUBLISH(bamError); }

// Stores a new average profile and redoes what was derived from the old one. The publish comes
// first because prepareLinkage divides the raw point-of-interest contacts by m_linkageA.
void MultiRegionViewModel::setLinkageA(std::vector<float> value)
{
    PUBLISH(linkageA);
    m_panState->setTrackPanOffsetA(0);
    // Unfrozen before prepareLinkage, which would otherwise keep the old point-of-interest
    // profiles when it finds no point to compute.
    m_poiLinkageFrozen = false;
    prepareLinkage();
    // The cache key holds mode, scale and resolution but not the profiles' contents, so new
    // contents have to drop it.
    m_preparedLinkageCacheKey.reset();
}

void MultiRegionViewModel::setLinkageB(std::vector<float> value)
{
    PUBLISH(linkageB);
    m_panState->setTrackPanOffsetB(0);
    m_poiLinkageFrozen = false;
    // prepareLinkage always handles both regions. When A's average is set first, B's profile is
    // briefly divided by B's old average, or left undivided if the lengths differ; this pass
    // corrects it.
    prepareLinkage();
    m_preparedLinkageCacheKey.reset();
}

// The fraction is a position across the visible region, not the loaded one. With 200 bins loaded
// for exactly the visible region, 0.25 falls in bin 50, or in bin 150 when the region is reversed.
void MultiRegionViewModel::setPoiRegionAFrac(std::optional<double> value)
{
    PUBLISH(poiRegionAFrac);
    // During a drag or while frozen only the fraction is stored, and the profiles stay as they
    // are. They catch up when commitNavigation finds the loaded tiles sufficient, or when new
    // averages are set.
    if (!m_isDragging && !m_poiLinkageFrozen)
        prepareLinkage();
}

// B's fraction matters only in multi mode, and a usable fraction for A takes precedence over it in
// prepareLinkage.
void MultiRegionViewModel::setPoiRegionBFrac(std::optional<double> value)
{
    PUBLISH(poiRegionBFrac);
    if (!m_isDragging && !m_poiLinkageFrozen)
        prepareLinkage();
}

// Ending a drag recomputes nothing by itself; commitNavigation either redoes the linkage or starts
// a fetch before it calls this.
void MultiRegionViewModel::setIsDragging(bool value) { PUBLISH(isDragging); }

void MultiRegionViewModel::setPoiLinkageA(std::vector<float> value)
{
    PUBLISH(poiLinkageA);
    // Without the reset preparedLinkage would go on returning curves made from the previous
    // profile, as its key would still match.
    m_preparedLinkageCacheKey.reset();
}

// In single mode prepareLinkage passes an empty profile here, which removes one left over from
// multi mode.
void MultiRegionViewModel::setPoiLinkageB(std::vector<float> value)
{
    PUBLISH(poiLinkageB);
    m_preparedLinkageCacheKey.reset();
}

#undef PUBLISH
