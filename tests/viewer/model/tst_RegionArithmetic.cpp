/*
 * Checks the interval arithmetic the view model does on its two regions A and B: junction ends,
 * span equalizing, overlap cutting, load coverage, clamped shifts and zooms. Most tests pair a
 * _data function, which fills a table of literal inputs and results, with a test of the same name
 * that Qt runs once per row. Each run builds a new view model, so no region carries over from one
 * row to the next. The regions go in first, then one method runs, and its return value or the
 * changed regions are compared. The last test calls the measuring methods together and requires
 * that none of them signals a region change.
 */
#include "TestMain.h"
#include "ViewModelFixture.h"

#include <QSignalSpy>
#include <QTest>

// chr1 has 1,000,000 bp, chr2 50,000,000 bp, chr9 no size (no upper bound).
class RegionArithmeticTest : public QObject {
    Q_OBJECT

    ScopedSettings m_settings;

private slots:
    // The junction joins the right edge of A as displayed to the left edge of B as displayed. A
    // gives its end with "+", or its start with "-" when reversed; B gives its start with "-", or
    // its end with "+" when reversed. The same flag therefore yields opposite strands on the two
    // sides.
    void junctionBreakpoints_data()
    {
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<qint64>("pos1");
        QTest::addColumn<QString>("strand1");
        QTest::addColumn<qint64>("pos2");
        QTest::addColumn<QString>("strand2");
        QTest::newRow("neither reversed") << region("chr1", 100, 200) << region("chr2", 500, 900)
                                          << qint64(200) << "+" << qint64(500) << "-";
        // Reversing A changes only the first half of the result: 200 "+" becomes 100 "-", while B
        // still gives 500 "-".
        QTest::newRow("A reversed") << region("chr1", 100, 200, true) << region("chr2", 500, 900)
                                    << qint64(100) << "-" << qint64(500) << "-";
        QTest::newRow("B reversed") << region("chr1", 100, 200) << region("chr2", 500, 900, true)
                                    << qint64(200) << "+" << qint64(900) << "+";
        QTest::newRow("both reversed") << region("chr1", 100, 200, true)
                                       << region("chr2", 500, 900, true) << qint64(100) << "-"
                                       << qint64(900) << "+";
    }
    void junctionBreakpoints()
    {
        // QFETCH looks a column up by name, so the order of these lines is free, but the name and
        // the type must match the addColumn call exactly.
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(qint64, pos1);
        QFETCH(QString, strand1);
        QFETCH(qint64, pos2);
        QFETCH(QString, strand2);
        auto vm = makeViewModel();
        showMulti(*vm, a, b);
        // The chromosomes come straight from the inputs, so the table has no columns for them. The
        // parentheses around the braced value keep the preprocessor from reading its commas as
        // further macro arguments.
        QCOMPARE(vm->junctionBreakpoints(),
                 (SVCoordOverride{a.chrom, pos1, strand1, b.chrom, pos2, strand2}));
    }

