/*
 * Loads a genome-wide contact view for one source and publishes it through Qt signals. load resets
 * the state and starts runLoad, which fetches the info reply, starts the linkage matrix tiers and
 * then fetches the row-sum tile for the chromosome profiles. Tiers are decoded and reduced on a
 * worker, and publishTier lets a finer one replace a coarser one in any arrival order. Cancel
 * tokens stop superseded loads, while point-of-interest rows rely on counters to drop stale
 * replies. Coroutines that touch members after a wait first test a QPointer, as the model may be
 * gone.
 */
#include "genomewide/IdeogramViewModel.h"

#include "cloud/CloudClient.h"
#include "core/Log.h"
#include "core/OffThread.h"
#include "core/StallMonitor.h"
#include "dataservice/InfoResponse.h"
#include "dataservice/TileClient.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString connecting = QStringLiteral("Connecting…");
const QString loadingMap = QStringLiteral("Loading Linkage Map…");
const QString loadingIdeogram = QStringLiteral("Loading ideogram…");
const QString elided = QStringLiteral("…");

// Built outside the coroutines: GCC cannot keep string-literal arrays in a
// coroutine frame.
core::HttpRequest infoRequest(const QString &src);
core::HttpRequest summaryTileRequest(const QString &src);
core::HttpRequest poiRequest(const QString &src, qint64 bin, qint64 resolution, bool withNormalization);
QString sizeMismatch(qint64 count, qint64 nBins)
{
    return QStringLiteral("Row sums size mismatch %1 ≠ %2").arg(count).arg(nBins);
}

core::HttpRequest getRequest(const QString &path, const core::QueryItems &query)
{
    core::HttpRequest request(TileClient::serviceURL(path, query));
    request.timeout = 60s;
    return request;
}

// A short sentence for a failure's kind; never a reply body.
QString failureText(const std::exception &e)
{
    if (dynamic_cast<const core::TimedOut *>(&e))
        return QStringLiteral("The genome data service did not answer in time.");
    if (dynamic_cast<const core::TransferError *>(&e))
        return QStringLiteral("Could not reach the genome data service.");
    if (dynamic_cast<const CloudClient::Unauthorized *>(&e))
        return QStringLiteral("Your session has expired. Sign in again.");
    if (dynamic_cast<const json::DecodingError *>(&e))
        return QStringLiteral("The genome data service sent an answer that could not be read.");
    return QStringLiteral("Loading the genome-wide view failed.");
}

core::HttpRequest infoRequest(const QString &src)
{
    return getRequest(QStringLiteral("info"), {{QStringLiteral("src"), src}});
}

core::HttpRequest summaryTileRequest(const QString &src)
{
    return getRequest(QStringLiteral("genome_tile"),
                      {{QStringLiteral("src"), src},
                       {QStringLiteral("resolution"), QStringLiteral("2000000")},
                       {QStringLiteral("normalization"), QStringLiteral("raw")}});
}

core::HttpRequest poiRequest(const QString &src, qint64 bin, qint64 resolution, bool withNormalization)
{
    core::QueryItems query{{QStringLiteral("src"), src},
                           {QStringLiteral("bin"), QString::number(bin)},
                           {QStringLiteral("resolution"), QString::number(resolution)}};
    // The two point-of-interest paths differ here: runPoiLinkage asks for raw normalization, as
    // the summary tile did, and runLinkagePoi leaves the key out.
    if (withNormalization)
        query.append({QStringLiteral("normalization"), QStringLiteral("raw")});
    return getRequest(QStringLiteral("poi_row"), query);
}

core::HttpRequest tierRequest(const QString &src, qint64 resolution)
{
    return getRequest(QStringLiteral("genome_tile"),
                      {{QStringLiteral("src"), src},
                       {QStringLiteral("resolution"), QString::number(resolution)},
                       {QStringLiteral("normalization"), QStringLiteral("raw")},
                       {QStringLiteral("with_matrix"), QStringLiteral("true")}});
}

QString redacted(QString text, const QString &src)
{
    // Replacing an empty string would insert the mark around every character, so an empty source
    // returns the text untouched.
    if (src.isEmpty())
        return text;
    text.replace(src, elided);
    // An error text may quote the request's address, where a source such as "a/b" can appear as
    // "a%2Fb"; so both spellings are replaced.
    text.replace(QString::fromLatin1(QUrl::toPercentEncoding(src)), elided);
    return text;
}

