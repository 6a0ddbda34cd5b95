/*
 * Tests the back and forward history of MultiRegionViewModel, a list of views with a cursor on the
 * current one. The tests, except the last, start from makeViewModel(), whose history already holds
 * the initial view, so two visits leave three entries. visit() moves region A and pushes a
 * snapshot; goBack() and goForward() move the cursor and restore the entry it lands on.
 * checkFlags() then compares the two flags with the cursor's place in the list.
 */
#include "TestMain.h"
#include "ViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Shows region A at [start, start + 100) of chr1 and records the view.
void visit(MultiRegionViewModel &vm, qint64 start)
{
    vm.setRegionA(region("chr1", start, start + 100));
    vm.pushNavSnapshot();
}

// A failing QCOMPARE returns from this helper only, so the calling test still runs its next lines,
// although the failure is recorded.
void checkFlags(const MultiRegionViewModel &vm, bool back, bool forward)
{
    QCOMPARE(vm.canGoBack(), back);
    QCOMPARE(vm.canGoForward(), forward);
}

// Not empty, so that a later isEmpty() proves the data was cleared. The values themselves are not
// checked.
const ChipData someSignal = {{QStringLiteral("H3K27ac"), {1.0, std::nullopt, 2.0}}};

} // namespace

// m_settings lives as long as the test object, so the tests here share it, while each builds its
// own view model.
class HistoryTest : public QObject {
    Q_OBJECT

