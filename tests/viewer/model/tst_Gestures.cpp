/*
 * Drives the gestures of MultiRegionViewModel, which are pans, zooms, inner edge drags, splits and
 * toolbar clicks, against a local tile and gene server. Live steps move the regions at once and
 * leave the navigation history at its single first entry. A commit ends the drag, adds one history
 * entry and loads genes, and it loads tiles only when the loaded ones no longer serve the view.
 * The tests tell these phases apart by the history size, the emitted signals and the requests the
 * server has counted. Requests arrive through the event loop, so they are waited for with
 * spinUntil before they are compared.
 */
#include "TestMain.h"
#include "TrackBackend.h"
#include "ViewModelFixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using backend::Request;

namespace {

// Stands in for the fixture's chr1 of 1,000,000 bp in the split test, where regions of 5,000,000
// bp have to fit and the end of the chromosome has to clip one of them.
constexpr qint64 hg38Chr1 = 248'956'422;

// Puts the view model in the given mode with both regions, without history.
void show(MultiRegionViewModel &vm, bool multi, const RegionSpec &a, const RegionSpec &b = {})
{
    // The mode is set before the regions. In single mode b is ignored and region B follows A,
    // which is why the single rows below expect the same value for both.
    if (multi) {
        showMulti(vm, a, b);
    } else {
        vm.setViewMode(ViewMode::single);
        vm.setRegionA(a);
    }
}

} // namespace

class GesturesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TrackBackend> m_backend;