QString listText(const std::vector<qint64> &values)
{
    QStringList parts;
    for (qint64 v : values)
        parts.append(QString::number(v));
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// A layout entry that lies within [0, count).
bool inside(const ChromBinInfo &c, qint64 count)
{
    // Compares nBins with the room left, as startBin + nBins could overflow. With count 10, a run
    // of 2 from bin 8 fits and a run of 3 does not; an empty run at bin 10 passes.
    return c.startBin >= 0 && c.nBins >= 0 && c.startBin <= count && c.nBins <= count - c.startBin;
}

// n × n without overflow, for n >= 0.
std::optional<qint64> squared(qint64 n)
{
    qint64 out = 0;
    if (n < 0 || __builtin_mul_overflow(n, n, &out))
        return std::nullopt;
    return out;
}

void logTierFetch(const QString &tierText, qint64 resolution)
{
    // The source may be a presigned address or a local path: it is not logged.
    core::log(core::tag::linkageMap,
              tierText + QStringLiteral("fetching: ") + tierRequest(elided, resolution).url.toString());
}

void logTierError(const QString &tierText, const std::exception &e, const QString &src)
{
    core::log(core::tag::linkageMap,
              tierText + QStringLiteral("fetch error: ") + redacted(QString::fromUtf8(e.what()), src));
}

void logTierResponse(const QString &tierText, const core::HttpReply &reply, qint64 elapsedMs)
{
    core::log(core::tag::linkageMap, tierText + QStringLiteral("response: status=%1, bytes=%2, %3s")
                                                    .arg(reply.status > 0 ? reply.status : -1)
                                                    .arg(reply.body.size())
                                                    .arg(QString::asprintf("%.1f", double(elapsedMs) / 1000.0)));
}

template <class Payload> void logTierDecoded(const QString &tierText, const Payload &payload)
{
    core::log(core::tag::linkageMap, tierText + QStringLiteral("decoded n_bins=%1 actual_res=%2")
                                                    .arg(payload.nBins)
                                                    .arg(payload.resolution));
}

} // namespace

core::UrlSession &ideogramSession()
{
    // Allocated once and not deleted, so no destructor runs at program exit. The summary tile and
    // the matrix tiers share it.
    static core::UrlSession *session = new core::UrlSession({300s, 600s, true});
    return *session;
}

IdeogramViewModel::IdeogramViewModel(QObject *parent) : QObject(parent) {}

// The slots cancel their tasks as they go: a dropped model's transfers end.
IdeogramViewModel::~IdeogramViewModel() = default;

// --- Setters of the published fields ---

void IdeogramViewModel::setLoadState(LoadState s)
{
    m_loadState = std::move(s);
    emit loadStateChanged();
}

void IdeogramViewModel::setLoadingStage(std::optional<QString> s)
{
    m_loadingStage = std::move(s);
    emit loadingStageChanged();
}

void IdeogramViewModel::setMatrixState(LoadState s)
{
    m_matrixState = std::move(s);
    emit matrixStateChanged();
}

void IdeogramViewModel::setLinkageUserLogMin(float value)
{
    m_linkageUserLogMin = value;
    emit linkageRangeChanged();
}

void IdeogramViewModel::setLinkageUserLogMax(float value)
{
    m_linkageUserLogMax = value;
    emit linkageRangeChanged();
}

void IdeogramViewModel::fail(const QString &message)
{
    // The stage goes first, so that a slot reacting to the failed state finds no loading text
    // left.
    setLoadingStage(std::nullopt);
    setLoadState(LoadState::failed(message));
}

// --- Summary ---

