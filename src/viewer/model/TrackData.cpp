// The annotation tracks under the map: gene models, BED features and VCF
// variants through TileClient, and the ChIP-seq signal from "track/bigwig".
// Each load is restarted by fetchTracks; only the newest publishes, and a
// failed request leaves its track empty without a message.

#include "core/Settings.h"
#include "dataservice/TileClient.h"
#include "viewer/model/BasePairMath.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr qint64 defaultMaxSpanBp = 5'000'000;
// Cap on the bins requested for one region. With the divisors used below it is reached at 5 Mb in
// multi mode and 2.5 Mb in single mode; from there on wider spans get wider bins, not more of
// them.
constexpr qint64 maxChipBins = 1'000;

// The widest span a track setting allows: k Mb for a setting k >= 1, else 5 Mb.
qint64 maxSpanBp(const QString &key)
{
    const qint64 mb = core::Settings::instance().intValue(key, 0);
    if (mb < 1)
        return defaultMaxSpanBp;
    qint64 limit;
    // A setting of 3 gives 3,000,000 bp. A product that does not fit 64 bits counts as no limit,
    // where a wrapped value could be negative and shut out every region.
    if (__builtin_mul_overflow(mb, qint64(1'000'000), &limit))
        return bp::noUpperBound;
    return limit;
}

qint64 span(const RegionSpec &r) { return bp::sub(r.endBp, r.startBp); }

// The query is built in a plain function: GCC mishandles some braced
// initialisers inside coroutines.
core::HttpRequest bigWigRequest(const RegionSpec &region, const QString &src, qint64 bins)
{
    core::HttpRequest request = TileClient::makeGetRequest(QStringLiteral("track/bigwig"),
                                                           {{QStringLiteral("src"), src},
                                                            {QStringLiteral("chrom"), region.chrom},
                                                            {QStringLiteral("start"), QString::number(region.startBp)},
                                                            {QStringLiteral("end"), QString::number(region.endBp)},
                                                            {QStringLiteral("bins"), QString::number(bins)}});
    request.timeout = 60s;
    return request;
}

} // namespace

// Starts the loads and returns without waiting for their replies. The two groups have separate
// tokens and publish independently, so slow signal requests do not hold back genes, BED features
// or variants.
void MultiRegionViewModel::fetchTracks()
{
    loadTracks(m_trackFetchTask.renew());
    fetchChipTracks(m_chipFetchTask.renew());
    fetchReads();
}

// --- Genes, BED and VCF ---

QCoro::Task<void> MultiRegionViewModel::loadTracks(core::CancelToken token)
{
    // The view model can be destroyed while a reply is awaited, so self is tested before the first
    // setter runs.
    QPointer<MultiRegionViewModel> self(this);
    // Copies, because the visible regions may move during the awaits while these requests must
    // keep describing one view.
    const RegionSpec a = regionA();
    const RegionSpec b = regionB();
    // Six loads at once; region B is loaded in single mode too.
    auto bedA = fetchBedFeatures(m_bedSrcA, a.chrom, a.startBp, a.endBp, token);
    auto vcfA = fetchVcfVariants(m_vcfSrcA, a.chrom, a.startBp, a.endBp, token);
    auto bedB = fetchBedFeatures(m_bedSrcB, b.chrom, b.startBp, b.endBp, token);
    auto vcfB = fetchVcfVariants(m_vcfSrcB, b.chrom, b.startBp, b.endBp, token);
    auto genesA = fetchGenes(a.chrom, a.startBp, a.endBp, token);
    auto genesB = fetchGenes(b.chrom, b.startBp, b.endBp, token);

    // QCoro tasks start running when they are called, so these awaits just collect results. Their
    // order does not serialise the requests, and the total wait is about that of the slowest one.
    std::vector<BedFeature> bedFeaturesA = co_await std::move(bedA);
    std::vector<VcfVariant> vcfVariantsA = co_await std::move(vcfA);
    std::vector<BedFeature> bedFeaturesB = co_await std::move(bedB);
    std::vector<VcfVariant> vcfVariantsB = co_await std::move(vcfB);
    std::vector<GenomicTranscript> transcriptsA = co_await std::move(genesA);
    std::vector<GenomicTranscript> transcriptsB = co_await std::move(genesB);
    if (token.isCancelled() || !self)
        co_return;
    // The six lists are published together after the last reply, so tracks from different views
    // are never mixed. A cancelled load leaves the lists as they were.
    setBedFeaturesA(std::move(bedFeaturesA));
    setVcfVariantsA(std::move(vcfVariantsA));
    setBedFeaturesB(std::move(bedFeaturesB));
    setVcfVariantsB(std::move(vcfVariantsB));
    setGenesA(std::move(transcriptsA));
    setGenesB(std::move(transcriptsB));
}

// Works on its by-value parameters alone and touches no member after suspending, which is why it
// needs no QPointer. With no source chosen it sends no request and yields an empty list, as a
// failure does.
QCoro::Task<std::vector<BedFeature>> MultiRegionViewModel::fetchBedFeatures(std::optional<QString> src, QString chrom,
                                                                            qint64 start, qint64 end,
                                                                            core::CancelToken token)
{
    if (!src)
        co_return {};
    try {
        BedResponse reply = co_await TileClient::fetchBedTrack(*src, chrom, start, end, token);
        if (token.isCancelled())
            co_return {};
        co_return std::move(reply.features);
    } catch (const std::exception &) {
        co_return {};
    }
}

QCoro::Task<std::vector<VcfVariant>> MultiRegionViewModel::fetchVcfVariants(std::optional<QString> src, QString chrom,
                                                                            qint64 start, qint64 end,
                                                                            core::CancelToken token)
{
    if (!src)
        co_return {};
    try {
        VcfResponse reply = co_await TileClient::fetchVcfTrack(*src, chrom, start, end, token);
        if (token.isCancelled())
            co_return {};
        co_return std::move(reply.variants);
    } catch (const std::exception &) {
        co_return {};
    }
}

