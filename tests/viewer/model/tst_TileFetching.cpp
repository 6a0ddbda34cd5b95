/*
 * Drives the tile fetching of MultiRegionViewModel against a test service and compares what was
 * asked for with what was published. A test sets regions, settings and the service's delays or
 * failures, starts fetchTiles or fetchTilesProgressive, and lets settle run until isLoading drops.
 * It then reads the service's recorded calls and the model's tiles, loaded regions, statistics and
 * log text. The service fills its tiles with the bin size, so the first value of a tile tells
 * which fetch it came from. Settings and service are built anew around each test, so delays,
 * failures and stored values do not reach the next one.
 */
#include "Await.h"
#include "TestMain.h"
#include "TileService.h"
#include "ViewModelFixture.h"

#include "LogCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <utility>

using namespace std::chrono_literals;
using testsupport::spinUntil;

namespace {

const QString localSrc = QStringLiteral("/data/sample.mcool");
// Two results hang on the source being remote: the isRemote flag of the statistics, and the block
// size sent with the request. The multi-region test compares against this constant to know which
// answer to expect.
const QString remoteSrc = QStringLiteral("http://127.0.0.1:56232/f/0123");

} // namespace

// Qt Test runs init and cleanup around each data row too, so a row starts with fresh settings and
// an empty call list. View models are locals of the tests and are therefore destroyed before
// cleanup takes the service away; a model kept as a member would outlive it.
class TileFetchingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TileService> m_service;

    // Waits for the running fetch to end, whether it succeeded or failed. QVERIFY returns from
    // this helper alone: after a timeout the test is marked as failed, but the calling test still
    // runs its next lines.
    void settle(MultiRegionViewModel &vm)
    {
        QVERIFY(spinUntil([&] { return !vm.isLoading(); }));
    }