void IdeogramViewModel::load(const QString &src)
{
    // Both tasks stop before the fields are emptied; a tier still running for the previous source
    // could otherwise publish its matrix into the new view.
    m_loadTask.cancel();
    m_matrixTask.cancel();
    setLoadState(LoadState::loading());
    setLoadingStage(connecting);
    m_fullMatrix.clear();
    emit fullMatrixChanged();
    m_matrixRowSums.clear();
    emit matrixRowSumsChanged();
    m_matrixChromBins.clear();
    emit matrixChromBinsChanged();
    m_matrixTotalBins = 0;
    emit matrixTotalBinsChanged();
    // Zero stands for no tier published yet, and publishTier then accepts whatever resolution
    // comes first.
    m_matrixResolution = 0;
    emit matrixResolutionChanged();
    m_matrixOriginalTotalBins = 0;
    m_matrixPrimaryToOriginal.clear();
    m_linkagePoiRow.clear();
    emit linkagePoiRowChanged();
    // Needed for a second load: loadLinkageMatrix returns early while the state is loading or
    // loaded, and runLoad's call would do nothing.
    setMatrixState(LoadState::idle());
    m_connectedSrc = src;
    if (m_allCytobands.isEmpty())
        m_allCytobands = Cytoband::loadBands(QStringLiteral("hg38"));
    runLoad(src, m_loadTask.renew());
}

void IdeogramViewModel::cancel()
{
    m_loadTask.cancel();
    m_matrixTask.cancel();
}

QCoro::Task<void> IdeogramViewModel::runLoad(QString src, core::CancelToken token)
{
    QPointer<IdeogramViewModel> self(this);
    try {
        core::HttpReply reply =
            co_await TileClient::client().send(infoRequest(src), nullptr, false, token);
        // A newer load may have started or the model may have been deleted during the wait, so
        // members are touched only past this test.
        if (token.isCancelled() || !self)
            co_return;
        const auto info = json::decode<InfoResponse>(reply.body);

        m_chromSizes = info.chromsizes;
        m_resolutions = info.resolutions;
        // Called once the resolutions are stored, because previewTiers picks from them. The tiers
        // then run alongside the summary request below.
        loadLinkageMatrix();

        QString assembly = info.assembly.value_or(QString());
        if (assembly.isEmpty())
            assembly = guessAssembly(m_chromSizes);
        Cytoband::Table bands = Cytoband::loadBands(assembly);
        // A named assembly without a band table gets a second try through the sizes. If that finds
        // nothing either, the table already in m_allCytobands stays.
        if (bands.isEmpty()) {
            const QString guess = guessAssembly(m_chromSizes);
            if (!guess.isEmpty())
                bands = Cytoband::loadBands(guess);
        }
        if (!bands.isEmpty())
            m_allCytobands = std::move(bands);

        setLoadingStage(loadingIdeogram);
        reply = co_await TileClient::client().send(summaryTileRequest(src), &ideogramSession(), false,
                                                   token);
        if (token.isCancelled() || !self)
            co_return;
        const auto tile = json::decode<GenomeTileResponse>(reply.body);

        const auto rows = TileClient::floatsFromBase64(tile.rowSums);
        if (!rows) {
            fail(QStringLiteral("Row sums decode error"));
            co_return;
        }
        // The layout indexes into these values, so a different count would assign sums to the
        // wrong bins.
        if (qint64(rows->size()) != tile.nBins) {
            fail(sizeMismatch(qint64(rows->size()), tile.nBins));
            co_return;
        }
        m_totalBins = tile.nBins;
        m_chromBins.clear();
        for (const ChromBinInfo &c : tile.chromosomes)
            if (inside(c, tile.nBins))
                m_chromBins.push_back(c);
        // The resolution the service reports, not the one asked for: fetchPoiLinkage sends it back
        // so that bin numbers mean the same on both sides.
        m_usedResolution = tile.resolution;
        m_avgLinkage = sliceByLayout(*rows, m_chromBins);
        emit avgLinkageChanged();
        setLoadingStage(std::nullopt);
        setLoadState(LoadState::loaded());
    } catch (const core::Cancelled &) {
    } catch (const std::exception &e) {
        // An error from a superseded load must not overwrite the state of the one that replaced
        // it. Matrix tiers already started go on and report through their own state.
        if (!token.isCancelled() && self)
            fail(failureText(e));
    }
}

// Tries the exact match first, then falls back on chr1 alone: a length of 240'000'001 or more
// gives hg38, as with GRCh38's 248'956'422. An empty result means no guess.
QString IdeogramViewModel::guessAssembly(const std::map<QString, qint64> &sizes)
{
    const QString exact = Cytoband::inferAssembly(sizes);
    if (!exact.isEmpty())
        return exact;
    const auto chr1 = sizes.find(QStringLiteral("chr1"));
    if (chr1 != sizes.end() && chr1->second >= 240'000'001)
        return QStringLiteral("hg38");
    return {};
}

