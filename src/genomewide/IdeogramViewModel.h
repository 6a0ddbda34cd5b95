#pragma once
// The genome-wide data of the open sample's contact-map source: chromosome
// sizes and resolutions, the cytobands of its assembly, the average linkage of
// every chromosome at 2 Mb, the genome-wide linkage matrix loaded in tiers
// (coarse previews first, 5 Mb last) and the point-of-interest rows the two
// genome-wide views ask for. GUI thread only; the application state owns it
// and replaces it per sample. Dropping it cancels its loads.

#include "genomewide/GenomeTile.h"

#include "core/Async.h"
#include "core/Http.h"
#include "dataservice/Cytoband.h"

#include <QHash>
#include <QObject>

#include <map>
#include <optional>
#include <vector>

// The URL session of the genome tiles: 300 s idle and 600 s total time-out,
// created on first use. Its transfers run on a thread of its own, where Qt
// unpacks the compressed tiles as they arrive.
core::UrlSession &ideogramSession();

class IdeogramViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(std::optional<QString> loadingStage READ loadingStage NOTIFY loadingStageChanged)
    Q_PROPERTY(LoadState matrixState READ matrixState NOTIFY matrixStateChanged)
    Q_PROPERTY(qint64 matrixTotalBins READ matrixTotalBins NOTIFY matrixTotalBinsChanged)
    Q_PROPERTY(qint64 matrixResolution READ matrixResolution NOTIFY matrixResolutionChanged)
    Q_PROPERTY(qint64 matrixVersion READ matrixVersion NOTIFY matrixVersionChanged)
    Q_PROPERTY(float linkageGlobalLogMin READ linkageGlobalLogMin NOTIFY linkageRangeChanged)
    Q_PROPERTY(float linkageGlobalLogMax READ linkageGlobalLogMax NOTIFY linkageRangeChanged)
    Q_PROPERTY(float linkageUserLogMin READ linkageUserLogMin WRITE setLinkageUserLogMin NOTIFY linkageRangeChanged)
    Q_PROPERTY(float linkageUserLogMax READ linkageUserLogMax WRITE setLinkageUserLogMax NOTIFY linkageRangeChanged)