    ScopedSettings m_settings;

private slots:
    void pushAfterBackDropsForwardEntries()
    {
        auto vm = makeViewModel();
        const NavSnapshot initial = vm->navStack().front();
        visit(*vm, 1'000);
        visit(*vm, 2'000);
        QCOMPARE(vm->navStack().size(), 3u);
        checkFlags(*vm, true, false);

        vm->goBack();
        vm->goBack();
        QCOMPARE(vm->navCursor(), 0);
        QCOMPARE(vm->regionA(), initial.regionA);
        checkFlags(*vm, false, true);

        // The cursor is at 0 with two entries ahead of it. Pushing drops both before adding the
        // new one, so the size goes from 3 to 2, not to 4.
        visit(*vm, 5'000);
        QCOMPARE(vm->navStack().size(), 2u);
        QCOMPARE(vm->navCursor(), 1);
        QCOMPARE(vm->navStack()[1].regionA, region("chr1", 5'000, 5'100));
        checkFlags(*vm, true, false);
    }

    void pushSkipsTheSameView_data()
    {
        QTest::addColumn<bool>("flipB");
        QTest::addColumn<size_t>("entries");
        QTest::newRow("same view adds nothing") << false << size_t(2);
        QTest::newRow("another orientation adds an entry") << true << size_t(3);
    }

    void pushSkipsTheSameView()
    {
        QFETCH(bool, flipB);
        QFETCH(size_t, entries);
        auto vm = makeViewModel();
        showMulti(*vm, region("chr1", 0, 100), region("chr1", 500, 600));
        vm->pushNavSnapshot();
        // Only the orientation of B changes, its range stays, so the third entry shows that
        // orientation counts when views are compared.
        if (flipB)
            vm->setRegionB(region("chr1", 500, 600, true));
        vm->pushNavSnapshot();
        QCOMPARE(vm->navStack().size(), entries);
        QCOMPARE(vm->navCursor(), int(entries) - 1);
    }

    void historyKeepsTheNewestFifty()
    {
        auto vm = makeViewModel();
        for (int i = 1; i <= 60; ++i)
            visit(*vm, i * 1'000);
        // 61 views were recorded; the oldest eleven are gone.
        QCOMPARE(vm->navStack().size(), size_t(MultiRegionViewModel::navStackMax));
        // The cursor is an index, so it has to stay on the newest entry, 49 of 0 to 49, when older
        // ones are dropped from the front.
        QCOMPARE(vm->navCursor(), 49);
        // The eleven dropped are the initial view and the visits at 1,000 to 10,000.
        QCOMPARE(vm->navStack().front().regionA, region("chr1", 11'000, 11'100));
        QCOMPARE(vm->navStack().back().regionA, region("chr1", 60'000, 60'100));
        checkFlags(*vm, true, false);

        visit(*vm, 61'000);
        QCOMPARE(vm->navStack().size(), 50u);
        QCOMPARE(vm->navCursor(), 49);
        QCOMPARE(vm->navStack().front().regionA, region("chr1", 12'000, 12'100));
    }

    void stepsPastTheEndsDoNothing()
    {
        auto vm = makeViewModel();
        visit(*vm, 1'000);
        SignalLog log;
        log.watch(vm.get());
        log.watch(vm->panState(), "pan.");
        vm->goForward(); // already on the newest entry
        QCOMPARE(vm->navCursor(), 1);
        vm->goBack();
        // The step back above did move and so left names in the log. Clearing them leaves only
        // what the next call emits, which must be nothing.
        log.names.clear();
        vm->goBack(); // already on the oldest entry
        QCOMPARE(vm->navCursor(), 0);
        QCOMPARE(log.names, QStringList());
    }

    void backAndForwardRestoreViews()
    {
        auto vm = makeViewModel();
        const RegionSpec whole = region("chr1", 0, 1'000'000);
        showMulti(*vm, region("chr1", 100, 200), region("chr1", 500, 600, true));
        vm->pushNavSnapshot();
        // Set after the push, on the view about to be left. A snapshot holds a mode and two
        // regions but no signal, so the step back must leave both empty.
        vm->setChipDataA(someSignal);
        vm->setChipDataB(someSignal);

        vm->goBack();
        QCOMPARE(vm->viewMode(), ViewMode::single);
        QCOMPARE(vm->regionA(), whole);
        QCOMPARE(vm->regionB(), whole);
        QVERIFY(vm->chipDataA().isEmpty());
        QVERIFY(vm->chipDataB().isEmpty());
        checkFlags(*vm, false, true);

        vm->goForward();
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        QCOMPARE(vm->regionA(), region("chr1", 100, 200));
        QCOMPARE(vm->regionB(), region("chr1", 500, 600, true));
        checkFlags(*vm, true, false);
        QCOMPARE(vm->navStack().size(), 2u); // restoring records nothing
    }

    void restoreOrder()
    {
        auto vm = makeViewModel();
        // B starts on chr2 and is restored to chr1, which is why cytobandsBChanged appears below.
        // A stays on chr1 and has no such signal among the first seven.
        showMulti(*vm, region("chr1", 100, 200), region("chr2", 500, 600));
        SignalLog log;
        log.watch(vm.get());
        log.watch(vm->panState(), "pan.");
        vm->restore(NavSnapshot{ViewMode::single, region("chr1", 0, 50), region("chr1", 0, 50)});
        // The mode first, so that region A's setter mirrors into B; then B is
        // written again, and its chromosome change refreshes its cytobands;
        // then the fetch starts.
        QCOMPARE(log.names.mid(0, 7), (QStringList{"viewModeChanged", "pan.regionAChanged", "pan.regionBChanged",
                                                   "cytobandsBChanged", "pan.regionBChanged", "chipDataAChanged",
                                                   "chipDataBChanged"}));
        // Loading has to start, but its place after the first seven signals is left open.
        QVERIFY(log.names.contains("isLoadingChanged"));
    }

    void flagsFollowEveryStep()
    {
        auto vm = makeViewModel();
        QSignalSpy back(vm.get(), &MultiRegionViewModel::canGoBackChanged);
        QSignalSpy forward(vm.get(), &MultiRegionViewModel::canGoForwardChanged);
        visit(*vm, 1'000);
        QCOMPARE(back.count(), 1);
        // The forward flag is false before and after the visit, yet its signal is expected: it
        // marks a step in the history, not a change of value.
        QCOMPARE(forward.count(), 1);
        vm->goBack();
        QCOMPARE(back.count(), 2);
        QCOMPARE(forward.count(), 2);
        checkFlags(*vm, false, true);
    }

    void swapRecordsBeforeAndAfter()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr1", 100, 200), region("chr1", 500, 600, true));
        vm->pushNavSnapshot(); // the view before is already the newest entry
        vm->setChipDataA(someSignal);
        vm->swapRegions();
        // The ranges change places but the orientations stay with their slots: A remains forward
        // and B remains reversed.
        QCOMPARE(vm->regionA(), region("chr1", 500, 600));
        QCOMPARE(vm->regionB(), region("chr1", 100, 200, true));
        QCOMPARE(vm->navStack().size(), 3u);
        QCOMPARE(vm->navStack()[1].regionA, region("chr1", 100, 200));
        QCOMPARE(vm->navStack()[2], (NavSnapshot{ViewMode::multi, vm->regionA(), vm->regionB()}));
        QVERIFY(vm->chipDataA().isEmpty());
        checkFlags(*vm, true, false);

        vm->goBack();
        QCOMPARE(vm->regionA(), region("chr1", 100, 200));
        QCOMPARE(vm->regionB(), region("chr1", 500, 600, true));
    }

    void resetStartsFromTheCurrentView()
    {
        auto vm = makeViewModel();
        visit(*vm, 1'000);
        visit(*vm, 2'000);
        // Stops at the middle of three entries, where both flags are true, so the reset has to
        // turn both off.
        vm->goBack();
        QSignalSpy back(vm.get(), &MultiRegionViewModel::canGoBackChanged);
        QSignalSpy forward(vm.get(), &MultiRegionViewModel::canGoForwardChanged);
        // This view is never pushed. The reset must take it from the current regions, not from an
        // entry of the history.
        vm->setRegionA(region("chr2", 10, 20));
        vm->resetNavigation();
        QCOMPARE(vm->navStack().size(), 1u);
        QCOMPARE(vm->navStack().front().regionA, region("chr2", 10, 20));
        QCOMPARE(vm->navCursor(), 0);
        checkFlags(*vm, false, false);
        QCOMPARE(back.count(), 1);
        QCOMPARE(forward.count(), 1);
    }

    void historyOfASourceWithoutChromosomes()
    {
        // Built directly because makeViewModel() gives a model that already has an entry. Here the
        // list is empty and the cursor is -1, so both steps must cope with having no entry, and
        // the first push must bring the cursor to 0.
        MultiRegionViewModel vm(QStringLiteral("x.mcool"), {5'000}, {}, {}, QString(), std::nullopt, std::nullopt);
        QVERIFY(vm.navStack().empty());
        QCOMPARE(vm.navCursor(), -1);
        vm.goBack();
        vm.goForward();
        vm.pushNavSnapshot();
        QCOMPARE(vm.navStack().size(), 1u);
        QCOMPARE(vm.navCursor(), 0);
        checkFlags(vm, false, false);
    }
};

KESTRINE_TEST(HistoryTest)
#include "tst_History.moc"