// Cuts one genome-wide row into a profile per chromosome. Five values with chr1 at bins 0 to 2 and
// chr2 at 3 to 4 give profiles of three and two values.
IdeogramViewModel::Profiles IdeogramViewModel::sliceByLayout(const std::vector<float> &values,
                                                            const std::vector<ChromBinInfo> &layout)
{
    Profiles out;
    for (const ChromBinInfo &c : layout) {
        if (!inside(c, qint64(values.size())))
            continue;
        out.insert(c.chrom, std::vector<float>(values.begin() + c.startBin,
                                               values.begin() + c.startBin + c.nBins));
    }
    return out;
}

// --- Linkage matrix ---

std::vector<qint64> IdeogramViewModel::previewTiers() const { return previewTiers(m_resolutions); }

// Picks at most two resolutions coarser than the target, coarsest first, and none if the coarsest
// is below 20'000'000. With a target of 1'000'000 and 50'000'000, 25'000'000 and 10'000'000 on
// offer, the aim is about 7'071'068, so 10'000'000 joins 50'000'000.
std::vector<qint64> IdeogramViewModel::previewTiers(const std::vector<qint64> &resolutions)
{
    std::vector<qint64> coarse;
    for (qint64 r : resolutions)
        if (r > targetResolution)
            coarse.push_back(r);
    std::sort(coarse.begin(), coarse.end(), std::greater<>());
    if (coarse.empty() || coarse.front() < 20'000'000)
        return {};
    std::vector<qint64> result{coarse.front()};
    if (coarse.size() >= 2) {
        // The geometric mean lies midway between the coarsest tier and the target on a log scale.
        // Taking the product in double avoids qint64 overflow.
        const qint64 aim = qint64(std::sqrt(double(coarse.front()) * double(targetResolution)));
        std::optional<qint64> best;
        for (size_t i = 1; i < coarse.size(); ++i) {
            const qint64 c = coarse[i];
            if (c < 10'000'000)
                continue;
            if (!best || std::abs(c - aim) < std::abs(*best - aim))
                best = c;
        }
        if (best && std::find(result.begin(), result.end(), *best) == result.end())
            result.push_back(*best);
    }
    std::sort(result.begin(), result.end(), std::greater<>());
    return result;
}

void IdeogramViewModel::loadLinkageMatrix()
{
    // A failed or idle state passes, so calling this again after a failure starts a new attempt.
    if (m_matrixState.is(LoadState::Case::loading) || m_matrixState.is(LoadState::Case::loaded))
        return;
    if (m_connectedSrc.isEmpty())
        return;
    setMatrixState(LoadState::loading());
    setLoadingStage(loadingMap);
    const std::vector<qint64> previews = previewTiers();
    std::vector<qint64> tiers = previews;
    tiers.push_back(targetResolution);
    core::log(core::tag::linkageMap, QStringLiteral("progressive: target=%1 previews=%2 resolutions=%3")
                                         .arg(targetResolution)
                                         .arg(listText(previews), listText(m_resolutions)));
    runMatrix(m_connectedSrc, std::move(tiers), m_matrixTask.renew());
}

QCoro::Task<void> IdeogramViewModel::runMatrix(QString src, std::vector<qint64> tiers,
                                               core::CancelToken token)
{
    // All tiers at once; each applies its result when it finishes, and the last
    // one to finish closes the group.
    auto pending = std::make_shared<int>(int(tiers.size()));
    // Held by shared_ptr because this frame ends while the tiers are still running. The count is
    // complete before the first tier starts, so one that ends at once cannot close the group
    // early.
    auto targetArrived = std::make_shared<bool>(false);
    for (qint64 tier : tiers)
        runTier(src, tier, token, pending, targetArrived);
    co_return;
}

QCoro::Task<void> IdeogramViewModel::runTier(QString src, qint64 tier, core::CancelToken token,
                                             std::shared_ptr<int> pending,
                                             std::shared_ptr<bool> targetArrived)
{
    QPointer<IdeogramViewModel> self(this);
    std::optional<PreparedTier> prepared = co_await fetchMatrixTier(src, tier, token);
    // A cancelled group is not closed, so it cannot mark the matrix of a newer load as failed.
    if (!self || token.isCancelled())
        co_return;
    if (prepared) {
        publishTier(std::move(*prepared));
        if (tier == targetResolution)
            *targetArrived = true;
    }
    if (--*pending == 0)
        finishMatrixGroup(*targetArrived);
}

