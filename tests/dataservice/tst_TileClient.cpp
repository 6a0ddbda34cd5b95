/*
 * Runs TileClient against a local HTTP server and checks both what it sends and what it makes of
 * the replies. A test scripts or routes an endpoint, awaits the client's coroutine, then reads the
 * server's log of requests. The later tests deal with timing: pauses between repeats, cancelling,
 * and the limit of four transfers at once. They mix waits that turn the event loop with waits that
 * block it, and in some tests that difference is the very thing under test. Server and client are
 * set up anew for each test, so request counts start from zero.
 */
#include "Await.h"
#include "Backend.h"
#include "TestMain.h"
#include "TileBackend.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using backend::Reply;
using testsupport::await;

namespace {

const QByteArray geneJson = R"({"name":"MYC","chrom":"chr8","start":127735434,"end":127742951,"strand":"+"})";
const QByteArray infoJson = R"({"resolutions":[5000],"chromosomes":["chr1"],"chromsizes":{"chr1":1000}})";

// Keeps the order and any repeats, so a comparison also fails on swapped or doubled parameters.
QStringList itemNames(const backend::Request &r)
{
    QStringList names;
    for (const auto &item : r.query)
        names << item.name;
    return names;
}

// Arrival times of the requests a route received, in ms since the fixture began.
struct Arrivals {
    // Guards times: route handlers add to it on the server's side while the test reads it.
    std::mutex mutex;
    std::vector<qint64> times;
    // Must be started before the route is installed, since note() reads it on the first request.
    QElapsedTimer clock;

    void note()
    {
        std::lock_guard lock(mutex);
        times.push_back(clock.elapsed());
    }
    // Returns a copy, so the test can work on it without holding the lock.
    std::vector<qint64> snapshot()
    {
        std::lock_guard lock(mutex);
        return times;
    }
};

} // namespace

class TileClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    // Filled by startTileBackend and handed back to stopTileBackend around each test. TileClient's
    // calls are static, so the tests use these two members just for set-up, scripting and logs.
    std::unique_ptr<CloudClient> client;