public:
    struct LoadState {
        enum class Case { idle, loading, loaded, failed };
        Case state = Case::idle;
        QString message; // for failed

        static LoadState idle() { return {}; }
        static LoadState loading() { return {Case::loading, {}}; }
        static LoadState loaded() { return {Case::loaded, {}}; }
        static LoadState failed(QString message) { return {Case::failed, std::move(message)}; }
        bool is(Case c) const { return state == c; }
        friend bool operator==(const LoadState &a, const LoadState &b)
        {
            return a.state == b.state && (a.state != Case::failed || a.message == b.message);
        }
    };

    // One decoded matrix tier.
    struct MatrixPayload {
        qint64 nBins = 0;
        qint64 resolution = 0;
        std::vector<ChromBinInfo> chromosomes;
        std::vector<float> matrix;  // nBins × nBins
        std::vector<float> rowSums; // nBins, or empty when unusable
    };
    // A payload kept to the primary chromosomes; binMap gives each kept bin's
    // bin in the payload (empty: kept whole).
    struct Subset {
        MatrixPayload payload;
        std::vector<qint64> binMap;
    };

    // The linkage map's colour range of a matrix (log1p of its values).
    struct LinkageRange {
        float globalLogMax = 0;
        float userLogMin = 0;
        float userLogMax = 0;
    };
    // A tier made ready for publication: kept to the primary chromosomes, with
    // its colour range. Made on a worker thread; published on the GUI thread.
    struct PreparedTier {
        Subset subset;
        qint64 originalBins = 0;
        std::optional<LinkageRange> range;
    };

    using Profiles = QHash<QString, std::vector<float>>;

    static constexpr qint64 targetResolution = 5'000'000;

    explicit IdeogramViewModel(QObject *parent = nullptr);
    ~IdeogramViewModel() override;

    // --- Published state (each with its changed signal) ---
    const LoadState &loadState() const { return m_loadState; }
    // "Connecting…", "Loading Linkage Map…", "Loading ideogram…"; absent when no
    // step is announced.
    const std::optional<QString> &loadingStage() const { return m_loadingStage; }
    const Profiles &avgLinkage() const { return m_avgLinkage; }
    const Profiles &poiLinkage() const { return m_poiLinkage; }
    const std::vector<float> &fullMatrix() const { return m_fullMatrix; }
    const LoadState &matrixState() const { return m_matrixState; }
    const std::vector<ChromBinInfo> &matrixChromBins() const { return m_matrixChromBins; }
    qint64 matrixTotalBins() const { return m_matrixTotalBins; }
    qint64 matrixResolution() const { return m_matrixResolution; }
    const std::vector<float> &matrixRowSums() const { return m_matrixRowSums; }
    const std::vector<float> &linkagePoiRow() const { return m_linkagePoiRow; }
    qint64 matrixVersion() const { return m_matrixVersion; }
    float linkageGlobalLogMin() const { return m_linkageGlobalLogMin; }
    float linkageGlobalLogMax() const { return m_linkageGlobalLogMax; }
    float linkageUserLogMin() const { return m_linkageUserLogMin; }
    float linkageUserLogMax() const { return m_linkageUserLogMax; }
    // The slider's range.
    void setLinkageUserLogMin(float value);
    void setLinkageUserLogMax(float value);

    // --- Plain state, written in the same step as a published field ---
    qint64 poiSequence() const { return m_poiSequence; }
    qint64 linkagePoiSequence() const { return m_linkagePoiSequence; }
    qint64 matrixOriginalTotalBins() const { return m_matrixOriginalTotalBins; }
    const std::vector<qint64> &matrixPrimaryToOriginal() const { return m_matrixPrimaryToOriginal; }
    const std::vector<ChromBinInfo> &chromBins() const { return m_chromBins; }
    const std::map<QString, qint64> &chromSizes() const { return m_chromSizes; }
    const Cytoband::Table &allCytobands() const { return m_allCytobands; }
    qint64 totalBins() const { return m_totalBins; }
    qint64 usedResolution() const { return m_usedResolution; }
    const QString &connectedSrc() const { return m_connectedSrc; }
    const std::vector<qint64> &resolutions() const { return m_resolutions; }

    // --- Loading ---
    // Restarts the summary load of src (info, cytobands, 2 Mb average linkage);
    // the matrix load starts once the info has arrived.
    void load(const QString &src);
    // Cancels both loads; no published field changes. A task handle stays held
    // after its task ends, until cancel() or the next load.
    void cancel();
    // Whether a handle is held: true after the task has ended too (no sign
    // of work still running; matrixState() tells how the matrix load went).
    bool hasLoadTask() const { return m_loadTask.isActive(); }
    bool hasMatrixTask() const { return m_matrixTask.isActive(); }

    // "hg38", "hg19" or "mm10" for an exact chr1 length of that assembly; else
    // "hg38" for a chr1 of at least 240,000,001 bp; else the empty text.
    static QString guessAssembly(const std::map<QString, qint64> &sizes);

    // --- Linkage matrix ---
    // Starts the tiered matrix load unless one is running or done.
    void loadLinkageMatrix();
    // The preview resolutions (descending) from resolutions().
    std::vector<qint64> previewTiers() const;
    static std::vector<qint64> previewTiers(const std::vector<qint64> &resolutions);
    // Publishes the payload when it is strictly finer than the matrix shown.
    void applyMatrixPayload(MatrixPayload payload);
    // The pure part of applyMatrixPayload; nothing when the layout lies
    // outside its matrix.
    static std::optional<PreparedTier> prepareTier(MatrixPayload payload);
    // The GUI-thread part: publishes tier when it is strictly finer than the
    // matrix shown.
    void publishTier(PreparedTier tier);
    // The payload kept to the primary chromosomes; nothing when its layout
    // lies outside its matrix.
    static std::optional<Subset> primarySubset(MatrixPayload payload);
    // Sets the four colour-range fields from fullMatrix().
    void computeLinkageRange();
    // The colour range of an n × n matrix; nothing without a finite positive
    // value off the diagonal.
    static std::optional<LinkageRange> linkageRange(const std::vector<float> &matrix, qint64 n);
    // The primary chromosomes' bins at resolution, in the primary order.
    static std::vector<ChromBinInfo> chromBinLayout(const std::map<QString, qint64> &sizes,
                                                    qint64 resolution);
    // The tier reply body decoded (nothing when it is unusable): public so that
    // it can be measured.
    static std::optional<MatrixPayload> decodeMatrixTier(const QByteArray &body);
    // The same from the decoded reply.
    static std::optional<MatrixPayload> payloadOf(GenomeTileResponse tile);

    // --- Point-of-interest rows ---
    // The linkage map's row for a bin of the matrix shown.
    void fetchLinkagePoiRow(qint64 bin);
    // The ideogram's row for a bin of the 2 Mb layout.
    void fetchPoiLinkage(qint64 bin);
    // The views' writes when their point of interest goes away: the sequence
    // number rises and the row empties.
    void clearLinkagePoi();
    void clearPoiLinkage();
    // Slices of values by layout; entries outside the values are skipped.
    static Profiles sliceByLayout(const std::vector<float> &values,
                                  const std::vector<ChromBinInfo> &layout);

