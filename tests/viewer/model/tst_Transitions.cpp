/*
 * Drives a view model through its two animated layout changes, the split of one region into two
 * and the expansion of one of two regions to the single view, against a tile service that counts
 * requests and can delay or fail them. A test sets the regions, starts the transition, lets events
 * run until its flag clears, then compares regions, tiles, history and request counts. Timeline,
 * connected before the start, keeps published values with their time and animation, so order and
 * pacing can be checked afterwards. Further tests cover failed requests, repeated or cancelled
 * starts, early destruction and interfering observers.
 */
#include "Await.h"
#include "TestMain.h"
#include "TileService.h"
#include "ViewModelFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <utility>

using namespace std::chrono_literals;
using testsupport::spinUntil;

namespace {

// One published change of a transition value: when, to what, and how the
// view is told to animate it.
struct Step {
    QString name;
    // Flags are stored as 0 or 1, and the view mode as 1 for multi, so that a single list can hold
    // the steps of different values in their true order.
    double value;
    // Taken while the change signal is being delivered. Once a change is over the view model's
    // animation() is back to none, so a later read would lose the hint.
    AnimationHint hint;
    // Counted from the construction of the Timeline, not from the start of the transition. The
    // Timeline is made first, so a step due 350 ms after the start is still recorded at 350 or
    // later, and lower bounds stay valid.
    qint64 ms;
};

// Records the transition values of a view model from the moment it is made.
class Timeline : public QObject {
public:
    // Has to be constructed before the transition starts: steps come from signals alone, so a
    // change published earlier leaves no trace here. The view model is kept by reference and not
    // owned.
    explicit Timeline(MultiRegionViewModel &vm) : m_vm(vm)
    {
        m_clock.start();
        watch("splitLinesProgress", &MultiRegionViewModel::splitLinesProgressChanged,
              &MultiRegionViewModel::splitLinesProgress);
        watch("splitRegionAAOpacity", &MultiRegionViewModel::splitRegionAAOpacityChanged,
              &MultiRegionViewModel::splitRegionAAOpacity);
        watch("splitRegionABOpacity", &MultiRegionViewModel::splitRegionABOpacityChanged,
              &MultiRegionViewModel::splitRegionABOpacity);
        watch("splitRegionBBOpacity", &MultiRegionViewModel::splitRegionBBOpacityChanged,
              &MultiRegionViewModel::splitRegionBBOpacity);
        watch("splitLinesOpacity", &MultiRegionViewModel::splitLinesOpacityChanged,
              &MultiRegionViewModel::splitLinesOpacity);
        watch("trackFadeProgress", &MultiRegionViewModel::trackFadeProgressChanged,
              &MultiRegionViewModel::trackFadeProgress);
        watch("contactMapZoomProgress", &MultiRegionViewModel::contactMapZoomProgressChanged,
              &MultiRegionViewModel::contactMapZoomProgress);
        // The flags and the mode need a conversion to double, so they are read through lambdas
        // instead of plain getter pointers; watch() takes both.
        watch("isInSplitTransition", &MultiRegionViewModel::isInSplitTransitionChanged,
              [](const MultiRegionViewModel &m) { return double(m.isInSplitTransition()); });
        watch("isInSingleTransition", &MultiRegionViewModel::isInSingleTransitionChanged,
              [](const MultiRegionViewModel &m) { return double(m.isInSingleTransition()); });
        watch("viewMode", &MultiRegionViewModel::viewModeChanged,
              [](const MultiRegionViewModel &m) { return double(m.viewMode() == ViewMode::multi); });
    }

    std::vector<Step> steps;

    // The steps of one value, in order.
    std::vector<Step> of(const QString &name) const
    {
        // The result is a copy and may be empty. Callers that use front() rely on the step having
        // been published already, as the first steps are when splitIntoRegions() or
        // expandToSingle() returns.
        std::vector<Step> out;
        std::copy_if(steps.begin(), steps.end(), std::back_inserter(out), [&](const Step &s) { return s.name == name; });
        return out;
    }
    QStringList names() const
    {
        QStringList out;
        // QString::number() drops trailing zeros, so 0.3 becomes "splitRegionAAOpacity=0.3" and
        // 1.0 becomes "viewMode=1". Expected lists must be written in that form.
        for (const Step &s : steps)
            out << s.name + '=' + QString::number(s.value);
        return out;
    }

private:
    // Lets one template serve getter pointers and lambdas alike, since std::invoke can call either
    // with the view model as its argument.
    template <class Read> void watch(const QString &name, void (MultiRegionViewModel::*changed)(), Read read)
    {
        // With this as the context object the connection ends with the Timeline, so a view model
        // that outlives it does not call into a dead recorder. The handler runs inside the emit,
        // which is why the value and the hint belong together.
        connect(&m_vm, changed, this, [this, name, read] {
            steps.push_back({name, double(std::invoke(read, m_vm)), m_vm.animation(), m_clock.elapsed()});
        });
    }

