// The tick bar's layout functions, its hover and drag against the local tile
// and track routes, and the track column's width split.

#include "TestMain.h"
#include "../viewer/model/TrackBackend.h"
#include "../viewer/model/ViewModelFixture.h"

#include "ui/Appearance.h"
#include "viewer/tracks/FeatureTrackViews.h"
#include "window/GenomicTickBar.h"
#include "window/TrackDisplayArea.h"

#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Builds a layout from the bare minimum of input. With multi false, B is set to A's region and the
// b passed in is ignored. Guides and POI stay at their defaults, so guidesAndPoi fills a
// TickBarInput itself.
TickBarLayout barFor(bool multi, const RegionSpec &a, const RegionSpec &b, double w,
                     std::optional<RegionSpec> loadedB = std::nullopt)
{
    TickBarInput in;
    in.multi = multi;
    in.regionA = a;
    in.regionB = multi ? b : a;
    in.loadedB = loadedB;
    in.width = w;
    return layoutTickBar(in);
}

// Inverts layoutTickAxis: x0 is the pixel where the data begins and dw its drawn width, which must
// not be 0. A tick at x 200 of 1,000 over 1,000 to 6,000 lies 1,000 bp in and gives 2,000;
// reversed, the offset is taken off the end and gives 5,000.
std::vector<qint64> tickPositions(const TickAxisLayout &l, const RegionSpec &r, double x0, double dw)
{
    // Back from x to the genomic position, for readable comparisons.
    std::vector<qint64> out;
    const double span = double(r.endBp - r.startBp);
    for (const auto &t : l.ticks) {
        const double off = (t.x - x0) / dw * span;
        out.push_back(std::llround(r.reversed ? double(r.endBp) - off : double(r.startBp) + off));
    }
    return out;
}

TickAxisSpec axisOf(const RegionSpec &r)
{
    TickAxisSpec spec;
    spec.region = r;
    return spec;
}

// sendEvent delivers before it returns, so a test can check the result on the next line. A move
// reports NoButton as its cause and the held buttons in buttons; a release is sent with the button
// already gone from buttons.
void send(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Four equal moves at y 10: drag(100, 120) goes through 105, 110, 115 and 120. The last move
// already stands at toX, so the release adds no travel.
void drag(QWidget *w, double fromX, double toX)
{
    send(w, QEvent::MouseButtonPress, {fromX, 10}, Qt::LeftButton);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i)
        send(w, QEvent::MouseMove, {fromX + (toX - fromX) * i / steps, 10}, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, {toX, 10}, Qt::NoButton);
}

} // namespace

// Each test and each data row gets its own settings and local server through init and cleanup, so
// one test's requests do not count towards the next.
class GenomicTickBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TrackBackend> m_backend;

    // Tiles can be asked for by two routes, so both are added up; a test that expects no request
    // would otherwise miss one of them.
    int tileRequests() const { return m_backend->server.count("POST", "/tiles") + m_backend->count("/tile/bytes"); }