private slots:
    void init()
    {
        // The settings scope comes first and goes last, so it surrounds the whole life of the
        // service. cleanup takes the two down in the reverse order.
        m_settings = std::make_unique<ScopedSettings>();
        m_service = std::make_unique<TileService>();
    }
    void cleanup()
    {
        m_service.reset();
        m_settings.reset();
    }

    // Follows one fetch from the request to the published state, with the default overscan. The
    // window of 100,000 bp grows by 50,000 on each side to 50,000–250,000, which at 1,000 bp per
    // bin gives the 200 × 200 tile checked below.
    void singleFetchPublishesTilesAndState()
    {
        auto vm = makeViewModel(localSrc);
        vm->setRegionA(region("chr1", 100'000, 200'000));
        // 100 × 0.5 asks for 50 bp per bin, finer than the 1,000 bp that is the finest bin size of
        // this model, so the finest one is taken.
        vm->fetchTiles(1000); // 100 bp per pixel × 0.5: the 1,000 bp bins
        // The loading state is already set when fetchTiles returns, before the event loop has run.
        // settle depends on this: otherwise it could return before the fetch had begun.
        QVERIFY(vm->isLoading());
        settle(*vm);

        const auto calls = m_service->calls();
        QCOMPARE(calls.size(), size_t(1));
        const TileCall &c = calls[0];
        // Widened by half the span on each side.
        QCOMPARE(c.chrom, "chr1");
        QCOMPARE(c.start, 50'000);
        QCOMPARE(c.end, 250'000);
        QCOMPARE(c.resolution, 1'000);
        QCOMPARE(c.normalization, "raw");
        QVERIFY(!c.chrom2);
        QVERIFY(!c.oe);
        QVERIFY(!c.blockSizeMb); // local sources send none

        QCOMPARE(vm->currentResolution(), 1'000);
        QCOMPARE(vm->lastViewWidthPixels(), 1000.0);
        QVERIFY(vm->tileAA());
        QCOMPARE(vm->tileAA()->shape, (std::vector<int>{200, 200}));
        QCOMPARE(firstValue(vm->tileAA()), 1000.0f);
        // With one region there is a single tile. The AB and BB tiles and the second linkage stay
        // empty, while loadedRegionB takes the same window as loadedRegionA.
        QVERIFY(!vm->tileAB());
        QVERIFY(!vm->tileBB());
        QCOMPARE(vm->loadedRegionA(), region("chr1", 50'000, 250'000));
        QCOMPARE(vm->loadedRegionB(), vm->loadedRegionA());
        QCOMPARE(vm->loadedResolution(), 1'000);
        QCOMPARE(vm->linkageA().size(), size_t(200));
        QCOMPARE(vm->linkageA().front(), 1000.0f); // a column of 200 × 1000, over 200
        QVERIFY(vm->linkageB().empty());

        QVERIFY(vm->tileStats());
        const TileFetchStats &stats = *vm->tileStats();
        QCOMPARE(stats.resolution, 1'000);
        // Four bytes per value of the 200 × 200 tile: 160,000 in all.
        QCOMPARE(stats.totalBytes, 200 * 200 * 4);
        QCOMPARE(stats.isRemote, false);
        QCOMPARE(stats.isMultiRegion, false);
        QCOMPARE(stats.serverMs, std::optional<qint64>(7));
        QVERIFY(stats.fetchMs >= 0);
        QCOMPARE(vm->perfHistory().size(), size_t(1));
        QCOMPARE(vm->perfHistory().front(), stats);
    }

    // A view that has no width yet gives no bp per pixel to choose a bin size from, so the current
    // one is kept and sent. Later tests pass 0 for this reason: they fix the bin size with
    // setCurrentResolution and need no width.
    void zeroWidthKeepsResolution()
    {
        auto vm = makeViewModel(localSrc);
        vm->setRegionA(region("chr1", 0, 100'000));
        vm->setCurrentResolution(5'000);
        vm->fetchTiles(0);
        settle(*vm);
        QCOMPARE(vm->currentResolution(), 5'000);
        QCOMPARE(m_service->calls().at(0).resolution, 5'000);
        QCOMPARE(vm->lastViewWidthPixels(), 0.0);
    }

    void multiFetchSendsOneBatch_data()
    {
        QTest::addColumn<QString>("src");
        // An invalid QVariant stands for a setting that was never stored, which is a different
        // case from a stored 0. Both end in a block size of 4 for a remote source; a local source
        // gets 0 whatever is stored.
        QTest::addColumn<QVariant>("blockSetting"); // invalid: absent
        QTest::addColumn<qint64>("blockSent");
        QTest::newRow("local") << localSrc << QVariant(16) << 0LL;
        QTest::newRow("remote, absent") << remoteSrc << QVariant() << 4LL;
        QTest::newRow("remote, 0") << remoteSrc << QVariant(0) << 4LL;
        QTest::newRow("remote, 16") << remoteSrc << QVariant(16) << 16LL;
    }
    // Two regions need three tiles, and they must travel in one request. The order AA, AB, BB
    // matters because the replies carry over to the three tiles by position.
    void multiFetchSendsOneBatch()
    {
        QFETCH(QString, src);
        QFETCH(QVariant, blockSetting);
        QFETCH(qint64, blockSent);
        if (blockSetting.isValid())
            m_settings->settings.setValue("perfBlockSizeMb", blockSetting);
        // Without overscan the windows are asked for as set, so the tile shapes follow directly:
        // 30,000 bp and 20,000 bp at 1,000 bp per bin are 30 and 20 bins.
        m_settings->settings.setValue("perfOverscanFraction", 0.0);

        auto vm = makeViewModel(src);
        showMulti(*vm, region("chr1", 100'000, 130'000), region("chr2", 0, 20'000));
        vm->setCurrentResolution(1'000);
        vm->fetchTiles(0);
        settle(*vm);

        QCOMPARE(m_service->requestCount(), 1);
        const auto calls = m_service->calls();
        QCOMPARE(calls.size(), size_t(3));
        // AA, AB (window A first, B second), BB.
        QCOMPARE(calls[0].chrom, "chr1");
        QVERIFY(!calls[0].chrom2);
        QCOMPARE(calls[1].chrom, "chr1");
        QCOMPARE(calls[1].start, 100'000);
        QCOMPARE(calls[1].chrom2, std::optional<QString>("chr2"));
        QCOMPARE(calls[1].start2, std::optional<qint64>(0));
        QCOMPARE(calls[1].end2, std::optional<qint64>(20'000));
        QCOMPARE(calls[2].chrom, "chr2");
        QCOMPARE(calls[2].end, 20'000);
        QVERIFY(!calls[2].chrom2);
        for (const TileCall &c : calls) {
            QCOMPARE(c.resolution, 1'000);
            // In a batch the block size is present even for a local source, as 0. The single fetch
            // above leaves it out altogether.
            QCOMPARE(c.blockSizeMb, std::optional<qint64>(blockSent));
        }

        QCOMPARE(vm->tileAA()->shape, (std::vector<int>{30, 30}));
        // Region B gives the rows and region A the columns, so the shape is 20 × 30 although the
        // request names A first. Swapping the two would transpose the map between the regions.
        QCOMPARE(vm->tileAB()->shape, (std::vector<int>{20, 30}));
        QCOMPARE(vm->tileBB()->shape, (std::vector<int>{20, 20}));
        QCOMPARE(vm->loadedRegionA(), region("chr1", 100'000, 130'000));
        QCOMPARE(vm->loadedRegionB(), region("chr2", 0, 20'000));
        QCOMPARE(vm->linkageA().size(), size_t(30));
        QCOMPARE(vm->linkageB().size(), size_t(20));
        QCOMPARE(vm->tileStats()->isMultiRegion, true);
        QCOMPARE(vm->tileStats()->isRemote, src == remoteSrc);
        // The size counts all three tiles: 900 + 600 + 400 values of four bytes make 7,600 bytes.
        QCOMPARE(vm->tileStats()->totalBytes, (30 * 30 + 20 * 30 + 20 * 20) * 4);
    }

    // The three tiles of a batch report their timings separately, but the statistics hold one
    // record. The longest server time wins, 40 out of 12 and 40, and the cache counts as hit only
    // if no reporting tile missed it: 1 and 0 give 0. The middle tile reports neither and must not
    // disturb the result.
    void batchTimingIsCombined()
    {
        m_service->batchServerMs = {12, std::nullopt, 40};
        m_service->batchCacheHit = {1, std::nullopt, 0};
        auto vm = makeViewModel(localSrc);
        showMulti(*vm, region("chr1", 0, 10'000), region("chr2", 0, 10'000));
        vm->setCurrentResolution(1'000);
        vm->fetchTiles(0);
        settle(*vm);
        QCOMPARE(vm->tileStats()->serverMs, std::optional<qint64>(40));
        QVERIFY(vm->tileStats()->phaseTiming);
        QCOMPARE(vm->tileStats()->phaseTiming->cacheHit, 0);
        QCOMPARE(vm->tileStats()->phaseTiming->open, 30);
    }

    // Calls the combination directly, without a fetch. Responses lacking a time or a timing are
    // passed over, and if none has one the result is empty, not zero.
    void combineBatchTiming()
    {
        BinaryTileResponse none, a, b;
        a.serverMs = 5;
        a.phaseTiming = TilePhaseTiming{1, 2, 3, 4, 5, 6, 7, 8, 1};
        b.phaseTiming = TilePhaseTiming{8, 7, 6, 5, 4, 3, 2, 1, 0};
        const auto [serverMs, timing] = MultiRegionViewModel::combineBatchTiming({none, a, b});
        QCOMPARE(serverMs, std::optional<qint64>(5));
        // Field by field, the first eight take the larger value: 1 and 8 give 8, 4 and 5 give 5.
        // The ninth takes the smaller, so 1 and 0 give 0.
        QCOMPARE(timing, std::optional<TilePhaseTiming>(TilePhaseTiming{8, 7, 6, 5, 5, 6, 7, 8, 0}));
        const auto [noServer, noTiming] = MultiRegionViewModel::combineBatchTiming({none, none});
        QVERIFY(!noServer);
        QVERIFY(!noTiming);
    }

    // A service that answers fewer tiles than asked for fails the fetch; it
    // never publishes a partial set.
    void shortBatchIsUnexpected_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("none") << 0;
        QTest::newRow("two") << 2;
    }
    void shortBatchIsUnexpected()
    {
        QFETCH(int, entries);
        // The service answers with this many entries however many were asked for. The batch wants
        // three, so both an empty answer and one that lacks just the last tile are covered.
        m_service->batchSize = [entries](int) { return entries; };
        LogCapture log("default");
        auto vm = makeViewModel(localSrc);
        showMulti(*vm, region("chr1", 0, 10'000), region("chr2", 0, 10'000));
        vm->setCurrentResolution(1'000);
        vm->fetchTiles(0);
        settle(*vm);
        QVERIFY(!vm->tileAA());
        QVERIFY(!vm->tileStats());
        // 0 is the value before any tiles have been published, so it shows that the two tiles that
        // did arrive left no trace.
        QCOMPARE(vm->loadedResolution(), 0);
        QCOMPARE(log.text(), "[plexar] fetchTiles ERROR: Received a non-HTTP response from the sidecar.");
    }

    // A failed fetch must leave the earlier view whole: tile, loaded bin size and history stay as
    // they were. currentResolution moves on to 2,000 here, while loadedResolution goes on
    // describing the tiles in hand.
    void failureKeepsPublishedTiles()
    {
        auto vm = makeViewModel(localSrc);
        vm->setRegionA(region("chr1", 0, 10'000));
        vm->setCurrentResolution(1'000);
        vm->fetchTiles(0);
        settle(*vm);
        const auto before = vm->tileAA();
        QVERIFY(before);

        m_service->failure = [](const TileCall &) { return std::optional<int>(500); };
        // Capturing starts after the successful fetch, so the text holds what the failing one logs
        // and can be compared as a whole.
        LogCapture log("default");
        vm->setCurrentResolution(2'000);
        vm->fetchTiles(0);
        QVERIFY(vm->isLoading());
        settle(*vm);
        QCOMPARE(log.text(), "[plexar] fetchTiles ERROR: Sidecar returned HTTP 500: boom");
        // A tile of the second fetch would hold 2,000 where the first holds 1,000, so equal values
        // mean that the old tile is still published.
        QCOMPARE(firstValue(vm->tileAA()), firstValue(before));
        QCOMPARE(vm->loadedResolution(), 1'000);
        QCOMPARE(vm->perfHistory().size(), size_t(1));
    }

    // A fetch that still fails after its repeats says why until tiles come
    // again; the log keeps its own line.
    void failureIsPublishedUntilTheNextTiles_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("batch") << true << false
                               << "[plexar] fetchTiles ERROR: Sidecar returned HTTP 503: boom";
        QTest::newRow("single") << false << false
                                << "[plexar] fetchTiles ERROR: Sidecar returned HTTP 503: boom";
        QTest::newRow("progressive target")
            << false << true << "[plexar] fetchTilesProgressive target ERROR: Sidecar returned HTTP 503: boom";
    }
    void failureIsPublishedUntilTheNextTiles()
    {
        QFETCH(bool, multi);
        QFETCH(bool, progressive);
        QFETCH(QString, logLine);
        // The callback stays in m_service after this function has returned, so it shares ownership
        // of the flag and does not refer to a local. Being atomic, the flag may be read on another
        // thread than the one that clears it.
        auto failing = std::make_shared<std::atomic<bool>>(true);
        m_service->failure = [failing](const TileCall &) {
            return *failing ? std::optional<int>(503) : std::nullopt;
        };
        auto vm = makeViewModel(localSrc);
        if (multi)
            showMulti(*vm, region("chr1", 0, 100'000), region("chr2", 0, 100'000));
        else
            vm->setRegionA(region("chr2", 0, 1'000'000));
        const auto fetch = [&] {
            if (progressive)
                vm->fetchTilesProgressive(1000);
            else
                vm->fetchTiles(1000);
        };
        LogCapture log("default");
        fetch();
        settle(*vm);
        QCOMPARE(vm->tileFetchError(), std::optional<QString>("Sidecar returned HTTP 503: boom"));
        // Looks for one line among several, because a progressive fetch also logs its plan and may
        // log failed previews.
        QVERIFY(log.text().split(u'\n').contains(logLine));
        QVERIFY(!vm->tileAA());

        *failing = false;
        fetch();
        settle(*vm);
        QVERIFY(vm->tileAA());
        // The error is cleared by the arrival of tiles. Nothing else in this test resets it.
        QCOMPARE(vm->tileFetchError(), std::nullopt);
    }

    // The second fetch cancels the first: the first's reply publishes nothing
    // and leaves isLoading to the second.
    void newerFetchSupersedesOlder()
    {
        // The older request, starting at 0, is answered after 100 ms and the newer one after 1,500
        // ms. At 350 ms the first reply is due and the second is still far off, which is the
        // moment when a wrongly accepted reply would show.
        m_service->delay = [](const TileCall &c) { return c.start == 0 ? 100ms : 1500ms; };
        m_settings->settings.setValue("perfOverscanFraction", 0.0);
        LogCapture log("default");
        auto vm = makeViewModel(localSrc);
        vm->setCurrentResolution(1'000);
        vm->setRegionA(region("chr1", 0, 10'000));
        vm->fetchTiles(0);
        vm->setRegionA(region("chr1", 20'000, 30'000));
        vm->fetchTiles(0);

        QTest::qWait(350); // the first reply would have come by now
        QVERIFY(vm->isLoading());
        QVERIFY(!vm->tileAA());
        settle(*vm);
        QCOMPARE(vm->loadedRegionA(), region("chr1", 20'000, 30'000));
        QCOMPARE(vm->perfHistory().size(), size_t(1));
        // Being superseded is no failure, so it must not be logged as one.
        QVERIFY(log.text().isEmpty());
    }

    // An observer of the new tiles may start the next fetch at once: the
    // loading state is then that fetch's, not the finished one's.
    void fetchStartedByATileObserverOwnsLoading()
    {
        // The second request, starting at 20,000, takes 300 ms so that its loading state can still
        // be seen after the first fetch has finished its own work.
        m_service->delay = [](const TileCall &c) { return c.start >= 20'000 ? 300ms : 0ms; };
        m_settings->settings.setValue("perfOverscanFraction", 0.0);
        auto vm = makeViewModel(localSrc);
        vm->setCurrentResolution(1'000);
        vm->setRegionA(region("chr1", 0, 10'000));
        bool refetched = false;
        connect(vm.get(), &MultiRegionViewModel::tileAAChanged, this, [&] {
            // The second fetch publishes tiles as well and comes back here. The exchange lets the
            // first call through and stops the later ones; without it each publication would start
            // another fetch.
            if (std::exchange(refetched, true))
                return;
            vm->setRegionA(region("chr1", 20'000, 30'000));
            vm->fetchTiles(0);
        });
        vm->fetchTiles(0);
        QVERIFY(spinUntil([&] { return refetched; }));
        // The first fetch resumes after the observer returns. If it then cleared the loading state
        // without checking that it is still the newest, this would be false while the second
        // request is running.
        QVERIFY(vm->isLoading());
        settle(*vm);
        QCOMPARE(vm->loadedRegionA(), region("chr1", 20'000, 30'000));
        QCOMPARE(vm->perfHistory().size(), size_t(2));
    }

    // A live zoom can move currentResolution while a fetch runs; the loaded
    // bin size stays the one fetched.
    void loadedResolutionIsTheFetchedOne()
    {
        m_service->delay = [](const TileCall &) { return 200ms; };
        auto vm = makeViewModel(localSrc);
        vm->setRegionA(region("chr1", 0, 10'000));
        vm->setCurrentResolution(1'000);
        vm->fetchTiles(0);
        // Moves the current bin size during the 200 ms before the reply, so the published value
        // shows whether it was taken at the start of the fetch or read again at its end.
        vm->setCurrentResolution(5'000);
        settle(*vm);
        QCOMPARE(vm->loadedResolution(), 1'000);
        QCOMPARE(vm->tileStats()->resolution, 1'000);
        QCOMPARE(vm->currentResolution(), 5'000);
    }

    // Destroying the model while a request is under way must neither crash nor log. The test first
    // waits until the service has counted the request, since a model released earlier would not
    // cover a pending reply; the 300 ms afterwards outlast the delay of 200 ms.
    void releasedModelEndsQuietly()
    {
        m_service->delay = [](const TileCall &) { return 200ms; };
        LogCapture log("default");
        auto vm = makeViewModel(localSrc);
        vm->setRegionA(region("chr1", 0, 10'000));
        vm->fetchTiles(0);
        QVERIFY(spinUntil([&] { return m_service->requestCount() == 1; }));
        vm.reset();
        QTest::qWait(300);
        QVERIFY(log.text().isEmpty());
    }
    // --- Windows aligned to bin edges ---

    // The service answers with every bin that overlaps a window, so the main
    // fetch and the overlay ask for whole bins and publish what they asked for.
    void requestsAskForWholeBins()
    {
        m_settings->settings.setValue("showOEOverlay", true);
        auto vm = makeViewModel(localSrc);
        showMulti(*vm, region("chr1", 123'456, 234'567), region("chr2", 1'234'567, 1'345'678));
        vm->setCurrentResolution(5'000);
        vm->fetchTiles(0);
        settle(*vm);
        // settle covers the main fetch, and the overlay arrives by its own batch, possibly later.
        // Hence the second wait before the overlay is compared.
        QTRY_VERIFY(vm->tileAA_oe().has_value());

        // Overscanned: chr1 67,901–290,122 and chr2 1,178,012–1,401,233; then
        // whole bins of 5 kb (main) and 50 kb (overlay).
        const RegionSpec a = region("chr1", 65'000, 295'000), b = region("chr2", 1'175'000, 1'405'000);
        QCOMPARE(vm->loadedRegionA(), a);
        QCOMPARE(vm->loadedRegionB(), b);
        QCOMPARE(vm->tileAB()->shape, (std::vector<int>{46, 46}));
        QCOMPARE(vm->loadedOverlayRegionA(), region("chr1", 50'000, 300'000));
        QCOMPARE(vm->loadedOverlayRegionB(), region("chr2", 1'150'000, 1'450'000));
        QCOMPARE(vm->tileAB_oe()->shape, (std::vector<int>{6, 5}));

        const auto calls = m_service->calls();
        QCOMPARE(calls.size(), size_t(6)); // two batches
        for (const TileCall &c : calls) {
            // Finds the window expected of a call's first region: the bin size tells main from
            // overlay, the chromosome tells A from B. An AB call names chr1 first, so it is
            // compared with region A.
            const RegionSpec first = c.resolution == 5'000 ? (c.chrom == u"chr1" ? a : b)
                                                          : *(c.chrom == u"chr1" ? vm->loadedOverlayRegionA()
                                                                                 : vm->loadedOverlayRegionB());
            QCOMPARE(region(c.chrom, c.start, c.end), first);
            // Neither remainder can be negative, so a sum of 0 means that both ends of the second
            // region lie on bin edges.
            if (c.chrom2)
                QCOMPARE(c.start2.value() % c.resolution + c.end2.value() % c.resolution, 0);
        }
    }

    // Each tier asks for and publishes its windows in its own bins; the drop
    // rule still knows the finer tier's windows from the coarser one's.
    void progressiveTiersCarryTheirOwnWindows()
    {
        m_settings->settings.setValue("perfOverscanFraction", 0.0);
        // The target is held back for 300 ms so that the 1 Mb preview is sure to be shown first.
        m_service->delay = [](const TileCall &c) { return std::chrono::milliseconds(c.resolution == 5'000 ? 300 : 0); };
        auto vm = makeViewModel(localSrc, {5'000, 1'000'000});
        vm->setRegionA(region("chr2", 1'234'567, 1'734'567));
        QList<std::optional<RegionSpec>> loaded;
        QList<std::vector<int>> shapes;
        // linkageAChanged is a good moment to look, because by then the loaded region and the tile
        // both belong to the new tier. An observer that reads them together relies on this order.
        connect(vm.get(), &MultiRegionViewModel::linkageAChanged, this, [&] {
            loaded << vm->loadedRegionA();
            shapes << vm->tileAA()->shape;
        });
        vm->fetchTilesProgressive(50); // 10,000 bp per pixel × 0.5: the 5 kb bins
        settle(*vm);

        // The preview rounds 1,234,567–1,734,567 out to a single bin of 1 Mb. The target rounds
        // the same view to 1,230,000–1,735,000, which is 505,000 bp or 101 bins of 5 kb.
        QCOMPARE(loaded, (QList<std::optional<RegionSpec>>{region("chr2", 1'000'000, 2'000'000),
                                                           region("chr2", 1'230'000, 1'735'000)}));
        QCOMPARE(shapes, (QList<std::vector<int>>{{1, 1}, {101, 101}}));
        QCOMPARE(vm->loadedRegionB(), vm->loadedRegionA());

        // A late preview of the same windows is dropped though its own window differs.
        loaded.clear();
        m_service->delay = [](const TileCall &c) { return std::chrono::milliseconds(c.resolution == 5'000 ? 0 : 300); };
        // Width 0 keeps the 5 kb target of the first round. The delays are now swapped, so the
        // preview comes last.
        vm->fetchTilesProgressive(0);
        settle(*vm);
        QCOMPARE(loaded, (QList<std::optional<RegionSpec>>{region("chr2", 1'230'000, 1'735'000)}));
    }

    // --- Progressive fetch ---

    // Replies in the order 1 Mb, 25 Mb, 10 Mb, target: the 1 Mb preview is
    // shown, the coarser late ones are dropped, the target replaces it.
    void progressiveShowsOnlyFinerTiers_data()
    {
        // One row fixes the order in which the four tiers answer, and the second column lists the
        // values that may be shown. A preview passes only if it is finer than what is already
        // shown, so with the target first all three are dropped.
        QTest::addColumn<QList<int>>("delaysMs"); // of 25 Mb, 10 Mb, 1 Mb, target
        QTest::addColumn<QList<float>>("shown");
        QTest::newRow("1 Mb first") << QList<int>{250, 350, 50, 600} << QList<float>{1e6f, 5000.0f};
        QTest::newRow("coarsest first") << QList<int>{50, 200, 350, 600} << QList<float>{25e6f, 10e6f, 1e6f, 5000.0f};
        QTest::newRow("target first") << QList<int>{300, 300, 300, 50} << QList<float>{5000.0f};
    }
    void progressiveShowsOnlyFinerTiers()
    {
        QFETCH(QList<int>, delaysMs);
        QFETCH(QList<float>, shown);
        m_settings->settings.setValue("perfOverscanFraction", 0.0);
        m_service->delay = [delaysMs](const TileCall &c) {
            switch (c.resolution) {
            case 25'000'000: return std::chrono::milliseconds(delaysMs[0]);
            case 10'000'000: return std::chrono::milliseconds(delaysMs[1]);
            case 1'000'000: return std::chrono::milliseconds(delaysMs[2]);
            default: return std::chrono::milliseconds(delaysMs[3]);
            }
        };
        LogCapture log("default");
        auto vm = makeViewModel(localSrc, {5'000, 1'000'000, 10'000'000, 25'000'000});
        vm->setRegionA(region("chr2", 0, 1'000'000));
        QList<float> published;
        QList<bool> loadingWhenPublished;
        connect(vm.get(), &MultiRegionViewModel::tileAAChanged, this, [&] {
            published << firstValue(vm->tileAA());
            loadingWhenPublished << vm->isLoading();
        });

        // 1,000,000 bp over 100 pixels are 10,000 bp per pixel, and half of that is exactly the 5
        // kb bin.
        vm->fetchTilesProgressive(100); // 5,000 bp per bin at 100 px
        // No tier may be published from inside the call itself; tiles come once the event loop
        // runs.
        QCOMPARE(vm->loadedResolution(), 0);
        settle(*vm);

        // The whole log is compared, so this also shows that dropped previews are silent. Previews
        // run from the coarsest down, the resolutions from the finest up.
        QCOMPARE(log.text(), "[plexar] progressive: target=5000 previews=25000000,10000000,1000000 "
                             "resolutions=5000,1000000,10000000,25000000");
        QCOMPARE(m_service->requestCount(), 4);
        QCOMPARE(published, shown);
        // Loading is still on when the target itself is published, not just during the previews.
        QVERIFY(!loadingWhenPublished.contains(false));
        QCOMPARE(vm->loadedResolution(), 5'000);
        QCOMPARE(vm->currentResolution(), 5'000);
        // Only the target records statistics.
        QCOMPARE(vm->perfHistory().size(), size_t(1));
        QCOMPARE(vm->tileStats()->resolution, 5'000);
    }

    // A new model starts at its coarsest bin size, and width 0 keeps it. With no coarser tier
    // left, one request goes out and its tiles are recorded in the statistics like those of
    // fetchTiles.
    void progressiveWithoutPreviewsIsAnOrdinaryFetch()
    {
        LogCapture log("default");
        auto vm = makeViewModel(localSrc);
        vm->setRegionA(region("chr1", 0, 100'000));
        vm->fetchTilesProgressive(0); // the coarsest bin, 2.5 Mb: nothing coarser to preview
        QVERIFY(vm->isLoading());
        settle(*vm);
        QCOMPARE(log.text(), "[plexar] progressive: target=2500000 previews= "
                             "resolutions=1000,2000,5000,10000,25000,50000,100000,250000,500000,1000000,2500000");
        QCOMPARE(m_service->requestCount(), 1);
        QCOMPARE(vm->loadedResolution(), 2'500'000);
        QCOMPARE(vm->perfHistory().size(), size_t(1));
    }

    void progressiveTierFailuresAreLoggedApart()
    {
        m_settings->settings.setValue("perfOverscanFraction", 0.0);
        // The 1 Mb preview succeeds at 50 ms. The 25 Mb one succeeds too, but at 150 ms, so it is
        // dropped and the loaded bin size ends at 1,000,000.
        m_service->delay = [](const TileCall &c) { return c.resolution == 1'000'000 ? 50ms : 150ms; };
        m_service->failure = [](const TileCall &c) {
            return c.resolution == 10'000'000 || c.resolution == 5'000 ? std::optional<int>(500) : std::nullopt;
        };
        auto vm = makeViewModel(localSrc, {5'000, 1'000'000, 10'000'000, 25'000'000});
        vm->setRegionA(region("chr2", 0, 1'000'000));
        LogCapture log("default");
        vm->fetchTilesProgressive(100);
        settle(*vm);
        QStringList lines = log.text().split(u'\n');
        lines.removeFirst(); // the progressive line
        // The two failing tiers have the same delay, so their log lines may come in either order.
        lines.sort();
        QCOMPARE(lines, (QStringList{
                            "[plexar] fetchTilesProgressive preview tier=10000000 ERROR: Sidecar returned HTTP 500: boom",
                            "[plexar] fetchTilesProgressive target ERROR: Sidecar returned HTTP 500: boom"}));
        // The surviving previews were shown; a preview records nothing.
        QCOMPARE(vm->loadedResolution(), 1'000'000);
        QVERIFY(!vm->tileStats());
    }

    // A plain fetch cancels the target and the previews of a progressive one together. The chr1
    // reply comes at once and the chr2 replies after 300 ms, so the wait of 400 ms gives the
    // cancelled tiers time to do harm if they still could.
    void progressiveFetchIsCancelledByANewFetch()
    {
        m_settings->settings.setValue("perfOverscanFraction", 0.0);
        m_service->delay = [](const TileCall &c) { return c.chrom == u"chr2" ? 300ms : 0ms; };
        LogCapture log("default");
        auto vm = makeViewModel(localSrc, {5'000, 1'000'000, 10'000'000, 25'000'000});
        vm->setRegionA(region("chr2", 0, 1'000'000));
        vm->fetchTilesProgressive(100);
        vm->setRegionA(region("chr1", 0, 100'000));
        vm->fetchTiles(0);
        settle(*vm);
        QTest::qWait(400); // past the progressive replies
        QCOMPARE(vm->loadedRegionA(), region("chr1", 0, 100'000));
        QCOMPARE(vm->perfHistory().size(), size_t(1));
        QVERIFY(!vm->isLoading());
        // Joined lines hold one line break fewer than lines, so 0 means a single line.
        QCOMPARE(log.text().count(u'\n'), 0); // the progressive line only
    }

    // --- Statistics ---

    void historyKeepsTheNewestTen()
    {
        auto vm = makeViewModel(localSrc);
        QSignalSpy stats(vm.get(), &MultiRegionViewModel::tileStatsChanged);
        // Eleven records go into a history of ten. It runs from newest to oldest, so the front is
        // 11, the back is 2, and record 1 has fallen out.
        for (qint64 i = 1; i <= 11; ++i) {
            TileFetchStats record;
            record.resolution = i;
            vm->recordFetchStats(record);
        }
        QCOMPARE(stats.count(), 11);
        QCOMPARE(vm->tileStats()->resolution, 11);
        QCOMPARE(vm->perfHistory().size(), size_t(10));
        QCOMPARE(vm->perfHistory().front().resolution, 11);
        QCOMPARE(vm->perfHistory().back().resolution, 2);
        // The ids tell records apart even when their figures are alike.
        QVERIFY(vm->perfHistory()[0].id != vm->perfHistory()[1].id);
    }

    // The rows sit on both sides of each change of unit. Bin sizes step by 1,000 and are cut, not
    // rounded: 999,999 is 999 kb. Bytes step by 1,024: 1,048,575 is cut to 1023 KB, while MB are
    // rounded to one decimal, so 16,000,000 / 1,048,576 = 15.26 gives 15.3.
    void labels_data()
    {
        QTest::addColumn<qint64>("resolution");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("resolutionLabel");
        QTest::addColumn<QString>("sizeLabel");
        QTest::newRow("below 1 kb, below 1 KB") << 999LL << 1'023LL << "999 bp" << "0 KB";
        QTest::newRow("1 kb, just below 1 MB") << 1'000LL << 1'048'575LL << "1 kb" << "1023 KB";
        QTest::newRow("5 kb, 1 MB") << 5'000LL << 1'048'576LL << "5 kb" << "1.0 MB";
        QTest::newRow("999 kb") << 999'999LL << 1'572'864LL << "999 kb" << "1.5 MB";
        QTest::newRow("2.5 Mb truncated") << 2'500'000LL << 16'000'000LL << "2 Mb" << "15.3 MB";
    }
    void labels()
    {
        QFETCH(qint64, resolution);
        QFETCH(qint64, bytes);
        TileFetchStats stats;
        stats.resolution = resolution;
        stats.totalBytes = bytes;
        QTEST(stats.resolutionLabel(), "resolutionLabel");
        QTEST(stats.sizeLabel(), "sizeLabel");
    }
};

KESTRINE_TEST(TileFetchingTest)
#include "tst_TileFetching.moc"