void IdeogramViewModel::finishMatrixGroup(bool targetArrived)
{
    // One published tier is enough: when the target fails, a preview already published stays.
    if (targetArrived || m_matrixTotalBins != 0)
        return;
    setLoadingStage(std::nullopt);
    setMatrixState(LoadState::failed(QStringLiteral("Linkage matrix load failed at all tiers")));
}

QCoro::Task<std::optional<IdeogramViewModel::PreparedTier>>
IdeogramViewModel::fetchMatrixTier(QString src, qint64 resolution, core::CancelToken token)
{
    const QString tierText = QString::number(resolution).prepend(QLatin1String("tier=")) + u' ';
    logTierFetch(tierText, resolution);
    QElapsedTimer clock;
    clock.start();
    core::HttpReply reply;
    try {
        reply = co_await TileClient::client().send(tierRequest(src, resolution), &ideogramSession(),
                                                   false, token);
    } catch (const core::Cancelled &) {
        co_return std::nullopt;
    } catch (const std::exception &e) {
        if (!token.isCancelled())
            logTierError(tierText, e, src);
        co_return std::nullopt;
    }
    logTierResponse(tierText, reply, clock.elapsed());
    if (token.isCancelled())
        co_return std::nullopt;
    // A fine tier is tens of megabytes to decode, subset and scan: all of it
    // on a worker, so the window keeps drawing.
    struct Decoded {
        std::optional<json::DecodingError> error;
        bool decoded = false;
        qint64 nBins = 0; // of the payload as sent, for the log
        qint64 resolution = 0;
        std::optional<PreparedTier> tier;
    };
    Decoded decoded;
    try {
        // Captures the body alone and neither the model nor this frame, so the worker touches
        // nothing that may be deleted meanwhile. payloadOf and prepareTier must stay static for
        // that.
        auto work = [body = reply.body] {
            Decoded d;
            std::optional<GenomeTileResponse> tile;
            try {
                tile = json::decode<GenomeTileResponse>(body);
            } catch (const json::DecodingError &e) {
                d.error = e;
                return d;
            }
            std::optional<MatrixPayload> payload = payloadOf(std::move(*tile));
            if (!payload)
                return d;
            d.decoded = true;
            // Both numbers are read before the payload is moved into prepareTier.
            d.nBins = payload->nBins;
            d.resolution = payload->resolution;
            d.tier = prepareTier(std::move(*payload));
            return d;
        };
        decoded = co_await core::offThread(std::move(work), token);
    } catch (const core::Cancelled &) {
        co_return std::nullopt;
    }
    if (decoded.error) {
        logTierError(tierText, *decoded.error, src);
        co_return std::nullopt;
    }
    if (decoded.decoded)
        logTierDecoded(tierText, decoded);
    // A member of a local is not moved implicitly on return; without std::move the whole matrix
    // would be copied.
    co_return std::move(decoded.tier);
}

std::optional<IdeogramViewModel::MatrixPayload> IdeogramViewModel::decodeMatrixTier(const QByteArray &body)
{
    try {
        return payloadOf(json::decode<GenomeTileResponse>(body));
    } catch (const json::DecodingError &) {
        return std::nullopt;
    }
}

// Turns a reply into a payload whose matrix holds exactly nBins × nBins values. primarySubset
// indexes rows and columns on that promise.
std::optional<IdeogramViewModel::MatrixPayload> IdeogramViewModel::payloadOf(GenomeTileResponse tile)
{
    const auto cells = squared(tile.nBins);
    if (!tile.matrix || !cells)
        return std::nullopt;
    std::optional<std::vector<float>> matrix = TileClient::floatsFromBase64(*tile.matrix);
    if (!matrix || qint64(matrix->size()) != *cells)
        return std::nullopt;
    std::optional<std::vector<float>> rowSums = TileClient::floatsFromBase64(tile.rowSums);
    // Missing or ill-sized row sums do not cost the tier: they become an empty list and the matrix
    // goes on.
    if (!rowSums || qint64(rowSums->size()) != tile.nBins)
        rowSums.emplace();
    return MatrixPayload{tile.nBins, tile.resolution, std::move(tile.chromosomes), std::move(*matrix),
                         std::move(*rowSums)};
}

