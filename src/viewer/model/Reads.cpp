// The sequencing reads under the map: GET "reads" for each region narrower
// than 100 kb, in display order (reads that differ from the reference first).
// A failed request shows in bamError; a cancelled one shows nothing.

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"
#include "viewer/model/BasePairMath.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr qint64 maxReadsSpanBp = 100'000;

// The limit is exclusive: a span of 99,999 bp is requested, one of exactly 100,000 bp is not.
bool wantsReads(const RegionSpec &r) { return bp::sub(r.endBp, r.startBp) < maxReadsSpanBp; }

core::HttpRequest readsRequest(const RegionSpec &region, const QString &bam, const QString &fasta,
                               const std::optional<QString> &bai)
{
    TileClient::QueryItems query{{QStringLiteral("bam"), bam},
                                 {QStringLiteral("fasta"), fasta},
                                 {QStringLiteral("chrom"), region.chrom},
                                 {QStringLiteral("start"), QString::number(region.startBp)},
                                 {QStringLiteral("end"), QString::number(region.endBp)}};
    // An unset and an empty index source are treated alike: the query then carries no "bai" item
    // at all.
    if (bai && !bai->isEmpty())
        query.append({QStringLiteral("bai"), *bai});
    core::HttpRequest request = TileClient::makeGetRequest(QStringLiteral("reads"), query);
    request.timeout = 60s;
    return request;
}

// The text users see for a failed reads request.
QString describeFailure(const std::exception &error)
{
    // The specific types are tried first; anything that matches none of them falls through to its
    // raw what() text.
    if (const auto *e = dynamic_cast<const TileClientError *>(&error))
        return e->description();
    if (dynamic_cast<const json::DecodingError *>(&error))
        return QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    if (dynamic_cast<const CloudClient::Unauthorized *>(&error))
        return QStringLiteral("Your session has expired. Sign in again.");
    return QString::fromStdString(error.what());
}

} // namespace

void MultiRegionViewModel::fetchReads()
{
    // Without both sources there is nothing to ask for; a running load goes on.
    if (!m_bamSrc || m_bamSrc->isEmpty() || !m_fastaSrc || m_fastaSrc->isEmpty())
        return;
    // The fresh token belongs to this load alone; once it is cancelled, the task drops its replies
    // instead of publishing them.
    fetchReadsTask(*m_bamSrc, *m_fastaSrc, m_bamFetchTask.renew());
}

// The sources come by value so that the coroutine frame owns its copies; references to the members
// could change or dangle while it is suspended.
QCoro::Task<void> MultiRegionViewModel::fetchReadsTask(QString bamSrc, QString fastaSrc, core::CancelToken token)
{
    // Becomes null if the model is destroyed during an await, so it has to be tested before
    // members are used again.
    QPointer<MultiRegionViewModel> self(this);
    // Regions, index source and view mode are read once, before the first await, so both requests
    // and the publishing below agree even if the model changes meanwhile.
    const RegionSpec a = regionA();
    const RegionSpec b = regionB();
    const std::optional<QString> bai = m_baiSrc;
    const bool multi = m_viewMode == ViewMode::multi;

    // A QCoro task starts running when it is created, so with both created before the first await
    // the two requests overlap. A region that is too wide gets no task.
    auto requestA = wantsReads(a) ? std::optional(requestReads(a, bamSrc, fastaSrc, bai, token)) : std::nullopt;
    auto requestB =
        multi && wantsReads(b) ? std::optional(requestReads(b, bamSrc, fastaSrc, bai, token)) : std::nullopt;
    // A reply stays empty when its region was not requested, and also when the request failed or
    // was cancelled.
    std::optional<ReadsResponse> replyA, replyB;
    if (requestA)
        replyA = co_await std::move(*requestA);
    if (requestB)
        replyB = co_await std::move(*requestB);
    if (token.isCancelled() || !self)
        co_return;

    // An empty reply still publishes: it clears the region's reads and reference and sets total
    // and start to 0, so reads of an earlier region don't linger.
    auto publish = [this](std::optional<ReadsResponse> &reply, bool regionA) {
        std::vector<ReadAlignment> reads;
        qint64 total = 0, start = 0;
        QString reference;
        if (reply) {
            reads = std::move(reply->reads);
            sortReadsForDisplay(reads);
            total = reply->totalReads;
            start = reply->start;
            reference = std::move(reply->referenceSeq);
        }
        if (regionA) {
            setReadsA(std::move(reads));
            setTotalReadsA(total);
            setReferenceSeqA(std::move(reference));
            setReadsStartA(start);
        } else {
            setReadsB(std::move(reads));
            setTotalReadsB(total);
            setReferenceSeqB(std::move(reference));
            setReadsStartB(start);
        }
    };
    const bool anyReply = replyA || replyB;
    publish(replyA, true);
    if (multi) {
        publish(replyB, false);
    } else {
        // Outside multi mode B mirrors A. The copy is taken from the members just set, because
        // publish has moved the contents out of replyA.
        setReadsB(m_readsA);
        setTotalReadsB(m_totalReadsA);
        setReferenceSeqB(m_referenceSeqA);
        setReadsStartB(m_readsStartA);
    }
    // One reply is enough to clear the error, even if the other request has just set it. With no
    // reply, bamError keeps its value.
    if (anyReply)
        setBamError(std::nullopt);
}

// Reports failures itself and returns nullopt, so the awaiting fetchReadsTask needs no handler for
// them and can still publish the other region.
QCoro::Task<std::optional<ReadsResponse>> MultiRegionViewModel::requestReads(RegionSpec region, QString bamSrc,
                                                                             QString fastaSrc,
                                                                             std::optional<QString> baiSrc,
                                                                             core::CancelToken token)
{
    QPointer<MultiRegionViewModel> self(this);
    QString failure;
    try {
        const core::HttpReply reply =
            co_await TileClient::client().send(readsRequest(region, bamSrc, fastaSrc, baiSrc), nullptr, false, token);
        // An error status is a failure of its own, whatever its body holds.
        TileClient::checkStatus(reply);
        // Decoding happens inside the try, so a malformed body is reported like a failed request.
        co_return json::decode<ReadsResponse>(reply.body);
    } catch (const core::Cancelled &) {
        co_return std::nullopt;
    } catch (const std::exception &error) {
        failure = describeFailure(error);
    }
    // A request may also fail with another error after its token was cancelled; checking the token
    // keeps such a stale failure from showing.
    if (!token.isCancelled() && self)
        setBamError(failure);
    co_return std::nullopt;
}