private slots:
    // Runs before every data row, so each row starts with default request counts of zero and its
    // own settings.
    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        m_backend = std::make_unique<TrackBackend>();
        // An empty but valid answer lets gene loads finish, so the tests can count these requests
        // without any transcripts being involved.
        m_backend->server.route("GET", "/track/genes", [](const Request &) {
            return jsonReply({{"transcripts", QJsonArray{}}, {"truncated", false}});
        });
    }
    // Takes things down in the reverse order of init: the server goes while the test's settings
    // are still in place.
    void cleanup()
    {
        m_backend.reset();
        m_settings.reset();
    }

    // --- Live steps ---

    void panOneRegion_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<bool>("panB");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("width");
        QTest::addColumn<RegionSpec>("newA");
        QTest::addColumn<RegionSpec>("newB");
        QTest::addColumn<double>("applied");

        // One pixel is the shown span divided by the width: 1,000,000 bp over 1000 px is 1000 bp,
        // so 100 px moves the region by 100,000 bp.
        const RegionSpec mid = region("chr2", 10'000'000, 11'000'000);
        QTest::newRow("a drag to the right moves to lower coordinates")
            << false << mid << mid << false << 100.0 << 1000.0 << region("chr2", 9'900'000, 10'900'000)
            << region("chr2", 9'900'000, 10'900'000) << 100.0;
        const RegionSpec midReversed = region("chr2", 10'000'000, 11'000'000, true);
        QTest::newRow("a reversed region moves the other way")
            << false << midReversed << midReversed << false << 100.0 << 1000.0
            << region("chr2", 10'100'000, 11'100'000, true) << region("chr2", 10'100'000, 11'100'000, true) << 100.0;
        QTest::newRow("width 0 changes nothing") << false << mid << mid << false << 100.0 << 0.0 << mid << mid << 0.0;
        // Here a pixel is 1 bp, so 0.5 px truncates to no movement. The call still returns the
        // full 0.5, unlike a step blocked by a limit, which returns 0.
        const RegionSpec narrow = region("chr2", 1'000, 2'000);
        QTest::newRow("under 1 bp returns dx") << false << narrow << narrow << false << 0.5 << 1000.0 << narrow
                                               << narrow << 0.5;
        // The drag asks for 100,000 bp but only 50,000 lie before position 0. The span is kept,
        // and the result is the part that was applied, 50 px.
        QTest::newRow("stops at the chromosome start")
            << false << region("chr2", 50'000, 1'050'000) << region("chr2", 50'000, 1'050'000) << false << 100.0
            << 1000.0 << region("chr2", 0, 1'000'000) << region("chr2", 0, 1'000'000) << 50.0;
        // The fixture's chr1 ends at 1,000,000, exactly where this region ends, so a move to
        // higher coordinates has no room at all.
        const RegionSpec end = region("chr1", 900'000, 1'000'000);
        QTest::newRow("stops at the chromosome end")
            << false << end << end << false << -50.0 << 100.0 << end << end << 0.0;

        const RegionSpec a = region("chr2", 1'000'000, 2'000'000);
        const RegionSpec b = region("chr2", 2'050'000, 3'050'000);
        // In multi mode both regions share the width, so a pixel is 2,000,000 / 1000 = 2000 bp.
        // The drag asks for 200,000 bp, the gap to B is 50,000, and 50,000 / 2000 gives the 25 px
        // returned.
        QTest::newRow("A stops at B") << true << a << b << false << -100.0 << 1000.0
                                      << region("chr2", 1'050'000, 2'050'000) << b << -25.0;
        QTest::newRow("A touching B moves nothing")
            << true << region("chr2", 1'050'000, 2'050'000) << b << false << -100.0 << 1000.0
            << region("chr2", 1'050'000, 2'050'000) << b << 0.0;
        QTest::newRow("B stops at A") << true << a << b << true << 100.0 << 1000.0 << a
                                      << region("chr2", 2'000'000, 3'000'000) << 25.0;
        QTest::newRow("regions on two chromosomes move freely")
            << true << region("chr1", 100'000, 200'000) << region("chr2", 0, 100'000) << false << -10.0 << 200.0
            << region("chr1", 110'000, 210'000) << region("chr2", 0, 100'000) << -10.0;
    }
    // The return value is the distance in pixels that was really applied, with the sign of dx. It
    // is compared along with both regions, since a pan of one region must leave the other in place
    // in multi mode.
    void panOneRegion()
    {
        QFETCH(bool, multi);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(bool, panB);
        QFETCH(double, dx);
        QFETCH(double, width);
        QFETCH(RegionSpec, newA);
        QFETCH(RegionSpec, newB);
        QFETCH(double, applied);
        auto vm = makeViewModel();
        show(*vm, multi, a, b);
        const qint64 resolution = vm->currentResolution();
        const double result = panB ? vm->panRegionB(dx, width) : vm->panRegionA(dx, width);
        QCOMPARE(result, applied);
        QCOMPARE(vm->regionA(), newA);
        QCOMPARE(vm->regionB(), newB);
        // A live step: no history, no resolution change.
        QCOMPARE(vm->navStack().size(), 1u);
        QCOMPARE(vm->currentResolution(), resolution);
    }

    void dragInTheABBlock_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("distance");
        QTest::addColumn<RegionSpec>("newA");
        QTest::addColumn<RegionSpec>("newB");

        const RegionSpec mid = region("chr2", 10'000'000, 11'000'000);
        QTest::newRow("single: region A moves, B follows")
            << false << mid << mid << false << 100.0 << region("chr2", 9'900'000, 10'900'000)
            << region("chr2", 9'900'000, 10'900'000);
        // 128.2 bp per pixel, then times 30: -3,845.99..., truncated like the region pans.
        QTest::newRow("single: the scale is taken per pixel first")
            << false << region("chr2", 10'000'000, 10'128'200) << region("chr2", 10'000'000, 10'128'200) << false
            << 30.0 << region("chr2", 9'996'155, 10'124'355) << region("chr2", 9'996'155, 10'124'355);
        // The pixel is again 2000 bp, so both regions want to move down by 200,000. A moves first
        // and ends at 1,800,000, which clears the way for B. Against A's old end at 2,000,000, B
        // would have stopped after 50,000.
        const RegionSpec a = region("chr2", 1'000'000, 2'000'000);
        const RegionSpec b = region("chr2", 2'050'000, 3'050'000);
        QTest::newRow("multi: B is clamped against A's new place")
            << true << a << b << false << 100.0 << region("chr2", 800'000, 1'800'000)
            << region("chr2", 1'850'000, 2'850'000);
        // The same order seen from the other side: A meets B's old start at 2,050,000 and stops
        // after 50,000 bp, then B moves its full 200,000. The gap between them grows from 50,000
        // to 200,000.
        QTest::newRow("multi: A stops at B, B moves on")
            << true << a << b << false << -100.0 << region("chr2", 1'050'000, 2'050'000)
            << region("chr2", 2'250'000, 3'250'000);
        QTest::newRow("multi: a reversed B moves the other way")
            << true << a << region("chr2", 2'050'000, 3'050'000, true) << false << 100.0
            << region("chr2", 800'000, 1'800'000) << region("chr2", 2'250'000, 3'250'000, true);

        // A vertical drag sends forward regions in opposite directions: 10 px at 2000 bp each is
        // 20,000 up for A and 20,000 down for B.
        const RegionSpec far = region("chr2", 10'000'000, 11'000'000);
        QTest::newRow("vertical: A up, B down") << true << a << far << true << 10.0
                                                << region("chr2", 1'020'000, 2'020'000)
                                                << region("chr2", 9'980'000, 10'980'000);
        QTest::newRow("vertical: a reversed B moves up") << true << a << region("chr2", 10'000'000, 11'000'000, true)
                                                         << true << 10.0 << region("chr2", 1'020'000, 2'020'000)
                                                         << region("chr2", 10'020'000, 11'020'000, true);
        // Each region wants 20,000 bp but the gap is 10,000. A moves first and takes all of it, so
        // B has no room left and stays.
        QTest::newRow("vertical: clamped where they meet")
            << true << a << region("chr2", 2'010'000, 3'010'000) << true << 10.0
            << region("chr2", 1'010'000, 2'010'000) << region("chr2", 2'010'000, 3'010'000);
    }
    void dragInTheABBlock()
    {
        QFETCH(bool, multi);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(bool, vertical);
        QFETCH(double, distance);
        QFETCH(RegionSpec, newA);
        QFETCH(RegionSpec, newB);
        auto vm = makeViewModel();
        show(*vm, multi, a, b);
        if (vertical)
            vm->panBlockABVertically(distance, 1000);
        else
            vm->panBlockABHorizontally(distance, 1000);
        QCOMPARE(vm->regionA(), newA);
        QCOMPARE(vm->regionB(), newB);
        QCOMPARE(vm->navStack().size(), 1u);
    }

    // A width of zero or less gives no scale, so the drag must do nothing. The regions lie
    // 3,000,000 bp apart, so they cannot have stayed in place merely by blocking each other.
    void dragInTheABBlockWithoutWidth()
    {
        auto vm = makeViewModel();
        const RegionSpec a = region("chr2", 1'000'000, 2'000'000);
        const RegionSpec b = region("chr2", 5'000'000, 6'000'000);
        showMulti(*vm, a, b);
        vm->panBlockABHorizontally(100, 0);
        vm->panBlockABVertically(100, -1);
        QCOMPARE(vm->regionA(), a);
        QCOMPARE(vm->regionB(), b);
    }

    void liveZoom_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<double>("factor");
        QTest::addColumn<RegionSpec>("newA");
        QTest::addColumn<RegionSpec>("newB");

        // The factor multiplies the span, so values below 1 zoom in. Single mode keeps the centre,
        // here 10,500,000.
        QTest::newRow("single: about the centre")
            << false << region("chr2", 10'000'000, 11'000'000) << RegionSpec{} << 0.5
            << region("chr2", 10'250'000, 10'750'000) << region("chr2", 10'250'000, 10'750'000);
        // The scaled span would be 1 bp. The minimum of 100 bp is laid around the centre
        // 10,000,500.
        QTest::newRow("single: at least 100 bp")
            << false << region("chr2", 10'000'000, 10'001'000) << RegionSpec{} << 0.001
            << region("chr2", 10'000'450, 10'000'550) << region("chr2", 10'000'450, 10'000'550);
        QTest::newRow("single: an empty region grows to 100 bp")
            << false << region("chr2", 5'000, 5'000) << RegionSpec{} << 0.5 << region("chr2", 4'950, 5'050)
            << region("chr2", 4'950, 5'050);
        // The total of 4000 bp would shrink to 4, so it is raised to 200 and shared 1:3, as the
        // spans were: 50 for A and 150 for B. A becomes 950 to 1,000 and is then widened about its
        // centre 975 to the 100 bp minimum, which moves its end to 1,025. B needs no widening and
        // keeps its start.
        QTest::newRow("multi: 200 bp shared, each at least 100 bp")
            << true << region("chr2", 0, 1'000) << region("chr2", 5'000, 8'000) << 0.001 << region("chr2", 925, 1'025)
            << region("chr2", 5'000, 5'150);
        // Forward regions meet at A's end and B's start. These two edges are fixed, and all the
        // growth goes to the outer sides.
        QTest::newRow("multi: the meeting edges stay")
            << true << region("chr2", 1'000'000, 2'000'000) << region("chr2", 3'000'000, 3'500'000) << 2.0
            << region("chr2", 0, 2'000'000) << region("chr2", 3'000'000, 4'000'000);
        // Reversal swaps the edges, so the fixed ones are A's start at 1,000,000 and B's end at
        // 3,500,000.
        QTest::newRow("multi: reversed regions meet at their other edges")
            << true << region("chr2", 1'000'000, 2'000'000, true) << region("chr2", 3'000'000, 3'500'000, true) << 0.5
            << region("chr2", 1'000'000, 1'500'000, true) << region("chr2", 3'250'000, 3'500'000, true);
        QTest::newRow("multi: two empty regions grow to 100 bp each")
            << true << region("chr2", 1'000, 1'000) << region("chr2", 5'000, 5'000) << 0.5
            << region("chr2", 950, 1'050) << region("chr2", 4'950, 5'050);
    }
    void liveZoom()
    {
        QFETCH(bool, multi);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(double, factor);
        QFETCH(RegionSpec, newA);
        QFETCH(RegionSpec, newB);
        auto vm = makeViewModel();
        show(*vm, multi, a, b);
        vm->zoom(factor, 1000);
        QCOMPARE(vm->regionA(), newA);
        QCOMPARE(vm->regionB(), newB);
        // The live zoom must leave the resolution that chooseResolution gives for the zoomed
        // regions at the same width.
        QCOMPARE(vm->currentResolution(), vm->chooseResolution(std::nullopt, 1000));
        QCOMPARE(vm->navStack().size(), 1u);
    }

    void liveZoomSetsTheResolution()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 10'000'000, 11'000'000));
        // Setting a region does not choose a resolution: the value is still the coarsest of the
        // standard list until the first zoom with a width.
        QCOMPARE(vm->currentResolution(), 2'500'000);
        vm->zoom(0.5, 1000);
        QCOMPARE(vm->currentResolution(), 1'000); // 500 bp per pixel at scale 0.5
        // The region still doubles back to its old span here; only the choice of resolution
        // depends on the width.
        vm->zoom(2.0, 0); // no width: the resolution stays
        QCOMPARE(vm->currentResolution(), 1'000);
        QCOMPARE(vm->regionA(), region("chr2", 10'000'000, 11'000'000));
    }

    void liveZoomWaitsForTransitions_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("split") << true;
        QTest::newRow("expand") << false;
    }
    // While either transition flag is set, a live zoom has to be dropped completely. The log is
    // attached after the set-up, so any name in it would come from the zoom itself, either from
    // the view model or, with the prefix, from its pan state.
    void liveZoomWaitsForTransitions()
    {
        QFETCH(bool, split);
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 10'000'000, 11'000'000));
        if (split)
            vm->setIsInSplitTransition(true);
        else
            vm->setIsInSingleTransition(true);
        SignalLog log;
        log.watch(vm.get());
        log.watch(vm->panState(), "pan.");
        vm->zoom(0.5, 1000);
        QCOMPARE(log.names, QStringList());
        QCOMPARE(vm->currentResolution(), 2'500'000);
    }

    void zoomAboutALocus()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 10'000'000, 11'000'000));
        // The locus keeps its relative place in the view. It lies a quarter of the way in, so with
        // the new span of 500,000 the start is 10,250,000 - 125,000 = 10,125,000.
        vm->zoomRegionA(10'250'000, 0.5, 1000);
        QCOMPARE(vm->regionA(), region("chr2", 10'125'000, 10'625'000));
        QCOMPARE(vm->regionB(), region("chr2", 10'125'000, 10'625'000));
        QCOMPARE(vm->currentResolution(), 1'000);

        // Region B widened into A: the overlap is cut at its middle.
        showMulti(*vm, region("chr2", 1'000'000, 2'000'000), region("chr2", 2'000'000, 3'000'000));
        // B alone would become 1,000,000 to 4,000,000 and cover A from 1,000,000 to 2,000,000.
        // Both are cut at 1,500,000, so zooming one region can shorten the other.
        vm->zoomRegionB(2'500'000, 3.0, 1000);
        QCOMPARE(vm->regionA(), region("chr2", 1'000'000, 1'500'000));
        QCOMPARE(vm->regionB(), region("chr2", 1'500'000, 4'000'000));
        QCOMPARE(vm->navStack().size(), 1u);
    }

    void innerEdges_data()
    {
        // The inner edge is the one facing the other region: the end of a forward A and the start
        // of a forward B, swapped when reversed. The outer edge never moves. A locus that would
        // leave less than 100 bp, or lie beyond the outer edge, is replaced by the point 100 bp
        // from that edge.
        QTest::addColumn<bool>("moveB");
        QTest::addColumn<RegionSpec>("before");
        QTest::addColumn<qint64>("locus");
        QTest::addColumn<RegionSpec>("after");
        QTest::newRow("A forward") << false << region("chr2", 1'000, 5'000) << qint64(3'000) << region("chr2", 1'000, 3'000);
        QTest::newRow("A forward, at least 100 bp")
            << false << region("chr2", 1'000, 5'000) << qint64(500) << region("chr2", 1'000, 1'100);
        QTest::newRow("A reversed") << false << region("chr2", 1'000, 5'000, true) << qint64(2'000)
                                    << region("chr2", 2'000, 5'000, true);
        QTest::newRow("A reversed, at least 100 bp")
            << false << region("chr2", 1'000, 5'000, true) << qint64(9'000) << region("chr2", 4'900, 5'000, true);
        QTest::newRow("B forward") << true << region("chr2", 1'000, 5'000) << qint64(2'000) << region("chr2", 2'000, 5'000);
        QTest::newRow("B forward, at least 100 bp")
            << true << region("chr2", 1'000, 5'000) << qint64(7'000) << region("chr2", 4'900, 5'000);
        // The edge can also move outward: 8,000 lies past the old end of 5,000 and widens the
        // region.
        QTest::newRow("B reversed") << true << region("chr2", 1'000, 5'000, true) << qint64(8'000)
                                    << region("chr2", 1'000, 8'000, true);
        QTest::newRow("B reversed, at least 100 bp")
            << true << region("chr2", 1'000, 5'000, true) << qint64(0) << region("chr2", 1'000, 1'100, true);
    }
    void innerEdges()
    {
        QFETCH(bool, moveB);
        QFETCH(RegionSpec, before);
        QFETCH(qint64, locus);
        QFETCH(RegionSpec, after);
        auto vm = makeViewModel();
        // Lying on another chromosome, this region cannot limit the edge that moves, and it must
        // come out unchanged.
        const RegionSpec other = region("chr1", 0, 100);
        if (moveB) {
            showMulti(*vm, other, before);
            vm->setRegionBInnerEdge(locus);
            QCOMPARE(vm->regionB(), after);
            QCOMPARE(vm->regionA(), other);
        } else {
            showMulti(*vm, before, other);
            vm->setRegionAInnerEdge(locus);
            QCOMPARE(vm->regionA(), after);
            QCOMPARE(vm->regionB(), other);
        }
    }

    // --- Splits at two loci ---

    void splitAtTwoLoci_data()
    {
        QTest::addColumn<bool>("fromB");
        QTest::addColumn<RegionSpec>("source");
        QTest::addColumn<qint64>("locus1");
        QTest::addColumn<qint64>("locus2");
        QTest::addColumn<RegionSpec>("newA");
        QTest::addColumn<RegionSpec>("newB");
        const RegionSpec chr1 = region("chr1", 0, hg38Chr1);
        // The loci may come in either order. A ends at the lower one and B starts at the higher
        // one, each 5,000,000 bp long, and whatever lies between them is no longer shown.
        QTest::newRow("forward") << false << chr1 << qint64(30'000'000) << qint64(10'000'000)
                                 << region("chr1", 5'000'000, 10'000'000) << region("chr1", 30'000'000, 35'000'000);
        // Both regions are clipped instead of shifted: A would start at -3,000,000 and is cut at
        // 0, and B is cut at the chromosome's size, leaving it 956,422 bp long.
        QTest::newRow("forward, at the chromosome's ends")
            << false << chr1 << qint64(2'000'000) << qint64(248'000'000) << region("chr1", 0, 2'000'000)
            << region("chr1", 248'000'000, hg38Chr1);
        // For a reversed source A starts at the lower locus and B ends at the higher one, so the
        // loci are again the inner edges.
        QTest::newRow("reversed") << false << region("chr1", 0, hg38Chr1, true) << qint64(10'000'000)
                                  << qint64(30'000'000) << region("chr1", 10'000'000, 15'000'000, true)
                                  << region("chr1", 25'000'000, 30'000'000, true);
        // Without a known size the largest qint64 is the limit. Adding 5,000,000 to maxBp - 10
        // would overflow, so the end has to be capped before or instead of that sum.
        QTest::newRow("from B, chromosome without a size")
            << true << region("chr9", 0, 1'000) << qint64(100) << qint64(maxBp - 10) << region("chr9", 0, 100)
            << region("chr9", maxBp - 10, maxBp);
    }
    void splitAtTwoLoci()
    {
        QFETCH(bool, fromB);
        QFETCH(RegionSpec, source);
        QFETCH(qint64, locus1);
        QFETCH(qint64, locus2);
        QFETCH(RegionSpec, newA);
        QFETCH(RegionSpec, newB);
        // Built directly, not with makeViewModel, to give chr1 its larger size and to leave chr9
        // without one.
        MultiRegionViewModel vm(QStringLiteral("/data/a.mcool"), standardResolutions, {{"chr1", hg38Chr1}},
                                {"chr1"}, QString(), std::nullopt, std::nullopt);
        if (fromB)
            showMulti(vm, region("chr1", 0, 10), source);
        else
            showMulti(vm, source, region("chr1", 200'000'000, 201'000'000));
        // Setting the regions fetches nothing: the one fetch below is the split's.
        // (The split sends its request at once, so the server may count it
        // before the next line runs.)
        QCOMPARE(m_backend->server.count("POST", "/tiles"), 0);
        if (fromB)
            vm.splitFromRegionB(locus1, locus2);
        else
            vm.splitFromRegionA(locus1, locus2);
        QCOMPARE(vm.regionA(), newA);
        QCOMPARE(vm.regionB(), newB);
        QCOMPARE(vm.viewMode(), ViewMode::multi);
        QCOMPARE(vm.navStack().size(), 1u); // the caller records the history
        // The tiles and tracks of the new regions are fetched.
        QVERIFY(testsupport::spinUntil([&] {
            return m_backend->count("/track/genes") == 2 && m_backend->server.count("POST", "/tiles") == 1;
        }));
        // Waits for the load to end before the local view model is destroyed and the server is
        // taken down.
        QVERIFY(testsupport::spinUntil([&] { return !vm.isLoading(); }));
    }

    // --- Fetch cancellation ---

    void cancelTileFetchEndsLoadingWithTheFade()
    {
        // Loading is switched on by hand with no fetch behind it, so the cancel has to end the
        // state by itself and not rely on a reply. The hint is read inside the slot because it
        // must already be in force when the signal fires.
        auto vm = makeViewModel();
        vm->setIsLoading(true);
        QList<AnimationHint> hints;
        connect(vm.get(), &MultiRegionViewModel::isLoadingChanged, this, [&] { hints << vm->animation(); });
        vm->cancelTileFetch();
        QVERIFY(!vm->isLoading());
        QCOMPARE(hints, QList<AnimationHint>{AnimationHint::easeInOut(0.15)});
        QCOMPARE(vm->refreshFade(), 1.0);
    }

    // --- Toolbar zoom ---

    void toolbarClicksCommitOnce()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 10'000'000, 11'000'000));
        // toolbarZoom takes no width, so the one it works with has to be put in place beforehand.
        ViewModelProbe::setLastViewWidthPixels(*vm, 1000);
        // An animation has 12 steps, and each emits this signal even when the resolution keeps its
        // value, so the count serves as a step counter.
        QSignalSpy steps(vm.get(), &MultiRegionViewModel::currentResolutionChanged);
        QList<bool> dragging;
        connect(vm.get(), &MultiRegionViewModel::isDraggingChanged, this, [&] { dragging << vm->isDragging(); });
        QElapsedTimer clock;

        vm->toolbarZoom(0.5);
        // The second click comes while the first animation runs.
        QVERIFY(testsupport::spinUntil([&] { return steps.count() >= 1; }));
        const int stepsBefore = int(steps.count());
        // Taken in the middle of the first animation: the second click halves the span shown at
        // that moment, not the span the first click was heading for. The check below allows 20 bp
        // for rounding over the steps.
        const qint64 spanBefore = vm->regionA().endBp - vm->regionA().startBp;
        vm->toolbarZoom(0.5);
        clock.start();
        // Guards the premise of the test. Had the first animation already finished its 12 steps,
        // the later count could not show that it was replaced.
        QVERIFY(stepsBefore >= 1 && stepsBefore < 12);

        // The live steps move the region only.
        QVERIFY(testsupport::spinUntil([&] { return steps.count() == stepsBefore + 12; }, 30000));
        QCOMPARE(vm->navStack().size(), 1u);
        QCOMPARE(m_backend->count("/track/genes"), 0);
        QVERIFY(vm->isDragging());
        const qint64 span = vm->regionA().endBp - vm->regionA().startBp;
        QVERIFY2(std::abs(double(span) - double(spanBefore) * 0.5) < 20, qPrintable(QString::number(span)));
        QTest::qWait(100);
        QCOMPARE(steps.count(), stepsBefore + 12); // the first animation was replaced

        // One commit, a second after the last click.
        QVERIFY(testsupport::spinUntil([&] { return !vm->isDragging(); }, 30000));
        // The clock starts just after the click has returned, so it can read slightly less than
        // the full second; 10 ms of slack covers that.
        QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
        // The second click signals true again although the drag is already on. There is a single
        // false, so the first click's pending commit did not run.
        QCOMPARE(dragging, (QList<bool>{true, true, false}));
        QCOMPARE(vm->navStack().size(), 2u);
        QCOMPARE(vm->navStack().back().regionA, vm->regionA());
        // Nothing was loaded: one tile request. The track and tile requests
        // travel apart, so either may arrive first.
        QVERIFY(testsupport::spinUntil(
            [&] { return m_backend->count("/track/genes") == 2 && m_backend->count("/tile/bytes") == 1; }));
        // Waits longer than the one second delay, so that a second commit still pending would show
        // up in the checks that follow.
        QTest::qWait(1100);
        QCOMPARE(vm->navStack().size(), 2u);
        QCOMPARE(dragging.size(), 3);
        QCOMPARE(m_backend->count("/tile/bytes"), 1);
    }

    void toolbarCommitKeepsCoveringTiles_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::newRow("loaded tiles cover the view") << true;
        QTest::newRow("the view left the loaded tiles") << false;
    }
    void toolbarCommitKeepsCoveringTiles()
    {
        QFETCH(bool, covered);
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 10'000'000, 10'500'000));
        ViewModelProbe::setLastViewWidthPixels(*vm, 1000);
        // Zooming out to 1 Mb keeps the 1 kb bins (250 to 500 bp per pixel at scale 0.5).
        ViewModelProbe::setLoadedResolution(*vm, 1'000);
        // Doubling the span about its centre shows 9,750,000 to 10,750,000. The wide range
        // contains that, while the narrow one, equal to the view before the zoom, misses 250,000
        // bp on each side.
        const RegionSpec loaded = covered ? region("chr2", 5'000'000, 20'000'000) : region("chr2", 10'000'000, 10'500'000);
        ViewModelProbe::setLoaded(*vm, loaded, loaded);
        vm->setPoiLinkageFrozen(covered);
        // New tiles would unfreeze the linkage: they come after the check.
        m_backend->delay = [](const TileCall &) { return std::chrono::milliseconds(500); };

        vm->toolbarZoom(2.0);
        QVERIFY(testsupport::spinUntil([&] { return !vm->isDragging(); }, 30000));
        // The flag was first set to the opposite of what is expected here, so the commit itself
        // must have changed it in both rows.
        QCOMPARE(vm->poiLinkageFrozen(), !covered); // frozen while new tiles come
        QCOMPARE(vm->navStack().size(), 2u);
        const int tileRequests = covered ? 0 : 1;
        QVERIFY(testsupport::spinUntil([&] {
            return m_backend->count("/track/genes") == 2 && m_backend->count("/tile/bytes") == tileRequests;
        }));
        QVERIFY(testsupport::spinUntil([&] { return !vm->isLoading(); }));
        // Counted again after loading has ended, to catch a request that arrives after the first
        // match.
        QCOMPARE(m_backend->count("/tile/bytes"), tileRequests);
    }

    void commitNavigationUsesTheGivenWidth_data()
    {
        // The same loaded tiles serve all rows, and they cover the view with room to spare. Only
        // the resolution can therefore force a fetch: 1,000,000 bp over 100 px is 10,000 bp per
        // pixel, or 5,000 at scale 0.5.
        QTest::addColumn<double>("width");
        QTest::addColumn<qint64>("fetchedResolution"); // 0: no tile request

        // 1 Mb at 1,000 px: 1 kb bins, as loaded.
        QTest::newRow("the loaded resolution still fits") << 1000.0 << qint64(0);
        // At 100 px the same span wants 5 kb bins, whatever the last fetch's width was.
        QTest::newRow("a narrower view wants coarser bins") << 100.0 << qint64(5'000);
        QTest::newRow("no width keeps covering tiles") << 0.0 << qint64(0);
    }
    void commitNavigationUsesTheGivenWidth()
    {
        QFETCH(double, width);
        QFETCH(qint64, fetchedResolution);
        auto vm = makeViewModel();
        vm->setRegionA(region("chr2", 10'000'000, 11'000'000));
        ViewModelProbe::setLastViewWidthPixels(*vm, 1000);
        ViewModelProbe::setLoadedResolution(*vm, 1'000);
        const RegionSpec loaded = region("chr2", 5'000'000, 20'000'000);
        ViewModelProbe::setLoaded(*vm, loaded, loaded);
        // Puts the view model in the state of a gesture under way, which the commit has to end at
        // once, before any reply arrives.
        vm->setIsDragging(true);

        vm->commitNavigation(width);
        QVERIFY(!vm->isDragging());
        QCOMPARE(vm->navStack().size(), 2u);
        // The linkage is frozen exactly when new tiles are on their way. No event loop runs
        // between the commit and this line, so a reply cannot have unfrozen it yet.
        QCOMPARE(vm->poiLinkageFrozen(), fetchedResolution != 0);
        const int tileRequests = fetchedResolution != 0 ? 1 : 0;
        QVERIFY(testsupport::spinUntil([&] {
            return m_backend->count("/track/genes") == 2 && m_backend->count("/tile/bytes") == tileRequests;
        }));
        if (fetchedResolution != 0) {
            // Reading the first call is valid only after the wait above has seen the tile request
            // arrive; before that the list could be empty.
            QCOMPARE(m_backend->calls().front().resolution, fetchedResolution);
            QVERIFY(testsupport::spinUntil([&] { return !vm->isLoading(); }));
        }
        QCOMPARE(m_backend->count("/tile/bytes"), tileRequests);
    }
};

KESTRINE_TEST(GesturesTest)
#include "tst_Gestures.moc"