QCoro::Task<std::vector<GenomicTranscript>> MultiRegionViewModel::fetchGenes(QString chrom, qint64 start, qint64 end,
                                                                             core::CancelToken token)
{
    const qint64 s = bp::sub(end, start);
    // The limit applies to the visible span, before widening, so a request may cover up to twice
    // the limit. An empty or inverted region ends here too.
    if (s <= 0 || s > maxSpanBp(QStringLiteral("trackGeneMaxSpanMb")))
        co_return {};
    // The region widened by half its span on each side, so short pans stay
    // covered; floored at 0, not capped at the chromosome's end.
    const qint64 half = bp::truncate(double(s) * 0.5);
    // For 200,000 to 1,200,000 half is 500,000: the start would be -300,000 and becomes 0, the end
    // becomes 1,700,000. What is cut off on the left is not added on the right.
    const qint64 from = std::max<qint64>(bp::sub(start, half), 0);
    const qint64 to = bp::add(end, half);
    try {
        GeneResponse reply = co_await TileClient::fetchGeneTrack(chrom, from, to, token);
        if (token.isCancelled())
            co_return {};
        co_return filterGenes(std::move(reply.transcripts));
    } catch (const std::exception &) {
        co_return {};
    }
}

std::vector<GenomicTranscript> MultiRegionViewModel::filterGenes(std::vector<GenomicTranscript> transcripts)
{
    // Drops transcripts that carry an Ensembl gene identifier in place of a gene symbol. The match
    // is case-sensitive and looks at the start of the name.
    std::erase_if(transcripts, [](const GenomicTranscript &t) { return t.geneName.startsWith(QLatin1String("ENSG")); });
    return transcripts;
}

// --- ChIP-seq signal ---

QCoro::Task<void> MultiRegionViewModel::fetchChipTracks(core::CancelToken token)
{
    QPointer<MultiRegionViewModel> self(this);
    const RegionSpec regA = regionA();
    const RegionSpec regB = regionB();
    const qint64 spanA = span(regA);
    const qint64 spanB = span(regB);
    const qint64 limit = maxSpanBp(QStringLiteral("trackChipMaxSpanMb"));
    const bool aWithin = spanA <= limit;
    const bool bWithin = spanB <= limit;
    // Nothing can be requested, so the old signal is cleared at once. This runs before any
    // suspension, still inside the call from fetchTracks, and so needs no token check.
    if (!aWithin && !bWithin) {
        setChipDataA({});
        setChipDataB({});
        setChipDataRegionA(std::nullopt);
        setChipDataRegionB(std::nullopt);
        co_return;
    }

    const bool multi = m_viewMode == ViewMode::multi;
    const qint64 divisor = multi ? 5'000 : 2'500;
    // Integer division, then clamped: 2,000,000 bp gives 400 bins in multi mode and 800 in single
    // mode. A span below the divisor gives 0, raised to 1.
    const qint64 binsA = std::clamp<qint64>(spanA / divisor, 1, maxChipBins);
    const qint64 binsB = std::clamp<qint64>(spanB / divisor, 1, maxChipBins);

    // Shared ownership keeps the collection alive for each child that still has a result to store.
    auto results = std::make_shared<ChipResults>();
    std::vector<QCoro::Task<void>> children;
    for (const ChipTrackDef &track : m_userBigWigTracks) {
        // A region that is too wide or empty is skipped by itself; the other one still gets its
        // requests.
        if (spanA >= 1 && aWithin)
            children.push_back(collectChipResults(requestBigWig(regA, true, track, binsA, token), results));
        if (multi && spanB >= 1 && bWithin)
            children.push_back(collectChipResults(requestBigWig(regB, false, track, binsB, token), results));
    }
    for (QCoro::Task<void> &child : children)
        co_await std::move(child);
    // requestBigWig turns exceptions into empty values, so an aborted request can look like an
    // ordinary result. Without this test those empties would replace the signal of a newer load.
    if (token.isCancelled() || !self)
        co_return;
    setChipDataA(std::move(results->regionA));
    setChipDataB(std::move(results->regionB));
    // The regions the bins were computed for, not the current ones, which may have moved
    // meanwhile. They are set even for a region that was skipped and has no values.
    setChipDataRegionA(regA);
    setChipDataRegionB(regB);
}

// Wraps one request so that its values are stored when they arrive, whatever the order in which
// fetchChipTracks awaits the children.
QCoro::Task<void> MultiRegionViewModel::collectChipResults(QCoro::Task<ChipResult> child,
                                                           std::shared_ptr<ChipResults> into)
{
    ChipResult result = co_await std::move(child);
    // Results are stored as they arrive: a later one for the same name wins.
    ChipData &data = result.isRegionA ? into->regionA : into->regionB;
    data.insert(result.trackName, std::move(result.values));
}

QCoro::Task<MultiRegionViewModel::ChipResult> MultiRegionViewModel::requestBigWig(RegionSpec region, bool isRegionA,
                                                                                  ChipTrackDef track, qint64 bins,
                                                                                  core::CancelToken token)
{
    try {
        BigWigResponse reply = co_await TileClient::getJSON<BigWigResponse>(bigWigRequest(region, track.src, bins),
                                                                            TileClient::longSession(), token);
        co_return ChipResult{track.name, isRegionA, std::move(reply.values)};
    } catch (const std::exception &) {
        // The failed track keeps its name and side, so it is stored with empty values and the
        // awaits for the other tracks go on.
        co_return ChipResult{track.name, isRegionA, {}};
    }
}