void IdeogramViewModel::applyMatrixPayload(MatrixPayload payload)
{
    if (m_matrixResolution != 0 && payload.resolution >= m_matrixResolution)
        return;
    if (std::optional<PreparedTier> tier = prepareTier(std::move(payload)))
        publishTier(std::move(*tier));
}

std::optional<IdeogramViewModel::PreparedTier> IdeogramViewModel::prepareTier(MatrixPayload payload)
{
    // Saved before the move: the service still counts its bins this way, and fetchLinkagePoiRow
    // needs the number to check a reply's length.
    const qint64 originalBins = payload.nBins;
    std::optional<Subset> subset = primarySubset(std::move(payload));
    if (!subset)
        return std::nullopt; // a layout outside its matrix: the tier is dropped
    std::optional<LinkageRange> range = linkageRange(subset->payload.matrix, subset->payload.nBins);
    return PreparedTier{std::move(*subset), originalBins, range};
}

// Moves a prepared tier into the published fields, unless one at least as fine is there. With
// 1'000'000 shown, a late 10'000'000 tier is dropped.
void IdeogramViewModel::publishTier(PreparedTier tier)
{
    // Checked again here: a finer tier may have been published meanwhile.
    if (m_matrixResolution != 0 && tier.subset.payload.resolution >= m_matrixResolution)
        return;
    core::StallLabel label("IdeogramViewModel.publishTier");
    m_matrixOriginalTotalBins = tier.originalBins;
    m_matrixPrimaryToOriginal = std::move(tier.subset.binMap);
    MatrixPayload &p = tier.subset.payload;
    m_matrixChromBins = std::move(p.chromosomes);
    emit matrixChromBinsChanged();
    m_matrixTotalBins = p.nBins;
    emit matrixTotalBinsChanged();
    m_matrixResolution = p.resolution;
    emit matrixResolutionChanged();
    m_matrixRowSums = std::move(p.rowSums);
    emit matrixRowSumsChanged();
    m_fullMatrix = std::move(p.matrix);
    emit fullMatrixChanged();
    // Raised after the layout, row sums and matrix are all in place. Before this, a slot can see
    // the new layout beside the old matrix.
    ++m_matrixVersion;
    emit matrixVersionChanged();
    setMatrixState(LoadState::loaded());
    setLoadingStage(std::nullopt);
    if (tier.range)
        setLinkageRange(*tier.range);
}

// Reduces the matrix to the primary chromosomes and records where each kept bin came from. With
// chr1 at bins 0 to 2, chrM at 3 to 4 and chr2 at 5 to 6, the kept layout is chr1 at 0 and chr2 at
// 3, and the map is 0, 1, 2, 5, 6.
std::optional<IdeogramViewModel::Subset> IdeogramViewModel::primarySubset(MatrixPayload payload)
{
    const QStringList &primary = primaryChromosomeNames();
    bool hasAnchor = false;
    bool allPrimary = true;
    for (const ChromBinInfo &c : payload.chromosomes) {
        hasAnchor = hasAnchor || c.chrom == u"chr1" || c.chrom == u"chrX";
        allPrimary = allPrimary && primary.contains(c.chrom);
    }
    // Without chr1 or chrX the names may follow another scheme, and filtering by name could drop
    // everything; such a layout passes whole, as does one with nothing to remove.
    if (!hasAnchor || allPrimary) {
        for (const ChromBinInfo &c : payload.chromosomes)
            if (!inside(c, payload.nBins))
                return std::nullopt;
        // The empty map tells fetchLinkagePoiRow and runLinkagePoi that shown bins and the
        // service's bins are the same.
        return Subset{std::move(payload), {}};
    }

    std::vector<ChromBinInfo> kept;
    std::vector<qint64> map;
    qint64 total = 0;
    for (const ChromBinInfo &c : payload.chromosomes) {
        if (!primary.contains(c.chrom))
            continue;
        // Repeated or overlapping entries could otherwise grow the subset
        // beyond the matrix.
        if (!inside(c, payload.nBins) || c.nBins > payload.nBins - total)
            return std::nullopt;
        kept.push_back({c.chrom, total, c.nBins});
        for (qint64 b = 0; b < c.nBins; ++b)
            map.push_back(c.startBin + b);
        total += c.nBins;
    }
    const qint64 n = total;
    const qint64 from = payload.nBins;
    std::vector<float> matrix(static_cast<size_t>(n * n));
    std::vector<float> rowSums(static_cast<size_t>(n));
    for (qint64 i = 0; i < n; ++i) {
        const float *source = payload.matrix.data() + map[size_t(i)] * from;
        float *row = matrix.data() + i * n;
        float sum = 0;
        for (qint64 j = 0; j < n; ++j) {
            row[j] = source[map[size_t(j)]];
            sum += row[j];
        }
        // Summed again over the kept columns, since the service's row sums may include contacts
        // with the dropped chromosomes.
        rowSums[size_t(i)] = sum;
    }
    return Subset{MatrixPayload{n, payload.resolution, std::move(kept), std::move(matrix), std::move(rowSums)},
                  std::move(map)};
}

