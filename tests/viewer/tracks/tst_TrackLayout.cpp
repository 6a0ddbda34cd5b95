// Pads, guide intervals and the strip mapping every track area shares.

#include "TestMain.h"

#include "viewer/tracks/TrackLayout.h"

#include <QTest>

using namespace tracks;

// Data columns carry their values through Qt's metatype system, so the optional types are declared
// to it.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

RegionSpec region(qint64 start, qint64 end, bool reversed = false)
{
    return RegionSpec{QStringLiteral("chr1"), start, end, reversed};
}

} // namespace

// The functions under test build on one another: padFractions turns two spans into pads,
// guideIntervalA and guideIntervalB turn pads into intervals of the map, and guideBps turns a
// guide inside an interval into a base position. StripMapping goes from a base position to x, and
// from the mouse back to a base position.
class TrackLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void pads_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<qint64>("spanA");
        QTest::addColumn<qint64>("spanB");
        QTest::addColumn<double>("padA");
        QTest::addColumn<double>("padB");
        QTest::newRow("single") << false << qint64(1000) << qint64(4000) << 0.0 << 0.0;
        QTest::newRow("equal spans") << true << qint64(2000) << qint64(2000) << 0.0 << 0.0;
        QTest::newRow("A twice B") << true << qint64(2000) << qint64(1000) << 0.0 << 0.5;
        // The shorter region is padded by 1 - shorter/longer, so that both strips share one scale:
        // 1 - 1/4 = 0.75 for A.
        QTest::newRow("1 Mb and 4 Mb") << true << qint64(1'000'000) << qint64(4'000'000) << 0.75 << 0.0;
        // A span of zero or less gives no pads, so no ratio is formed with it.
        QTest::newRow("A empty") << true << qint64(0) << qint64(1000) << 0.0 << 0.0;
        QTest::newRow("B negative") << true << qint64(1000) << qint64(-5) << 0.0 << 0.0;
    }

    void pads()
    {
        QFETCH(bool, multi);
        QFETCH(qint64, spanA);
        QFETCH(qint64, spanB);
        QFETCH(double, padA);
        QFETCH(double, padB);
        const TrackPads p =
            padFractions(multi ? ViewMode::multi : ViewMode::single, region(100, 100 + spanA), region(0, spanB));
        QCOMPARE(p.a, padA);
        QCOMPARE(p.b, padB);
    }

    void guidePositions_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("reversedA");
        QTest::addColumn<double>("rowFrac");
        QTest::addColumn<double>("colFrac");
        QTest::addColumn<QList<qint64>>("bpsA");
        QTest::addColumn<QList<qint64>>("bpsB");
        // A = [1000, 2000], B = [5000, 6000] (equal spans, no pads).
        QTest::newRow("single: both fractions") << false << false << 0.25 << 0.75 << QList<qint64>{1250, 1750}
                                                << QList<qint64>{};
        // In multi mode A takes the first half of the map and B the second. The row guide 0.25 is
        // halfway through [0, 0.5] and gives 1500; the column guide 0.75 is halfway through [0.5,
        // 1] and gives 5500.
        QTest::newRow("multi: one each") << true << false << 0.25 << 0.75 << QList<qint64>{1500}
                                         << QList<qint64>{5500};
        // Both halves include their ends, so 0.5 is the end of A and the start of B; 0.9 is (0.9 -
        // 0.5) / 0.5 = 0.8 of B, that is 5800.
        QTest::newRow("multi: 0.5 lies in both") << true << false << 0.5 << 0.9 << QList<qint64>{2000}
                                                 << QList<qint64>{5000, 5800};
        // 0.1 is a fifth of A's half; a reversed A counts down from 2000, which gives 2000 - 200 =
        // 1800.
        QTest::newRow("multi: reversed A") << true << true << 0.1 << 0.75 << QList<qint64>{1800}
                                           << QList<qint64>{5500};
        QTest::newRow("ends included") << false << false << 0.0 << 1.0 << QList<qint64>{1000, 2000}
                                       << QList<qint64>{};
        QTest::newRow("outside") << false << false << -0.1 << 1.1 << QList<qint64>{} << QList<qint64>{};
    }

    void guidePositions()
    {
        QFETCH(bool, multi);
        QFETCH(bool, reversedA);
        QFETCH(double, rowFrac);
        QFETCH(double, colFrac);
        QFETCH(QList<qint64>, bpsA);
        QFETCH(QList<qint64>, bpsB);
        PanState pan(region(1000, 2000, reversedA), region(5000, 6000));
        pan.setGuidePositions(GuidePositions{rowFrac, colFrac});
        const StripGuides g = stripGuides(multi ? ViewMode::multi : ViewMode::single, pan);
        QCOMPARE(QList<qint64>(g.a.begin(), g.a.end()), bpsA);
        QCOMPARE(QList<qint64>(g.b.begin(), g.b.end()), bpsB);
    }

    void guidesFollowThePads()
    {
        // A is 1 Mb, B 4 Mb: A's strip covers [0.375, 0.5] of the map.
        const TrackPads pads = padFractions(ViewMode::multi, region(0, 1'000'000), region(0, 4'000'000));
        // A's pad comes first, so its interval starts at 0.75 * 0.5 = 0.375 and ends at the middle
        // of the map. The guide 0.4375 is halfway in and gives 500,000; 0.3 falls into the pad and
        // gives nothing.
        const GuideInterval a = guideIntervalA(ViewMode::multi, pads);
        QCOMPARE(a.from, 0.375);
        QCOMPARE(a.to, 0.5);
        QCOMPARE(guideBps(region(0, 1'000'000), GuidePositions{0.4375, 0.3}, a), std::vector<qint64>{500'000});
        // No guides, an empty interval or an empty region give none.
        QVERIFY(guideBps(region(0, 1000), std::nullopt, {0, 1}).empty());
        // The guide lies exactly on the empty interval, yet gives nothing, because its fraction
        // would be 0 / 0.
        QVERIFY(guideBps(region(0, 1000), GuidePositions{0.5, 0.5}, {0.5, 0.5}).empty());
        QVERIFY(guideBps(region(10, 10), GuidePositions{0.5, 0.5}, {0, 1}).empty());
        // B's pad comes last, so its interval ends at 1 - 0.25 * 0.5 = 0.875.
        const GuideInterval b = guideIntervalB(TrackPads{0, 0.25});
        QCOMPARE(b.from, 0.5);
        QCOMPARE(b.to, 0.875);
    }

    void xPosition_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<double>("padFrac");
        QTest::addColumn<bool>("padLeft");
        QTest::addColumn<qint64>("bp");
        QTest::addColumn<double>("x");
        // Region [1000, 2000] on a canvas 200 wide.
        QTest::newRow("start") << false << 0.0 << true << qint64(1000) << 0.0;
        QTest::newRow("middle") << false << 0.0 << true << qint64(1500) << 100.0;
        QTest::newRow("end") << false << 0.0 << true << qint64(2000) << 200.0;
        QTest::newRow("reversed start") << true << 0.0 << true << qint64(1000) << 200.0;
        QTest::newRow("reversed quarter") << true << 0.0 << true << qint64(1750) << 50.0;
        // Half the canvas is pad, so the region is squeezed into the other 100: from 100 to 200
        // with the pad on the left, from 0 to 100 with it on the right.
        QTest::newRow("pad left") << false << 0.5 << true << qint64(1000) << 100.0;
        QTest::newRow("pad left, end") << false << 0.5 << true << qint64(2000) << 200.0;
        QTest::newRow("pad right") << false << 0.5 << false << qint64(2000) << 100.0;
        // Positions are not clamped to the canvas: 3000 is two region lengths from the start, so x
        // is 400.
        QTest::newRow("outside maps outside") << false << 0.0 << true << qint64(3000) << 400.0;
    }

    void xPosition()
    {
        QFETCH(bool, reversed);
        QFETCH(double, padFrac);
        QFETCH(bool, padLeft);
        QFETCH(qint64, bp);
        QFETCH(double, x);
        const StripMapping m{region(1000, 2000, reversed), padFrac, padLeft};
        QCOMPARE(m.xPosition(bp, 200), x);
    }

    void emptyRegionMapsToTheInnerEdge()
    {
        // With no length to divide by, x is the edge away from the pad side: the right one for a
        // strip padded on the left, the left one for the other.
        QCOMPARE((StripMapping{region(5, 5), 0, true}.xPosition(5, 300)), 300.0);
        QCOMPARE((StripMapping{region(5, 5), 0, false}.xPosition(5, 300)), 0.0);
    }

    void bpAt_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<std::optional<double>>("frac");
        QTest::addColumn<std::optional<qint64>>("bp");
        QTest::newRow("none") << false << std::optional<double>() << std::optional<qint64>();
        QTest::newRow("forward") << false << std::optional<double>(0.25) << std::optional<qint64>(1250);
        // 0.0009 * 1000 = 0.9 is cut down to 0, not rounded up to 1.
        QTest::newRow("truncated") << false << std::optional<double>(0.0009) << std::optional<qint64>(1000);
        QTest::newRow("reversed") << true << std::optional<double>(0.25) << std::optional<qint64>(1750);
    }

    void bpAt()
    {
        QFETCH(bool, reversed);
        QFETCH(std::optional<double>, frac);
        QFETCH(std::optional<qint64>, bp);
        QCOMPARE((StripMapping{region(1000, 2000, reversed), 0, true}.bpAt(frac)), bp);
        QCOMPARE((StripMapping{region(1000, 1000, reversed), 0, true}.bpAt(0.5)), std::optional<qint64>());
    }

    void hoverFraction_data()
    {
        QTest::addColumn<double>("padFrac");
        QTest::addColumn<bool>("padLeft");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("viewWidth");
        QTest::addColumn<std::optional<double>>("frac");
        QTest::newRow("middle") << 0.0 << true << 50.0 << 100.0 << std::optional<double>(0.5);
        // The mouse is measured against the part beside the pad: 20 is (20 - 50) / 50, below 0,
        // and 75 is 0.5. A result outside 0 to 1 gives no fraction.
        QTest::newRow("left pad") << 0.5 << true << 20.0 << 100.0 << std::optional<double>();
        QTest::newRow("data after the left pad") << 0.5 << true << 75.0 << 100.0 << std::optional<double>(0.5);
        QTest::newRow("right pad: above 1") << 0.5 << false << 60.0 << 100.0 << std::optional<double>();
        QTest::newRow("right edge") << 0.0 << true << 100.0 << 100.0 << std::optional<double>(1.0);
        // A width of 0 is replaced by 1, so the division stays defined: 0.5 / 1 = 0.5.
        QTest::newRow("zero width counts as 1") << 0.0 << true << 0.5 << 0.0 << std::optional<double>(0.5);
    }

    void hoverFraction()
    {
        QFETCH(double, padFrac);
        QFETCH(bool, padLeft);
        QFETCH(double, x);
        QFETCH(double, viewWidth);
        QFETCH(std::optional<double>, frac);
        QCOMPARE((StripMapping{region(0, 1000), padFrac, padLeft}.hoverFraction(x, viewWidth)), frac);
    }

    void halves()
    {
        QCOMPARE(regionAWidth(801), 400.5);
        // B's view is one less than its half: 801 - 400.5 - 1 = 399.5. A width of 1 would give
        // -0.5, so the result stops at 0.
        QCOMPARE(regionBViewWidth(801), 399.5);
        QCOMPARE(regionBViewWidth(1), 0.0);
        QCOMPARE(regionBViewWidth(0), 0.0);
    }
};

KESTRINE_TEST(TrackLayoutTest)
#include "tst_TrackLayout.moc"