    MultiRegionViewModel &m_vm;
    QElapsedTimer m_clock;
};

// Checks the values both transitions must leave behind. Two of them rest at 1 and not 0,
// splitLinesOpacity and trackFadeProgress, because a transition runs them down to 0 and then
// restores them. By default a failed check returns from this helper only; the calling test goes
// on.
void checkAtRest(const MultiRegionViewModel &vm)
{
    QVERIFY(!vm.isInSplitTransition());
    QVERIFY(!vm.isInSingleTransition());
    QCOMPARE(vm.splitLinesProgress(), 0.0);
    QCOMPARE(vm.splitLinesOpacity(), 1.0);
    QCOMPARE(vm.splitRegionAAOpacity(), 0.0);
    QCOMPARE(vm.splitRegionABOpacity(), 0.0);
    QCOMPARE(vm.splitRegionBBOpacity(), 0.0);
    QCOMPARE(vm.trackFadeProgress(), 1.0);
    QCOMPARE(vm.contactMapZoomProgress(), 0.0);
}

} // namespace

// Each test builds its own view model on a fresh service, so request counts start from zero.
// Waiting goes through spinUntil() or qWait(), as the steps and the replies need a running event
// loop.
class TransitionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TileService> m_service;

    int geneRequests() const { return m_service->server.count("GET", "/track/genes"); }
    // Counts requests, not tiles: the three tiles of a split travel in one request and add 1 here,
    // while calls() lists them as three entries. Both endpoints are summed, so the result does not
    // depend on which one a fetch uses.
    int tileRequests() const
    {
        return m_service->server.count("POST", "/tiles") + m_service->server.count("GET", "/tile/bytes");
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        m_service = std::make_unique<TileService>();
        // Gives gene requests a well-formed empty answer, so tests can count them without
        // supplying transcripts.
        m_service->server.route("GET", "/track/genes", [](const backend::Request &) {
            return backend::Reply::json(R"({"transcripts": [], "truncated": false})");
        });
    }
    // Takes things down in the reverse order of init(), the service first and the settings last.
    void cleanup()
    {
        m_service.reset();
        m_settings.reset();
    }

    // --- Split ---

    void splitRunsItsStepsAndAppliesOnce()
    {
        auto vm = makeViewModel();
        // The odd span shows how the cut rounds: half of 1,000,001 is 500,000 in whole numbers, so
        // region A gets 500,000 bases and region B the remaining 500,001.
        vm->setRegionA(region("chr2", 0, 1'000'001));
        Timeline timeline(*vm);
        QSignalSpy tileStats(vm.get(), &MultiRegionViewModel::tileStatsChanged);

        vm->splitIntoRegions();
        // At once: the flag, the lines animation, loading, the history entry
        // of the single view, and the request of the new layout's tiles.
        QVERIFY(vm->isInSplitTransition());
        QCOMPARE(vm->splitLinesProgress(), 1.0);
        QCOMPARE(timeline.of("splitLinesProgress").front().hint, AnimationHint::easeIn(0.35));
        QVERIFY(vm->isLoading());
        QCOMPARE(vm->navStack().size(), 2u);
        QCOMPARE(vm->navStack().back(), (NavSnapshot{ViewMode::single, region("chr2", 0, 1'000'001),
                                                     region("chr2", 0, 1'000'001)}));
        QCOMPARE(vm->viewMode(), ViewMode::single);

        // The resting values are read right after this wait, so the reset of the opacities and the
        // progress has to come together with the clearing of the flag.
        QVERIFY(spinUntil([&] { return !vm->isInSplitTransition(); }, 30000));
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        QCOMPARE(vm->regionA(), region("chr2", 0, 500'000));
        QCOMPARE(vm->regionB(), region("chr2", 500'000, 1'000'001));
        QCOMPARE(vm->currentResolution(), 2'500'000); // no width known: the resolution stays
        checkAtRest(*vm);
        QVERIFY(!vm->isLoading());
        QVERIFY(vm->chipDataA().isEmpty() && vm->chipDataB().isEmpty());

        // One batch for the new layout, applied as it came. The windows (0–500,000
        // and 500,000–1,250,001) in whole bins of 2.5 Mb are both the first bin.
        const auto calls = m_service->calls();
        QCOMPARE(calls.size(), 3u);
        QCOMPARE(calls[0].chrom, QStringLiteral("chr2"));
        QCOMPARE(calls[0].start, 0);
        QCOMPARE(calls[0].end, 2'500'000);
        QCOMPARE(calls[1].chrom2, std::optional<QString>("chr2"));
        QCOMPARE(calls[1].start2, std::optional<qint64>(0));
        QCOMPARE(calls[1].end2, std::optional<qint64>(2'500'000));
        QCOMPARE(calls[2].start, 0);
        QCOMPARE(vm->loadedRegionA(), std::optional(region("chr2", 0, 2'500'000)));
        QCOMPARE(vm->loadedRegionB(), std::optional(region("chr2", 0, 2'500'000)));
        QCOMPARE(vm->loadedResolution(), 2'500'000);
        QVERIFY(vm->tileAA() && vm->tileAB() && vm->tileBB());
        QCOMPARE(vm->tileAB()->floats.front(), 2'500'000.0f);
        // One change of the statistics shows that the three tiles were applied as a unit and not
        // one after another.
        QCOMPARE(tileStats.count(), 1);
        QVERIFY(vm->tileStats()->isMultiRegion);
        QVERIFY(!vm->tileStats()->id.isNull());
        QCOMPARE(vm->tileStats()->resolution, 2'500'000);
        // Three tiles of a single bin each, at four bytes per float, give 12 bytes.
        QCOMPARE(vm->tileStats()->totalBytes, 4 * 3);
        // The gene requests go out on their own schedule and may reach the server after the flag
        // has cleared, hence the wait instead of a direct comparison.
        QVERIFY(spinUntil([&] { return geneRequests() == 2; }));

        // The order and timing of the steps.
        QCOMPARE(timeline.names(),
                 (QStringList{"isInSplitTransition=1", "splitLinesProgress=1", "splitRegionAAOpacity=0.3",
                              "splitRegionABOpacity=0.3", "splitRegionBBOpacity=0.3", "viewMode=1",
                              "splitRegionAAOpacity=0", "splitRegionABOpacity=0", "splitRegionBBOpacity=0",
                              "splitLinesOpacity=0", "isInSplitTransition=0", "splitLinesProgress=0",
                              "splitLinesOpacity=1", "splitRegionAAOpacity=0", "splitRegionABOpacity=0",
                              "splitRegionBBOpacity=0"}));
        const auto &s = timeline.steps;
        // Earliest time of each step in milliseconds, parallel to the list of names above.
        // Highlights come on 100 ms apart from 350, go off 100 ms apart from 650, and the reset
        // follows at 950. Only lower bounds are checked, with 5 ms of tolerance, because a busy
        // machine may run late. The comparison of names has already fixed the length at 16, so the
        // index stays inside this array.
        const qint64 at[] = {0, 0, 350, 450, 550, 650, 650, 750, 850, 850, 950, 950, 950, 950, 950, 950};
        for (size_t i = 0; i < s.size(); ++i)
            QVERIFY2(s[i].ms >= at[i] - 5, qPrintable(s[i].name + " at " + QString::number(s[i].ms)));
        QCOMPARE(s[2].hint, AnimationHint::easeIn(0.1));
        QCOMPARE(s[6].hint, AnimationHint::easeOut(0.1));
        QCOMPARE(s[9].hint, AnimationHint::easeOut(0.1)); // lines fade with the last highlight
        QCOMPARE(s[10].hint, AnimationHint::none());
        QCOMPARE(s[15].hint, AnimationHint::none());

        // One step back returns to the view that was split.
        vm->goBack();
        QCOMPARE(vm->viewMode(), ViewMode::single);
        QCOMPARE(vm->regionA(), region("chr2", 0, 1'000'001));
    }

    void splitCutsIntoForwardHalves_data()
    {
        QTest::addColumn<RegionSpec>("source");
        QTest::addColumn<double>("width");
        QTest::addColumn<qint64>("resolution");
        // 40 kb per pixel at scale 0.5 asks for 20 kb bins: 25 kb is the first
        // at least that wide (and keeps the tiles small enough to be quick).
        QTest::newRow("reversed, width known") << region("chr2", 10'000'000, 20'000'000, true) << 250.0
                                               << qint64(25'000);
        QTest::newRow("forward, no width") << region("chr2", 10'000'000, 20'000'000) << 0.0 << qint64(2'500'000);
    }
    // Both halves must come out forward and in ascending order even when the source is reversed.
    // The 10 Mb source is cut at 15,000,000.
    void splitCutsIntoForwardHalves()
    {
        QFETCH(RegionSpec, source);
        QFETCH(double, width);
        QFETCH(qint64, resolution);
        auto vm = makeViewModel();
        vm->setRegionA(source);
        // Set before the split, because the resolution for the new layout is derived from the
        // width when the tiles are requested at the start.
        ViewModelProbe::setLastViewWidthPixels(*vm, width);
        vm->splitIntoRegions();
        QVERIFY(spinUntil([&] { return !vm->isInSplitTransition(); }, 30000));
        QCOMPARE(vm->regionA(), region("chr2", 10'000'000, 15'000'000));
        QCOMPARE(vm->regionB(), region("chr2", 15'000'000, 20'000'000));
        QCOMPARE(vm->currentResolution(), resolution);
        // The request itself must carry the new resolution, not just the state after the
        // transition.
        QCOMPARE(m_service->calls().front().resolution, resolution);
    }

    void splitIsIgnoredInTwoRegionsAndWhileRunning()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 0, 1'000), region("chr2", 5'000, 6'000));
        SignalLog log;
        log.watch(vm.get());
        vm->splitIntoRegions();
        // In two regions the call returns without publishing anything or adding history.
        QCOMPARE(log.names, QStringList());
        QCOMPARE(vm->navStack().size(), 1u);

        vm->setViewMode(ViewMode::single);
        vm->setRegionA(region("chr2", 0, 1'000'000));
        vm->splitIntoRegions();
        // Had this second call been accepted, the history would hold another entry and a second
        // batch would go out.
        vm->splitIntoRegions();
        QCOMPARE(vm->navStack().size(), 2u);
        QVERIFY(spinUntil([&] { return !vm->isInSplitTransition(); }, 30000));
        QCOMPARE(tileRequests(), 1);
        // A completed split adds two entries, the source view at the start and the new layout at
        // the end: 1 + 1 + 1 = 3.
        QCOMPARE(vm->navStack().size(), 3u);
    }

    void aFailedSplitRequestEndsInAnOrdinaryFetch()
    {
        m_service->failure = [](const TileCall &) { return std::optional<int>(500); };
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 0, 1'000'000));
        // Given a value so that the check after the transition can tell clearing from never having
        // been set.
        vm->setChipDataA({{"H3K27ac", {1.0}}});
        vm->splitIntoRegions();
        QVERIFY(spinUntil([&] { return !vm->isInSplitTransition(); }, 30000));
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        QVERIFY(vm->chipDataA().isEmpty());
        checkAtRest(*vm);
        // The split's own batch, then the ordinary fetch's.
        QCOMPARE(tileRequests(), 2);
        QVERIFY(spinUntil([&] { return !vm->isLoading(); }));
        // The ordinary fetch fails as well, so loading ends with neither statistics nor a tile.
        QCOMPARE(vm->tileStats(), std::nullopt);
        QCOMPARE(vm->tileAA(), std::nullopt);
    }

    void clearingTheFlagStopsTheSplit()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 0, 1'000'000));
        Timeline timeline(*vm);
        vm->splitIntoRegions();
        QVERIFY(vm->isInSplitTransition()); // its driver waits for the first step
        vm->setIsInSplitTransition(false);
        // Longer than the full 950 ms schedule, so a driver that was still running would have
        // switched the view by now.
        QTest::qWait(1'000);
        QCOMPARE(vm->viewMode(), ViewMode::single);
        QCOMPARE(vm->regionA(), region("chr2", 0, 1'000'000));
        QCOMPARE(vm->splitRegionAAOpacity(), 0.0);
        QVERIFY(timeline.of("splitRegionAAOpacity").empty());
        // The source view recorded at the start stays in the history; the entry for the new layout
        // is missing because the split did not finish.
        QCOMPARE(vm->navStack().size(), 2u);
        QCOMPARE(geneRequests(), 0);
    }

    void aReleasedViewModelEndsItsSplit()
    {
        m_service->delay = [](const TileCall &) { return 200ms; };
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 0, 1'000'000));
        vm->splitIntoRegions();
        QVERIFY(spinUntil([&] { return tileRequests() == 1; }));
        vm.reset(); // while the request and the driver wait
        // Outlasts the 200 ms reply and the remaining steps, so a late callback would have had
        // time to send another request.
        QTest::qWait(1'200);
        QCOMPARE(tileRequests(), 1);
        QCOMPARE(geneRequests(), 0);
    }

    // --- Expand ---

    void expandZoomsIntoTheRegionAndApplies()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 1'000'000, 2'000'000), region("chr2", 5'000'000, 6'000'000, true));
        // Region B spans 1 Mb, so 100 pixels give the 10 kb per pixel from which the 5 kb
        // resolution follows.
        ViewModelProbe::setLastViewWidthPixels(*vm, 100);
        Timeline timeline(*vm);

        vm->expandToSingle(SingleTransitionAnchor::regionB);
        QVERIFY(vm->isInSingleTransition());
        QCOMPARE(vm->singleTransitionAnchor(), SingleTransitionAnchor::regionB);
        QCOMPARE(vm->trackFadeProgress(), 0.0);
        QCOMPARE(timeline.of("trackFadeProgress").front().hint, AnimationHint::easeInOut(0.15));
        QCOMPARE(vm->navStack().size(), 2u);
        QCOMPARE(vm->navStack().back().viewMode, ViewMode::multi);

        QVERIFY(spinUntil([&] { return !vm->isInSingleTransition(); }, 30000));
        // Region B was reversed; the expanded view shows the same range forward.
        const RegionSpec shown = region("chr2", 5'000'000, 6'000'000);
        QCOMPARE(vm->viewMode(), ViewMode::single);
        QCOMPARE(vm->regionA(), shown);
        QCOMPARE(vm->regionB(), shown);
        QCOMPARE(vm->singleTransitionAnchor(), SingleTransitionAnchor::regionB); // kept
        checkAtRest(*vm);
        QVERIFY(!vm->isLoading());
        QCOMPARE(vm->currentResolution(), 5'000); // 10 kb per pixel at scale 0.5

        const auto calls = m_service->calls();
        QCOMPARE(calls.size(), 1u);
        // The window adds half the span on each side: 5,000,000 - 500,000 and 6,000,000 + 500,000.
        QCOMPARE(calls[0].start, 4'500'000);
        QCOMPARE(calls[0].end, 6'500'000);
        QCOMPARE(calls[0].chrom2, std::nullopt);
        QCOMPARE(vm->loadedRegionA()->startBp, 4'500'000);
        QCOMPARE(vm->loadedRegionB()->endBp, 6'500'000);
        QVERIFY(!vm->tileStats()->isMultiRegion);
        // The 2 Mb window holds 400 bins of 5 kb, and the tile is square with four bytes per
        // value.
        QCOMPARE(vm->tileStats()->totalBytes, 4 * 400 * 400);
        QVERIFY(spinUntil([&] { return geneRequests() == 2; }));

        QCOMPARE(timeline.names(), (QStringList{"isInSingleTransition=1", "trackFadeProgress=0",
                                                "contactMapZoomProgress=1", "viewMode=0", "isInSingleTransition=0",
                                                "trackFadeProgress=1", "contactMapZoomProgress=0"}));
        const auto &s = timeline.steps;
        // Steps are due at 150 and 500 ms: the zoom waits for the 0.15 s fade, and the mode
        // changes after the 0.35 s zoom. Both bounds allow 5 ms.
        QVERIFY(s[2].ms >= 145);
        QCOMPARE(s[2].hint, AnimationHint::easeInOut(0.35));
        QVERIFY(s[3].ms >= 495);
        QCOMPARE(s[4].hint, AnimationHint::none());
        QCOMPARE(s[6].hint, AnimationHint::none());

        vm->goBack();
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        // History keeps the reversed flag, although the expanded view dropped it.
        QCOMPARE(vm->regionB(), region("chr2", 5'000'000, 6'000'000, true));
    }

    void aSecondExpandIsIgnored()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 1'000'000, 2'000'000), region("chr2", 5'000'000, 6'000'000));
        vm->expandToSingle(SingleTransitionAnchor::regionA);
        QVERIFY(vm->isInSingleTransition());
        vm->expandToSingle(SingleTransitionAnchor::regionB);
        QCOMPARE(vm->singleTransitionAnchor(), SingleTransitionAnchor::regionA);
        QVERIFY(spinUntil([&] { return !vm->isInSingleTransition(); }, 30000));
        QCOMPARE(vm->regionA(), region("chr2", 1'000'000, 2'000'000));
        QCOMPARE(tileRequests(), 1);
        QCOMPARE(vm->navStack().size(), 3u);
    }

    void aFailedExpandRequestEndsInAnOrdinaryFetch()
    {
        m_service->failure = [](const TileCall &) { return std::optional<int>(500); };
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 1'000'000, 2'000'000), region("chr2", 5'000'000, 6'000'000));
        vm->expandToSingle(SingleTransitionAnchor::regionA);
        QVERIFY(spinUntil([&] { return !vm->isInSingleTransition(); }, 10'000));
        QCOMPARE(vm->viewMode(), ViewMode::single);
        checkAtRest(*vm);
        QVERIFY(spinUntil([&] { return !vm->isLoading(); }, 10'000));
        QCOMPARE(vm->tileAA(), std::nullopt);
        QVERIFY(tileRequests() > 1); // the ordinary fetch followed
    }

    // An observer of the new tiles may start the next fetch at once: the
    // loading state is then that fetch's, not the transition's.
    void aFetchStartedByATileObserverOwnsLoading_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("split") << true;
        QTest::newRow("expand") << false;
    }
    void aFetchStartedByATileObserverOwnsLoading()
    {
        QFETCH(bool, split);
        // Makes the observer's fetch slow and leaves the transition's own tiles fast, since those
        // start far below 10 Mb. The slow reply keeps loading pending long enough to be looked at.
        m_service->delay = [](const TileCall &c) { return c.start >= 10'000'000 ? 400ms : 0ms; };
        auto vm = makeViewModel();
        if (split)
            vm->setRegionA(region("chr2", 0, 1'000'000));
        else
            showMulti(*vm, region("chr2", 1'000'000, 2'000'000), region("chr2", 5'000'000, 6'000'000));
        bool refetched = false;
        connect(vm.get(), &MultiRegionViewModel::tileAAChanged, this, [&] {
            // Only the first change starts a fetch. The observer's own fetch changes the tile
            // again and would otherwise trigger itself without end.
            if (std::exchange(refetched, true))
                return;
            vm->setRegionA(region("chr2", 20'000'000, 21'000'000));
            vm->fetchTiles(0);
        });
        if (split)
            vm->splitIntoRegions();
        else
            vm->expandToSingle(SingleTransitionAnchor::regionA);
        QVERIFY(spinUntil([&] { return refetched; }, 30000));
        // If the transition cleared the loading state after publishing its tiles, this would be
        // false while the observer's fetch is still waiting.
        QVERIFY(vm->isLoading());
        QVERIFY(spinUntil([&] { return !vm->isLoading(); }, 30000));
        QVERIFY(vm->loadedRegionA()->endBp > 20'000'000); // the observer's fetch
    }

    void liveZoomWaitsForTheTransition()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 0, 1'000'000));
        vm->splitIntoRegions();
        vm->zoom(0.5, 1000);
        QCOMPARE(vm->regionA(), region("chr2", 0, 1'000'000));
        QVERIFY(spinUntil([&] { return !vm->isInSplitTransition(); }, 30000));
        // The plain left half: the zoom requested midway has left no mark on the regions.
        QCOMPARE(vm->regionA(), region("chr2", 0, 500'000));
    }
};

KESTRINE_TEST(TransitionsTest)
#include "tst_Transitions.moc"