void IdeogramViewModel::computeLinkageRange()
{
    if (const std::optional<LinkageRange> range = linkageRange(m_fullMatrix, m_matrixTotalBins))
        setLinkageRange(*range);
}

// Sets all four limits and then signals once, so no slot sees half a range. A published tier with
// a range comes through here and replaces the user's limits.
void IdeogramViewModel::setLinkageRange(const LinkageRange &range)
{
    m_linkageGlobalLogMin = 0;
    m_linkageGlobalLogMax = range.globalLogMax;
    m_linkageUserLogMin = range.userLogMin;
    m_linkageUserLogMax = range.userLogMax;
    emit linkageRangeChanged();
}

// Derives display limits on a log1p scale: the lower from a tenth of the mean, the upper from the
// 99th percentile off the diagonal. For the 2 × 2 matrix 10, 2, 2, 6 the mean is 5 and the
// percentile 2, giving log1p(0.5), about 0.41, and log1p(2), about 1.10.
std::optional<IdeogramViewModel::LinkageRange> IdeogramViewModel::linkageRange(const std::vector<float> &matrix,
                                                                               qint64 n)
{
    if (n == 0 || qint64(matrix.size()) != n * n)
        return std::nullopt;
    qint64 count = 0;
    float sum = 0;
    std::vector<float> collected;
    collected.reserve(matrix.size());
    for (qint64 i = 0; i < n; ++i) {
        const float *row = matrix.data() + i * n;
        for (qint64 j = 0; j < n; ++j) {
            const float v = row[j];
            // Only finite positive values: one infinity would flatten the scale.
            if (!(v > 0) || !std::isfinite(v))
                continue;
            ++count;
            sum += v;
            if (i != j)
                collected.push_back(v);
        }
    }
    if (count == 0 || collected.empty())
        return std::nullopt;
    const size_t k = collected.size();
    const size_t idx = std::min(k - 1, size_t(double(k) * 0.99));
    // Puts the wanted value in its sorted place without sorting the rest, which matters with up to
    // one value per matrix cell.
    std::nth_element(collected.begin(), collected.begin() + qsizetype(idx), collected.end());
    const float p = collected[idx];
    const float lo = std::log1p(std::max(sum / float(count) / 10.0f, 0.0f));
    const float hi = std::log1p(std::max(p, 1e-6f));
    return LinkageRange{hi, lo, hi};
}

// Lays the primary chromosomes end to end in their usual order, rounding each up to whole bins.
// chr21 with 46'709'983 bp at 2'000'000 gives 23 full bins and a part, so 24.
std::vector<ChromBinInfo> IdeogramViewModel::chromBinLayout(const std::map<QString, qint64> &sizes,
                                                            qint64 resolution)
{
    std::vector<ChromBinInfo> out;
    if (resolution < 1)
        return out;
    qint64 total = 0;
    for (const QString &name : primaryChromosomeNames()) {
        const auto it = sizes.find(name);
        if (it == sizes.end() || it->second < 1)
            continue;
        const qint64 bins = it->second / resolution + (it->second % resolution ? 1 : 0);
        out.push_back({name, total, bins});
        total += bins;
    }
    return out;
}

// --- Point-of-interest rows ---

QCoro::Task<std::optional<std::vector<float>>> IdeogramViewModel::fetchPoiValues(core::HttpRequest request)
{
    try {
        // Sent without a cancel token: a row no longer wanted can still arrive, and the callers'
        // counters reject it.
        const core::HttpReply reply = co_await TileClient::client().send(std::move(request));
        co_return TileClient::floatsFromBase64(json::decode<PoiRowResponse>(reply.body).row);
    } catch (const std::exception &) {
        co_return std::nullopt; // every failure is silent: the row stays as it was
    }
}