signals:
    void loadStateChanged();
    void loadingStageChanged();
    void avgLinkageChanged();
    void poiLinkageChanged();
    void fullMatrixChanged();
    void matrixStateChanged();
    void matrixChromBinsChanged();
    void matrixTotalBinsChanged();
    void matrixResolutionChanged();
    void matrixRowSumsChanged();
    void linkagePoiRowChanged();
    void matrixVersionChanged();
    void linkageRangeChanged();

private:
    QCoro::Task<void> runLoad(QString src, core::CancelToken token);
    QCoro::Task<void> runMatrix(QString src, std::vector<qint64> tiers, core::CancelToken token);
    QCoro::Task<void> runTier(QString src, qint64 tier, core::CancelToken token,
                              std::shared_ptr<int> pending, std::shared_ptr<bool> targetArrived);
    QCoro::Task<std::optional<PreparedTier>> fetchMatrixTier(QString src, qint64 resolution,
                                                             core::CancelToken token);
    // A POI row's values; nothing on any failure.
    static QCoro::Task<std::optional<std::vector<float>>> fetchPoiValues(core::HttpRequest request);
    QCoro::Task<void> runLinkagePoi(QString src, qint64 bin, qint64 resolution,
                                    std::vector<qint64> map, qint64 shown, qint64 expected,
                                    qint64 seq, qint64 request);
    QCoro::Task<void> runPoiLinkage(QString src, qint64 bin, qint64 resolution, qint64 expected,
                                    std::vector<ChromBinInfo> layout, qint64 seq, qint64 request);
    void fail(const QString &message);
    void finishMatrixGroup(bool targetArrived);
    void setLoadState(LoadState s);
    void setLoadingStage(std::optional<QString> s);
    void setMatrixState(LoadState s);
    void setLinkageRange(const LinkageRange &range);

    LoadState m_loadState;
    std::optional<QString> m_loadingStage;
    Profiles m_avgLinkage;
    Profiles m_poiLinkage;
    std::vector<float> m_fullMatrix;
    LoadState m_matrixState;
    qint64 m_poiSequence = 0;
    std::vector<ChromBinInfo> m_matrixChromBins;
    qint64 m_matrixTotalBins = 0;
    qint64 m_matrixResolution = 0;
    std::vector<float> m_matrixRowSums;
    std::vector<float> m_linkagePoiRow;
    qint64 m_linkagePoiSequence = 0;
    qint64 m_matrixOriginalTotalBins = 0;
    std::vector<qint64> m_matrixPrimaryToOriginal;
    std::vector<ChromBinInfo> m_chromBins;
    std::map<QString, qint64> m_chromSizes;
    Cytoband::Table m_allCytobands;
    qint64 m_totalBins = 0;
    qint64 m_usedResolution = 0;
    QString m_connectedSrc;
    std::vector<qint64> m_resolutions;
    qint64 m_matrixVersion = 0;
    float m_linkageGlobalLogMin = 0;
    float m_linkageGlobalLogMax = 1;
    float m_linkageUserLogMin = 0;
    float m_linkageUserLogMax = 1;
    core::TaskSlot m_loadTask;
    core::TaskSlot m_matrixTask;
    // The latest POI request of each kind: only its reply is published.
    qint64 m_linkagePoiRequest = 0;
    qint64 m_poiRequest = 0;
};

Q_DECLARE_METATYPE(IdeogramViewModel::LoadState)