private slots:
    void init()
    {
        startTileBackend(server, client);
    }
    void cleanup() { stopTileBackend(server, client); }

    void baseURLs()
    {
        QCOMPARE(serviceBaseURL(), server->baseUrl());
        QCOMPARE(localSidecarBaseURL(), QUrl("http://127.0.0.1:56231"));
        QCOMPARE(TileClient::serviceURL("genes/lookup").path(), QStringLiteral("/genes/lookup"));
    }

    // Without a refresh the parameter is left out altogether, not sent as 0. The one scripted
    // reply serves both calls.
    void fetchInfoSendsRefreshOnlyWhenAsked()
    {
        server->script("GET", "/info", {Reply::json(infoJson)});
        const InfoResponse info = await(TileClient::fetchInfo("s3://bucket/a.mcool", false));
        QCOMPARE(info.resolutions, std::vector<qint64>{5000});
        await(TileClient::fetchInfo("s3://bucket/a.mcool", true));

        const auto log = server->requests("GET", "/info");
        QCOMPARE(log.size(), size_t(2));
        QCOMPARE(itemNames(log[0]), QStringList{"src"});
        QCOMPARE(log[0].queryValue("src"), std::optional<QString>("s3://bucket/a.mcool"));
        QCOMPARE(itemNames(log[1]), (QStringList{"src", "refresh"}));
        QCOMPARE(log[1].queryValue("refresh"), std::optional<QString>("1"));
        QCOMPARE(log[0].header("Authorization").value_or(""), QByteArray("Bearer A1"));
    }

    void queryValuesAreFullyEncoded()
    {
        server->script("GET", "/genes/search", {Reply::json(R"({"matches":[]})")});
        const QString prefix = QStringLiteral("a+b&c=d é/?#%");
        await(TileClient::searchGenes(prefix, 8));
        const auto r = server->requests("GET", "/genes/search").at(0);
        QCOMPARE(itemNames(r), (QStringList{"prefix", "limit"}));
        // A literal "+" has to become %2B, because many servers read a bare plus in a query as a
        // space. The space itself becomes %20, and é becomes the two bytes of its UTF-8 form.
        QCOMPARE(r.query[0].rawValue, QByteArray("a%2Bb%26c%3Dd%20%C3%A9%2F%3F%23%25"));
        QCOMPARE(r.query[0].value, prefix);
        QCOMPARE(r.query[1].rawValue, QByteArray("8"));

        // An empty value is still sent, with nothing after "=".
        server->script("GET", "/track/bed", {Reply::json(R"({"features":[],"truncated":false})")});
        // The negative start goes out unchanged: the client does not clamp the range.
        await(TileClient::fetchBedTrack("", "chr1", -5, 10));
        const auto bed = server->requests("GET", "/track/bed").at(0);
        QCOMPARE(bed.rawPath, QByteArray("/track/bed?src=&chrom=chr1&start=-5&end=10"));
    }

    void trackRequests()
    {
        // The variant carries just three fields, so this also shows that the others may be absent.
        server->script("GET", "/track/vcf", {Reply::json(
            R"({"variants":[{"chrom":"chr1","pos":5,"ref":"A"}],"truncated":true})")});
        server->script("GET", "/track/genes", {Reply::json(R"({"transcripts":[],"truncated":false})")});
        const VcfResponse vcf = await(TileClient::fetchVcfTrack("/data/x.vcf", "chr1", 0, 100));
        QVERIFY(vcf.truncated);
        QCOMPARE(vcf.variants.size(), size_t(1));
        await(TileClient::fetchGeneTrack("chr2", 1, 2));
        QCOMPARE(itemNames(server->requests("GET", "/track/vcf").at(0)),
                 (QStringList{"src", "chrom", "start", "end"}));
        QCOMPARE(itemNames(server->requests("GET", "/track/genes").at(0)),
                 (QStringList{"chrom", "start", "end"}));
    }

    // For these two calls a 404 is an answer, "no such gene", and gives an empty optional. Other
    // error codes still throw, and for fetchInfo a 404 is an error like any other.
    void notFoundIsNoMatchOnlyForLookupAndDescription()
    {
        server->script("GET", "/genes/lookup", {Reply::json(R"({"detail":"no"})", 404)});
        server->script("GET", "/genes/description", {Reply::json(R"({"detail":"no"})", 404)});
        QVERIFY(!await(TileClient::lookupGene("NOPE")));
        QVERIFY(!await(TileClient::fetchGeneDescription("NOPE")));

        // Scripting a route again replaces its earlier replies, so the same call now meets a
        // different status.
        server->script("GET", "/genes/lookup", {Reply::text("bad name", 400)});
        try {
            await(TileClient::lookupGene("?"));
            QFAIL("expected an error");
        } catch (const TileClientError &e) {
            QCOMPARE(e.kind(), TileClientError::Case::httpError);
            QCOMPARE(e.statusCode(), 400);
            QCOMPARE(e.body(), QStringLiteral("bad name"));
            QCOMPARE(e.description(), QStringLiteral("Sidecar returned HTTP 400: bad name"));
        }
        server->script("GET", "/genes/lookup", {Reply::json(geneJson)});
        QCOMPARE(await(TileClient::lookupGene("myc"))->name, QStringLiteral("MYC"));

        server->script("GET", "/info", {Reply::json(R"({"detail":"gone"})", 404)});
        QVERIFY_THROWS_EXCEPTION(TileClientError, await(TileClient::fetchInfo("x", false)));
    }

    void errorTexts()
    {
        // These bytes can't begin valid UTF-8. The error then carries a fixed placeholder instead
        // of a half-decoded body.
        server->script("GET", "/genes/search", {Reply::text(QByteArray("\xff\xfe oops"), 500)});
        try {
            await(TileClient::searchGenes("a", 8));
            QFAIL("expected an error");
        } catch (const TileClientError &e) {
            QCOMPARE(e.body(), QStringLiteral("<non-UTF-8 body>"));
            QVERIFY(e.description().endsWith(QStringLiteral(": <non-UTF-8 body>")));
            QCOMPARE(QString::fromStdString(e.what()), e.description());
        }
        QCOMPARE(server->count("GET", "/genes/search"), 1); // a 500 is not repeated

        // A reply without a status must not pass as a success merely because it carries no error
        // code.
        core::HttpReply notHttp; // no status: another scheme answered
        QVERIFY_THROWS_EXCEPTION(TileClientError, TileClient::checkStatus(notHttp));
        QCOMPARE(TileClientError::unexpectedResponse().description(),
                 QStringLiteral("Received a non-HTTP response from the sidecar."));
        QCOMPARE(TileClientError::missingHeaders().description(),
                 QStringLiteral("Binary tile response missing required shape/metadata headers."));
    }

    // The reply has status 200 but lacks resolutions. The decoder's exception reaches the caller
    // as it is, not wrapped in a TileClientError, so callers have to expect both types.
    void undecodableSuccessIsTheDecodersError()
    {
        server->script("GET", "/info", {Reply::json(R"({"chromosomes":[],"chromsizes":{}})")});
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, await(TileClient::fetchInfo("x", false)));
    }

    void repeatsAfter503ThenSucceeds()
    {
        // Shared pointers, because the route stays installed until cleanup and its handler could
        // otherwise refer to locals of a test that has already returned.
        auto arrivals = std::make_shared<Arrivals>();
        arrivals->clock.start();
        auto n = std::make_shared<std::atomic<int>>(0);
        server->route("GET", "/info", [arrivals, n](const backend::Request &) {
            arrivals->note();
            return (*n)++ == 0 ? Reply::text("busy", 503) : Reply::json(infoJson);
        });
        const InfoResponse info = await(TileClient::fetchInfo("x", false));
        QCOMPARE(info.chromosomes, QStringList{"chr1"});
        const auto t = arrivals->snapshot();
        QCOMPARE(t.size(), size_t(2));
        // Qt's coarse timers may fire up to 5% early.
        QVERIFY2(t[1] - t[0] >= 180, qPrintable(QString::number(t[1] - t[0])));
        // The upper bound tells the first pause of 200 ms from the next one of 500 ms, which even
        // when 5% early would last 475 ms.
        QVERIFY(t[1] - t[0] < 450);
    }

    // Four attempts are made with three pauses between them. The replies are numbered, so "gateway
    // 4" proves that the error comes from the last one and not the first.
    void fourBusyRepliesSurfaceTheLast()
    {
        auto arrivals = std::make_shared<Arrivals>();
        arrivals->clock.start();
        auto n = std::make_shared<std::atomic<int>>(0);
        server->route("GET", "/genes/search", [arrivals, n](const backend::Request &) {
            arrivals->note();
            return Reply::text("gateway " + QByteArray::number(++*n), 502);
        });
        try {
            await(TileClient::searchGenes("a", 8));
            QFAIL("expected an error");
        } catch (const TileClientError &e) {
            QCOMPARE(e.statusCode(), 502);
            QCOMPARE(e.body(), QStringLiteral("gateway 4"));
        }
        // Leaves time for a fifth request to show up if the client were to send one straight away.
        QTest::qWait(300);
        const auto t = arrivals->snapshot();
        QCOMPARE(t.size(), size_t(4));
        const qint64 expected[] = {200, 500, 1500};
        for (int i = 0; i < 3; ++i) {
            const qint64 gap = t[i + 1] - t[i];
            // Allows a timer to be 10% early and 250 ms late. For the first pause that means from
            // 180 to below 450 ms, for the last from 1350 to below 1750 ms.
            QVERIFY2(gap >= expected[i] * 9 / 10 && gap < expected[i] + 250,
                     qPrintable(QStringLiteral("pause %1: %2 ms").arg(i).arg(gap)));
        }
    }

    void repeatsResendTheSameBody()
    {
        server->script("POST", "/tiles", {Reply::text("", 503), Reply::json(R"({"results":[]})")});
        BatchTileRequest r;
        r.src = "a";
        r.chrom = "chr1";
        QVERIFY(await(TileClient::fetchTilesBatch({r})).empty());
        const auto log = server->requests("POST", "/tiles");
        QCOMPARE(log.size(), size_t(2));
        QCOMPARE(log[1].body, log[0].body);
        // Without this check, two empty bodies would also count as equal.
        QVERIFY(!log[0].body.isEmpty());
    }

    void cancellingDuringThePauseSendsNothingMore()
    {
        server->script("GET", "/info", {Reply::text("busy", 503)});
        core::CancelToken token;
        // The coroutine starts running when it is called, so the request goes out before anything
        // awaits the task.
        auto task = TileClient::fetchInfo("x", false, token);
        // The second busy reply starts a pause of 500 ms: the cancel lands in
        // it even when the machine is slow.
        QVERIFY(testsupport::spinUntil([&] { return server->count("GET", "/info") == 2; }));
        // The count rises when the second request arrives. This wait lets its reply get back to
        // the client, so that the pause has begun before the cancel.
        QTest::qWait(50);
        token.cancel();
        QVERIFY_THROWS_EXCEPTION(core::Cancelled, await(std::move(task)));
        QTest::qWait(700); // past the pause
        QCOMPARE(server->count("GET", "/info"), 2);
    }

    void atMostFourTransfersPerHost()
    {
        auto active = std::make_shared<std::atomic<int>>(0);
        auto peak = std::make_shared<std::atomic<int>>(0);
        server->route("GET", "/track/genes", [active, peak](const backend::Request &) {
            const int now = ++*active;
            int seen = peak->load();
            // Raises peak to now without losing a higher value from another handler. A failed
            // exchange reloads seen, and the loop ends once the stored peak is at least as high.
            while (now > seen && !peak->compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(150ms);
            // Counted down before the reply is sent. Otherwise the client could start the next
            // transfer while this one still counted, and the peak would read 5.
            --*active;
            return Reply::json(R"({"transcripts":[],"truncated":false})");
        });
        std::vector<QCoro::Task<GeneResponse>> tasks;
        core::CancelToken cancelled;
        // Four of the six start at once and two wait. The request made after them therefore joins
        // the queue, which is what makes it possible to cancel it unsent.
        for (int i = 0; i < 6; ++i)
            tasks.push_back(TileClient::fetchGeneTrack("chr1", i, i + 1));
        // A waiting request that is cancelled leaves the queue without sending.
        auto dropped = TileClient::fetchGeneTrack("chr1", 99, 100, cancelled);
        cancelled.cancel();
        QVERIFY_THROWS_EXCEPTION(core::Cancelled, await(std::move(dropped)));
        for (auto &t : tasks)
            await(std::move(t));
        QCOMPARE(peak->load(), 4);
        // The dropped request is missing from the count: seven were asked for and six arrived.
        QCOMPARE(server->count("GET", "/track/genes"), 6);
        // The slots all came back: four more run at once again.
        peak->store(0);
        std::vector<QCoro::Task<GeneResponse>> again;
        for (int i = 0; i < 4; ++i)
            again.push_back(TileClient::fetchGeneTrack("chr1", i, i + 1));
        for (auto &t : again)
            await(std::move(t));
        QCOMPARE(peak->load(), 4);
    }

    // A tile batch is a POST: it reaches the service while the GUI thread is
    // busy (a new map's first paint), not once that thread turns again.
    void aTileBatchLeavesWhileTheWindowIsBusy()
    {
        server->script("POST", "/tiles", {Reply::json(R"({"results":[]})")});
        BatchTileRequest one;
        one.src = QStringLiteral("s3://bucket/a.mcool");
        one.chrom = QStringLiteral("chr1");
        one.start = 0;
        one.end = 1000;
        one.resolution = 5000;
        auto task = TileClient::fetchTilesBatch({one});
        QElapsedTimer clock;
        clock.start();
        // Sleeps instead of using qWait or spinUntil, because those turn the event loop and would
        // hide a request that depends on it. The time limit makes a failure end the test instead
        // of hanging it.
        while (server->count("POST", "/tiles") == 0 && clock.elapsed() < 10000)
            std::this_thread::sleep_for(5ms);
        QCOMPARE(server->count("POST", "/tiles"), 1);
        QVERIFY(await(std::move(task)).empty());
    }

    // A cancelled transfer gives its slot back at the cancel, not a turn later
    // when its task resumes: the request that replaces it (a jump's new fetch)
    // goes out before the window's next paint. Here the event loop does not
    // turn at all while the new request is waited for.
    void aCancelledTransferFreesItsSlotAtOnce()
    {
        auto held = std::make_shared<std::atomic<bool>>(true);
        server->route("GET", "/track/genes", [held](const backend::Request &r) {
            // Requests stay blocked here while held is true, except the one starting at 99, which
            // is answered at once and stands for the replacement fetch.
            if (r.queryValue("start") != std::optional<QString>("99"))
                while (held->load())
                    std::this_thread::sleep_for(5ms);
            return Reply::json(R"({"transcripts":[],"truncated":false})");
        });
        // A failed check returns early, and without this guard the blocked handlers would go on
        // looping.
        const auto release = qScopeGuard([&] { held->store(false); });
        std::vector<core::CancelToken> tokens(4);
        std::vector<QCoro::Task<GeneResponse>> tasks;
        for (int i = 0; i < 4; ++i)
            tasks.push_back(TileClient::fetchGeneTrack("chr1", i, i + 1, tokens[i]));
        // Turning the event loop is fine at this point. Four arrivals mean that the four slots are
        // taken and their handlers are holding them.
        QVERIFY(testsupport::spinUntil([&] { return server->count("GET", "/track/genes") == 4; }));

        tokens[0].cancel();
        auto next = TileClient::fetchGeneTrack("chr1", 99, 100);
        QElapsedTimer clock;
        clock.start();
        // Four requests are already logged, so the fifth is the new one. It can arrive only if the
        // cancel itself freed a slot, as the cancelled task has had no chance to resume.
        while (server->count("GET", "/track/genes") < 5 && clock.elapsed() < 5000)
            std::this_thread::sleep_for(5ms);
        QCOMPARE(server->count("GET", "/track/genes"), 5);

        held->store(false);
        await(std::move(next));
        // The cancelled task reports its end only now that the event loop turns again. The other
        // three were not touched and finish normally.
        QVERIFY_THROWS_EXCEPTION(core::Cancelled, await(std::move(tasks[0])));
        for (int i = 1; i < 4; ++i)
            await(std::move(tasks[i]));
        // The slots all came back: four run at once again, not five.
        held->store(true);
        std::vector<QCoro::Task<GeneResponse>> again;
        for (int i = 0; i < 5; ++i)
            again.push_back(TileClient::fetchGeneTrack("chr1", 10 + i, 11 + i));
        // Five earlier requests plus four new ones make 9, with the last still queued. Once the
        // handlers are released it goes out too, which brings the count to 10.
        QCOMPARE(testsupport::waitForQuiet([&] { return server->count("GET", "/track/genes"); }), 9);
        held->store(false);
        for (auto &t : again)
            await(std::move(t));
        QCOMPARE(server->count("GET", "/track/genes"), 10);
    }
};

KESTRINE_TEST(TileClientTest)
#include "tst_TileClient.moc"