private slots:
    // Labels are compared as text with comma separators, such as "2,000", which the machine's own
    // locale could change.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_settings = std::make_unique<ScopedSettings>();
        m_backend = std::make_unique<TrackBackend>();
        m_backend->answerNoGenes();
    }
    void cleanup()
    {
        m_backend.reset();
        m_settings.reset();
    }

    // --- Layout functions ---

    void tickSteps_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<qint64>("step");
        // The rows fit a step of a whole-number fifth of the span, rounded up to 1, 2 or 5 times a
        // power of ten and not under 1,000. 5,004 / 5 is 1,000 and stays; 5,005 / 5 is 1,001 and
        // goes up to 2,000.
        QTest::newRow("0") << 0LL << 1'000LL;
        QTest::newRow("5,004") << 5'004LL << 1'000LL;
        QTest::newRow("5,005") << 5'005LL << 2'000LL;
        QTest::newRow("1 Mb") << 1'000'000LL << 200'000LL;
        QTest::newRow("1,000,005") << 1'000'005LL << 500'000LL;
        QTest::newRow("chr1") << 248'956'422LL << 50'000'000LL;
        QTest::newRow("5,000,000,004") << 5'000'000'004LL << 1'000'000'000LL;
        QTest::newRow("5,000,000,005") << 5'000'000'005LL << 2'000'000'000LL;
    }

    void tickSteps()
    {
        QFETCH(qint64, span);
        QFETCH(qint64, step);
        QCOMPARE(tickStep(span), step);
    }

    void ticksStrictlyAboveTheStart()
    {
        // The step is 1,000 here, so the start is itself a multiple. It gets no tick, nor does the
        // end at 6,000; the edge labels already give both positions.
        const RegionSpec r = region("chr1", 1'000, 6'000);
        const TickAxisLayout l = layoutTickAxis(axisOf(r), 1000);
        QVERIFY(l.drawn);
        QCOMPARE(tickPositions(l, r, 0, 1000), (std::vector<qint64>{2'000, 3'000, 4'000, 5'000}));
        QCOMPARE(l.ticks[0].x, 200.0);
        QCOMPARE(l.ticks[0].label, QStringLiteral("2,000"));
        QCOMPARE(l.leftChrom, QStringLiteral("chr1"));
        QCOMPARE(l.leftValue, QStringLiteral(":1,000"));
        QCOMPARE(l.rightLabel, QStringLiteral("6,000"));
        QCOMPARE(l.leadingEdgeX, std::optional<double>(0));
        QCOMPARE(l.trailingEdgeX, std::optional<double>(1000));
        QCOMPARE(l.rightLabelRight, 1000.0);
    }

    void reversedRegionRunsRightToLeft()
    {
        const RegionSpec r = region("chr1", 1'000, 6'000, true);
        const TickAxisLayout l = layoutTickAxis(axisOf(r), 1000);
        QCOMPARE(l.leftValue, QStringLiteral(":6,000"));
        QCOMPARE(l.rightLabel, QStringLiteral("1,000"));
        // Ticks stay in genomic order when the axis is flipped, so the first one is on the right:
        // (6,000 - 2,000) / 5,000 of 1,000 px is 800.
        QCOMPARE(l.ticks.front().label, QStringLiteral("2,000"));
        QCOMPARE(l.ticks.front().x, 800.0);
        QCOMPARE(l.ticks.back().x, 200.0);
    }

    void labelsNearAnEdgeLabelAreDropped()
    {
        // At 200 px the tick at 1,000 (x 40) would touch "chr1:0"; its line stays.
        const TickAxisLayout l = layoutTickAxis(axisOf(region("chr1", 0, 5'000)), 200);
        QCOMPARE(l.ticks.size(), 4u);
        QCOMPARE(l.ticks[0].x, 40.0);
        QVERIFY(!l.ticks[0].labelShown);
        QVERIFY(l.ticks[1].labelShown);
        // And one near the right label: "5,000" ends at 200.
        QVERIFY(!l.ticks[3].labelShown);
    }

    void shorterRegionPaddedOnItsOuterSide()
    {
        // Both halves are drawn at the longer region's scale. A's 1 Mb against B's 3 Mb fills a
        // third of its 600 px, so the padding is 1 - 1/3 and the data starts at 400.
        const TickBarLayout l =
            barFor(true, region("chr1", 10'000'000, 11'000'000), region("chr2", 20'000'000, 23'000'000), 1200);
        QCOMPARE(l.padFracA, 2.0 / 3.0);
        QCOMPARE(l.padFracB, 0.0);
        QCOMPARE(l.widthA, 600.0);
        QCOMPARE(l.widthB, 600.0);
        const TickAxisLayout a = layoutTickAxis(l.axisA, l.widthA);
        QCOMPARE(a.leadingEdgeX, std::optional<double>(400)); // padding on the left, outer side of A
        QVERIFY(l.axisA.innerEdgeIsDivider);
        QCOMPARE(a.rightLabelRight, 598.0);

        // With the spans swapped B is the short one. Its padding goes to the right, away from the
        // divider, so its data still starts at 0 and ends at 600 / 3.
        const TickBarLayout r =
            barFor(true, region("chr1", 10'000'000, 13'000'000), region("chr2", 20'000'000, 21'000'000), 1200);
        QCOMPARE(r.padFracB, 2.0 / 3.0);
        QVERIFY(!r.axisB.padLeft);
        const TickAxisLayout b = layoutTickAxis(r.axisB, r.widthB);
        QCOMPARE(b.leadingEdgeX, std::optional<double>(0));
        QCOMPARE(b.leftLabelX, 2.0);
        QVERIFY(b.trailingEdgeX && std::abs(*b.trailingEdgeX - 200) < 1e-9); // data ends a third in
    }

    void meetingRegionsShareOneLabel()
    {
        // A ends where B begins on the same chromosome, so one label at the seam replaces A's
        // right label and B's left one. Both axes carry it because each is laid out in its own
        // coordinates: A's x 500 is B's x 0.
        const TickBarLayout l =
            barFor(true, region("chr1", 48'000'000, 50'000'000), region("chr1", 50'000'000, 52'000'000), 1000);
        QVERIFY(l.regionsMeet);
        QCOMPARE(l.axisA.junctionLabelStr, std::optional<QString>("chr1:50,000,000"));
        QCOMPARE(l.axisB.junctionLabelStr, std::optional<QString>("chr1:50,000,000"));
        const TickAxisLayout a = layoutTickAxis(l.axisA, l.widthA);
        const TickAxisLayout b = layoutTickAxis(l.axisB, l.widthB);
        QCOMPARE(a.junctionText, QStringLiteral("50,000,000"));
        QCOMPARE(a.junctionX, std::optional<double>(500)); // A's right edge
        QCOMPARE(b.junctionX, std::optional<double>(0));   // B's left edge: the same seam
        QVERIFY(!a.rightLabelShown);
        QVERIFY(!b.leftLabelShown);
        QVERIFY(!b.leadingEdgeX);
        QVERIFY(a.leftLabelShown);

        // A reversed A meets at its start.
        const TickBarLayout rev =
            barFor(true, region("chr1", 50'000'000, 52'000'000, true), region("chr1", 50'000'000, 51'000'000), 1000);
        QVERIFY(rev.regionsMeet);
        const TickBarLayout apart =
            barFor(true, region("chr1", 48'000'000, 49'000'000), region("chr1", 50'000'000, 51'000'000), 1000);
        QVERIFY(!apart.regionsMeet);
        QVERIFY(!apart.axisA.junctionLabelStr);
    }

    // No two texts of the bar run together, across the join of A and B
    // either: the later one moves right (a region's leading label, while its
    // axis has room) or is left out.
    void textsKeepApart_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<double>("width");
        // Compared only where multi is true, so the false in the single-view rows has no effect.
        // In the row of meeting regions it is a real expectation: the shared label takes the place
        // of B's own.
        QTest::addColumn<bool>("bLeadingLabel"); // B's leading label shown
        const RegionSpec chr22 = region("chr22", 50'318'468, 50'818'468);
        const RegionSpec chr9 = region("chr9", 132'856'940, 133'356'940);
        QTest::newRow("single view") << false << chr22 << chr22 << 800.0 << false;
        QTest::newRow("single view, narrow") << false << chr22 << chr22 << 140.0 << false;
        QTest::newRow("two regions apart") << true << chr22 << chr9 << 800.0 << true;
        QTest::newRow("A shorter") << true << region("chr22", 50'718'468, 50'818'468) << chr9 << 800.0 << true;
        QTest::newRow("B shorter") << true << chr22 << region("chr9", 132'856'940, 132'956'940) << 800.0 << true;
        QTest::newRow("B reversed") << true << chr22 << region("chr9", 132'856'940, 133'356'940, true) << 800.0
                                    << true;
        QTest::newRow("two regions apart, narrow") << true << chr22 << chr9 << 300.0 << true;
        QTest::newRow("regions meeting") << true << region("chr1", 48'000'000, 50'000'000)
                                         << region("chr1", 50'000'000, 52'000'000) << 800.0 << false;
    }
    // Puts the texts that the axes show onto one ruler, in bar pixels from the left edge, sorts
    // them and measures the gap between neighbours.
    void textsKeepApart()
    {
        QFETCH(bool, multi);
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(double, width);
        const TickBarLayout bar = barFor(multi, a, b, width);
        const TickBarAxes axes = layoutTickAxes(bar);
        const TickAxisFonts &fonts = TickAxisFonts::standard();

        struct Text {
            double left, right;
            // Picks the gap to require: a text of A next to one of B needs joinGap, while the
            // junction counts as belonging to both and needs labelGap.
            int side; // 0: A, 1: B, 2: the junction, shared
            QString text;
        };
        std::vector<Text> texts;
        // The extent of a text depends on its kind: tick labels are centred on their x, the left
        // label grows right from leftLabelX and the right one ends at rightLabelRight. The offset
        // turns B's own x into bar x.
        const auto collect = [&](const TickAxisLayout &l, double offset, int side) {
            for (const auto &t : l.ticks)
                if (t.labelShown)
                    texts.push_back({offset + t.x - fonts.width(t.label) / 2, offset + t.x + fonts.width(t.label) / 2,
                                     side, t.label});
            if (l.leftLabelShown)
                texts.push_back({offset + l.leftLabelX,
                                 offset + l.leftLabelX + fonts.width(l.leftChrom, true) + fonts.width(l.leftValue),
                                 side, l.leftChrom + l.leftValue});
            if (l.rightLabelShown)
                texts.push_back({offset + l.rightLabelRight - fonts.width(l.rightLabel), offset + l.rightLabelRight,
                                 side, l.rightLabel});
            // B's layout holds the same junction at its x 0, so taking it from both would make the
            // text collide with itself.
            if (side == 0 && l.junctionX)
                texts.push_back({*l.junctionX - fonts.width(l.junctionText) / 2,
                                 *l.junctionX + fonts.width(l.junctionText) / 2, 2, l.junctionText});
        };
        collect(axes.a, 0, 0);
        if (multi)
            collect(axes.b, bar.widthA, 1);
        std::sort(texts.begin(), texts.end(), [](const Text &x, const Text &y) { return x.left < y.left; });
        QVERIFY(!texts.empty());
        // Checking neighbours is enough: in order of left edge, if each text starts after the one
        // before it has ended, no two further apart can overlap. The 1e-9 allows for rounding
        // where a label stands at exactly the permitted gap.
        for (size_t i = 1; i < texts.size(); ++i) {
            const Text &before = texts[i - 1], &after = texts[i];
            const bool acrossTheJoin = before.side != after.side && before.side != 2 && after.side != 2;
            const double gap = acrossTheJoin ? TickBarAxes::joinGap : TickBarAxes::labelGap;
            QVERIFY2(after.left >= before.right + gap - 1e-9, qPrintable(before.text + " | " + after.text));
        }
        if (multi) {
            QTEST(axes.b.leftLabelShown, "bLeadingLabel");
            // Kept inside its own axis.
            if (axes.b.leftLabelShown)
                QVERIFY(axes.b.leftLabelX + fonts.width(axes.b.leftChrom, true) + fonts.width(axes.b.leftValue) <=
                        bar.widthB);
        }
    }

    void loadedBEndingBeforeBBegins()
    {
        const RegionSpec b = region("chr1", 20'000'000, 21'000'000);
        // The loaded data ends at 11 Mb, 9 Mb before B starts. loadedExtentB is a fraction of the
        // whole bar and B starts at 0.5, so a value under 0.5 means that B has nothing to show:
        // the padding fills its half and no axis is drawn.
        const TickBarLayout l = barFor(true, region("chr1", 1'000'000, 2'000'000), b, 1000,
                                       region("chr1", 10'000'000, 11'000'000));
        QVERIFY(l.loadedExtentB && *l.loadedExtentB < 0.5);
        QCOMPARE(l.effectivePadB, 1.0);
        QVERIFY(!layoutTickAxis(l.axisB, l.widthB).drawn);

        // Loaded half of B: the axis shows that half, padded on the right.
        const TickBarLayout half = barFor(true, region("chr1", 1'000'000, 2'000'000), b, 1000,
                                          region("chr1", 19'000'000, 20'500'000));
        // The data ends halfway through B, which is 0.5 + 0.5 / 2 = 0.75 of the bar. effectivePadB
        // describes the same edge as a share of B's own half, 0.5 of it left empty.
        QCOMPARE(*half.loadedExtentB, 0.75);
        QCOMPARE(half.effectivePadB, 0.5);
        QCOMPARE(half.shownB, region("chr1", 20'000'000, 20'500'000));

        // Loaded past the end of a shorter B (A typed over it and the two
        // split): the axis ends where B ends, as the map does.
        const RegionSpec shortB = region("chr9", 132'850'000, 135'700'000);
        // A's 7.85 Mb set the scale, so B's 2.85 Mb already leave about 64% of the half empty. The
        // loaded data goes on to 137.25 Mb, yet shownB must stop at 135.7 Mb with the ordinary
        // padding unchanged.
        const TickBarLayout past = barFor(true, region("chr9", 125'000'000, 132'850'000), shortB, 1000,
                                          region("chr9", 132'750'000, 137'250'000));
        QCOMPARE(past.shownB, shortB);
        QCOMPARE(past.effectivePadB, past.padFracB);
        const RegionSpec reversedB = region("chr9", 132'850'000, 135'700'000, true);
        const TickBarLayout pastReversed = barFor(true, region("chr9", 100'000'000, 108'000'000, true), reversedB,
                                                  1000, region("chr9", 131'000'000, 135'700'000, true));
        QCOMPARE(pastReversed.shownB, reversedB);
    }

    void guidesAndPoi()
    {
        TickBarInput in;
        in.multi = true;
        in.regionA = region("chr1", 0, 1'000'000);
        in.regionB = region("chr2", 0, 1'000'000, true);
        // Guides are fractions of the whole bar, here the middles of the two halves, and each axis
        // takes the one in its own half. poiB is a fraction of B alone. B's half is 500 px wide,
        // so both land at its x 250.
        in.guides = GuidePositions{0.25, 0.75};
        in.poiB = 0.5;
        in.width = 1000;
        const TickBarLayout l = layoutTickBar(in);
        QCOMPARE(l.axisA.guideBps, (std::vector<qint64>{500'000}));
        QCOMPARE(l.axisB.guideBps, (std::vector<qint64>{500'000}));
        const TickAxisLayout b = layoutTickAxis(l.axisB, l.widthB);
        QCOMPARE(b.guideXs, (std::vector<double>{250}));
        QCOMPARE(b.poiX, std::optional<double>(250));
    }

    void zeroSpansGiveNoNumbers()
    {
        // With both spans zero the padding would be 0 / 0. It has to come out as 0, and the axis
        // is left undrawn rather than given coordinates that are not numbers.
        const RegionSpec empty = region("chr1", 5'000, 5'000);
        const TickBarLayout l = barFor(true, empty, region("chr1", 9'000, 9'000), 800);
        QCOMPARE(l.padFracA, 0.0);
        QCOMPARE(l.padFracB, 0.0);
        QVERIFY(!layoutTickAxis(l.axisA, l.widthA).drawn);
        QVERIFY(!layoutTickAxis(axisOf(region("chr1", 0, 100)), 0).drawn);
        // Hover over a bar of width 0: absent, not NaN.
        QVERIFY(!GenomicTickBar::hoverFraction(l, 0, 0).second);
        QVERIFY(!GenomicTickBar::hoverFraction(barFor(false, empty, empty, 0), 0, 0).second);
        // A real width with empty regions does yield a fraction, which has to be finite. The first
        // value is false at x 500, right of the middle at 400.
        const auto [sideB, fracB] = GenomicTickBar::hoverFraction(barFor(true, empty, empty, 800), 500, 800);
        QVERIFY(!sideB);
        QVERIFY(fracB && std::isfinite(*fracB));
    }

    // --- The bar on a view model ---

    void hoverPlacesAndClearsThePoi()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 10'000'000, 11'000'000), region("chr2", 20'000'000, 23'000'000));
        vm->setPoiLinkageFrozen(true);
        GenomicTickBar bar(vm.get(), vm->panState());
        bar.resize(800, GenomicTickBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // B gets a POI beforehand, so that the hover over A has one to clear and the check below
        // does not pass merely because B was empty.
        vm->setPoiRegionBFrac(0.3);

        send(&bar, QEvent::MouseMove, {350, 10}, Qt::NoButton);
        QVERIFY(vm->poiRegionAFrac());
        // The halves are 400 px wide and A fills the inner third of its own, from 266.7 to 400. x
        // 350 is 83.3 px into those 133.3, a fraction of 0.625.
        QCOMPARE(*vm->poiRegionAFrac(), (350.0 - 400.0 * 2 / 3) / (400.0 / 3));
        QVERIFY(!vm->poiRegionBFrac());
        // A's padding: no POI anywhere.
        send(&bar, QEvent::MouseMove, {100, 10}, Qt::NoButton);
        QVERIFY(!vm->poiRegionAFrac());
        QVERIFY(!vm->poiRegionBFrac());
        // B fills its half, 400 to 800, so x 600 is its middle. This also gives the leave event
        // below something to clear.
        send(&bar, QEvent::MouseMove, {600, 10}, Qt::NoButton);
        QCOMPARE(vm->poiRegionBFrac(), std::optional<double>(0.5));
        QVERIFY(!vm->poiRegionAFrac());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&bar, &leave);
        QVERIFY(!vm->poiRegionAFrac());
        QVERIFY(!vm->poiRegionBFrac());
    }

    void dragFromTheRightHalfPansB()
    {
        auto vm = makeViewModel();
        const RegionSpec a = region("chr2", 10'000'000, 11'000'000);
        showMulti(*vm, a, region("chr2", 30'000'000, 31'000'000));
        GenomicTickBar bar(vm.get(), vm->panState());
        bar.resize(800, GenomicTickBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QList<bool> dragging;
        // After the drag isDragging is false again, so the history of the signal is what shows
        // that it was true in between.
        connect(vm.get(), &MultiRegionViewModel::isDraggingChanged, this, [&] { dragging << vm->isDragging(); });
        // The press point decides the region for the whole drag: 600 lies in B's half, and B goes
        // on moving when the pointer crosses into A's. Pulling left brings in higher coordinates,
        // so startBp grows while the pan offset turns negative.
        drag(&bar, 600, 200); // ends over A
        QCOMPARE(vm->regionA(), a);
        QVERIFY(vm->regionB().startBp > 30'000'000);
        QCOMPARE(vm->regionB().endBp - vm->regionB().startBp, 1'000'000);
        QVERIFY(vm->panState()->trackPanOffsetB() < 0);
        QCOMPARE(vm->panState()->trackPanOffsetA(), 0.0);
        QVERIFY(!vm->isDragging());
        QVERIFY(dragging.contains(true));
        // A move under the threshold is no drag.
        const RegionSpec b = vm->regionB();
        drag(&bar, 600, 602);
        QCOMPARE(vm->regionB(), b);
    }

    void dragEndWithoutNewTilesRecomputesTheProfiles()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 10'000'000, 11'000'000), region("chr2", 30'000'000, 31'000'000));
        // Two conditions make new tiles unnecessary: 1 Mb of loaded margin on each side, and a
        // loaded resolution equal to the one the model itself chooses. The drag shifts A by at
        // most 20 px, or 50 kb at 2,500 bp per px.
        ViewModelProbe::setLoaded(*vm, region("chr2", 9'000'000, 12'000'000), region("chr2", 29'000'000, 32'000'000));
        ViewModelProbe::setLoadedResolution(*vm, vm->chooseResolution(std::nullopt, 800));
        vm->setPoiLinkageFrozen(true);
        GenomicTickBar bar(vm.get(), vm->panState());
        bar.resize(800, GenomicTickBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy profiles(vm.get(), &MultiRegionViewModel::poiLinkageAChanged);
        const size_t history = vm->navStack().size();
        drag(&bar, 100, 120);
        QVERIFY(!vm->poiLinkageFrozen());
        QVERIFY(profiles.count() > 0);
        QCOMPARE(vm->navStack().size(), history + 1);
        // The absence of a request cannot be waited for. The two gene requests show that the end
        // of the drag was handled, and 200 ms more give a stray tile request time to arrive.
        QVERIFY(testsupport::spinUntil([&] { return m_backend->count("/track/genes") == 2; }));
        QTest::qWait(200);
        QCOMPARE(tileRequests(), 0);
    }

    void dragEndWithANewResolutionFetchesTiles()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 10'000'000, 11'000'000), region("chr2", 30'000'000, 31'000'000));
        ViewModelProbe::setLoaded(*vm, region("chr2", 9'000'000, 12'000'000), region("chr2", 29'000'000, 32'000'000));
        // The loaded margins are those of the previous test; the resolution is set by hand instead
        // of being the model's choice. The end of the drag must then fetch tiles although the
        // regions are covered.
        ViewModelProbe::setLoadedResolution(*vm, 2'500'000);
        GenomicTickBar bar(vm.get(), vm->panState());
        bar.resize(800, GenomicTickBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        drag(&bar, 100, 120);
        QVERIFY(vm->poiLinkageFrozen());
        QVERIFY(testsupport::spinUntil([&] { return tileRequests() == 1; }));
        QVERIFY(testsupport::spinUntil([&] { return !vm->isLoading(); }));
        QCOMPARE(tileRequests(), 1);
    }

    void paintsBothAxes()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 48'000'000, 50'000'000), region("chr2", 20'000'000, 21'000'000, true));
        vm->panState()->setGuidePositions(GuidePositions{0.3, 0.8});
        vm->setPoiLinkageFrozen(true);
        vm->setPoiRegionAFrac(0.5);
        GenomicTickBar bar(vm.get(), vm->panState());
        bar.resize(900, GenomicTickBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // The new palette may reach the widget through the event loop, so it is polled for;
            // grabbing at once could picture the old colours.
            QTRY_COMPARE(ui::isDarkPalette(bar.palette()), dark);
            const QImage image = bar.grab().toImage();
            // The B axis is reversed: something orange on the right half.
            bool orange = false;
            // The size is read from the grab, which can have more pixels than 900 on a scaled
            // display. The + 2 keeps clear of the middle of the bar, and both loops end at the
            // first hit.
            for (int x = image.width() / 2 + 2; x < image.width() && !orange; ++x)
                for (int y = 0; y < image.height() && !orange; ++y) {
                    const QColor c = image.pixelColor(x, y);
                    orange = c.red() > 200 && c.green() > 80 && c.green() < 130 && c.blue() < 90;
                }
            QVERIFY(orange);
            if (const QByteArray dir = qgetenv("KESTRINE_SHOTS"); !dir.isEmpty())
                image.save(QDir(QString::fromLocal8Bit(dir)).filePath(dark ? "tickbar-dark.png" : "tickbar-light.png"));
        }
        ui::applyAppearance(false);
    }

    // --- Track column ---

    // A BED feature a quarter into its region lies under the map's column of that
    // locus on the diagonal: the map draws A over [padA, 0.5] and B over
    // [0.5, 1 - padB] of its width, the shorter region at the longer one's scale.
    void trackColumnsFollowMapHalves_data()
    {
        QTest::addColumn<qint64>("spanA");
        QTest::addColumn<qint64>("spanB");
        QTest::newRow("equal") << 1'000'000LL << 1'000'000LL;
        QTest::newRow("A shorter 1:3") << 1'000'000LL << 3'000'000LL;
        QTest::newRow("B shorter 4:1") << 2'000'000LL << 500'000LL;
    }

    void trackColumnsFollowMapHalves()
    {
        QFETCH(qint64, spanA);
        QFETCH(qint64, spanB);
        auto vm = makeViewModel();
        const RegionSpec a = region("chr2", 10'000'000, 10'000'000 + spanA);
        const RegionSpec b = region("chr2", 30'000'000, 30'000'000 + spanB);
        showMulti(*vm, a, b);
        QWidget window;
        window.resize(800, 200);
        TrackDisplayArea area(vm.get(), &window);
        area.setFixedWidth(800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qint64 quarterA = a.startBp + spanA / 4, quarterB = b.startBp + spanB / 4;
        vm->setBedFeaturesA({BedFeature{"chr2", quarterA, quarterA + spanA / 10, "a", {}, {}}});
        vm->setBedFeaturesB({BedFeature{"chr2", quarterB, quarterB + spanB / 10, "b", {}, {}}});

        const double w = 800; // the map's width
        const double maxSpan = double(std::max(spanA, spanB));
        const double padA = 0.5 * (maxSpan - double(spanA)) / maxSpan;
        const double padB = 0.5 * (maxSpan - double(spanB)) / maxSpan;
        // Worked out here from the map's rule, not taken from the area under test. At 1:3 A's
        // feature falls at 800 * (1/3 + 1/6 / 4) = 300 and B's at 800 * 0.625 = 500.
        const double mapXA = w * (padA + (0.5 - padA) * 0.25);
        const double mapXB = w * (0.5 + (0.5 - padB) * 0.25);
        for (const bool isA : {true, false}) {
            tracks::BedTrackView *view = area.bedTrack(isA);
            QVERIFY(view->isVisible());
            const auto boxes = tracks::BedTrackView::boxes(isA ? vm->bedFeaturesA() : vm->bedFeaturesB(),
                                                           isA ? a : b, view->size());
            QCOMPARE(boxes.size(), size_t(1));
            const double x = view->mapTo(&area, QPoint(0, 0)).x() + boxes[0].rect.x();
            QVERIFY2(std::abs(x - (isA ? mapXA : mapXB)) <= 1.5,
                     qPrintable(QStringLiteral("%1: %2 vs map %3").arg(isA ? "A" : "B").arg(x).arg(isA ? mapXA : mapXB)));
        }
    }

    void trackColumnShowsOnlyFilledTracks()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 10'000'000, 11'000'000), region("chr2", 30'000'000, 33'000'000));
        QWidget window;
        window.resize(401, 200);
        TrackDisplayArea area(vm.get(), &window);
        area.setFixedWidth(401);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(area.height(), 0);
        vm->setBedFeaturesA({BedFeature{"chr2", 10'200'000, 10'400'000, "peak", {}, {}}});
        QCOMPARE(area.height(), tracks::BedTrackView::trackHeight);
        QVERIFY(area.bedTrack(true)->isVisible());
        QVERIFY(!area.vcfTrack(true)->isVisible());
        QVERIFY(!area.bedTrack(false)->isVisible());
        // A, a third of B's span, is padded on its outer side by two thirds of its half.
        QCOMPARE(area.columnA()->width(), 200);
        QCOMPARE(area.columnB()->x(), 201);
        QCOMPARE(area.columnB()->width(), 200);
        // Two thirds of 200 is 133.3, so A's track begins at 133 and keeps 67. Making B 1 Mb long
        // as well removes the padding at once, with no new features being set.
        QCOMPARE(area.bedTrack(true)->geometry(), QRect(133, 0, 67, tracks::BedTrackView::trackHeight));
        vm->setRegionB(region("chr2", 30'000'000, 31'000'000));
        QCOMPARE(area.bedTrack(true)->geometry(), QRect(0, 0, 200, tracks::BedTrackView::trackHeight));
    }

    // Under the single map, region A spans the whole width: a feature sits under
    // the map column of its position, and region B's column is not shown.
    void trackColumnSingleViewIsRegionA()
    {
        auto vm = makeViewModel();
        vm->setViewMode(ViewMode::single);
        vm->setRegionA(region("chr2", 10'000'000, 11'000'000));
        vm->setRegionB(region("chr2", 30'000'000, 33'000'000));
        QWidget window;
        window.resize(400, 200);
        TrackDisplayArea area(vm.get(), &window);
        area.setFixedWidth(400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        vm->setBedFeaturesA({BedFeature{"chr2", 10'250'000, 10'500'000, "peak", {}, {}}});
        // Set while B's column is hidden: it must not add to the height now, yet must be there
        // when the two-region view returns.
        vm->setVcfVariantsB({VcfVariant{"chr2", 30'500'001, "A", "C", {}, {}}});
        QCOMPARE(area.columnA()->width(), 400);
        QCOMPARE(area.bedTrack(true)->width(), 400);
        QVERIFY(area.bedTrack(true)->isVisible());
        QVERIFY(!area.columnB()->isVisible());
        QCOMPARE(area.height(), tracks::BedTrackView::trackHeight);
        const QPoint boxLeft = area.bedTrack(true)->mapTo(&area, QPoint(0, 0));
        const auto boxes = tracks::BedTrackView::boxes(vm->bedFeaturesA(), vm->regionA(), area.bedTrack(true)->size());
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxLeft.x() + boxes[0].rect.x(), 100.0); // 250 kb into 1 Mb across 400 points

        // Back in the two-region view, the columns split by span again.
        vm->setViewMode(ViewMode::multi);
        QVERIFY(area.columnB()->isVisible());
        QCOMPARE(area.columnA()->width(), 200);
        QCOMPARE(area.bedTrack(true)->x(), 133);
        QVERIFY(area.vcfTrack(false)->isVisible());
        QCOMPARE(area.height(), tracks::BedTrackView::trackHeight);
    }
};

KESTRINE_TEST(GenomicTickBarTest)
#include "tst_GenomicTickBar.moc"
