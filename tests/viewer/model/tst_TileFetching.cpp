#include "Await.h"
#include "TestMain.h"
#include "TileService.h"
#include "ViewModelFixture.h"

#include "../../cloud/LogCapture.h"

#include <QTest>

using namespace std::chrono_literals;
using testsupport::spinUntil;

namespace {

const QString localSrc = QStringLiteral("/data/sample.mcool");
const QString remoteSrc = QStringLiteral("http://127.0.0.1:56232/f/0123");

float firstValue(const std::optional<ContactTile> &tile)
{
    return tile && !tile->floats.empty() ? tile->floats.front() : -1.0f;
}

} // namespace

class TileFetchingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TileService> m_service;

    void settle(MultiRegionViewModel &vm)
    {
        QVERIFY(spinUntil([&] { return !vm.isLoading(); }));
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        m_service = std::make_unique<TileService>();
    }
    void cleanup()
    {
        m_service.reset();
        m_settings.reset();
    }

    void singleFetchPublishesTilesAndState()
    {
        auto vm = makeViewModel(localSrc);
        vm->setRegionA(region("chr1", 100'000, 200'000));
        vm->fetchTiles(1000); // 100 bp per pixel × 0.5: the 1,000 bp bins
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
        QCOMPARE(stats.totalBytes, 200 * 200 * 4);
        QCOMPARE(stats.isRemote, false);
        QCOMPARE(stats.isMultiRegion, false);
        QCOMPARE(stats.serverMs, std::optional<qint64>(7));
        QVERIFY(stats.fetchMs >= 0);
        QCOMPARE(vm->perfHistory().size(), size_t(1));
        QCOMPARE(vm->perfHistory().front(), stats);
    }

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
        QTest::addColumn<QVariant>("blockSetting"); // invalid: absent
        QTest::addColumn<qint64>("blockSent");
        QTest::newRow("local") << localSrc << QVariant(16) << 0LL;
        QTest::newRow("remote, absent") << remoteSrc << QVariant() << 4LL;
        QTest::newRow("remote, 0") << remoteSrc << QVariant(0) << 4LL;
        QTest::newRow("remote, 16") << remoteSrc << QVariant(16) << 16LL;
    }
    void multiFetchSendsOneBatch()
    {
        QFETCH(QString, src);
        QFETCH(QVariant, blockSetting);
        QFETCH(qint64, blockSent);
        if (blockSetting.isValid())
            m_settings->settings.setValue("perfBlockSizeMb", blockSetting);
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
            QCOMPARE(c.blockSizeMb, std::optional<qint64>(blockSent));
        }

        QCOMPARE(vm->tileAA()->shape, (std::vector<int>{30, 30}));
        QCOMPARE(vm->tileAB()->shape, (std::vector<int>{20, 30}));
        QCOMPARE(vm->tileBB()->shape, (std::vector<int>{20, 20}));
        QCOMPARE(vm->loadedRegionA(), region("chr1", 100'000, 130'000));
        QCOMPARE(vm->loadedRegionB(), region("chr2", 0, 20'000));
        QCOMPARE(vm->linkageA().size(), size_t(30));
        QCOMPARE(vm->linkageB().size(), size_t(20));
        QCOMPARE(vm->tileStats()->isMultiRegion, true);
        QCOMPARE(vm->tileStats()->isRemote, src == remoteSrc);
        QCOMPARE(vm->tileStats()->totalBytes, (30 * 30 + 20 * 30 + 20 * 20) * 4);
    }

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

    void combineBatchTiming()
    {
        BinaryTileResponse none, a, b;
        a.serverMs = 5;
        a.phaseTiming = TilePhaseTiming{1, 2, 3, 4, 5, 6, 7, 8, 1};
        b.phaseTiming = TilePhaseTiming{8, 7, 6, 5, 4, 3, 2, 1, 0};
        const auto [serverMs, timing] = MultiRegionViewModel::combineBatchTiming({none, a, b});
        QCOMPARE(serverMs, std::optional<qint64>(5));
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
        m_service->batchSize = [entries](int) { return entries; };
        LogCapture log("default");
        auto vm = makeViewModel(localSrc);
        showMulti(*vm, region("chr1", 0, 10'000), region("chr2", 0, 10'000));
        vm->setCurrentResolution(1'000);
        vm->fetchTiles(0);
        settle(*vm);
        QVERIFY(!vm->tileAA());
        QVERIFY(!vm->tileStats());
        QCOMPARE(vm->loadedResolution(), 0);
        QCOMPARE(log.text(), "[plexar] fetchTiles ERROR: Received a non-HTTP response from the sidecar.");
    }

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
        LogCapture log("default");
        vm->setCurrentResolution(2'000);
        vm->fetchTiles(0);
        QVERIFY(vm->isLoading());
        settle(*vm);
        QCOMPARE(log.text(), "[plexar] fetchTiles ERROR: Sidecar returned HTTP 500: boom");
        QCOMPARE(firstValue(vm->tileAA()), firstValue(before));
        QCOMPARE(vm->loadedResolution(), 1'000);
        QCOMPARE(vm->perfHistory().size(), size_t(1));
    }

    // The second fetch cancels the first: the first's reply publishes nothing
    // and leaves isLoading to the second.
    void newerFetchSupersedesOlder()
    {
        m_service->delay = [](const TileCall &c) { return c.start == 0 ? 100ms : 600ms; };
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
        QVERIFY(log.text().isEmpty());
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
        vm->setCurrentResolution(5'000);
        settle(*vm);
        QCOMPARE(vm->loadedResolution(), 1'000);
        QCOMPARE(vm->tileStats()->resolution, 1'000);
        QCOMPARE(vm->currentResolution(), 5'000);
    }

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
};

KESTRINE_TEST(TileFetchingTest)
#include "tst_TileFetching.moc"
