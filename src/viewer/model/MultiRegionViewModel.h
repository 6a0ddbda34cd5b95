#pragma once
// The whole state of the genome viewer for one opened contact-map source:
// regions A and B (through PanState), history, matrix mode, resolution, tiles
// and overlays, colour range, tracks, reads, linkage and the transition
// animations. Lives on the GUI thread; views observe its change signals and
// call its operations. Every published setter notifies, also when the value
// is unchanged, and runs the property's observer after notifying.

#include "core/Async.h"
#include "dataservice/Cytoband.h"
#include "dataservice/InfoResponse.h"
#include "dataservice/TileFetchStats.h"
#include "dataservice/TileRecords.h"
#include "dataservice/ReadRecords.h"
#include "dataservice/SvAnnotation.h"
#include "dataservice/TrackRecords.h"
#include "core/Animation.h"
#include "viewer/model/ChipTrackDef.h"
#include "viewer/model/PanState.h"
#include "viewer/model/ViewerTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Per track name, the binned ChIP-seq signal of one region (absent where the
// file has no data).
using ChipData = QHash<QString, std::vector<std::optional<double>>>;
using ChromSizes = std::map<QString, qint64>;

class MultiRegionViewModel final : public QObject {
    Q_OBJECT

    // Transitions
    Q_PROPERTY(ViewMode viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(bool isInSingleTransition READ isInSingleTransition WRITE setIsInSingleTransition NOTIFY
                   isInSingleTransitionChanged)
    Q_PROPERTY(SingleTransitionAnchor singleTransitionAnchor READ singleTransitionAnchor WRITE
                   setSingleTransitionAnchor NOTIFY singleTransitionAnchorChanged)
    Q_PROPERTY(double trackFadeProgress READ trackFadeProgress WRITE setTrackFadeProgress NOTIFY
                   trackFadeProgressChanged)
    Q_PROPERTY(double contactMapZoomProgress READ contactMapZoomProgress WRITE setContactMapZoomProgress NOTIFY
                   contactMapZoomProgressChanged)
    Q_PROPERTY(bool isInSplitTransition READ isInSplitTransition WRITE setIsInSplitTransition NOTIFY
                   isInSplitTransitionChanged)
    Q_PROPERTY(double splitLinesProgress READ splitLinesProgress WRITE setSplitLinesProgress NOTIFY
                   splitLinesProgressChanged)
    Q_PROPERTY(double splitRegionAAOpacity READ splitRegionAAOpacity WRITE setSplitRegionAAOpacity NOTIFY
                   splitRegionAAOpacityChanged)
    Q_PROPERTY(double splitRegionABOpacity READ splitRegionABOpacity WRITE setSplitRegionABOpacity NOTIFY
                   splitRegionABOpacityChanged)
    Q_PROPERTY(double splitRegionBBOpacity READ splitRegionBBOpacity WRITE setSplitRegionBBOpacity NOTIFY
                   splitRegionBBOpacityChanged)
    Q_PROPERTY(double splitLinesOpacity READ splitLinesOpacity WRITE setSplitLinesOpacity NOTIFY
                   splitLinesOpacityChanged)

    // History
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY canGoForwardChanged)

