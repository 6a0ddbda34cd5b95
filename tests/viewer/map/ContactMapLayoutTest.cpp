// How regions and loaded windows lay out on the map: pads, placement,
// chromosome-edge columns, blocks, guides, the contact under a point and the
// drag-zoom of region A.

#include "TestMain.h"

#include "viewer/map/ContactMapLayout.h"

#include <QTest>

#include <limits>

using namespace contactmap;

namespace {

// Checks how two regions share the triangular map, A taking the first half of each axis and B the
// second, and how loaded data is fitted to them. The small helpers build the regions and view
// points that feed the tables. Pads come first: they shrink a region's share of its half, and
// placement, blocks and guides depend on them. Placement then gives zoom and pan against the
// loaded window, and the contact test goes the other way, from a cell to two loci. Drag-zoom and
// the overlay resampling are checked on their own.
RegionSpec region(const QString &chrom, qint64 start, qint64 end, bool reversed = false)
{
    return RegionSpec{chrom, start, end, reversed};
}

// A 400 x 200 view: the point of a normalised cell.
const QSizeF view(400, 200);
// The tables name cells while blockAt takes pixels, so this converts: cell (0.2, 0.4) becomes x
// 0.3 · 400 = 120 and y (1 - 0.2) · 200 = 160.
QPointF at(double rowN, double colN)
{
    return viewPointOf(MatrixPoint{rowN, colN}, view);
}

} // namespace

// QtTest stores table cells as QVariant, which needs these types registered; the macro has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(std::optional<RegionSpec>)
Q_DECLARE_METATYPE(DragBlock)
Q_DECLARE_METATYPE(Pads)
Q_DECLARE_METATYPE(std::optional<qint64>)

class ContactMapLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void pads_data()
    {
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<std::optional<RegionSpec>>("loadedA");
        QTest::addColumn<std::optional<RegionSpec>>("loadedB");
        QTest::addColumn<double>("padA");
        QTest::addColumn<double>("padB");
        const std::optional<RegionSpec> none;

        QTest::newRow("equal spans") << region("chr1", 0, 1000) << region("chr2", 5000, 6000) << none << none
                                     << 0.0 << 0.0;
        // Pads are fractions of the whole axis. B's half is 0.5 and B spans 1000 of A's 2000, so
        // (1 - 0.5) · 0.5 = 0.25 is left over.
        QTest::newRow("A twice as long as B") << region("chr1", 0, 2000) << region("chr2", 5000, 6000) << none
                                              << none << 0.0 << 0.25;
        QTest::newRow("B twice as long as A") << region("chr1", 0, 1000) << region("chr2", 5000, 7000) << none
                                              << none << 0.25 << 0.0;
        // An empty span gives no usable ratio, so both pads stay 0 even though the lengths differ.
        QTest::newRow("a region without span") << region("chr1", 500, 500) << region("chr2", 5000, 7000) << none
                                               << none << 0.0 << 0.0;
        // A reaches 10 kb before a loaded window that ends with it (within 999 bp).
        const RegionSpec a = region("chr1", 100'000, 200'000);
        const RegionSpec b = region("chr1", 300'000, 400'000);
        // 10,000 of A's 100,000 bases lie before the window, a tenth of A's half, so the pad is
        // 0.1 · 0.5 = 0.05. The ends differ by 999, which still counts as the same edge.
        QTest::newRow("A starts before its loaded window")
            << a << b << std::optional(region("chr1", 110'000, 200'999)) << none << 0.05 << 0.0;
        QTest::newRow("a reversed A never does")
            << region("chr1", 100'000, 200'000, true) << b << std::optional(region("chr1", 110'000, 200'000)) << none
            << 0.0 << 0.0;
        // One base more than the row above breaks the match of the ends, and the whole pad goes
        // with it.
        QTest::newRow("a loaded end 1,000 bp away is another edge")
            << a << b << std::optional(region("chr1", 110'000, 201'000)) << none << 0.0 << 0.0;
        QTest::newRow("a loaded window of another chromosome")
            << a << b << std::optional(region("chr2", 110'000, 200'000)) << none << 0.0 << 0.0;
        // The mirrored rule for B: the starts differ by 500, within the tolerance, and 20,000 of
        // 100,000 bases lie past the window, so 0.2 · 0.5 = 0.1.
        QTest::newRow("B ends after its loaded window")
            << a << b << none << std::optional(region("chr1", 300'500, 380'000)) << 0.0 << 0.1;
        // The shorter A's pad grows by the share of its own half.
        QTest::newRow("both adjustments on top of the span pads")
            << region("chr1", 100'000, 150'000) << b << std::optional(region("chr1", 110'000, 150'000))
            << std::optional(region("chr1", 300'000, 380'000)) << 0.25 + 0.25 * 0.2 << 0.1;
    }
    // In the last row A spans half of B, so its span pad is 0.25 and 0.25 of the axis is left to
    // it. A fifth of A lies before its window, which adds 0.25 · 0.2 = 0.05, for 0.3 in all.
    void pads()
    {
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(std::optional<RegionSpec>, loadedA);
        QFETCH(std::optional<RegionSpec>, loadedB);
        QFETCH(double, padA);
        QFETCH(double, padB);
        const Pads pads = computePads(a, b, loadedA, loadedB);
        // QCOMPARE tolerates only a relative error, which is useless against an expected 0; adding
        // 1 to both sides makes it absolute.
        QCOMPARE(pads.padA + 1, padA + 1);
        QCOMPARE(pads.padB + 1, padB + 1);
    }

    void placement_data()
    {
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<std::optional<RegionSpec>>("loadedA");
        QTest::addColumn<std::optional<RegionSpec>>("loadedB");
        QTest::addColumn<std::optional<qint64>>("sizeB");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<double>("zoomA");
        QTest::addColumn<double>("panA");
        QTest::addColumn<double>("zoomB");
        QTest::addColumn<double>("panB");
        QTest::addColumn<double>("startColA");
        QTest::addColumn<double>("endColB");

        // Both windows span 1,000,000 bases, so zooms and pans in the rows below can be read off
        // as millionths.
        const RegionSpec la = region("chr1", 1'000'000, 2'000'000);
        const RegionSpec lb = region("chr2", 5'000'000, 6'000'000);
        const std::optional<qint64> noSize;
        // With no pad, A's base 0 lies at 0.5 · (0 - start) / span, here -0.5: half an axis before
        // the map begins.
        QTest::newRow("regions as loaded") << la << lb << std::optional(la) << std::optional(lb) << noSize << true
                                           << 1.0 << 0.0 << 1.0 << 0.0 << 1'000'000 * -0.5 / 1'000'000 << 1.0;
        // Zoom is the region's span over the window's, 0.5. Pan is the distance between their
        // centres over the window's span: 1,750,000 - 1,500,000 gives 0.25 for A, and B, in the
        // left half of its window, gets -0.25.
        QTest::newRow("the right half of the window")
            << region("chr1", 1'500'000, 2'000'000) << region("chr2", 5'000'000, 5'500'000) << std::optional(la)
            << std::optional(lb) << noSize << true << 0.5 << 0.25 << 0.5 << -0.25 << -1.5 << 1.0;
        // Only the signs of the pans change against the row above. For the reversed A the start
        // column is 0 instead of -1.5.
        QTest::newRow("reversed regions pan the other way")
            << region("chr1", 1'500'000, 2'000'000, true) << region("chr2", 5'000'000, 5'500'000, true)
            << std::optional(la) << std::optional(lb) << noSize << true << 0.5 << -0.25 << 0.5 << 0.25 << 0.0 << 1.0;
        // A reaches before a window that ends with it: shown unscaled, the rest is pad.
        QTest::newRow("anchored A") << region("chr1", 900'000, 2'000'000) << region("chr2", 5'000'000, 6'100'000)
                                    << std::optional(la) << std::optional(lb) << noSize << true << 1.0 << 0.0 << 1.0
                                    << 0.0 << (1.0 / 22) + (0.5 - 1.0 / 22) * -900'000 / 1'100'000 << 1.0;
        // A begins at base 0, so the chromosome's edge falls exactly on column 0.
        QTest::newRow("the chromosome's first base in view")
            << region("chr1", 0, 1'000'000) << region("chr2", 5'000'000, 6'000'000)
            << std::optional(region("chr1", 0, 1'000'000)) << std::optional(lb) << noSize << true << 1.0 << 0.0
            << 1.0 << 0.0 << 0.0 << 1.0;
        // B's chromosome ends at 100,000,000, halfway through the region. Half of B's half is
        // 0.25, so the edge lies at column 0.5 + 0.25 = 0.75; in the rows without a size it stays
        // at 1.
        QTest::newRow("the chromosome's last base of B")
            << region("chr1", 70'000'000, 90'000'000) << region("chr2", 90'000'000, 110'000'000)
            << std::optional(region("chr1", 70'000'000, 90'000'000))
            << std::optional(region("chr2", 90'000'000, 110'000'000)) << std::optional<qint64>(100'000'000) << true
            << 1.0 << 0.0 << 1.0 << 0.0 << 0.5 * -70'000'000 / 20'000'000 << 0.75;
        QTest::newRow("without a loaded B nothing is placed")
            << la << lb << std::optional(la) << std::optional<RegionSpec>() << noSize << false << 1.0 << 0.0 << 1.0
            << 0.0 << 0.0 << 1.0;
        // Zoom and pan divide by the window's span, so a window of no length must give no
        // placement.
        QTest::newRow("nor with an empty loaded window")
            << la << lb << std::optional(region("chr1", 5, 5)) << std::optional(lb) << noSize << false << 1.0 << 0.0
            << 1.0 << 0.0 << 0.0 << 1.0;
    }
    // Pads aren't passed in, yet they count: in the anchored row 100,000 of 1,100,000 bases lie
    // outside the window, which gives the 1/22 in the expected start column.
    void placement()
    {
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(std::optional<RegionSpec>, loadedA);
        QFETCH(std::optional<RegionSpec>, loadedB);
        QFETCH(std::optional<qint64>, sizeB);
        QFETCH(bool, placed);
        const std::optional<Placement> p = placementOf(a, b, loadedA, loadedB, sizeB);
        QCOMPARE(p.has_value(), placed);
        // Rows without a placement carry filler in the remaining columns, and p must not be
        // dereferenced.
        if (!p)
            return;
        QFETCH(double, zoomA);
        QFETCH(double, panA);
        QFETCH(double, zoomB);
        QFETCH(double, panB);
        QFETCH(double, startColA);
        QFETCH(double, endColB);
        // + 1: fuzzy comparison near 0
        QCOMPARE(p->zoomA, zoomA);
        QCOMPARE(p->panOffsetA + 1, panA + 1);
        QCOMPARE(p->zoomB, zoomB);
        QCOMPARE(p->panOffsetB + 1, panB + 1);
        QCOMPARE(p->chromStartColA + 1, startColA + 1);
        // This column is at least 0.75 in every row, so it needs no shift by 1.
        QCOMPARE(p->chromEndColB, endColB);
    }

    void blocks_data()
    {
        QTest::addColumn<double>("rowN");
        QTest::addColumn<double>("colN");
        QTest::addColumn<bool>("single");
        QTest::addColumn<DragBlock>("block");
        QTest::addColumn<bool>("guides");

        // With pads of 0.1 and 0.2, A covers 0.1 to 0.5 of each axis and B covers 0.5 to 0.8. Row
        // 0.2 and column 0.4 are both in A.
        QTest::newRow("AA") << 0.2 << 0.4 << false << DragBlock::aa << true;
        QTest::newRow("left of padA") << 0.05 << 0.3 << false << DragBlock::outside << false;
        // Single mode ignores the pads when choosing the block, but the guides don't, so this
        // point has a block and no guides.
        QTest::newRow("the same point in single mode") << 0.05 << 0.3 << true << DragBlock::aa << false;
        QTest::newRow("AB") << 0.2 << 0.6 << false << DragBlock::ab << true;
        // Column 0.85 lies past 0.8, where B's pad begins; a valid row isn't enough.
        QTest::newRow("AB's top beyond B's pad") << 0.2 << 0.85 << false << DragBlock::outside << false;
        QTest::newRow("BB") << 0.6 << 0.7 << false << DragBlock::bb << true;
        QTest::newRow("B's pad band") << 0.6 << 0.9 << false << DragBlock::outside << false;
        // Row and column are equal here, which must still count as inside the triangle.
        QTest::newRow("on the diagonal") << 0.3 << 0.3 << false << DragBlock::aa << true;
        // Single mode lifts the pad check, not the triangle check: a negative row is outside in
        // either mode.
        QTest::newRow("outside the triangle") << -0.1 << 0.4 << true << DragBlock::outside << false;
    }
    void blocks()
    {
        QFETCH(double, rowN);
        QFETCH(double, colN);
        QFETCH(bool, single);
        // The pads differ so that mixing up A's and B's would change the results.
        const Pads pads{0.1, 0.2};
        QTEST(blockAt(at(rowN, colN), view, single, pads), "block");
        // The guides follow the pads in both modes.
        const std::optional<GuidePositions> g = guidePositionsAt(*matrixPointAt(at(rowN, colN), view), pads);
        // QTEST compares with the named column of the current row, so the expected value needs no
        // QFETCH.
        QTEST(g.has_value(), "guides");
        if (g) {
            QCOMPARE(g->rowFrac + 1, rowN + 1);
            QCOMPARE(g->colFrac + 1, colN + 1);
        }
    }

    // Single mode and zero pads would accept almost any point, so the missing width alone must
    // lead to outside.
    void emptyViewHasNoBlock()
    {
        QCOMPARE(blockAt(QPointF(0, 0), QSizeF(0, 100), true, Pads()), DragBlock::outside);
    }

    void contacts_data()
    {
        QTest::addColumn<bool>("single");
        QTest::addColumn<double>("rowN");
        QTest::addColumn<double>("colN");
        QTest::addColumn<double>("zoomA");
        QTest::addColumn<bool>("reverseA");
        QTest::addColumn<bool>("reverseB");
        QTest::addColumn<bool>("found");
        QTest::addColumn<DragBlock>("block");
        QTest::addColumn<qint64>("rowLocus");
        QTest::addColumn<qint64>("colLocus");

        // Loaded A chr1 [1,000,000, 2,000,000]; loaded B chr2 [5,000, 6,000].
        QTest::newRow("single") << true << 0.25 << 0.75 << 1.0 << false << false << true << DragBlock::aa
                                << qint64(1'250'000) << qint64(1'750'000);
        // The fraction is mirrored before it is scaled: 0.25 becomes 0.75, so the row's locus is
        // now the larger. The two aren't put back in order.
        QTest::newRow("single reversed: mirrored") << true << 0.25 << 0.75 << 1.0 << true << false << true
                                                   << DragBlock::aa << qint64(1'750'000) << qint64(1'250'000);
        // Zoom works about the centre: 0.5 + (0.25 - 0.5) · 2 = 0 and 0.5 + (0.75 - 0.5) · 2 = 1.
        // Both edges of the window still count as found.
        QTest::newRow("zoomed out: the window's edges") << true << 0.25 << 0.75 << 2.0 << false << false << true
                                                        << DragBlock::aa << qint64(1'000'000) << qint64(2'000'000);
        // 0.5 + (0.1 - 0.5) · 2 = -0.3 lies before the window, so no contact is returned. The loci
        // in this row are not compared.
        QTest::newRow("zoomed out beyond the loaded window") << true << 0.1 << 0.9 << 2.0 << false << false << false
                                                             << DragBlock::aa << qint64(0) << qint64(0);
        // In multi mode each half is stretched to 0 to 1 first: 0.125 · 2 = 0.25 in A, and (0.625
        // - 0.5) · 2 = 0.25 in B.
        QTest::newRow("AB: row in A, column in B") << false << 0.125 << 0.625 << 1.0 << false << false << true
                                                   << DragBlock::ab << qint64(1'250'000) << qint64(5'250);
        QTest::newRow("AB, B reversed") << false << 0.125 << 0.625 << 1.0 << false << true << true << DragBlock::ab
                                        << qint64(1'250'000) << qint64(5'750);
        // Both loci come from B's window here: 0.25 and 0.75 of its 1,000 bases.
        QTest::newRow("BB") << false << 0.625 << 0.875 << 1.0 << false << false << true << DragBlock::bb
                            << qint64(5'250) << qint64(5'750);
        QTest::newRow("outside the triangle") << false << -0.1 << 0.4 << 1.0 << false << false << false
                                              << DragBlock::outside << qint64(0) << qint64(0);
    }
    void contacts()
    {
        QFETCH(bool, single);
        QFETCH(double, rowN);
        QFETCH(double, colN);
        QFETCH(double, zoomA);
        QFETCH(bool, reverseA);
        QFETCH(bool, reverseB);
        QFETCH(bool, found);
        // The table sets three fields; the others keep their defaults.
        ShownGeometry shown;
        shown.zoomA = zoomA;
        shown.reverseA = reverseA;
        shown.reverseB = reverseB;
        const auto c = contactAt(MatrixPoint{rowN, colN}, single, Pads(), shown, region("chr1", 1'000'000, 2'000'000),
                                 region("chr2", 5'000, 6'000));
        QCOMPARE(c.has_value(), found);
        // The rows that find nothing end here, before c is dereferenced.
        if (!c)
            return;
        QTEST(c->block, "block");
        QTEST(c->rowLocus, "rowLocus");
        QTEST(c->colLocus, "colLocus");
    }

    void contactsNeedLoadedWindows()
    {
        const ShownGeometry shown;
        // One point serves both modes: single mode reads both coordinates in A, multi mode reads
        // the row in A and the column in B.
        const MatrixPoint p{0.2, 0.6};
        QVERIFY(!contactAt(p, true, Pads(), shown, std::nullopt, std::nullopt));
        // A window of no length counts as not loaded.
        QVERIFY(!contactAt(p, true, Pads(), shown, region("chr1", 10, 10), std::nullopt));
        QVERIFY(contactAt(p, true, Pads(), shown, region("chr1", 0, 100), std::nullopt));
        // Multi mode needs B too.
        QVERIFY(!contactAt(p, false, Pads(), shown, region("chr1", 0, 100), std::nullopt));
        // The same call as above with B's window added, which shows that B alone was lacking.
        QVERIFY(contactAt(p, false, Pads(), shown, region("chr1", 0, 100), region("chr1", 200, 300)));
    }

    void dragZoom_data()
    {
        QTest::addColumn<RegionSpec>("start");
        QTest::addColumn<QPointF>("press"); // measured upward from the bottom edge
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<std::optional<RegionSpec>>("result");

        const RegionSpec r = region("chr1", 1'000'000, 2'000'000);
        const std::optional<qint64> size(10'000'000);
        // The span scales by press height over pointer height: 1,000,000 · 50/100 = 500,000. The
        // press at x 200 of 400 is on locus 1,500,000, which has to stay under the pointer, so the
        // span reaches 250,000 to each side.
        QTest::newRow("twice the press height halves the span about the pressed locus")
            << r << QPointF(200, 50) << QPointF(200, 100) << size
            << std::optional(region("chr1", 1'250'000, 1'750'000));
        QTest::newRow("half the press height doubles it") << r << QPointF(200, 50) << QPointF(200, 25) << size
                                                          << std::optional(region("chr1", 500'000, 2'500'000));
        QTest::newRow("a reversed region zooms about the same locus")
            << region("chr1", 1'000'000, 2'000'000, true) << QPointF(200, 50) << QPointF(200, 100) << size
            << std::optional(region("chr1", 1'250'000, 1'750'000, true));
        // The span grows to 5,000,000 about locus 600,000 and would start at -1,900,000. It is
        // shifted to 0 with its length kept, not cut off.
        QTest::newRow("before base 0: the span starts at 0")
            << region("chr1", 100'000, 1'100'000) << QPointF(200, 50) << QPointF(200, 10) << size
            << std::optional(region("chr1", 0, 5'000'000));
        // Equal heights keep the span, so this is a pure pan. The press at 300/400 holds locus
        // 2,775,000; moving it to x 0 would give 2,775,000 to 3,275,000, which is shifted back to
        // end at 3,000,000.
        QTest::newRow("past the end: it ends at the chromosome's end")
            << region("chr1", 2'400'000, 2'900'000) << QPointF(300, 50) << QPointF(0, 50)
            << std::optional<qint64>(3'000'000) << std::optional(region("chr1", 2'500'000, 3'000'000));
        // 1,000,000 · 50/0.001 is 50 billion bases, so shifting can't help and the span is cut to
        // the chromosome's size.
        QTest::newRow("wider than the chromosome: all of it")
            << r << QPointF(200, 50) << QPointF(200, 0.001) << size << std::optional(region("chr1", 0, 10'000'000));
        // The ratio gives about 5e307, far beyond qint64. With no size to limit it, a cap just
        // below the type's maximum must apply before the conversion.
        QTest::newRow("unknown size, pointer on the diagonal's edge: no overflow")
            << r << QPointF(200, 50) << QPointF(200, 1e-300) << std::optional<qint64>()
            << std::optional(region("chr1", 0, 9'000'000'000'000'000'000));
        // The span would shrink to 100 · 50/1e12 bases, far less than one, so it is held at a
        // single base on the pressed locus 1,050.
        QTest::newRow("far above: never empty") << region("chr1", 1'000, 1'100) << QPointF(200, 50)
                                                << QPointF(200, 1e12) << size << std::optional(region("chr1", 1'050, 1'051));
        // A height of zero or less has no meaningful ratio, so the drag gives no region; the next
        // row holds the press to the same rule.
        QTest::newRow("pointer below the bottom edge") << r << QPointF(200, 50) << QPointF(200, -3) << size
                                                       << std::optional<RegionSpec>();
        QTest::newRow("press on the bottom edge") << r << QPointF(200, 0) << QPointF(200, 30) << size
                                                  << std::optional<RegionSpec>();
        QTest::newRow("an empty region") << region("chr1", 5, 5) << QPointF(200, 50) << QPointF(200, 30) << size
                                         << std::optional<RegionSpec>();
    }
    void dragZoom()
    {
        QFETCH(RegionSpec, start);
        QFETCH(QPointF, press);
        QFETCH(QPointF, pointer);
        QFETCH(std::optional<qint64>, size);
        QFETCH(std::optional<RegionSpec>, result);
        // Both points are measured upward, unlike the Qt points used by the block tests.
        const std::optional<RegionSpec> r = dragZoomRegion(start, press, pointer, view, size);
        QCOMPARE(r.has_value(), result.has_value());
        if (r) {
            QCOMPARE(r->chrom, result->chrom);
            QCOMPARE(r->startBp, result->startBp);
            QCOMPARE(r->endBp, result->endBp);
            QCOMPARE(r->reversed, result->reversed);
        }
    }

    // This is the conversion between Qt's downward y and the upward heights that the drag-zoom
    // takes: 200 - 30 = 170, with x untouched.
    void bottomUpIsItsOwnInverse()
    {
        const QPointF p(12, 30);
        QCOMPARE(bottomUp(p, 200), QPointF(12, 170));
        QCOMPARE(bottomUp(bottomUp(p, 200), 200), p);
    }

    // The overlay keeps windows of its own; on the base grid each value is
    // the overlay read with linear filtering at a base bin's centre.
    void overlayOnTheBaseGrid()
    {
        // 2 × 2 overlay: columns 0–100 (50 bp bins), rows 1,000–1,100.
        const ContactTile overlay{{0, 2, 4, 8}, {2, 2}};
        // Values are stored row by row, so 0 and 2 are centred on row locus 1,025 and 4 and 8 on
        // 1,075. The column centres are 25 and 75.
        const RegionSpec overCols{"chr1", 0, 100, false}, overRows{"chr2", 1'000, 1'100, false};
        // Base: columns 0–60 in 3 bins (centres 10, 30, 50), rows 1,050–1,100 in 1 bin (centre 1,075).
        const std::vector<float> grid = overlayOnGrid(overlay, overCols, overRows, {"chr1", 0, 60, false}, 3,
                                                      {"chr2", 1'050, 1'100, false}, 1);
        // The base row's centre meets the second overlay row exactly, so only 4 and 8 count.
        // Centre 10 lies before the first column centre and is held at 4, centre 30 is a tenth of
        // the way from 25 to 75, and centre 50 is halfway.
        QCOMPARE(grid, (std::vector<float>{4, 0.9f * 4 + 0.1f * 8, 6}));
        // A window without span, or values short of the shape: nothing drawn.
        QCOMPARE(overlayOnGrid(overlay, overCols, {"chr2", 5, 5, false}, overCols, 2, overRows, 2),
                 (std::vector<float>(4, 0)));
        // A 2 × 2 shape needs four values and two are given. The result still has the full 2 · 1
        // entries, all 0, so its size can be relied on.
        QCOMPARE(overlayOnGrid(ContactTile{{1, 2}, {2, 2}}, overCols, overRows, overCols, 2, overRows, 1),
                 (std::vector<float>(2, 0)));
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp gets its
// meta-object code from there.
KESTRINE_TEST(ContactMapLayoutTest)
#include "ContactMapLayoutTest.moc"