// Asks for one row of the shown matrix. If the matrix is a subset, the bin is first translated to
// the service's numbering: with the map 0, 1, 2, 5, 6, shown bin 3 is sent as 5 and the reply must
// hold the original bin count.
void IdeogramViewModel::fetchLinkagePoiRow(qint64 bin)
{
    if (m_connectedSrc.isEmpty() || m_matrixTotalBins < 1 || m_matrixResolution < 1)
        return;
    const std::vector<qint64> &map = m_matrixPrimaryToOriginal;
    qint64 expected = m_matrixTotalBins;
    qint64 sent = bin;
    if (!map.empty()) {
        expected = m_matrixOriginalTotalBins;
        if (bin >= 0 && bin < qint64(map.size()))
            sent = map[size_t(bin)];
    }
    // The map and counts go by value, because a new tier or load can replace the members while the
    // request runs. The raised request number makes earlier requests stale.
    runLinkagePoi(m_connectedSrc, sent, m_matrixResolution, map, m_matrixTotalBins, expected,
                  m_linkagePoiSequence, ++m_linkagePoiRequest);
}

QCoro::Task<void> IdeogramViewModel::runLinkagePoi(QString src, qint64 bin, qint64 resolution,
                                                   std::vector<qint64> map, qint64 shown,
                                                   qint64 expected, qint64 seq, qint64 request)
{
    QPointer<IdeogramViewModel> self(this);
    std::optional<std::vector<float>> fetched = co_await fetchPoiValues(poiRequest(src, bin, resolution, false));
    if (!fetched)
        co_return;
    std::vector<float> values = std::move(*fetched);
    // The length must match the layout asked for, and both counters must be unchanged: a clear
    // raises the first and a newer fetch the second.
    if (!self || qint64(values.size()) != expected || m_linkagePoiSequence != seq ||
        m_linkagePoiRequest != request)
        co_return;
    if (!map.empty()) {
        std::vector<float> row;
        row.reserve(size_t(shown));
        for (qint64 i = 0; i < shown && i < qint64(map.size()); ++i) {
            const qint64 from = map[size_t(i)];
            if (from < 0 || from >= qint64(values.size()))
                co_return;
            row.push_back(values[size_t(from)]);
        }
        values = std::move(row);
    }
    m_linkagePoiRow = std::move(values);
    emit linkagePoiRowChanged();
}

// The counterpart for the chromosome profiles. Bins follow the summary tile's own layout and
// resolution, which is not reduced, so no map is needed.
void IdeogramViewModel::fetchPoiLinkage(qint64 bin)
{
    if (m_connectedSrc.isEmpty() || m_totalBins < 1)
        return;
    runPoiLinkage(m_connectedSrc, bin, m_usedResolution, m_totalBins, m_chromBins, m_poiSequence,
                  ++m_poiRequest);
}

QCoro::Task<void> IdeogramViewModel::runPoiLinkage(QString src, qint64 bin, qint64 resolution,
                                                   qint64 expected, std::vector<ChromBinInfo> layout,
                                                   qint64 seq, qint64 request)
{
    QPointer<IdeogramViewModel> self(this);
    const std::optional<std::vector<float>> values =
        co_await fetchPoiValues(poiRequest(src, bin, resolution, true));
    if (!values || !self || qint64(values->size()) != expected)
        co_return;
    Profiles slices = sliceByLayout(*values, layout);
    if (m_poiSequence != seq || m_poiRequest != request)
        co_return;
    m_poiLinkage = std::move(slices);
    emit poiLinkageChanged();
}

void IdeogramViewModel::clearLinkagePoi()
{
    // Makes a reply still on its way stale, which would otherwise bring the cleared row back.
    ++m_linkagePoiSequence;
    m_linkagePoiRow.clear();
    emit linkagePoiRowChanged();
}

void IdeogramViewModel::clearPoiLinkage()
{
    // A separate counter from the matrix row's, so clearing one display leaves requests of the
    // other valid.
    ++m_poiSequence;
    m_poiLinkage.clear();
    emit poiLinkageChanged();
}