    // The narrower region grows to the span of the wider one by moving its outer edge, the one
    // away from the junction. That is the start of A or the end of B, and the opposite edge when
    // the region is reversed, so the breakpoints stay put unless an overlap has to be cut
    // afterwards.
    void equalizeSpans_data()
    {
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<RegionSpec>("expectedA");
        QTest::addColumn<RegionSpec>("expectedB");

        // A spans 50,000 and B 100,000, so A keeps its end and starts at 150,000 - 100,000 =
        // 50,000.
        QTest::newRow("A narrower widens at its start")
            << region("chr1", 100'000, 150'000) << region("chr1", 400'000, 500'000)
            << region("chr1", 50'000, 150'000) << region("chr1", 400'000, 500'000);
        QTest::newRow("reversed A widens at its end")
            << region("chr1", 100'000, 150'000, true) << region("chr1", 400'000, 500'000)
            << region("chr1", 100'000, 200'000, true) << region("chr1", 400'000, 500'000);
        // The start would be 70,000 - 100,000 = -30,000 and is floored at 0. The missing 30,000 bp
        // are not added at the other edge, so A ends up with 70,000 bp against B's 100,000.
        QTest::newRow("chromosome start cuts A short")
            << region("chr1", 20'000, 70'000) << region("chr1", 400'000, 500'000)
            << region("chr1", 0, 70'000) << region("chr1", 400'000, 500'000);
        // B would end at 960,000 + 100,000 = 1,060,000. It stops at the chromosome size and keeps
        // a span of 40,000.
        QTest::newRow("chromosome end cuts B short")
            << region("chr1", 100'000, 200'000) << region("chr1", 960'000, 990'000)
            << region("chr1", 100'000, 200'000) << region("chr1", 960'000, 1'000'000);
        QTest::newRow("reversed B widens at its start")
            << region("chr1", 100'000, 200'000) << region("chr1", 500'000, 550'000, true)
            << region("chr1", 100'000, 200'000) << region("chr1", 450'000, 550'000, true);
        QTest::newRow("equal spans stay")
            << region("chr1", 0, 100) << region("chr1", 500, 600) << region("chr1", 0, 100)
            << region("chr1", 500, 600);
        // A span of 0 is left as it is rather than widened to B's 100 bp.
        QTest::newRow("a zero span widens nothing")
            << region("chr1", 100, 100) << region("chr1", 500, 600) << region("chr1", 100, 100)
            << region("chr1", 500, 600);
        // Two steps in order: A takes B's span of 250, so its start goes to 200 - 250 = -50 and is
        // floored at 0. A is now 0-200 and shares 150-200 with B, so both are cut at the middle,
        // 175.
        QTest::newRow("widening into B then cuts the overlap")
            << region("chr1", 100, 200) << region("chr1", 150, 400) << region("chr1", 0, 175)
            << region("chr1", 175, 400);
        // Reversed A grows at its end by 90 bp, but only 50 remain below the largest qint64. A
        // plain addition would overflow, so the end has to saturate at maxBp.
        QTest::newRow("missing chromosome widens up to the 64-bit limit")
            << region("chr9", maxBp - 60, maxBp - 50, true) << region("chr9", 0, 100)
            << region("chr9", maxBp - 60, maxBp, true) << region("chr9", 0, 100);
    }

    void equalizeSpans()
    {
        QFETCH(RegionSpec, expectedA);
        QFETCH(RegionSpec, expectedB);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        auto vm = makeViewModel();
        showMulti(*vm, a, b);
        vm->equalizeSpans();
        QCOMPARE(vm->regionA(), expectedA);
        QCOMPARE(vm->regionB(), expectedB);
    }

    // In multi mode, two regions that share bases on one chromosome are cut at the middle of the
    // shared stretch: A ends there and B starts there, whichever of them came first. The pending
    // column is true exactly in the rows where a cut takes place.
    void resolveOverlap_data()
    {
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<RegionSpec>("expectedA");
        QTest::addColumn<RegionSpec>("expectedB");
        QTest::addColumn<bool>("pending");

        QTest::newRow("B overlaps A's end") << ViewMode::multi << region("chr1", 100, 300) << region("chr1", 200, 400)
                                            << region("chr1", 100, 250) << region("chr1", 250, 400) << true;
        // The shared stretch is 100-200 with its middle at 150. B starts before A, yet it is still
        // B that gets the upper half, so its part from 50 to 150 is dropped.
        QTest::newRow("B before A: A still ends at the middle")
            << ViewMode::multi << region("chr1", 100, 300) << region("chr1", 50, 200) << region("chr1", 100, 150)
            << region("chr1", 150, 200) << true;
        // The shared stretch is 200-301, whose middle 250.5 is rounded down to 250. The odd end
        // pins the rounding direction.
        QTest::newRow("orientations are kept")
            << ViewMode::multi << region("chr1", 100, 301, true) << region("chr1", 200, 400, true)
            << region("chr1", 100, 250, true) << region("chr1", 250, 400, true) << true;
        // An end equal to the other region's start is no overlap: ends are exclusive here, so the
        // two share no base.
        QTest::newRow("touching regions stay") << ViewMode::multi << region("chr1", 100, 200)
                                               << region("chr1", 200, 300) << region("chr1", 100, 200)
                                               << region("chr1", 200, 300) << false;
        QTest::newRow("other chromosome stays") << ViewMode::multi << region("chr1", 100, 300)
                                                << region("chr2", 200, 400) << region("chr1", 100, 300)
                                                << region("chr2", 200, 400) << false;
        QTest::newRow("single mode stays") << ViewMode::single << region("chr1", 100, 300) << region("chr1", 100, 300)
                                           << region("chr1", 100, 300) << region("chr1", 100, 300) << false;
        // The middle of maxBp - 50 and maxBp is maxBp - 25. Adding the two positions before
        // halving would overflow, so the middle must be found without that sum.
        QTest::newRow("middle near the 64-bit limit")
            << ViewMode::multi << region("chr9", maxBp - 100, maxBp) << region("chr9", maxBp - 50, maxBp)
            << region("chr9", maxBp - 100, maxBp - 25) << region("chr9", maxBp - 25, maxBp) << true;
    }

    void resolveOverlap()
    {
        QFETCH(RegionSpec, expectedA);
        QFETCH(RegionSpec, expectedB);
        QFETCH(bool, pending);
        QFETCH(ViewMode, mode);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        auto vm = makeViewModel();
        // The mode varies by row, so mode and regions are set one by one here instead of through
        // showMulti.
        vm->setViewMode(mode);
        vm->setRegionA(a);
        vm->setRegionB(b);
        vm->resolveOverlap();
        QCOMPARE(vm->regionA(), expectedA);
        QCOMPARE(vm->regionB(), expectedB);
        QCOMPARE(vm->overlapResolutionPending(), pending);
    }

    // Pins the order of the two writes as seen by listeners: A's change is signalled before B's.
    // The list comparison also fails if either signal comes twice or not at all.
    void resolveOverlapWritesAThenB()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr1", 100, 300), region("chr1", 200, 400));
        QStringList order;
        // Connected only after showMulti, so the writes that set up the regions are not recorded.
        connect(vm->panState(), &PanState::regionAChanged, this, [&] { order << "A"; });
        connect(vm->panState(), &PanState::regionBChanged, this, [&] { order << "B"; });
        vm->resolveOverlap();
        QCOMPARE(order, (QStringList{"A", "B"}));
    }

    // A region is covered when it lies within its loaded window on the same chromosome. Single
    // mode asks this of A alone; multi mode asks it of A and B, each against its own window.
    void loadedRegionsCover_data()
    {
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<std::optional<RegionSpec>>("loadedA");
        QTest::addColumn<std::optional<RegionSpec>>("loadedB");
        QTest::addColumn<bool>("covered");

        const RegionSpec wholeChr1 = region("chr1", 0, 1'000'000);
        // A typed empty optional, because the type of each streamed value must equal the column
        // type. A bare std::nullopt would not match, and for the same reason the filled windows
        // are wrapped in std::optional.
        const std::optional<RegionSpec> none;
        // The view is reversed and the loaded window is not, which makes no difference. B has no
        // loaded window, but single mode does not ask for one.
        QTest::newRow("single, orientation ignored") << ViewMode::single << region("chr1", 10, 20, true)
                                                     << region("chr1", 10, 20, true)
                                                     << std::optional(wholeChr1) << none << true;
        QTest::newRow("nothing loaded") << ViewMode::single << region("chr1", 10, 20) << region("chr1", 10, 20)
                                        << none << none << false;
        // One base too far is enough to fail: the view starts at 99 and the loaded window at 100.
        // The next row does the same at the end, with 501 against 500.
        QTest::newRow("A past the loaded start") << ViewMode::single << region("chr1", 99, 200)
                                                 << region("chr1", 99, 200)
                                                 << std::optional(region("chr1", 100, 500)) << none << false;
        QTest::newRow("A past the loaded end") << ViewMode::single << region("chr1", 100, 501)
                                               << region("chr1", 100, 501)
                                               << std::optional(region("chr1", 100, 500)) << none << false;
        QTest::newRow("loaded on another chromosome")
            << ViewMode::single << region("chr1", 10, 20) << region("chr1", 10, 20)
            << std::optional(region("chr2", 0, 1'000'000)) << none << false;
        // B would fit inside A's loaded window, but that window does not count for B.
        QTest::newRow("multi without loaded B") << ViewMode::multi << region("chr1", 10, 20)
                                                << region("chr1", 30, 40) << std::optional(wholeChr1) << none
                                                << false;
        QTest::newRow("multi, both inside") << ViewMode::multi << region("chr1", 10, 20) << region("chr2", 30, 40)
                                            << std::optional(wholeChr1)
                                            << std::optional(region("chr2", 0, 100)) << true;
        QTest::newRow("multi, B outside") << ViewMode::multi << region("chr1", 10, 20) << region("chr2", 30, 140)
                                          << std::optional(wholeChr1) << std::optional(region("chr2", 0, 100))
                                          << false;
    }

    void loadedRegionsCover()
    {
        QFETCH(std::optional<RegionSpec>, loadedA);
        QFETCH(std::optional<RegionSpec>, loadedB);
        QFETCH(bool, covered);
        QFETCH(ViewMode, mode);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        auto vm = makeViewModel();
        vm->setViewMode(mode);
        vm->setRegionA(a);
        vm->setRegionB(b);
        // The probe puts the loaded windows in directly, so no load has to run.
        ViewModelProbe::setLoaded(*vm, loadedA, loadedB);
        QCOMPARE(vm->loadedRegionsCover(), covered);
    }

    // The span is that of A alone at first (400 - 100 = 300), and in multi mode the sum of both
    // spans, even across chromosomes (300 + 1,000). Two spans of maxBp would overflow the sum,
    // which therefore saturates at maxBp.
    void viewSpanBp()
    {
        auto vm = makeViewModel();
        vm->setRegionA(region("chr1", 100, 400));
        QCOMPARE(vm->viewSpanBp(), 300);
        showMulti(*vm, region("chr1", 100, 400), region("chr2", 0, 1'000));
        QCOMPARE(vm->viewSpanBp(), 1'300);
        showMulti(*vm, region("chr9", 0, maxBp), region("chr9", 0, maxBp));
        QCOMPARE(vm->viewSpanBp(), maxBp);
    }

    // Each row gives a wanted shift and the part of it that is allowed. A region moving towards
    // the other stops when the two touch; the limit applies only in multi mode, on the same
    // chromosome, and when they do not overlap already.
    void clampShift_data()
    {
        QTest::addColumn<bool>("shiftB");
        QTest::addColumn<ViewMode>("mode");
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<qint64>("allowed");

        const RegionSpec left = region("chr1", 100, 200);
        const RegionSpec right = region("chr1", 300, 400);
        // The gap from A's end at 200 to B's start at 300 is 100, so 150 is cut to 100. The LL
        // suffix makes each literal a qint64, as the column type demands.
        QTest::newRow("A before B stops at B") << false << ViewMode::multi << left << right << 150LL << 100LL;
        QTest::newRow("A moving away from B") << false << ViewMode::multi << left << right << -50LL << -50LL;
        // A lies after B, so the gap runs from B's end at 400 to A's start at 500. A shift of -150
        // keeps its sign and is cut to -100.
        QTest::newRow("A after B stops at B") << false << ViewMode::multi << region("chr1", 500, 600) << right
                                              << -150LL << -100LL;
        QTest::newRow("A, single mode") << false << ViewMode::single << left << left << 1'000LL << 1'000LL;
        QTest::newRow("A, B elsewhere") << false << ViewMode::multi << left << region("chr2", 300, 400) << 150LL
                                        << 150LL;
        // With an overlap there is no gap left to measure (300 - 350 is negative), so the shift
        // passes unchanged and the regions can be pulled apart or across each other.
        QTest::newRow("A overlapping B") << false << ViewMode::multi << region("chr1", 100, 350) << right << 150LL
                                         << 150LL;
        QTest::newRow("B after A stops at A") << true << ViewMode::multi << left << right << -150LL << -100LL;
        QTest::newRow("B moving away from A") << true << ViewMode::multi << left << right << 50LL << 50LL;
        // B at 300-400 lies before A at 500-600, so moving right it has 500 - 400 = 100 bp of
        // room.
        QTest::newRow("B before A stops at A") << true << ViewMode::multi << region("chr1", 500, 600) << right
                                               << 150LL << 100LL;
        QTest::newRow("B, B elsewhere") << true << ViewMode::multi << left << region("chr2", 300, 400) << -150LL
                                        << -150LL;
    }

    void clampShift()
    {
        QFETCH(qint64, allowed);
        QFETCH(bool, shiftB);
        QFETCH(ViewMode, mode);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(qint64, delta);
        auto vm = makeViewModel();
        vm->setViewMode(mode);
        vm->setRegionA(a);
        vm->setRegionB(b);
        QCOMPARE(shiftB ? vm->clampShiftB(delta) : vm->clampShiftA(delta), allowed);
    }

    // Both edges move by the same amount. When an edge would leave the chromosome, the shift is
    // shortened instead of the region, so the span survives.
    void shiftedRegion_data()
    {
        QTest::addColumn<RegionSpec>("from");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<RegionSpec>("expected");

        // The start would be at -150, so only -100 of the -250 is applied and the 200 bp span
        // stays whole.
        QTest::newRow("stops at the start keeping the span") << region("chr1", 100, 300) << -250LL
                                                             << region("chr1", 0, 200);
        QTest::newRow("stops at the end keeping the span")
            << region("chr1", 999'900, 1'000'000) << 500LL << region("chr1", 999'900, 1'000'000);
        QTest::newRow("orientation kept") << region("chr1", 100, 300, true) << 50LL << region("chr1", 150, 350, true);
        // A region wider than its chromosome cannot keep its span and becomes the whole
        // chromosome.
        QTest::newRow("wider than the chromosome") << region("chr1", 0, 2'000'000) << -10LL
                                                   << region("chr1", 0, 1'000'000);
        QTest::newRow("missing chromosome has no end")
            << region("chr9", 100, 200) << 1'000'000'000'000LL
            << region("chr9", 1'000'000'000'100LL, 1'000'000'000'200LL);
        QTest::newRow("missing chromosome stops at the 64-bit limit")
            << region("chr9", maxBp - 100, maxBp - 50) << 1'000LL << region("chr9", maxBp - 50, maxBp);
        // Here 200 + maxBp would overflow. The region must come to rest with its end on maxBp and
        // its 100 bp intact.
        QTest::newRow("shift past the 64-bit limit keeps the span")
            << region("chr9", 100, 200) << maxBp << region("chr9", maxBp - 100, maxBp);
    }

    void shiftedRegion()
    {
        QFETCH(RegionSpec, expected);
        QFETCH(RegionSpec, from);
        QFETCH(qint64, delta);
        auto vm = makeViewModel();
        QCOMPARE(vm->shiftedRegion(from, delta), expected);
    }

    // The span is multiplied by the factor while the locus keeps its relative place in the window.
    // Results under 100 bp are widened to 100, and the window is then fitted to the chromosome.
    void zoomedRegion_data()
    {
        QTest::addColumn<RegionSpec>("from");
        QTest::addColumn<qint64>("locus");
        QTest::addColumn<double>("factor");
        QTest::addColumn<RegionSpec>("expected");

        QTest::newRow("in about the middle") << region("chr1", 1'000, 2'000) << 1'500LL << 0.5
                                             << region("chr1", 1'250, 1'750);
        QTest::newRow("out about the end, cut at the start")
            << region("chr1", 1'000, 2'000) << 2'000LL << 2.0 << region("chr1", 0, 2'000);
        QTest::newRow("about the start") << region("chr1", 1'000, 2'000) << 1'000LL << 0.5
                                         << region("chr1", 1'000, 1'500);
        // The span shrinks to 50, giving 1,000-1,050 with the locus at its start. The 100 bp
        // window is centred on the middle of that, 1,025, and not on the locus, hence 975-1,075.
        QTest::newRow("100 bp rule centres the window")
            << region("chr1", 1'000, 2'000) << 1'000LL << 0.05 << region("chr1", 975, 1'075);
        QTest::newRow("100 bp rule about a locus inside")
            << region("chr1", 0, 200) << 100LL << 0.1 << region("chr1", 50, 150);
        // The shrunken window 0-20 has its centre at 10, so 100 bp around it would start at -40.
        // The start is floored at 0 and the full 100 bp are counted from there.
        QTest::newRow("100 bp rule at the chromosome start")
            << region("chr1", 0, 200) << 0LL << 0.1 << region("chr1", 0, 100);
        // The centre is 999,990, so the window would be 999,940-1,000,040. At this side the end is
        // cut and the start stays, which leaves 60 bp.
        QTest::newRow("100 bp rule at the chromosome end")
            << region("chr1", 999'800, 1'000'000) << 1'000'000LL << 0.1 << region("chr1", 999'940, 1'000'000);
        // Four times 1,000 bp about the middle is 997,500-1,001,500. The window slides back by
        // 1,500 so that it keeps its 4,000 bp.
        QTest::newRow("out past the end keeps the span")
            << region("chr1", 999'000, 1'000'000) << 999'500LL << 4.0 << region("chr1", 996'000, 1'000'000);
        QTest::newRow("out past both ends") << region("chr1", 100'000, 900'000) << 500'000LL << 4.0
                                            << region("chr1", 0, 1'000'000);
        QTest::newRow("orientation kept") << region("chr1", 1'000, 2'000, true) << 1'500LL << 0.5
                                          << region("chr1", 1'250, 1'750, true);
        // Nothing can be scaled from a span of 0 and the locus has no relative place in it, so the
        // 100 bp window is centred on the locus itself: 700 ± 50.
        QTest::newRow("zero span about a locus outside it")
            << region("chr1", 500, 500) << 700LL << 2.0 << region("chr1", 650, 750);
        QTest::newRow("missing chromosome near the 64-bit limit")
            << region("chr9", maxBp - 1'000, maxBp - 500) << maxBp - 750 << 4.0
            << region("chr9", maxBp - 2'000, maxBp);
        QTest::newRow("factor 0 leaves the region") << region("chr1", 1'000, 2'000) << 1'500LL << 0.0
                                                    << region("chr1", 1'000, 2'000);
        // NaN compares false with every number, so a check such as factor <= 0 alone would let it
        // through into the arithmetic.
        QTest::newRow("NaN factor leaves the region")
            << region("chr1", 1'000, 2'000) << 1'500LL << std::numeric_limits<double>::quiet_NaN()
            << region("chr1", 1'000, 2'000);
    }

    void zoomedRegion()
    {
        QFETCH(RegionSpec, expected);
        QFETCH(RegionSpec, from);
        QFETCH(qint64, locus);
        QFETCH(double, factor);
        auto vm = makeViewModel();
        QCOMPARE(vm->zoomedRegion(from, locus, factor), expected);
    }

    // These methods only compute: shifted and zoomed regions are returned, not stored. The spies
    // are created after showMulti so that its own writes are not counted.
    void measuringChangesNothing()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr1", 100, 200), region("chr1", 300, 400));
        QSignalSpy a(vm->panState(), &PanState::regionAChanged);
        QSignalSpy b(vm->panState(), &PanState::regionBChanged);
        vm->viewSpanBp();
        vm->clampShiftA(500);
        vm->clampShiftB(-500);
        vm->shiftedRegion(vm->regionA(), 50);
        vm->zoomedRegion(vm->regionA(), 150, 0.5);
        vm->loadedRegionsCover();
        QCOMPARE(a.count() + b.count(), 0);
    }
};

KESTRINE_TEST(RegionArithmeticTest)
#include "tst_RegionArithmetic.moc"