    // Loading
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double refreshFade READ refreshFade NOTIFY refreshFadeChanged)

    // Matrix mode and normalization
    Q_PROPERTY(bool oeMode READ oeMode WRITE setOeMode NOTIFY oeModeChanged)
    Q_PROPERTY(MatrixMode matrixMode READ matrixMode WRITE setMatrixMode NOTIFY matrixModeChanged)
    Q_PROPERTY(QStringList availableNormalizations READ availableNormalizations NOTIFY availableNormalizationsChanged)
    Q_PROPERTY(QString normalization READ normalization WRITE setNormalization NOTIFY normalizationChanged)

    // Fetch statistics
    Q_PROPERTY(std::optional<TileFetchStats> tileStats READ tileStats NOTIFY tileStatsChanged)
    Q_PROPERTY(std::vector<TileFetchStats> perfHistory READ perfHistory NOTIFY perfHistoryChanged)
    Q_PROPERTY(std::optional<QString> tileFetchError READ tileFetchError NOTIFY tileFetchErrorChanged)

    // Colour range
    Q_PROPERTY(float globalLogMin READ globalLogMin WRITE setGlobalLogMin NOTIFY globalLogMinChanged)
    Q_PROPERTY(float globalLogMax READ globalLogMax WRITE setGlobalLogMax NOTIFY globalLogMaxChanged)
    Q_PROPERTY(float defaultLogMax READ defaultLogMax WRITE setDefaultLogMax NOTIFY defaultLogMaxChanged)
    Q_PROPERTY(std::vector<float> histogramBins READ histogramBins WRITE setHistogramBins NOTIFY histogramBinsChanged)
    Q_PROPERTY(float userLogMin READ userLogMin WRITE setUserLogMin NOTIFY userLogMinChanged)
    Q_PROPERTY(float userLogMax READ userLogMax WRITE setUserLogMax NOTIFY userLogMaxChanged)

    // Tiles and overlays
    Q_PROPERTY(std::optional<ContactTile> tileAA READ tileAA WRITE setTileAA NOTIFY tileAAChanged)
    Q_PROPERTY(std::optional<ContactTile> tileAB READ tileAB WRITE setTileAB NOTIFY tileABChanged)
    Q_PROPERTY(std::optional<ContactTile> tileBB READ tileBB WRITE setTileBB NOTIFY tileBBChanged)
    Q_PROPERTY(std::optional<ContactTile> tileAA_oe READ tileAA_oe WRITE setTileAA_oe NOTIFY tileAA_oeChanged)
    Q_PROPERTY(std::optional<ContactTile> tileAB_oe READ tileAB_oe WRITE setTileAB_oe NOTIFY tileAB_oeChanged)
    Q_PROPERTY(std::optional<ContactTile> tileBB_oe READ tileBB_oe WRITE setTileBB_oe NOTIFY tileBB_oeChanged)
    Q_PROPERTY(std::optional<RegionSpec> loadedOverlayRegionA READ loadedOverlayRegionA WRITE
                   setLoadedOverlayRegionA NOTIFY loadedOverlayRegionAChanged)
    Q_PROPERTY(std::optional<RegionSpec> loadedOverlayRegionB READ loadedOverlayRegionB WRITE
                   setLoadedOverlayRegionB NOTIFY loadedOverlayRegionBChanged)
    Q_PROPERTY(float oeOverlayThreshold READ oeOverlayThreshold WRITE setOeOverlayThreshold NOTIFY
                   oeOverlayThresholdChanged)
    Q_PROPERTY(qint64 currentResolution READ currentResolution WRITE setCurrentResolution NOTIFY
                   currentResolutionChanged)

    // Cytobands of the regions' chromosomes
    Q_PROPERTY(QList<Cytoband> cytobandsA READ cytobandsA NOTIFY cytobandsAChanged)
    Q_PROPERTY(QList<Cytoband> cytobandsB READ cytobandsB NOTIFY cytobandsBChanged)

    // Annotation tracks
    Q_PROPERTY(std::optional<QString> bedSrcA READ bedSrcA WRITE setBedSrcA NOTIFY bedSrcAChanged)
    Q_PROPERTY(std::vector<BedFeature> bedFeaturesA READ bedFeaturesA WRITE setBedFeaturesA NOTIFY
                   bedFeaturesAChanged)
    Q_PROPERTY(std::optional<QString> vcfSrcA READ vcfSrcA WRITE setVcfSrcA NOTIFY vcfSrcAChanged)
    Q_PROPERTY(std::vector<VcfVariant> vcfVariantsA READ vcfVariantsA WRITE setVcfVariantsA NOTIFY
                   vcfVariantsAChanged)
    Q_PROPERTY(std::vector<GenomicTranscript> genesA READ genesA WRITE setGenesA NOTIFY genesAChanged)
    Q_PROPERTY(std::optional<QString> bedSrcB READ bedSrcB WRITE setBedSrcB NOTIFY bedSrcBChanged)
    Q_PROPERTY(std::vector<BedFeature> bedFeaturesB READ bedFeaturesB WRITE setBedFeaturesB NOTIFY
                   bedFeaturesBChanged)
    Q_PROPERTY(std::optional<QString> vcfSrcB READ vcfSrcB WRITE setVcfSrcB NOTIFY vcfSrcBChanged)
    Q_PROPERTY(std::vector<VcfVariant> vcfVariantsB READ vcfVariantsB WRITE setVcfVariantsB NOTIFY
                   vcfVariantsBChanged)
    Q_PROPERTY(std::vector<GenomicTranscript> genesB READ genesB WRITE setGenesB NOTIFY genesBChanged)
    Q_PROPERTY(ChipData chipDataA READ chipDataA WRITE setChipDataA NOTIFY chipDataAChanged)
    Q_PROPERTY(ChipData chipDataB READ chipDataB WRITE setChipDataB NOTIFY chipDataBChanged)
    Q_PROPERTY(std::optional<RegionSpec> chipDataRegionA READ chipDataRegionA WRITE setChipDataRegionA NOTIFY
                   chipDataRegionAChanged)
    Q_PROPERTY(std::optional<RegionSpec> chipDataRegionB READ chipDataRegionB WRITE setChipDataRegionB NOTIFY
                   chipDataRegionBChanged)
    Q_PROPERTY(std::vector<ChipTrackDef> userBigWigTracks READ userBigWigTracks WRITE setUserBigWigTracks NOTIFY
                   userBigWigTracksChanged)

    // Sequencing reads
    Q_PROPERTY(std::optional<QString> bamSrc READ bamSrc WRITE setBamSrc NOTIFY bamSrcChanged)
    Q_PROPERTY(std::vector<ReadAlignment> readsA READ readsA WRITE setReadsA NOTIFY readsAChanged)
    Q_PROPERTY(std::vector<ReadAlignment> readsB READ readsB WRITE setReadsB NOTIFY readsBChanged)
    Q_PROPERTY(qint64 totalReadsA READ totalReadsA WRITE setTotalReadsA NOTIFY totalReadsAChanged)
    Q_PROPERTY(qint64 totalReadsB READ totalReadsB WRITE setTotalReadsB NOTIFY totalReadsBChanged)
    Q_PROPERTY(QString referenceSeqA READ referenceSeqA WRITE setReferenceSeqA NOTIFY referenceSeqAChanged)
    Q_PROPERTY(QString referenceSeqB READ referenceSeqB WRITE setReferenceSeqB NOTIFY referenceSeqBChanged)
    Q_PROPERTY(qint64 readsStartA READ readsStartA WRITE setReadsStartA NOTIFY readsStartAChanged)
    Q_PROPERTY(qint64 readsStartB READ readsStartB WRITE setReadsStartB NOTIFY readsStartBChanged)
    Q_PROPERTY(std::optional<QString> bamError READ bamError WRITE setBamError NOTIFY bamErrorChanged)

    // Linkage
    Q_PROPERTY(std::vector<float> linkageA READ linkageA WRITE setLinkageA NOTIFY linkageAChanged)
    Q_PROPERTY(std::vector<float> linkageB READ linkageB WRITE setLinkageB NOTIFY linkageBChanged)
    Q_PROPERTY(std::optional<double> poiRegionAFrac READ poiRegionAFrac WRITE setPoiRegionAFrac NOTIFY
                   poiRegionAFracChanged)
    Q_PROPERTY(std::optional<double> poiRegionBFrac READ poiRegionBFrac WRITE setPoiRegionBFrac NOTIFY
                   poiRegionBFracChanged)
    Q_PROPERTY(bool isDragging READ isDragging WRITE setIsDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(std::vector<float> poiLinkageA READ poiLinkageA WRITE setPoiLinkageA NOTIFY poiLinkageAChanged)
    Q_PROPERTY(std::vector<float> poiLinkageB READ poiLinkageB WRITE setPoiLinkageB NOTIFY poiLinkageBChanged)

public:
    // Which of the two regions an operation works on.
    enum class Side { A, B };

    static constexpr int navStackMax = 50;
    static constexpr int perfHistoryMax = 10;
    static constexpr double toolbarZoomDebounceSeconds = 1.0;

    // Builds the view model for one source. Only the first of `chromosomes` is
    // used: both regions start as that whole chromosome, in single mode. An
    // empty `assembly` means the source names none.
    MultiRegionViewModel(QString src, std::vector<qint64> resolutions, ChromSizes chromSizes, const QStringList &chromosomes,
                         QString assembly, std::optional<double> avgLinkageMeanAtRef,
                         std::optional<qint64> avgLinkageRefRes, QObject *parent = nullptr);
    // The same from the source's metadata reply, which must list at least one
    // resolution and one chromosome for a usable view.
    explicit MultiRegionViewModel(QString src, const InfoResponse &info, QObject *parent = nullptr);
    ~MultiRegionViewModel() override;

    // --- Source (fixed at creation) ---
    const QString &src() const { return m_src; }
    const std::vector<qint64> &resolutions() const { return m_resolutions; }
    const std::optional<double> &avgLinkageMeanAtRef() const { return m_avgLinkageMeanAtRef; }
    const std::optional<qint64> &avgLinkageRefRes() const { return m_avgLinkageRefRes; }
    const ChromSizes &chromSizes() const { return m_chromSizes; }
    // The assembly the source named, possibly empty; the inferred one only
    // chooses the cytoband tables.
    const QString &assembly() const { return m_assembly; }
    // The band tables of the source's assembly, per chromosome.
    const Cytoband::Table &allCytobands() const { return m_allCytobands; }

    // --- Regions ---
    PanState *panState() const { return m_panState; }
    const RegionSpec &regionA() const { return m_panState->regionA(); }
    const RegionSpec &regionB() const { return m_panState->regionB(); }
    // The breakpoint pair at the seam where region A (left) meets region B
    // (right), whatever the view mode: A's end ("+"), or its start ("-") when
    // reversed; B's start ("-"), or its end ("+") when reversed.
    SVCoordOverride junctionBreakpoints() const;
    // The only writers of the regions. In single mode region B mirrors region A.
    // A change of chromosome refreshes that region's cytobands. Nothing is
    // fetched and no history is recorded.
    void setRegionA(RegionSpec region);
    void setRegionB(RegionSpec region);

    // --- Region arithmetic ---
    // Widens the narrower region on its outer side to the other's span, then
    // resolves an overlap.
    void equalizeSpans();
    // In multi mode, two overlapping regions of one chromosome are cut at the
    // middle of their overlap: A ends there, B starts there.
    void resolveOverlap();
    // Whether the loaded tiles still contain the visible regions.
    bool loadedRegionsCover() const;
    // Span of A in single mode, of A plus B in multi mode.
    qint64 viewSpanBp() const;
    // A shift of region A (B) limited so that panning stops at the other region.
    qint64 clampShiftA(qint64 delta) const;
    qint64 clampShiftB(qint64 delta) const;
    // The region moved by delta, its span kept inside its chromosome.
    RegionSpec shiftedRegion(const RegionSpec &region, qint64 delta) const;
    // The region scaled by factor about locus (the locus keeps its place),
    // inside its chromosome and at least 100 bp wide.
    RegionSpec zoomedRegion(const RegionSpec &region, qint64 locus, double factor) const;
    // The chromosome's size, or bp::noUpperBound when the table lacks it.
    qint64 chromSize(const QString &chrom) const;

    // --- Resolution and overscan (settings read at each call) ---
    // The bin size for a span (the view span when absent) shown across a
    // width; currentResolution for a width that is not positive.
    qint64 chooseResolution(std::optional<double> span, double viewWidthPixels) const;
    qint64 remoteResolution(double scale, double viewWidthPixels, double span) const;
    qint64 resolution(double forRemoteScale) const;
    // Coarse preview bins for a target, coarsest first.
    std::vector<qint64> previewResolutions(qint64 target) const;
    qint64 overlayResolution(qint64 mainResolution) const;
    double overscanFraction() const;
    // The window to fetch for a region: widened by the overscan fraction on
    // each side, never across the other region when it shares the chromosome.
    RegionSpec overscannedWindow(const RegionSpec &region, const std::optional<RegionSpec> &other) const;
    // The window a tile request at `resolution` asks for: start rounded down
    // and end rounded up to bin edges, then kept within [0, chromosome size].
    // The service answers with the bins that overlap a window, so only an
    // aligned window is exactly the span its tile covers. Every tile request
    // goes through it (requestTiles); nothing else rounds a fetch window.
    RegionSpec alignedWindow(const RegionSpec &window, qint64 resolution) const;

    // --- History ---
    void pushNavSnapshot();
    void resetNavigation();
    void goBack();
    void goForward();
    void restore(const NavSnapshot &snapshot);
    void swapRegions();
    const std::vector<NavSnapshot> &navStack() const { return m_navStack; }
    int navCursor() const { return m_navCursor; }

    // ======== Gestures, transitions, track data and reads ========
    //
    // Gestures. The live steps (pans, the live zoom, the zoom about a locus,
    // the inner-edge setters) only move the regions (the zooms also set
    // currentResolution): no history, no fetch. The map view commits once when
    // its gesture ends. Widths are the map view's width, in the units of the
    // pixel distances; factors above 1 widen the view.

    // Drags region A (B) by dx pixels and returns the part of dx that really
    // moved it, so the region's tracks can follow by exactly as much.
    double panRegionA(double dx, double viewWidthPixels);
    double panRegionB(double dx, double viewWidthPixels);
    // A drag in the AB block: horizontally both regions move together,
    // vertically they move in opposite genomic directions.
    void panBlockABHorizontally(double dx, double viewWidthPixels);
    void panBlockABVertically(double dy, double viewWidthPixels);
    // Scroll and toolbar step: zooms about the view's centre (single) or about
    // the edges where A and B meet (multi). Does nothing during a transition.
    void zoom(double factor, double viewWidthPixels);
    // Zooms one region about a locus (double click with a modifier).
    void zoomRegionA(qint64 aroundBp, double factor, double viewWidthPixels);
    void zoomRegionB(qint64 aroundBp, double factor, double viewWidthPixels);
    // Re-frames A and B as 5 Mb windows on the far sides of two loci of region
    // A's (B's) chromosome, then fetches tiles and tracks.
    void splitFromRegionA(qint64 locus1, qint64 locus2);
    void splitFromRegionB(qint64 locus1, qint64 locus2);
    // Moves the edge where A and B meet to a locus, keeping at least 100 bp.
    void setRegionAInnerEdge(qint64 bp);
    void setRegionBInnerEdge(qint64 bp);
    // Cancels the running tile fetch while a scroll gesture goes on.
    void cancelTileFetch();
    // The toolbar's zoom buttons: 12 live steps 0.025 s apart, then one commit
    // 1.0 s after the most recent call.
    void toolbarZoom(double factor);
    // Ends a live navigation (toolbar zoom, scroll pause, drag end, track
    // area drag): equalises and separates the regions, records history, then
    // fetches tiles when the resolution for viewWidthPixels (device pixels)
    // changed or the loaded windows no longer cover the view, else only
    // redoes the linkage; refetches the tracks and clears isDragging.
    void commitNavigation(double viewWidthPixels);

    // Transitions: the view model steps the published animation values itself
    // and applies the new layout once, when its tiles are in.
    void splitIntoRegions();
    void expandToSingle(SingleTransitionAnchor anchor);
    const RegionSpec &region(SingleTransitionAnchor anchor) const;

    // Track data: restarts the gene/BED/VCF load, the ChIP-seq load and the
    // reads load for the regions on screen. Failures leave a track empty.
    void fetchTracks();
    // Restarts the reads load when a BAM and a FASTA source are set; a failure
    // shows in bamError.
    void fetchReads();

private:
    struct ChipResult {
        QString trackName;
        bool isRegionA = true;
        std::vector<std::optional<double>> values; // empty after a failure
    };
    struct ChipResults {
        ChipData regionA, regionB;
    };

    double panRegion(Side side, double dx, double viewWidthPixels);
    void panCore(Side side, double dx, double viewWidthPixels);
    void zoomRegion(Side side, qint64 aroundBp, double factor, double viewWidthPixels);
    void splitAtLoci(qint64 locus1, qint64 locus2, Side from);
    void setRegion(Side side, RegionSpec region);
    void toolbarZoomTick();
    void commitToolbarZoom();

    QCoro::Task<void> loadTracks(core::CancelToken token);
    QCoro::Task<std::vector<GenomicTranscript>> fetchGenes(QString chrom, qint64 start, qint64 end,
                                                           core::CancelToken token);
    QCoro::Task<std::vector<BedFeature>> fetchBedFeatures(std::optional<QString> src, QString chrom, qint64 start,
                                                          qint64 end, core::CancelToken token);
    QCoro::Task<std::vector<VcfVariant>> fetchVcfVariants(std::optional<QString> src, QString chrom, qint64 start,
                                                          qint64 end, core::CancelToken token);
    // Drops the Ensembl placeholders ("ENSG…" gene names).
    static std::vector<GenomicTranscript> filterGenes(std::vector<GenomicTranscript> transcripts);
    QCoro::Task<void> fetchChipTracks(core::CancelToken token);
    QCoro::Task<ChipResult> requestBigWig(RegionSpec region, bool isRegionA, ChipTrackDef track, qint64 bins,
                                          core::CancelToken token);
    // One child of the ChIP-seq load: stores its result as soon as it is in.
    static QCoro::Task<void> collectChipResults(QCoro::Task<ChipResult> child, std::shared_ptr<ChipResults> into);

    // Transitions (Transitions.cpp): the new layout, and the tiles of its own
    // request (absent after a failure).
    struct SplitPlan;
    struct ExpandPlan;
    struct TransitionTiles;
    QCoro::Task<std::optional<TransitionTiles>> requestTransitionTiles(RegionSpec windowA, RegionSpec windowB,
                                                                       qint64 resolution, bool oe, bool single,
                                                                       core::CancelToken token);
    QCoro::Task<void> runSplit(QCoro::Task<std::optional<TransitionTiles>> prefetch, SplitPlan plan,
                               core::CancelToken token);
    QCoro::Task<void> runExpand(QCoro::Task<std::optional<TransitionTiles>> fetch, ExpandPlan plan,
                                core::CancelToken token);
    void finishSplit(const SplitPlan &plan, std::optional<TransitionTiles> tiles);
    void finishExpand(const ExpandPlan &plan, std::optional<TransitionTiles> tiles);
    void publishTransitionTiles(std::optional<TransitionTiles> tiles, qint64 resolution, bool remote,
                                bool isMultiRegion);

    QCoro::Task<void> fetchReadsTask(QString bamSrc, QString fastaSrc, core::CancelToken token);
    QCoro::Task<std::optional<ReadsResponse>> requestReads(RegionSpec region, QString bamSrc, QString fastaSrc,
                                                           std::optional<QString> baiSrc, core::CancelToken token);

    // The toolbar zoom's running animation: its factor per step, the width it
    // was started with and the steps left.
    double m_toolbarZoomStep = 1;
    double m_toolbarZoomWidth = 0;
    int m_toolbarZoomStepsLeft = 0;
    // The running transitions' tasks: released with the view model, and
    // replaced by a new transition once the old one was told to stop.
    core::TaskSlot m_splitTransitionTask;
    core::TaskSlot m_expandTransitionTask;

public:
    // ======== end of gestures, transitions, track data and reads ========

    // --- Cytobands and loading ---
    // Sets cytobandsA (B) to the bands of region A's (B's) chromosome.
    void refreshCytobands(Side side);
    void updateRefreshFade();
    void clearOEOverlay();

    // The animation of the change being notified: read it in a slot of a
    // change signal (the refresh fade and the transition values use it).
    const AnimationHint &animation() const { return m_animation; }

    // --- Loaded state (written when tiles are applied) ---
    const std::optional<RegionSpec> &loadedRegionA() const { return m_loadedRegionA; }
    const std::optional<RegionSpec> &loadedRegionB() const { return m_loadedRegionB; }
    bool loadedOeMode() const { return m_loadedOeMode; }
    MatrixMode loadedMatrixMode() const { return m_loadedMatrixMode; }
    qint64 loadedResolution() const { return m_loadedResolution; }
    bool overlapResolutionPending() const { return m_overlapResolutionPending; }
    double lastViewWidthPixels() const { return m_lastViewWidthPixels; }

    // ===== Tile fetching, matrix mode, O/E overlay, colour range and linkage =====
    // (TileFetching.cpp, MatrixModeAndOverlay.cpp, LinkageProfiles.cpp)

    // One fetch's tiles: AA alone in single mode; AA, AB and BB in multi mode.
    struct TileSet {
        ContactTile aa;
        std::optional<ContactTile> ab;
        std::optional<ContactTile> bb;
        bool isSingle = true;
    };
    // What requestTiles hands back: the tiles, the windows they cover (the
    // requested ones aligned to the bin edges; B is A in single mode) and the
    // service's timing.
    struct TileReply {
        TileSet tiles;
        RegionSpec windowA, windowB;
        std::optional<qint64> serverMs;
        std::optional<TilePhaseTiming> phaseTiming;
    };

    // The ordinary fetch at the bin size of the current view. A width of 0
    // keeps lastViewWidthPixels. Returns at once; the fetch replaces any
    // running one and starts the overlay fetch beside it.
    void fetchTiles(double viewWidthPixels);
    // After a jump: coarse previews and the target requested together, each
    // shown as it arrives unless finer tiles of the same windows are shown.
    void fetchTilesProgressive(double viewWidthPixels);
    // The map's first fetch, once it has a width. A fetch already running for
    // a known width goes on; one started before any width was known (a jump
    // into a new view) asked for bins sized for nothing, so it is started
    // again at this width, progressive when it was; otherwise fetchTiles.
    void fetchTilesForViewWidth(double viewWidthPixels);
    // The map's width, given as soon as the map has one. Only the first one
    // is taken: a fetch started afterwards without a width (a jump into a new
    // view places its regions once the view is laid out) is sized for it
    // from the start instead of being asked again at the first sync.
    void takeFirstViewWidth(double viewWidthPixels);
    // One tile/bytes request (single) or one batch of AA, AB and BB (multi),
    // for the windows aligned to the bin edges, with the normalization of this
    // moment. Throws the TileClient errors; a batch without all three tiles is
    // an unexpectedResponse.
    QCoro::Task<TileReply> requestTiles(QString src, RegionSpec windowA, RegionSpec windowB, qint64 resolution,
                                        bool oe, bool single, core::CancelToken token = core::CancelToken());
    // Publishes the tiles, the loaded state and the linkage profiles.
    void applyTiles(TileSet tiles, const RegionSpec &windowA, const RegionSpec &windowB, qint64 resolution,
                    bool useCurrentResolution);
    void recordFetchStats(TileFetchStats stats);
    // The largest server time and, per phase, the largest time (the smallest
    // cacheHit) over the replies that carry one.
    static std::pair<std::optional<qint64>, std::optional<TilePhaseTiming>>
    combineBatchTiming(const std::vector<BinaryTileResponse> &replies);

    // Matrix mode: the change handler (also run by the opener after it set
    // its preferred mode), and normalization / oeMode derived from the mode.
    void matrixModeDidChange(MatrixMode oldValue);
    void applyMatrixMode();
    // Stores the file's normalizations; a balanced view of a file without
    // weights falls back to raw (and refetches).
    void setAvailableNormalizations(QStringList normalizations);
    // The setting "showOEOverlay" is on and the mode is not O/E.
    bool isOEOverlayEnabled() const;
    // Starts or stops the overlay for the current view ("showOEOverlay" changed).
    void refreshOEOverlay();
    // The threshold control: sets the user range and remembers it for the
    // current bin size and mode.
    void setColorRange(float min, float max);
    std::optional<std::pair<float, float>> storedColorRange(qint64 resolution, MatrixMode mode) const;
    const QHash<QString, std::pair<float, float>> &thresholdsByResolution() const { return m_thresholdsByResolution; }

    // Linkage profiles: the mean contact of every loaded bin, and the POI's
    // contacts as a ratio to it.
    std::vector<float> linkageFromTile() const;
    std::optional<std::pair<std::vector<float>, std::vector<float>>> linkageFromTiles() const;
    void prepareLinkage();
    // linkageA, linkageB, poiLinkageA and poiLinkageB transformed and smoothed
    // for drawing; cached until an input, the scale or the bin size changes.
    struct PreparedLinkage {
        std::vector<float> linkageA, linkageB, poiLinkageA, poiLinkageB;
    };
    const PreparedLinkage &preparedLinkage(bool oeMode, bool linearScale);
    static std::vector<float> divideByExpected(const std::vector<float> &observed, const std::vector<float> &expected);
    static std::vector<float> smoothTriangular(const std::vector<float> &values, int halfWidth);
    static float clampOE(float x);
    static float signedLog1pOE(float x);
    static float clampNonNegative(float x);
    static float log1pTransform(float x);

private:
    QCoro::Task<void> runMainFetch(core::CancelToken token, QString src, RegionSpec windowA, RegionSpec windowB,
                                   qint64 resolution, bool oe, bool single, bool remote);
    QCoro::Task<void> runProgressiveTier(core::CancelToken token, std::shared_ptr<int> pending, QString src,
                                         RegionSpec windowA, RegionSpec windowB, qint64 tier, bool isTarget, bool oe,
                                         bool single, bool remote);
    QCoro::Task<void> runOverlayFetch(core::CancelToken token, QString src, RegionSpec windowA, RegionSpec windowB,
                                      qint64 resolution, bool single);
    // Cancels the overlay fetch and, when the overlay is on, starts one.
    void restartOverlay(const RegionSpec &windowA, const RegionSpec &windowB, qint64 overlayResolution, bool single);
    // The fetch windows of the current view (overscanned; each bounded by the
    // other region in multi mode).
    std::pair<RegionSpec, RegionSpec> fetchWindows() const;
    // The POI bin of fraction `frac` of `region` in a loaded window of k bins.
    static qint64 poiBin(double frac, const RegionSpec &region, const RegionSpec &window, qint64 k);

    PreparedLinkage m_preparedLinkage;

public:
    // ===== end of tile fetching, matrix mode, overlay and linkage =====

    // Set by the code that commits a navigation around a refetch.
    bool poiLinkageFrozen() const { return m_poiLinkageFrozen; }
    void setPoiLinkageFrozen(bool frozen) { m_poiLinkageFrozen = frozen; }

    const std::optional<QString> &baiSrc() const { return m_baiSrc; }
    void setBaiSrc(std::optional<QString> src) { m_baiSrc = std::move(src); }
    const std::optional<QString> &fastaSrc() const { return m_fastaSrc; }
    void setFastaSrc(std::optional<QString> src) { m_fastaSrc = std::move(src); }

    // --- Published properties ---
    ViewMode viewMode() const { return m_viewMode; }
    bool isInSingleTransition() const { return m_isInSingleTransition; }
    SingleTransitionAnchor singleTransitionAnchor() const { return m_singleTransitionAnchor; }
    double trackFadeProgress() const { return m_trackFadeProgress; }
    double contactMapZoomProgress() const { return m_contactMapZoomProgress; }
    bool isInSplitTransition() const { return m_isInSplitTransition; }
    double splitLinesProgress() const { return m_splitLinesProgress; }
    double splitRegionAAOpacity() const { return m_splitRegionAAOpacity; }
    double splitRegionABOpacity() const { return m_splitRegionABOpacity; }
    double splitRegionBBOpacity() const { return m_splitRegionBBOpacity; }
    double splitLinesOpacity() const { return m_splitLinesOpacity; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_isLoading; }
    double refreshFade() const { return m_refreshFade; }
    bool oeMode() const { return m_oeMode; }
    MatrixMode matrixMode() const { return m_matrixMode; }
    const QStringList &availableNormalizations() const { return m_availableNormalizations; }
    const QString &normalization() const { return m_normalization; }
    const std::optional<TileFetchStats> &tileStats() const { return m_tileStats; }
    // The latest records, newest first, at most perfHistoryMax.
    const std::vector<TileFetchStats> &perfHistory() const { return m_perfHistory; }
    // Why the last fetch of the map's tiles failed; cleared by the next tiles
    // published.
    const std::optional<QString> &tileFetchError() const { return m_tileFetchError; }
    float globalLogMin() const { return m_globalLogMin; }
    float globalLogMax() const { return m_globalLogMax; }
    float defaultLogMax() const { return m_defaultLogMax; }
    const std::vector<float> &histogramBins() const { return m_histogramBins; }
    float userLogMin() const { return m_userLogMin; }
    float userLogMax() const { return m_userLogMax; }
    const std::optional<ContactTile> &tileAA() const { return m_tileAA; }
    const std::optional<ContactTile> &tileAB() const { return m_tileAB; }
    const std::optional<ContactTile> &tileBB() const { return m_tileBB; }
    const std::optional<ContactTile> &tileAA_oe() const { return m_tileAA_oe; }
    const std::optional<ContactTile> &tileAB_oe() const { return m_tileAB_oe; }
    const std::optional<ContactTile> &tileBB_oe() const { return m_tileBB_oe; }
    const std::optional<RegionSpec> &loadedOverlayRegionA() const { return m_loadedOverlayRegionA; }
    const std::optional<RegionSpec> &loadedOverlayRegionB() const { return m_loadedOverlayRegionB; }
    float oeOverlayThreshold() const { return m_oeOverlayThreshold; }
    qint64 currentResolution() const { return m_currentResolution; }
    const QList<Cytoband> &cytobandsA() const { return m_cytobandsA; }
    const QList<Cytoband> &cytobandsB() const { return m_cytobandsB; }
    const std::optional<QString> &bedSrcA() const { return m_bedSrcA; }
    const std::vector<BedFeature> &bedFeaturesA() const { return m_bedFeaturesA; }
    const std::optional<QString> &vcfSrcA() const { return m_vcfSrcA; }
    const std::vector<VcfVariant> &vcfVariantsA() const { return m_vcfVariantsA; }
    const std::vector<GenomicTranscript> &genesA() const { return m_genesA; }
    const std::optional<QString> &bedSrcB() const { return m_bedSrcB; }
    const std::vector<BedFeature> &bedFeaturesB() const { return m_bedFeaturesB; }
    const std::optional<QString> &vcfSrcB() const { return m_vcfSrcB; }
    const std::vector<VcfVariant> &vcfVariantsB() const { return m_vcfVariantsB; }
    const std::vector<GenomicTranscript> &genesB() const { return m_genesB; }
    const ChipData &chipDataA() const { return m_chipDataA; }
    const ChipData &chipDataB() const { return m_chipDataB; }
    const std::optional<RegionSpec> &chipDataRegionA() const { return m_chipDataRegionA; }
    const std::optional<RegionSpec> &chipDataRegionB() const { return m_chipDataRegionB; }
    const std::vector<ChipTrackDef> &userBigWigTracks() const { return m_userBigWigTracks; }
    const std::optional<QString> &bamSrc() const { return m_bamSrc; }
    const std::vector<ReadAlignment> &readsA() const { return m_readsA; }
    const std::vector<ReadAlignment> &readsB() const { return m_readsB; }
    qint64 totalReadsA() const { return m_totalReadsA; }
    qint64 totalReadsB() const { return m_totalReadsB; }
    const QString &referenceSeqA() const { return m_referenceSeqA; }
    const QString &referenceSeqB() const { return m_referenceSeqB; }
    qint64 readsStartA() const { return m_readsStartA; }
    qint64 readsStartB() const { return m_readsStartB; }
    const std::optional<QString> &bamError() const { return m_bamError; }
    const std::vector<float> &linkageA() const { return m_linkageA; }
    const std::vector<float> &linkageB() const { return m_linkageB; }
    const std::optional<double> &poiRegionAFrac() const { return m_poiRegionAFrac; }
    const std::optional<double> &poiRegionBFrac() const { return m_poiRegionBFrac; }
    bool isDragging() const { return m_isDragging; }
    const std::vector<float> &poiLinkageA() const { return m_poiLinkageA; }
    const std::vector<float> &poiLinkageB() const { return m_poiLinkageB; }

    void setViewMode(ViewMode value);
    void setIsInSingleTransition(bool value);
    void setSingleTransitionAnchor(SingleTransitionAnchor value);
    void setTrackFadeProgress(double value);
    void setContactMapZoomProgress(double value);
    void setIsInSplitTransition(bool value);
    void setSplitLinesProgress(double value);
    void setSplitRegionAAOpacity(double value);
    void setSplitRegionABOpacity(double value);
    void setSplitRegionBBOpacity(double value);
    void setSplitLinesOpacity(double value);
    // Observer: the refresh fade.
    void setIsLoading(bool value);
    void setOeMode(bool value);
    // Observer: the matrix-mode change handler, given the previous mode.
    void setMatrixMode(MatrixMode value);
    // Observer: stores the value under "contactMapNormalization".
    void setNormalization(QString value);
    void setGlobalLogMin(float value);
    void setGlobalLogMax(float value);
    void setDefaultLogMax(float value);
    void setHistogramBins(std::vector<float> value);
    void setUserLogMin(float value);
    void setUserLogMax(float value);
    void setTileAA(std::optional<ContactTile> value);
    void setTileAB(std::optional<ContactTile> value);
    void setTileBB(std::optional<ContactTile> value);
    void setTileAA_oe(std::optional<ContactTile> value);
    void setTileAB_oe(std::optional<ContactTile> value);
    void setTileBB_oe(std::optional<ContactTile> value);
    void setLoadedOverlayRegionA(std::optional<RegionSpec> value);
    void setLoadedOverlayRegionB(std::optional<RegionSpec> value);
    void setOeOverlayThreshold(float value);
    void setCurrentResolution(qint64 value);
    void setBedSrcA(std::optional<QString> value);
    void setBedFeaturesA(std::vector<BedFeature> value);
    void setVcfSrcA(std::optional<QString> value);
    void setVcfVariantsA(std::vector<VcfVariant> value);
    void setGenesA(std::vector<GenomicTranscript> value);
    void setBedSrcB(std::optional<QString> value);
    void setBedFeaturesB(std::vector<BedFeature> value);
    void setVcfSrcB(std::optional<QString> value);
    void setVcfVariantsB(std::vector<VcfVariant> value);
    void setGenesB(std::vector<GenomicTranscript> value);
    void setChipDataA(ChipData value);
    void setChipDataB(ChipData value);
    void setChipDataRegionA(std::optional<RegionSpec> value);
    void setChipDataRegionB(std::optional<RegionSpec> value);
    void setUserBigWigTracks(std::vector<ChipTrackDef> value);
    void setBamSrc(std::optional<QString> value);
    void setReadsA(std::vector<ReadAlignment> value);
    void setReadsB(std::vector<ReadAlignment> value);
    void setTotalReadsA(qint64 value);
    void setTotalReadsB(qint64 value);
    void setReferenceSeqA(QString value);
    void setReferenceSeqB(QString value);
    void setReadsStartA(qint64 value);
    void setReadsStartB(qint64 value);
    void setBamError(std::optional<QString> value);
    // Observers of the linkage setters rebuild the point-of-interest profiles.
    void setLinkageA(std::vector<float> value);
    void setLinkageB(std::vector<float> value);
    void setPoiRegionAFrac(std::optional<double> value);
    void setPoiRegionBFrac(std::optional<double> value);
    void setIsDragging(bool value);
    void setPoiLinkageA(std::vector<float> value);
    void setPoiLinkageB(std::vector<float> value);

signals:
    void viewModeChanged();
    void isInSingleTransitionChanged();
    void singleTransitionAnchorChanged();
    void trackFadeProgressChanged();
    void contactMapZoomProgressChanged();
    void isInSplitTransitionChanged();
    void splitLinesProgressChanged();
    void splitRegionAAOpacityChanged();
    void splitRegionABOpacityChanged();
    void splitRegionBBOpacityChanged();
    void splitLinesOpacityChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void isLoadingChanged();
    void refreshFadeChanged();
    void oeModeChanged();
    void matrixModeChanged();
    void availableNormalizationsChanged();
    void normalizationChanged();
    void tileStatsChanged();
    void perfHistoryChanged();
    void tileFetchErrorChanged();
    void globalLogMinChanged();
    void globalLogMaxChanged();
    void defaultLogMaxChanged();
    void histogramBinsChanged();
    void userLogMinChanged();
    void userLogMaxChanged();
    void tileAAChanged();
    void tileABChanged();
    void tileBBChanged();
    void tileAA_oeChanged();
    void tileAB_oeChanged();
    void tileBB_oeChanged();
    void loadedOverlayRegionAChanged();
    void loadedOverlayRegionBChanged();
    void oeOverlayThresholdChanged();
    void currentResolutionChanged();
    void cytobandsAChanged();
    void cytobandsBChanged();
    void bedSrcAChanged();
    void bedFeaturesAChanged();
    void vcfSrcAChanged();
    void vcfVariantsAChanged();
    void genesAChanged();
    void bedSrcBChanged();
    void bedFeaturesBChanged();
    void vcfSrcBChanged();
    void vcfVariantsBChanged();
    void genesBChanged();
    void chipDataAChanged();
    void chipDataBChanged();
    void chipDataRegionAChanged();
    void chipDataRegionBChanged();
    void userBigWigTracksChanged();
    void bamSrcChanged();
    void readsAChanged();
    void readsBChanged();
    void totalReadsAChanged();
    void totalReadsBChanged();
    void referenceSeqAChanged();
    void referenceSeqBChanged();
    void readsStartAChanged();
    void readsStartBChanged();
    void bamErrorChanged();
    void linkageAChanged();
    void linkageBChanged();
    void poiRegionAFracChanged();
    void poiRegionBFracChanged();
    void isDraggingChanged();
    void poiLinkageAChanged();
    void poiLinkageBChanged();

private:
    friend class ViewModelProbe; // tests set the loaded state directly

    // The key of the prepared linkage arrays.
    struct PreparedLinkageKey {
        bool oeMode = false;
        bool linearScale = false;
        qint64 currentResolution = 0;
        friend bool operator==(const PreparedLinkageKey &, const PreparedLinkageKey &) = default;
    };

    template <class T> void publish(T &field, T value, void (MultiRegionViewModel::*changed)())
    {
        field = std::move(value);
        emit(this->*changed)();
    }

    // Runs changes with `hint` as the animation of every change they notify.
    template <class F> void withAnimation(AnimationHint hint, F &&changes)
    {
        const AnimationHint outer = std::exchange(m_animation, hint);
        changes();
        m_animation = outer;
    }

    void setCanGoBack(bool value);
    void setCanGoForward(bool value);
    void setRefreshFade(double value);
    void assignAvailableNormalizations(QStringList value);
    void setTileStats(std::optional<TileFetchStats> value);
    void setPerfHistory(std::vector<TileFetchStats> value);
    void setTileFetchError(std::optional<QString> value);
    void setCytobandsA(QList<Cytoband> value);
    void setCytobandsB(QList<Cytoband> value);
    NavSnapshot currentSnapshot() const;
    int navCount() const { return int(m_navStack.size()); }
    void publishNavFlags();
    void persistNormalization();

    // Transitions
    ViewMode m_viewMode = ViewMode::single;
    bool m_isInSingleTransition = false;
    SingleTransitionAnchor m_singleTransitionAnchor = SingleTransitionAnchor::regionA;
    double m_trackFadeProgress = 1.0;
    double m_contactMapZoomProgress = 0.0;
    bool m_isInSplitTransition = false;
    double m_splitLinesProgress = 0.0;
    double m_splitRegionAAOpacity = 0.0;
    double m_splitRegionABOpacity = 0.0;
    double m_splitRegionBBOpacity = 0.0;
    double m_splitLinesOpacity = 1.0;

    // History
    std::vector<NavSnapshot> m_navStack;
    int m_navCursor = -1;
    bool m_canGoBack = false;
    bool m_canGoForward = false;

    // Regions
    PanState *m_panState; // owned (child), never replaced

    // Loading
    bool m_isLoading = false;
    double m_refreshFade = 1.0;

    // Matrix mode and normalization
    bool m_oeMode = false;
    MatrixMode m_matrixMode = MatrixMode::raw;
    QStringList m_availableNormalizations{QStringLiteral("raw")};
    QString m_normalization;

    // Fetch statistics
    std::optional<TileFetchStats> m_tileStats;
    std::vector<TileFetchStats> m_perfHistory;
    std::optional<QString> m_tileFetchError;

    // Colour range
    float m_globalLogMin = 0;
    float m_globalLogMax = 1.0f;
    float m_defaultLogMax = 1.0f;
    std::vector<float> m_histogramBins;
    float m_userLogMin = 0;
    float m_userLogMax = 1.0f;

    // Tiles and overlays
    std::optional<ContactTile> m_tileAA, m_tileAB, m_tileBB;
    std::optional<ContactTile> m_tileAA_oe, m_tileAB_oe, m_tileBB_oe;
    std::optional<RegionSpec> m_loadedOverlayRegionA, m_loadedOverlayRegionB;
    float m_oeOverlayThreshold = 3.0f;
    qint64 m_currentResolution = 0;

    // Cytobands
    QList<Cytoband> m_cytobandsA, m_cytobandsB;

    // Annotation tracks
    std::optional<QString> m_bedSrcA, m_vcfSrcA, m_bedSrcB, m_vcfSrcB;
    std::vector<BedFeature> m_bedFeaturesA, m_bedFeaturesB;
    std::vector<VcfVariant> m_vcfVariantsA, m_vcfVariantsB;
    std::vector<GenomicTranscript> m_genesA, m_genesB;
    ChipData m_chipDataA, m_chipDataB;
    std::optional<RegionSpec> m_chipDataRegionA, m_chipDataRegionB;
    std::vector<ChipTrackDef> m_userBigWigTracks;

    // Sequencing reads
    std::optional<QString> m_bamSrc, m_baiSrc, m_fastaSrc;
    std::vector<ReadAlignment> m_readsA, m_readsB;
    qint64 m_totalReadsA = 0, m_totalReadsB = 0;
    QString m_referenceSeqA, m_referenceSeqB;
    qint64 m_readsStartA = 0, m_readsStartB = 0;
    std::optional<QString> m_bamError;
    core::TaskSlot m_bamFetchTask;

    // Linkage
    std::vector<float> m_linkageA, m_linkageB;
    std::optional<double> m_poiRegionAFrac, m_poiRegionBFrac;
    bool m_isDragging = false;
    bool m_poiLinkageFrozen = false;
    std::vector<float> m_poiLinkageA, m_poiLinkageB;
    std::optional<PreparedLinkageKey> m_preparedLinkageCacheKey;

    // Loaded state
    std::optional<RegionSpec> m_loadedRegionA, m_loadedRegionB;
    bool m_loadedOeMode = false;
    MatrixMode m_loadedMatrixMode = MatrixMode::raw;
    qint64 m_loadedResolution = 0;
    bool m_overlapResolutionPending = false;
    QHash<QString, std::pair<float, float>> m_thresholdsByResolution;

    // Source
    QString m_src;
    std::vector<qint64> m_resolutions;
    std::optional<double> m_avgLinkageMeanAtRef;
    std::optional<qint64> m_avgLinkageRefRes;
    ChromSizes m_chromSizes;

    // Tasks, cytobands and zoom timers
    core::TaskSlot m_fetchTask;
    core::TaskSlot m_trackFetchTask;
    core::TaskSlot m_chipFetchTask;
    core::TaskSlot m_oeOverlayTask;
    QString m_assembly;
    Cytoband::Table m_allCytobands;
    double m_lastViewWidthPixels = 0;
    // The running fetch was started before any view width was known, and
    // whether it was progressive.
    bool m_fetchWithoutWidth = false;
    bool m_fetchProgressive = false;
    QTimer m_zoomCommitWork; // single shot, restarted by each toolbar zoom
    QTimer m_zoomAnimTimer;

    AnimationHint m_animation;
};
