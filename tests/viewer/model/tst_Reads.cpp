/*
 * Checks how the view model loads aligned reads: what fetchReads requests, how replies are sorted
 * and published for regions A and B, how failures reach bamError, and how a restart replaces a
 * running load. Each test starts with a TrackBackend whose /reads route is echoRegion, and
 * replaces that route or scripts a reply before fetching where it needs another answer. Views come
 * from readsViewModel, and fetchAndWait runs one load up to the last of its region fields. The
 * echoed replies carry the requested start and chromosome, so assertions can tell which region was
 * answered.
 */
#include "Demo.h"
#include "DemoFaults.h"
#include "TestMain.h"
#include "TrackBackend.h"
#include "ViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

using backend::Reply;
using backend::Request;
using namespace std::chrono_literals;

namespace {

// The parts of a read that decide its place in the published list; readJson fills in the rest with
// fixed values.
struct ReadSpec {
    qint64 start;
    // Moves the read's clipped start to the left: a start of 905 with 5 clipped bases gives 900.
    qint64 softClipLeft;
    // Adds one deletion, which is enough for the read to count as having events.
    bool events;
};

// Without events the mismatches list is empty and the deletions key is absent. Insertions are
// absent in both cases, so the decoder has to accept reads that lack these keys.
QJsonObject readJson(const ReadSpec &r)
{
    QJsonObject o{{"start", r.start},
                  {"end", r.start + 100},
                  {"strand", "+"},
                  {"mapq", 60},
                  {"soft_clip_left", r.softClipLeft},
                  {"soft_clip_right", 0},
                  {"mismatches", QJsonArray{}}};
    if (r.events)
        o.insert("deletions", QJsonArray{QJsonObject{{"pos", r.start + 10}, {"length", 2}}});
    return o;
}

// A negative total stands for the number of reads given, while 0 is sent as it is. The end follows
// from the reference length and not from the request: start 9,990 with 8 bases gives 9,998.
QJsonObject readsJson(qint64 start, const std::vector<ReadSpec> &reads, qint64 total = -1,
                      const QString &reference = QStringLiteral("ACGT"))
{
    QJsonArray list;
    for (const ReadSpec &r : reads)
        list.append(readJson(r));
    return {{"chrom", "chr2"},
            {"start", start},
            {"end", start + reference.size()},
            {"total_reads", total < 0 ? qint64(reads.size()) : total},
            {"reference_seq", reference},
            {"reads", list}};
}

// Answers each region with one read at the region's start.
Reply echoRegion(const Request &r)
{
    // The total of 7 differs from the single read sent, which shows that the view model takes the
    // total from the reply. The chromosome name stands in for the reference sequence, so
    // referenceSeqA and referenceSeqB reveal which region was answered.
    const qint64 start = queryInt(r, "start");
    return jsonReply(readsJson(start, {{start, 0, false}}, 7, r.queryValue("chrom").value_or("")));
}

// Keeps the order of the list, so comparing the result checks sorting as well as content.
QList<qint64> clippedStarts(const std::vector<ReadAlignment> &reads)
{
    QList<qint64> starts;
    for (const ReadAlignment &r : reads)
        starts << r.clippedStart();
    return starts;
}

} // namespace

