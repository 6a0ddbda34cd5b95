/*
 * Drives a MultiRegionViewModel against a scripted TileService to check which normalization and
 * O/E flag a matrix mode yields, when a change refetches, how the O/E overlay is loaded beside the
 * main tiles, and how colour ranges are stored. A test builds its view with makeView, sets delays
 * or failures on the service before fetching, and then compares the requests the service recorded
 * with the view model's state and signals. Loading state covers the main tiles alone, so tests
 * that need the overlay wait for its tiles separately.
 */
#include "Await.h"
#include "TestMain.h"
#include "TileService.h"
#include "ViewModelFixture.h"

#include "LogCapture.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using testsupport::spinUntil;

namespace {

const QString localSrc = QStringLiteral("/data/sample.mcool");

// Splits recorded calls by their O/E flag and keeps their order. This separates overlay from main
// requests only while the matrix mode is not O/E, because in O/E mode the main tiles carry the
// flag as well.
std::vector<TileCall> callsWhere(const std::vector<TileCall> &calls, bool oe)
{
    std::vector<TileCall> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [oe](const TileCall &c) { return c.oe == oe; });
    return out;
}

} // namespace

class MatrixModeAndOverlayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    // Declared after the settings, so it is also destroyed before them if cleanup has not reset
    // it.
    std::unique_ptr<TileService> m_service;

    // A view of chr1 0–100,000 at 5,000 bp bins, without overscan.
    std::unique_ptr<MultiRegionViewModel> makeView()
    {
        // Set before the view model exists. With overscan the loaded regions could reach past the
        // requested ones, and the exact comparisons of the loaded overlay regions would fail.
        m_settings->settings.setValue("perfOverscanFraction", 0.0);
        auto vm = makeViewModel(localSrc);
        // Neither setter sends a request; tests rely on a count of 0 after makeView and choose
        // themselves when to fetch.
        vm->setRegionA(region("chr1", 0, 100'000));
        vm->setCurrentResolution(5'000);
        return vm;
    }

    // Waits until the main fetch and the overlay fetch have both ended.
    void settle(MultiRegionViewModel &vm, int requests)
    {
        // The count starts again after server.clearLog(), so callers pass the number expected
        // since then. A counted overlay request may still be unanswered, which is why tests also
        // wait for tileAA_oe. A failing QVERIFY here leaves only this helper, and the test goes
        // on.
        QVERIFY(spinUntil([&] { return !vm.isLoading() && m_service->requestCount() >= requests; }));
        QTest::qWait(50); // the last reply's publication
    }

private slots:
    // Qt Test runs init and cleanup around each test function and each data row, so neither
    // settings nor recorded requests carry over between rows.
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        m_service = std::make_unique<TileService>();
    }
    void cleanup()
    {
        // Reverse order of init. The view models are locals of the tests and are already gone by
        // now.
        m_service.reset();
        m_settings.reset();
    }

    // --- Matrix mode ---

    void settingTheSameModeDoesNothing()
    {
        // The view starts in raw mode. Assigning raw again still emits matrixModeChanged, but no
        // normalization signal follows and no fetch starts. The log is attached after makeView, so
        // signals from the setup are not in it.
        auto vm = makeView();
        SignalLog log;
        log.watch(vm.get());
        vm->setMatrixMode(MatrixMode::raw);
        QCOMPARE(log.names, QStringList{"matrixModeChanged"});
        QTest::qWait(50);
        QCOMPARE(m_service->requestCount(), 0);
    }

    // The O/E flag depends on the mode alone, while the normalization also depends on the file:
    // both modes use "weight" if it is available and "raw" if not.
    void modeSetsNormalizationAndFlag_data()
    {
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<MatrixMode>("mode");
        QTest::addColumn<QString>("normalization");
        QTest::addColumn<bool>("oe");
        const QStringList withWeight{"raw", "weight"};
        const QStringList rawOnly{"raw"};
        QTest::newRow("ice with weight") << withWeight << MatrixMode::ice << "weight" << false;
        QTest::newRow("ice without weight") << rawOnly << MatrixMode::ice << "raw" << false;
        QTest::newRow("O/E with weight") << withWeight << MatrixMode::oeSnr << "weight" << true;
        QTest::newRow("O/E without weight") << rawOnly << MatrixMode::oeSnr << "raw" << true;
    }
    void modeSetsNormalizationAndFlag()
    {
        QFETCH(QStringList, available);
        QFETCH(MatrixMode, mode);
        QFETCH(QString, normalization);
        QFETCH(bool, oe);
        auto vm = makeView();
        // Starting from a list with "weight" means that the raw-only rows also cover its removal
        // before the mode is chosen.
        vm->setAvailableNormalizations({"raw", "weight"});
        vm->setAvailableNormalizations(available); // in raw mode: nothing fetched
        QCOMPARE(m_service->requestCount(), 0);
        QVERIFY(!vm->isLoading());

        // The parameters, the stored setting and the loading flag must be right as soon as the
        // setter returns, since the event loop has not run before these checks.
        vm->setMatrixMode(mode);
        QCOMPARE(vm->normalization(), normalization);
        QCOMPARE(vm->oeMode(), oe);
        QCOMPARE(m_settings->settings.stringValue("contactMapNormalization"), normalization);
        QVERIFY(vm->isLoading());
        settle(*vm, 1);
        const auto calls = m_service->calls();
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].normalization, normalization);
        QCOMPARE(calls[0].oe, oe);
        QCOMPARE(vm->loadedMatrixMode(), mode);
        QCOMPARE(vm->loadedOeMode(), oe);
    }

    // A balanced view of a file without weights falls back to raw and
    // refetches; other modes only re-derive their parameters.
    void normalizationsArriving_data()
    {
        // The O/E row changes its normalization from "weight" to "raw" without a fetch, so the new
        // value takes effect with the next request. The ice row with weight shows that the list
        // need not contain "raw".
        QTest::addColumn<MatrixMode>("mode");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<MatrixMode>("modeAfter");
        QTest::addColumn<QString>("normalization");
        QTest::addColumn<bool>("fetches");
        QTest::newRow("ice, no weight") << MatrixMode::ice << QStringList{"raw"} << MatrixMode::raw << "raw" << true;
        QTest::newRow("ice, weight") << MatrixMode::ice << QStringList{"weight"} << MatrixMode::ice << "weight" << false;
        QTest::newRow("O/E, no weight") << MatrixMode::oeSnr << QStringList{"raw"} << MatrixMode::oeSnr << "raw"
                                        << false;
    }
    void normalizationsArriving()
    {
        QFETCH(MatrixMode, mode);
        QFETCH(QStringList, available);
        QFETCH(MatrixMode, modeAfter);
        QFETCH(QString, normalization);
        QFETCH(bool, fetches);
        auto vm = makeView();
        vm->setAvailableNormalizations({"raw", "weight"});
        // Loads once with "weight" available, then empties the log, so that the count below covers
        // only what the new list causes.
        vm->setMatrixMode(mode);
        settle(*vm, 1);
        m_service->server.clearLog();

        vm->setAvailableNormalizations(available);
        QCOMPARE(vm->availableNormalizations(), available);
        QCOMPARE(vm->matrixMode(), modeAfter);
        QCOMPARE(vm->normalization(), normalization);
        // Checked before any event is processed: a fallback fetch has to start inside the setter.
        // The wait that follows gives a request, wanted or not, time to reach the service.
        QCOMPARE(vm->isLoading(), fetches);
        QTest::qWait(100);
        QCOMPARE(m_service->requestCount(), fetches ? 1 : 0);
    }

    // --- O/E overlay ---

    void overlayIsFetchedBesideTheMainTiles_data()
    {
        QTest::addColumn<bool>("overlayOn");
        QTest::addColumn<ViewMode>("mode");
        QTest::newRow("on, single") << true << ViewMode::single;
        QTest::newRow("on, multi") << true << ViewMode::multi;
        QTest::newRow("off") << false << ViewMode::single;
    }
    void overlayIsFetchedBesideTheMainTiles()
    {
        QFETCH(bool, overlayOn);
        QFETCH(ViewMode, mode);
        m_settings->settings.setValue("showOEOverlay", overlayOn);
        // The overlay answers after the main tiles.
        m_service->delay = [](const TileCall &c) { return c.oe ? 800ms : 0ms; };
        auto vm = makeView();
        if (mode == ViewMode::multi)
            showMulti(*vm, region("chr1", 0, 100'000), region("chr2", 0, 100'000));
        // Created after the view is set up, so it counts this fetch alone: one change to loading
        // and one back, which makes 2.
        QSignalSpy loading(vm.get(), &MultiRegionViewModel::isLoadingChanged);

        vm->fetchTiles(0);
        // Loading ends with the main replies, which have no delay. The overlay replies are held
        // for 800 ms, so tileAA_oe must still be empty right after this wait.
        QVERIFY(spinUntil([&] { return !vm->isLoading(); }));
        QCOMPARE(loading.count(), 2);
        QVERIFY(!vm->tileAA_oe());
        if (overlayOn) {
            QVERIFY(spinUntil([&] {
                return vm->tileAA_oe() && (mode != ViewMode::multi || (vm->tileAB_oe() && vm->tileBB_oe()));
            }, 30000));
        } else {
            QTest::qWait(1000); // an overlay would have come by now
        }

        const auto calls = m_service->calls();
        const auto overlay = callsWhere(calls, true);
        // Multi mode loads the three tiles AA, AB and BB, single mode only AA. The overlay makes
        // the same number of requests again.
        QCOMPARE(callsWhere(calls, false).size(), size_t(mode == ViewMode::multi ? 3 : 1));
        QCOMPARE(loading.count(), 2); // the overlay leaves loading alone
        // The overlay must not add a history entry or replace the main tiles' statistics, which
        // would then show 50,000 instead of 5,000.
        QCOMPARE(vm->perfHistory().size(), size_t(1));
        QCOMPARE(vm->tileStats()->resolution, 5'000);
        if (!overlayOn) {
            QVERIFY(overlay.empty());
            QVERIFY(!vm->tileAA_oe());
            return;
        }
        QCOMPARE(overlay.size(), size_t(mode == ViewMode::multi ? 3 : 1));
        // Twice 5,000 is 10,000, which is raised to 50,000. At a 50,000 bin the doubled value of
        // 100,000 applies, as refreshStartsAndStopsTheOverlay checks.
        QCOMPARE(overlay[0].resolution, 50'000); // twice the bin, at least 50 kb
        QCOMPARE(firstValue(vm->tileAA_oe()), TileService::marker(50'000, true));
        QCOMPARE(vm->loadedOverlayRegionA(), region("chr1", 0, 100'000));
        if (mode == ViewMode::multi) {
            QVERIFY(vm->tileAB_oe());
            QVERIFY(vm->tileBB_oe());
            QCOMPARE(vm->loadedOverlayRegionB(), region("chr2", 0, 100'000));
        } else {
            // With one region there is no AB or BB overlay, and the loaded region B repeats region
            // A.
            QVERIFY(!vm->tileAB_oe());
            QCOMPARE(vm->loadedOverlayRegionB(), vm->loadedOverlayRegionA());
        }
    }

    void overlayFailureIsLoggedAndKeepsTheMainTiles()
    {
        m_settings->settings.setValue("showOEOverlay", true);
        // The overlay fails at once while the main reply takes 100 ms, so the failure arrives
        // during the main load and could disturb it. The wait below therefore needs both the log
        // text and the end of loading.
        m_service->failure = [](const TileCall &c) { return c.oe ? std::optional<int>(500) : std::nullopt; };
        m_service->delay = [](const TileCall &c) { return c.oe ? 0ms : 100ms; };
        LogCapture log("default");
        auto vm = makeView();
        vm->fetchTiles(0);
        QVERIFY(spinUntil([&] { return !log.text().isEmpty() && !vm->isLoading(); }));
        QCOMPARE(log.text(), "[plexar] O/E overlay fetch ERROR: Sidecar returned HTTP 500: boom");
        QVERIFY(vm->tileAA());
        QVERIFY(!vm->tileAA_oe());
    }

    // A new fetch cancels the overlay of the previous one.
    void overlayFollowsTheLatestFetch()
    {
        m_settings->settings.setValue("showOEOverlay", true);
        m_service->delay = [](const TileCall &c) { return c.oe ? 200ms : 0ms; };
        auto vm = makeView();
        QSignalSpy overlay(vm.get(), &MultiRegionViewModel::tileAA_oeChanged);
        vm->fetchTiles(0);
        // The test does not run the event loop between the two fetches, so the second one starts
        // before the first overlay's reply, due after 200 ms, can be handled.
        vm->setRegionA(region("chr1", 200'000, 300'000));
        vm->fetchTiles(0);
        QVERIFY(spinUntil([&] { return overlay.count() >= 1; }));
        QTest::qWait(400); // the first fetch's overlay reply would have come by now
        // One signal in total: the cancelled overlay neither publishes tiles nor announces a
        // change.
        QCOMPARE(overlay.count(), 1);
        QCOMPARE(vm->loadedOverlayRegionA(), region("chr1", 200'000, 300'000));
    }

    void refreshStartsAndStopsTheOverlay()
    {
        auto vm = makeView();
        vm->refreshOEOverlay(); // switch off: nothing to fetch
        QTest::qWait(50);
        QCOMPARE(m_service->requestCount(), 0);

        m_settings->settings.setValue("showOEOverlay", true);
        vm->setCurrentResolution(50'000);
        vm->refreshOEOverlay();
        // A refresh fetches only the overlay and leaves the loading flag alone; the first recorded
        // call is already an O/E call.
        QVERIFY(!vm->isLoading());
        QVERIFY(spinUntil([&] { return vm->tileAA_oe().has_value(); }));
        QCOMPARE(m_service->calls().at(0).resolution, 100'000);
        QVERIFY(m_service->calls().at(0).oe);

        m_settings->settings.setValue("showOEOverlay", false);
        // Attached after the setting was changed, so the five signals come from the refresh
        // itself. AB and BB are announced too, although single mode never filled them.
        SignalLog log;
        log.watch(vm.get());
        vm->refreshOEOverlay();
        QCOMPARE(log.names, (QStringList{"tileAA_oeChanged", "tileAB_oeChanged", "tileBB_oeChanged",
                                         "loadedOverlayRegionAChanged", "loadedOverlayRegionBChanged"}));
        QVERIFY(!vm->tileAA_oe());
        QVERIFY(!vm->loadedOverlayRegionA());
    }

    // O/E maps have no overlay: switching to O/E removes it at once, and
    // switching back brings it with the refetch.
    void oeModeRemovesTheOverlay()
    {
        m_settings->settings.setValue("showOEOverlay", true);
        auto vm = makeView();
        vm->setAvailableNormalizations({"raw", "weight"});
        vm->fetchTiles(0);
        // Two requests: the main tile and its overlay. Loading can end before the overlay is
        // published, hence the extra wait on the next line.
        settle(*vm, 2);
        QVERIFY(spinUntil([&] { return vm->tileAA_oe().has_value(); }));
        m_service->server.clearLog();

        vm->setMatrixMode(MatrixMode::oeSnr);
        // The setting is still on; the O/E mode alone disables the overlay. Tile and region are
        // cleared inside setMatrixMode, before any reply.
        QVERIFY(!vm->isOEOverlayEnabled());
        QVERIFY(!vm->tileAA_oe());
        QVERIFY(!vm->loadedOverlayRegionA());
        settle(*vm, 1);
        QTest::qWait(100);
        QCOMPARE(m_service->calls().size(), size_t(1)); // the main tiles only
        QCOMPARE(m_service->calls().at(0).normalization, "weight");
        QVERIFY(!vm->tileAA_oe());

        m_service->server.clearLog();
        vm->setMatrixMode(MatrixMode::raw);
        QVERIFY(vm->isOEOverlayEnabled());
        settle(*vm, 2);
        QVERIFY(spinUntil([&] { return vm->tileAA_oe().has_value(); }));
    }

    // --- Colour range ---

    void colorRangeIsRememberedPerBinAndMode()
    {
        auto vm = makeView();
        vm->setMatrixMode(MatrixMode::ice);
        vm->setColorRange(0.5f, 2.5f);
        QCOMPARE(vm->userLogMin(), 0.5f);
        QCOMPARE(vm->userLogMax(), 2.5f);
        // The key joins bin size and mode, so 5,000 bp in ice mode becomes "5000:ice". A range
        // stored there is not found for another mode or another bin, as the lookups below show.
        QCOMPARE(vm->thresholdsByResolution().keys(), QStringList{"5000:ice"});
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(vm->storedColorRange(5'000, MatrixMode::ice), (std::optional<std::pair<float, float>>({0.5f, 2.5f})));
        QVERIFY(!vm->storedColorRange(5'000, MatrixMode::raw));
        QVERIFY(!vm->storedColorRange(10'000, MatrixMode::ice));

        vm->setColorRange(1.0f, 3.0f); // replaces the pair
        vm->setMatrixMode(MatrixMode::oeSnr);
        vm->setCurrentResolution(250'000);
        vm->setColorRange(-1.0f, 1.0f);
        // Storing a range under 250,000 and O/E leaves the ice entry at its second pair, 1.0 to
        // 3.0.
        QCOMPARE(vm->storedColorRange(5'000, MatrixMode::ice), (std::optional<std::pair<float, float>>({1.0f, 3.0f})));
        QCOMPARE(vm->storedColorRange(250'000, MatrixMode::oeSnr),
                 (std::optional<std::pair<float, float>>({-1.0f, 1.0f})));
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated .moc included after the class, or
// its meta-object code is missing at link time.
KESTRINE_TEST(MatrixModeAndOverlayTest)
#include "tst_MatrixModeAndOverlay.moc"
