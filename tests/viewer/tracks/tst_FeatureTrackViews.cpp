// BED boxes and VCF lines: where they go, which are drawn, and the mirror of
// a reversed region.

#include "TestMain.h"
#include "TrackFixture.h"

#include "viewer/tracks/FeatureTrackViews.h"

using namespace tracks;

namespace {

// Leaving out the name gives an empty optional, not an empty string; bedNamesNeedText relies on
// telling the two apart. The chromosome is the same chr1 that the tests' regions use.
BedFeature feature(qint64 start, qint64 end, std::optional<QString> name = {})
{
    BedFeature f;
    f.chrom = "chr1";
    f.start = start;
    f.end = end;
    f.name = std::move(name);
    return f;
}

// A VCF position is 1-based while a region's start is 0-based, so the base at pos covers pos - 1
// to pos on the region's scale. The expected values in vcfLines_data rest on that shift.
VcfVariant variant(qint64 pos)
{
    VcfVariant v;
    v.chrom = "chr1";
    v.pos = pos;
    v.ref = "A";
    v.alt = "G";
    return v;
}

} // namespace

// The layout rules are tested through the static functions boxes and lineXs, which take features
// or variants, a region and a size and need no widget. Only inAWindow builds the two views and
// checks painted pixels.
class FeatureTrackViewsTest : public QObject {
    Q_OBJECT

private slots:
    void bedBoxes_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("span");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<bool>("named");
        // At 500 points for 1,000,000 bases the feature would be 0.0005 points wide; it is widened
        // to 1 point so that it stays visible. Its x is 500,000 * 500 / 1,000,000 = 250.
        QTest::newRow("1 bp in 1 Mb at 500") << qint64(500'000) << qint64(500'001) << qint64(1'000'000) << 500.0
                                             << true << 250.0 << 1.0 << false;
        // One point per base here. This box of 50 points shows its name and the next row's box of
        // 40 does not, so the least width for a name lies between them.
        QTest::newRow("50 bp in 1,000 at 1,000") << qint64(100) << qint64(150) << qint64(1000) << 1000.0 << true
                                                 << 100.0 << 50.0 << true;
        QTest::newRow("40 points: no name") << qint64(100) << qint64(140) << qint64(1000) << 1000.0 << true << 100.0
                                            << 40.0 << false;
        // A box that crosses the region's edge keeps its full rectangle: x is -50 and the width
        // 150, not cut to 0 and 100.
        QTest::newRow("starts before the region") << qint64(-50) << qint64(100) << qint64(1000) << 1000.0 << true
                                                  << -50.0 << 150.0 << true;
        // Start and end are half-open, so a feature that ends where the region starts shares no
        // base with it. The zeros for x and width are never compared, because the test returns
        // early.
        QTest::newRow("ends at the start") << qint64(-50) << qint64(0) << qint64(1000) << 1000.0 << false << 0.0
                                           << 0.0 << false;
        QTest::newRow("starts at the end") << qint64(1000) << qint64(1100) << qint64(1000) << 1000.0 << false << 0.0
                                           << 0.0 << false;
    }

    void bedBoxes()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, span);
        QFETCH(double, width);
        QFETCH(bool, drawn);
        QFETCH(double, x);
        QFETCH(double, boxWidth);
        QFETCH(bool, named);
        const auto boxes = BedTrackView::boxes({feature(start, end, "PEAK")}, region("chr1", 0, span), QSizeF(width, 60));
        QCOMPARE(int(boxes.size()), drawn ? 1 : 0);
        if (!drawn)
            return;
        // The box keeps 4 points free above and below in a track 60 high, which leaves 52.
        QCOMPARE(boxes[0].rect, QRectF(x, 4, boxWidth, 52));
        QCOMPARE(!boxes[0].name.isEmpty(), named);
    }

    void bedNamesNeedText()
    {
        const RegionSpec r = region("chr1", 0, 1000);
        // These boxes are 500 points wide, so a missing name comes from the absent or empty text
        // and not from the width rule.
        QVERIFY(BedTrackView::boxes({feature(0, 500)}, r, QSizeF(1000, 60))[0].name.isEmpty());
        QVERIFY(BedTrackView::boxes({feature(0, 500, "")}, r, QSizeF(1000, 60))[0].name.isEmpty());
        // A region of span 0 has no scale to divide by, so the result must be empty.
        QVERIFY(BedTrackView::boxes({feature(0, 500)}, region("chr1", 10, 10), QSizeF(1000, 60)).empty());
    }

    // A reversed region mirrors the boxes, as the map and the other tracks do.
    void bedMirrored()
    {
        // Mirroring swaps the edges: the feature's end at 150 becomes the left edge, 1000 - 150 =
        // 850, and the width stays 50.
        const auto boxes = BedTrackView::boxes({feature(100, 150)}, region("chr1", 0, 1000, true), QSizeF(1000, 60));
        QCOMPARE(boxes[0].rect, QRectF(850, 4, 50, 52));
    }

    void vcfLines_data()
    {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QList<double>>("xs");
        // Region [1000, 2000) at 1,000 points.
        QTest::newRow("pos = start: before the region") << qint64(1000) << false << QList<double>{};
        // x is pos - 1 - 1000 at one point per base, so 1001 lands on 0 and 2000, the last base
        // inside, on 999.
        QTest::newRow("pos = start + 1: at 0") << qint64(1001) << false << QList<double>{0.0};
        QTest::newRow("pos = end") << qint64(2000) << false << QList<double>{999.0};
        QTest::newRow("pos = end + 1: after") << qint64(2001) << false << QList<double>{};
        // The mirror is taken of the line's x, not of the base's cell: 1000 - 0 = 1000, which is
        // the full width, and 1000 - 999 = 1 in the next row.
        QTest::newRow("reversed: mirrored") << qint64(1001) << true << QList<double>{1000.0};
        QTest::newRow("reversed end") << qint64(2000) << true << QList<double>{1.0};
    }

    void vcfLines()
    {
        QFETCH(qint64, pos);
        QFETCH(bool, reversed);
        QFETCH(QList<double>, xs);
        const auto got = VcfTrackView::lineXs({variant(pos)}, region("chr1", 1000, 2000, reversed), 1000);
        QCOMPARE(QList<double>(got.begin(), got.end()), xs);
        QVERIFY(VcfTrackView::lineXs({variant(pos)}, region("chr1", 5, 5), 1000).empty());
    }

    void inAWindow()
    {
        QWidget top;
        auto *bed = new BedTrackView(&top);
        auto *vcf = new VcfTrackView(&top);
        bed->setGeometry(0, 0, 600, BedTrackView::trackHeight);
        vcf->setGeometry(0, 60, 600, VcfTrackView::trackHeight);
        // At 600 points for 1,000 bases each base takes 0.6 points. The first feature covers x 60
        // to 180 and variant 201 sits at 200 * 0.6 = 120, which is where the pixels are sampled
        // below.
        bed->setFeatures({feature(100, 300, "<b>enhancer</b>"), feature(500, 505)}, region("chr1", 0, 1000));
        vcf->setVariants({variant(201), variant(701)}, region("chr1", 0, 1000));
        top.resize(600, 100);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        saveScreenshot(top, "bed-vcf");
        const QImage img = top.grab().toImage();
        const QColor box = img.pixelColor(62, 10);
        QVERIFY(box.red() > 200 && box.green() < 130); // orange
        const QColor line = img.pixelColor(120, 80);
        QVERIFY(line.red() > 200 && line.blue() < 100);
    }
};

// The class uses Q_OBJECT inside a source file, so moc's output has to be included here, after the
// class definition.
KESTRINE_TEST(FeatureTrackViewsTest)
#include "tst_FeatureTrackViews.moc"