// QTest::addColumn and QFETCH need a metatype for column types that Qt does not know.
Q_DECLARE_METATYPE(backend::Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

class ReadsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TrackBackend> m_backend;

    // Both sources are set and the region spans 10,000 bp, below the 100,000 bp limit, so
    // fetchReads will send a request. No index is set here.
    static std::unique_ptr<MultiRegionViewModel> readsViewModel()
    {
        auto vm = makeViewModel();
        vm->setBamSrc(QStringLiteral("s3://b/sample.bam"));
        vm->setFastaSrc(QStringLiteral("s3://b/hg38.fa"));
        vm->setRegionA(region("chr2", 10'000, 20'000));
        return vm;
    }

    // Runs fetchReads and waits for the load to publish.
    static void fetchAndWait(MultiRegionViewModel &vm)
    {
        // readsStartB is the last region field a load publishes. It is signalled once per load,
        // also in single mode, after a failure, and when no region was narrow enough to ask for,
        // so it works as an end marker in each of these cases. The spy has to exist before
        // fetchReads starts.
        QSignalSpy done(&vm, &MultiRegionViewModel::readsStartBChanged);
        vm.fetchReads();
        QVERIFY(testsupport::spinUntil([&] { return done.count() == 1; }));
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        m_backend = std::make_unique<TrackBackend>();
        // The default answer; a test that sets its own route or script for /reads overrides it.
        m_backend->server.route("GET", "/reads", echoRegion);
    }
    void cleanup()
    {
        // The back end goes before the settings, in reverse order of init.
        m_backend.reset();
        m_settings.reset();
    }

    // An empty index counts as no index, and no bai item is sent for it. The expected lists also
    // fix the order of the query items, with bai at the end.
    void theRequestNamesSourcesAndRegion_data()
    {
        QTest::addColumn<std::optional<QString>>("bai");
        QTest::addColumn<QStringList>("items");
        const QStringList base{"bam=s3://b/sample.bam", "fasta=s3://b/hg38.fa", "chrom=chr2", "start=10000",
                               "end=20000"};
        QTest::newRow("no index") << std::optional<QString>() << base;
        QTest::newRow("empty index") << std::optional<QString>("") << base;
        QTest::newRow("index last") << std::optional<QString>("s3://b/sample.bam.bai")
                                    << base + QStringList{"bai=s3://b/sample.bam.bai"};
    }
    void theRequestNamesSourcesAndRegion()
    {
        QFETCH(std::optional<QString>, bai);
        QFETCH(QStringList, items);
        auto vm = readsViewModel();
        vm->setBaiSrc(bai);
        fetchAndWait(*vm);
        const auto requests = m_backend->requests("/reads");
        QCOMPARE(requests.size(), 1u);
        QStringList sent;
        // Joined as name=value in the order sent, so a missing, extra or moved item fails the
        // comparison.
        for (const auto &[name, value] : queryOf(requests[0]))
            sent << name + '=' + value;
        QCOMPARE(sent, items);
        QCOMPARE(requests[0].header("Authorization"), std::optional<QByteArray>("Bearer A1"));
    }

    // Unset and empty sources are treated alike, for the BAM and for the FASTA.
    void nothingHappensWithoutBothSources_data()
    {
        QTest::addColumn<std::optional<QString>>("bam");
        QTest::addColumn<std::optional<QString>>("fasta");
        QTest::newRow("no FASTA") << std::optional<QString>("a.bam") << std::optional<QString>();
        QTest::newRow("empty FASTA") << std::optional<QString>("a.bam") << std::optional<QString>("");
        QTest::newRow("no BAM") << std::optional<QString>() << std::optional<QString>("a.fa");
        QTest::newRow("empty BAM") << std::optional<QString>("") << std::optional<QString>("a.fa");
    }
    void nothingHappensWithoutBothSources()
    {
        QFETCH(std::optional<QString>, bam);
        QFETCH(std::optional<QString>, fasta);
        // The 300 ms delay keeps the first load running while the sources are taken away, so the
        // test also covers what the second call does to a load in progress.
        m_backend->server.route("GET", "/reads", [](const Request &r) { return echoRegion(r).after(300ms); });
        auto vm = readsViewModel();
        QSignalSpy published(vm.get(), &MultiRegionViewModel::readsAChanged);
        vm->fetchReads(); // a load that keeps running
        // The first request must have arrived before the sources change; otherwise it would not be
        // certain that it was sent with both of them.
        QVERIFY(testsupport::spinUntil([&] { return m_backend->count("/reads") == 1; }));
        vm->setBamSrc(bam);
        vm->setFastaSrc(fasta);
        vm->fetchReads();
        // The second fetchReads returns without a request and without cancelling, so the first
        // load still publishes its one read.
        QVERIFY(testsupport::spinUntil([&] { return published.count() == 1; }));
        QCOMPARE(m_backend->count("/reads"), 1);
        QCOMPARE(vm->readsA().size(), 1u);
    }

    void readsWithEventsComeFirst()
    {
        m_backend->server.script(
            "GET", "/reads",
            {jsonReply(readsJson(9'990, {{60, 10, false}, {905, 5, true}, {20, 10, false}, {400, 0, true}}, 12,
                                 "ACGTACGT"))});
        auto vm = readsViewModel();
        fetchAndWait(*vm);
        // Reads with events come first, and each group is sorted by clipped start. The clipped
        // starts are 60-10=50, 905-5=900, 20-10=10 and 400-0=400; 900 and 400 have events, which
        // gives 400, 900 and then 10, 50.
        QCOMPARE(clippedStarts(vm->readsA()), (QList<qint64>{400, 900, 10, 50}));
        QCOMPARE(vm->totalReadsA(), 12);
        QCOMPARE(vm->referenceSeqA(), QStringLiteral("ACGTACGT"));
        // The start comes from the reply, not from the requested region, which begins at 10,000.
        QCOMPARE(vm->readsStartA(), 9'990);
    }

    void singleModeAsksOnceAndMirrorsRegionA()
    {
        auto vm = readsViewModel();
        SignalLog log;
        log.watch(vm.get());
        fetchAndWait(*vm);
        // Region B is filled from A's reply; a second request would only repeat the first.
        QCOMPARE(m_backend->count("/reads"), 1);
        QCOMPARE(clippedStarts(vm->readsB()), QList<qint64>{10'000});
        QCOMPARE(vm->totalReadsB(), 7);
        QCOMPARE(vm->referenceSeqB(), QStringLiteral("chr2"));
        QCOMPARE(vm->readsStartB(), 10'000);
        // The four fields of A are followed by those of B, then by the error. fetchAndWait depends
        // on readsStartB being last among the region fields. bamErrorChanged is emitted even
        // though there was no error to clear.
        QCOMPARE(log.names, (QStringList{"readsAChanged", "totalReadsAChanged", "referenceSeqAChanged",
                                         "readsStartAChanged", "readsBChanged", "totalReadsBChanged",
                                         "referenceSeqBChanged", "readsStartBChanged", "bamErrorChanged"}));
    }

    // The limit is exclusive and applies to each region by itself: a span of 99,999 is asked for,
    // one of 100,000 is not.
    void onlyRegionsNarrowerThan100kbAreAsked_data()
    {
        QTest::addColumn<qint64>("spanA");
        QTest::addColumn<qint64>("spanB");
        QTest::addColumn<int>("requests");
        QTest::newRow("both narrow") << qint64(99'999) << qint64(5'000) << 2;
        QTest::newRow("A at 100 kb") << qint64(100'000) << qint64(5'000) << 1;
        QTest::newRow("both wide") << qint64(100'000) << qint64(200'000) << 0;
    }
    void onlyRegionsNarrowerThan100kbAreAsked()
    {
        QFETCH(qint64, spanA);
        QFETCH(qint64, spanB);
        QFETCH(int, requests);
        auto vm = readsViewModel();
        showMulti(*vm, region("chr2", 0, spanA), region("chr2", 1'000'000, 1'000'000 + spanB));
        // Old values for A, so that the rows with a wide A show them being cleared and not merely
        // left empty.
        vm->setReadsA({ReadAlignment{}});
        vm->setTotalReadsA(3);
        vm->setBamError(QStringLiteral("earlier failure"));
        fetchAndWait(*vm);
        QCOMPARE(m_backend->count("/reads"), requests);
        const bool askedA = spanA < 100'000;
        QCOMPARE(vm->readsA().size(), askedA ? 1u : 0u);
        QCOMPARE(vm->totalReadsA(), askedA ? 7 : 0);
        QCOMPARE(vm->referenceSeqA(), askedA ? QStringLiteral("chr2") : QString());
        QCOMPARE(vm->readsStartA(), askedA ? 0 : 0);
        QCOMPARE(vm->readsB().size(), spanB < 100'000 ? 1u : 0u);
        // B starts at 1,000,000 so that an answered region can be told from a cleared one, whose
        // start is 0.
        QCOMPARE(vm->readsStartB(), spanB < 100'000 ? 1'000'000 : 0);
        // Without any reply the earlier failure stays.
        QCOMPARE(vm->bamError(), requests == 0 ? std::optional<QString>("earlier failure") : std::nullopt);
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        // Even a body that reads as a valid reply fails with an error status.
        QTest::newRow("error status with a reply body")
            << jsonReply(readsJson(0, {{5, 0, true}}), 500)
            << QStringLiteral("Sidecar returned HTTP 500: ") +
                   QString::fromUtf8(QJsonDocument(readsJson(0, {{5, 0, true}})).toJson(QJsonDocument::Compact));
        QTest::newRow("error status") << jsonReply({{"detail", "BAM not found"}}, 404)
                                      << QStringLiteral("Sidecar returned HTTP 404: {\"detail\":\"BAM not found\"}");
        // Valid JSON, but without the other fields of a reply, so it is decoding that fails and
        // not parsing.
        QTest::newRow("undecodable body")
            << Reply::json("{\"reads\": []}")
            << QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    }
    void failuresAreReported()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        m_backend->server.script("GET", "/reads", {reply});
        auto vm = readsViewModel();
        // Reads from before must not outlive a failed load: the checks below expect the list,
        // total, reference and start to be back at their empty values.
        vm->setReadsA({ReadAlignment{}});
        vm->setTotalReadsA(4);
        fetchAndWait(*vm);
        QCOMPARE(vm->bamError(), std::optional(error));
        QVERIFY(vm->readsA().empty());
        QCOMPARE(vm->totalReadsA(), 0);
        QCOMPARE(vm->referenceSeqA(), QString());
        QCOMPARE(vm->readsStartA(), 0);
    }

    void aTransportFailureIsReported()
    {
        // The inner server exists only to obtain an address. It is destroyed at the end of the
        // block, so the later request goes to a port where it no longer listens.
        QUrl dead;
        {
            backend::Server gone;
            dead = gone.baseUrl();
        }
        // Declared before the view model, so it is destroyed after it.
        CloudClient client(dead);
        client.setTokens("A1", "R1", 3600);
        TileClient::setClient(&client);
        auto vm = readsViewModel();
        QSignalSpy error(vm.get(), &MultiRegionViewModel::bamErrorChanged);
        vm->fetchReads();
        // The result is kept in a variable because a failing QVERIFY returns at once. TileClient
        // would then still point to the local client after its destruction, so the shared client
        // is put back first.
        const bool reported = testsupport::spinUntil([&] { return error.count() == 1; });
        TileClient::setClient(m_backend->client.get());
        QVERIFY(reported);
        QVERIFY(vm->bamError().has_value());
        QVERIFY(!vm->bamError()->isEmpty());
    }

    void oneRegionsReplyClearsTheOthersFailure()
    {
        m_backend->server.route("GET", "/reads", [](const Request &r) {
            if (r.queryValue("chrom") == QStringLiteral("chr1"))
                return jsonReply({{"detail", "no index"}}, 500);
            return echoRegion(r).after(300ms); // B answers after A has failed
        });
        auto vm = readsViewModel();
        showMulti(*vm, region("chr1", 0, 1'000), region("chr2", 0, 1'000));
        // Collects the error at each change, since the final value alone would not show that A's
        // failure was reported before B's reply cleared it.
        QList<std::optional<QString>> errors;
        connect(vm.get(), &MultiRegionViewModel::bamErrorChanged, this,
                [&] { errors << vm->bamError(); });
        fetchAndWait(*vm);
        QCOMPARE(errors, (QList<std::optional<QString>>{QStringLiteral("Sidecar returned HTTP 500: {\"detail\":\"no index\"}"),
                                                        std::nullopt}));
        // The cleared error does not bring A's reads back; only B has data.
        QVERIFY(vm->readsA().empty());
        QCOMPARE(vm->readsB().size(), 1u);
    }

    void bothFailingKeepsTheLastFailure()
    {
        m_backend->server.route("GET", "/reads", [](const Request &r) {
            if (r.queryValue("chrom") == QStringLiteral("chr1"))
                return jsonReply({{"detail", "first"}}, 500);
            // B's reply comes 200 ms after its request, while A's comes at once. The order is
            // therefore fixed, and the later 502 replaces the 500.
            return jsonReply({{"detail", "second"}}, 502).after(200ms);
        });
        auto vm = readsViewModel();
        showMulti(*vm, region("chr1", 0, 1'000), region("chr2", 0, 1'000));
        fetchAndWait(*vm);
        QCOMPARE(vm->bamError(), std::optional<QString>("Sidecar returned HTTP 502: {\"detail\":\"second\"}"));
        QVERIFY(vm->readsA().empty());
        QVERIFY(vm->readsB().empty());
    }

    void aRestartCancelsTheRunningLoad()
    {
        // The first load's reply is late and would fail.
        m_backend->server.route("GET", "/reads", [](const Request &r) {
            // Only the first region starts at 10,000, so this branch answers the first load and
            // the second one gets a normal echo.
            if (queryInt(r, "start") == 10'000)
                return jsonReply({{"detail", "late"}}, 500).after(400ms);
            return echoRegion(r);
        });
        auto vm = readsViewModel();
        QSignalSpy published(vm.get(), &MultiRegionViewModel::readsAChanged);
        QSignalSpy errors(vm.get(), &MultiRegionViewModel::bamErrorChanged);
        vm->fetchReads();
        // Restarting before the request arrives would not test a load that is waiting for its
        // reply.
        QVERIFY(testsupport::spinUntil([&] { return m_backend->count("/reads") == 1; }));
        vm->setRegionA(region("chr2", 30'000, 31'000));
        vm->fetchReads();
        QVERIFY(testsupport::spinUntil([&] { return published.count() == 1; }));
        // Longer than the 400 ms delay, so a reply that was wrongly still handled would show up as
        // a second publication or an error.
        QTest::qWait(600);
        QCOMPARE(published.count(), 1);
        QCOMPARE(errors.count(), 1); // cleared by the second load, never set by the first
        QCOMPARE(vm->bamError(), std::nullopt);
        QCOMPARE(clippedStarts(vm->readsA()), QList<qint64>{30'000});
    }

    void fetchTracksLoadsReads()
    {
        // fetchTracks asks for genes as well; an empty, complete list answers that part and leaves
        // the reads as the subject of the test.
        m_backend->server.route("GET", "/track/genes",
                                [](const Request &) { return jsonReply({{"transcripts", QJsonArray{}}, {"truncated", false}}); });
        auto vm = readsViewModel();
        // Waits for the reads themselves, because fetchTracks returns before their reply has been
        // handled.
        QSignalSpy done(vm.get(), &MultiRegionViewModel::readsStartBChanged);
        vm->fetchTracks();
        QVERIFY(testsupport::spinUntil([&] { return done.count() == 1; }));
        QCOMPARE(vm->readsA().size(), 1u);
    }

    void theDemoBackEndServesReadsAndFaults()
    {
        // Removes echoRegion, so the replies come from the demo routes installed below.
        m_backend->server.clearRoutes();
        // Shared with the routes, so a fault added later through this pointer affects requests to
        // routes that are already installed.
        auto faults = std::make_shared<backend::DemoFaults>();
        backend::installBigWigAndReadsRoutes(m_backend->server, nullptr, faults);
        auto vm = readsViewModel();
        vm->setRegionA(region("chr2", 40'000, 42'000));
        fetchAndWait(*vm);
        const auto &reads = vm->readsA();
        QVERIFY(!reads.empty());
        // One reference base per position: 42,000-40,000 gives 2,000.
        QCOMPARE(vm->referenceSeqA().size(), 2'000);
        QCOMPARE(vm->readsStartA(), 40'000);
        QVERIFY(vm->totalReadsA() >= qint64(reads.size()));
        // Checks the order without knowing the demo data: the first read without events is not at
        // the front, so at least one read with events precedes it, and none may follow. If no
        // plain read existed, the range would be empty and none_of would hold.
        const auto firstPlain = std::find_if(reads.begin(), reads.end(), [](const ReadAlignment &r) { return !r.hasEvents(); });
        QVERIFY(firstPlain != reads.begin());
        QVERIFY(std::none_of(firstPlain, reads.end(), [](const ReadAlignment &r) { return r.hasEvents(); }));
        // The lists are optional, so presence is tested before the value is read.
        QVERIFY(std::any_of(reads.begin(), reads.end(), [](const ReadAlignment &r) { return r.insertions && !r.insertions->empty(); }));
        QVERIFY(std::any_of(reads.begin(), reads.end(), [](const ReadAlignment &r) { return r.deletions && !r.deletions->empty(); }));
        QCOMPARE(vm->bamError(), std::nullopt);

        faults->fail("/reads", {}, jsonReply({{"detail", "BAM unreadable"}}, 500));
        // The same view loads again, which shows that a fault after a good load removes the reads
        // already published.
        fetchAndWait(*vm);
        QCOMPARE(vm->bamError(), std::optional<QString>("Sidecar returned HTTP 500: {\"detail\":\"BAM unreadable\"}"));
        QVERIFY(vm->readsA().empty());
    }
};

KESTRINE_TEST(ReadsTest)
#include "tst_Reads.moc"
