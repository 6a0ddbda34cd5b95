/*
 * Checks the linkage map from bin coordinates to pixels and back, then the grey picture and its
 * cross-fade. LinkageCanvasLayout turns a pair of bins into a point of the triangle,
 * linkageHoverTarget goes the other way, and linkageMatrixImage produces the bytes that
 * drawMatrixImages places on that same geometry. LinkageMatrixImageState decides when a picture
 * must be built, which finished picture is still wanted and how far the fade has come. The
 * geometry cases share one small layout of 20 bins, so their expected numbers can be worked out by
 * hand.
 */
#include "LinkageFixture.h"
#include "TestMain.h"

#include "genomewide/views/LinkageCanvasLayout.h"
#include "genomewide/views/LinkageLayers.h"
#include "genomewide/views/LinkageMatrixImage.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

// QTest's addColumn and QFETCH carry values in QVariant, which needs the type declared, outside
// any namespace and before its first use.
Q_DECLARE_METATYPE(LinkageHoverState)

namespace {

// Container 228 wide: a 200 px base, 10 px bins, base line at y 112, strip
// 128…140, track 145…181.
LinkageCanvasLayout small()
{
    // The 20 is the total bin count and must match smallLayout(): chr1 has bins 0 to 9, chr2 10 to
    // 15 and chr3 16 to 19.
    return LinkageCanvasLayout::make(228, smallLayout(), 20, true);
}

// Kept at file scope because the data function and the test function must name the same ids; their
// values differ from run to run.
const QUuid firstId = QUuid::createUuid();
const QUuid secondId = QUuid::createUuid();

} // namespace

// The linkage map's geometry, hit test, matrix picture and its fade state.
class LinkagePartsTest : public QObject {
    Q_OBJECT
private slots:
    void geometry()
    {
        const LinkageCanvasLayout l = small();
        // 14 px are left free on each side: 228 − 28 = 200, which over 20 bins gives cells of 10
        // px.
        QCOMPARE(l.matrixW, 200.0);
        QCOMPARE(l.baseY(), 112.0);
        QCOMPARE(l.cell(), 10.0);
        QCOMPARE(l.stripTop(), 128.0);
        QCOMPARE(l.trackTop(), 145.0);
        QCOMPARE(l.height(), 93.0 + 100.0);
        // The triangle is half as high as its base, with 93 px for everything else: (800 − 28) / 2
        // = 386.
        QCOMPARE(LinkageCanvasLayout::canvasHeight(800), 93.0 + 386.0);
        // Narrow containers keep a 200 px triangle.
        QCOMPARE(LinkageCanvasLayout::canvasHeight(100), 193.0);
        // The matrix is turned by 45°, so x follows the mean of the two bins and y half their
        // difference: 14 + (3 + 12) / 2 × 10 = 89 and 112 − (12 − 3) / 2 × 10 = 67.
        QCOMPARE(l.matrixPoint(3, 12), QPointF(14 + 75, 112 - 45));
        // The fallback layout: GRCh38 at 5 Mb.
        const auto fallback = fallbackLinkageLayout({});
        QCOMPARE(fallback.size(), size_t(24));
        // The bin count is rounded up so that the chromosome's tail has a bin: 248,956,422 bases
        // at 5 Mb need 50.
        QCOMPARE(fallback.front().nBins, (248'956'422 + 4'999'999) / 5'000'000);
    }

    void hitTest_data()
    {
        // The points follow from inverting the geometry: i + j = (x − 14) / 5 and j − i = (112 −
        // y) / 5. For (150, 80) that is 27.2 and 6.4, so i = 10.4 and j = 16.8, a cell in chr2 ×
        // chr3.
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("hideSVs");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<LinkageHoverState>("expected");
        using H = LinkageHoverState;
        // Here i = 0 and j = 20, one past the last bin 19. Two pixels lower, j is 19.8 and the
        // cell exists.
        QTest::newRow("apex itself: j reaches the bin count") << QPointF(114, 12) << false << false << H{};
        QTest::newRow("just under the apex") << QPointF(114, 14) << false << false << H::block("chr1", "chr3");
        QTest::newRow("base line: diagonal block") << QPointF(69, 112) << false << false << H::block("chr1", "chr1");
        QTest::newRow("block of two") << QPointF(150, 80) << false << false << H::block("chr2", "chr3");
        QTest::newRow("label band") << QPointF(69, 120) << false << false << H{};
        // (9 − 14) / 10 = −0.5 truncates to bin 0, so points up to one bin left of the strip still
        // count as its start.
        QTest::newRow("less than a bin left of the strip") << QPointF(9, 134) << false << false << H::chrom("chr1", 0);
        // (137 − 14) / 10 = 12.3 is bin 12, two bins into chr2, hence position 2 × 1,000.
        QTest::newRow("strip") << QPointF(137, 130) << false << false << H::chrom("chr2", 2000);
        QTest::newRow("track bottom edge") << QPointF(137, 181) << false << false << H::chrom("chr2", 2000);
        QTest::newRow("right of the last bin") << QPointF(215, 134) << false << false << H{};
        QTest::newRow("below the track") << QPointF(137, 183) << false << false << H{};
        // The point inverts to i = 2.4 and j = 13.0, within reach of both marks. The order in the
        // list decides, not the distance, which is why swapping the marks changes the answer.
        QTest::newRow("two marks: the earlier wins") << QPointF(91, 59) << false << false << H::sv(firstId);
        QTest::newRow("two marks reversed") << QPointF(91, 59) << false << true << H::sv(secondId);
        QTest::newRow("hidden SVs: the block under them")
            << QPointF(91, 59) << true << false << H::block("chr1", "chr2");
    }
    void hitTest()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, hideSVs);
        QFETCH(bool, reversed);
        QFETCH(LinkageHoverState, expected);
        const ChromLookup matrix(smallLayout());
        // chr1:2,000 × chr2:3,000 at bins 2 and 13; chr1:3,000 × chr2:3,000 at 3 and 13.
        std::vector<LinkageSvMark> marks{linkageSvMark(firstId, "chr1", 2000, "chr2", 3000, matrix, 1000),
                                         linkageSvMark(secondId, "chr2", 3000, "chr1", 3000, matrix, 1000),
                                         linkageSvMark(QUuid::createUuid(), "chrZ", 0, "chr1", 0, matrix, 1000)};
        // A mark on a chromosome the layout does not know is built but not valid. It stays in the
        // list, so the hit test has to cope with it.
        QVERIFY(marks[0].valid && marks[1].valid && !marks[2].valid);
        // The second mark names chr2 first, at bin 13, yet lo is the smaller bin, 3. Marks are put
        // in order so that they fall in the drawn upper half of the matrix.
        QCOMPARE(marks[1].lo, qint64(3));
        if (reversed)
            std::swap(marks[0], marks[1]);
        // The input holds pointers to the lookup and the marks, so both must stay alive until the
        // hit test returns.
        LinkageHitInput in{&matrix, 1000, hideSVs, &marks};
        QCOMPARE(linkageHoverTarget(point, small(), in), expected);
    }

    void noMatrixLayoutFindsNothing()
    {
        const ChromLookup empty;
        const LinkageCanvasLayout l = LinkageCanvasLayout::make(800, fallbackLinkageLayout({}), 619, false);
        // An empty lookup, a bin size of 0 and no marks: the canvas still has its fallback layout,
        // but no division or lookup may be attempted. The three points fall in the triangle, the
        // strip and the track.
        LinkageHitInput in{&empty, 0, false, nullptr};
        for (QPointF p : {QPointF(400, 300), QPointF(100, l.stripTop() + 5), QPointF(100, l.trackTop() + 5)})
            QCOMPARE(linkageHoverTarget(p, l, in), LinkageHoverState{});
    }

    void poiBin()
    {
        const ChromLookup matrix(smallLayout());
        QCOMPARE(linkagePoiBin(matrix, 1000, "chr2", 0), qint64(10));
        // chr2 starts at bin 10 and has 6 bins of 1,000: 5999 is in its last bin, 10 + 5 = 15,
        // while 6000 is past its end and gives −1 instead of spilling into chr3's bin 16.
        QCOMPARE(linkagePoiBin(matrix, 1000, "chr2", 5999), qint64(15));
        QCOMPARE(linkagePoiBin(matrix, 1000, "chr2", 6000), qint64(-1));
        QCOMPARE(linkagePoiBin(matrix, 0, "chr2", 0), qint64(-1));
        QCOMPARE(linkagePoiBin(matrix, 1000, "chrQ", 0), qint64(-1));
        // A layout with overlapping and far entries still answers the first.
        const ChromLookup odd({{"a", 0, 5}, {"b", 3, 5}, {"c", qint64(1) << 40, 2}});
        // Bin 4 belongs to both a (0 to 4) and b (3 to 7), and the earlier entry answers; bin 7 is
        // in b alone. The entry c starts at 2⁴⁰, which needs 64-bit bin numbers.
        QCOMPARE(odd.atBin(4)->chrom, QStringLiteral("a"));
        QCOMPARE(odd.atBin(7)->chrom, QStringLiteral("b"));
        QCOMPARE(odd.atBin((qint64(1) << 40) + 1)->chrom, QStringLiteral("c"));
        QVERIFY(!odd.atBin(-1));
    }

    void matrixBytes_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("linear");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("expected");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Dark maps 0…1 to 30…255 and light to 255…0, with the fraction cut off: 30 + 0.5 × 225 =
        // 142.5 gives 142, and 127.5 gives 127.
        QTest::newRow("dark 0.5") << 0.5f << true << true << 142;
        QTest::newRow("dark 0") << 0.0f << true << true << 30;
        QTest::newRow("dark 1") << 1.0f << true << true << 255;
        QTest::newRow("light 0.5") << 0.5f << true << false << 127;
        QTest::newRow("light 0") << 0.0f << true << false << 255;
        QTest::newRow("light 1") << 1.0f << true << false << 0;
        QTest::newRow("negative") << -3.0f << true << true << 30;
        QTest::newRow("above the range") << 7.0f << true << false << 0;
        // NaN is treated differently by the two scales: it ends at the top in the linear one, but
        // is replaced by 0 before the logarithm in the other.
        QTest::newRow("NaN is the top") << nan << true << true << 255;
        QTest::newRow("NaN light") << nan << true << false << 0;
        QTest::newRow("log: NaN counts as 0") << nan << false << true << 30;
        QTest::newRow("log: negative counts as 0") << -1.0f << false << false << 255;
        QTest::newRow("log: e - 1 is 1") << float(M_E - 1) << false << true << 255;
    }
    void matrixBytes()
    {
        QFETCH(float, value);
        QFETCH(bool, linear);
        QFETCH(bool, dark);
        QFETCH(int, expected);
        // For the linear scale these bounds are in the value's own units, so 0.5 lies halfway.
        // linkageMatrixImage takes its bounds in log space instead and converts them with expm1.
        QCOMPARE(int(linkageMatrixByte(value, linear, dark, 0, 1)), expected);
    }

    void imageOfEqualBounds()
    {
        // lo = hi: a span of 1e-6 around expm1(lo) = 2.
        const float lo = std::log1p(2.0f);
        // The minimal span avoids a division by zero and turns the ramp into a step: 2.0 and
        // everything below it is at the bottom (30), while 2.1 is far past the top (255).
        const QImage img = linkageMatrixImage({1.9f, 2.0f, 2.1f, -1.0f}, 2, true, true, lo, lo);
        QCOMPARE(img.format(), QImage::Format_Grayscale8);
        QCOMPARE(img.constScanLine(0)[0], uchar(30));
        QCOMPARE(img.constScanLine(0)[1], uchar(30));
        QCOMPARE(img.constScanLine(1)[0], uchar(255));
        QCOMPARE(img.constScanLine(1)[1], uchar(30));
        // The value count must be n × n, and n must not be 0; otherwise the result is a null
        // image.
        QVERIFY(linkageMatrixImage({1, 2, 3}, 2, true, true, 0, 1).isNull());
        QVERIFY(linkageMatrixImage({}, 0, true, true, 0, 1).isNull());
    }

    void wideImageKeepsItsRows()
    {
        // QImage aligns its scan lines to 4 bytes, so a row of 631 pixels is longer than its data.
        // Copying the matrix as one block would shift each row by one more byte.
        const qint64 n = 631; // rows padded to 632 bytes
        std::vector<float> values(size_t(n * n));
        for (qint64 i = 0; i < n; ++i)
            for (qint64 j = 0; j < n; ++j)
                values[size_t(i * n + j)] = float((i * 7 + j * 3) % 5) / 4.0f;
        const QImage img = linkageMatrixImage(values, n, false, false, 0, 1);
        QCOMPARE(img.size(), QSize(631, 631));
        QVERIFY(img.bytesPerLine() >= 632);
        for (qint64 i : {0, 1, 2, 315, 629, 630})
            for (qint64 j : {0, 1, 3, 400, 630})
                QCOMPARE(img.constScanLine(int(i))[j],
                         linkageMatrixByte(values[size_t(i * n + j)], false, false, 0, 1));
    }

    // Every byte of the picture, rows of odd widths included, against the
    // formula written out: t clamped (NaN as 1), (t × slope + offset) × 255
    // in double, truncated.
    void imageBytesFollowTheFormula()
    {
        // The fixed seed gives the same values on each run, so a failing cell can be reproduced.
        QRandomGenerator rng(17);
        const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                                  -0.0f, 0.0f, 1.0f, 401.0f, 0.6487213f, 1e30f, -1e30f};
        for (const qint64 n : {1, 3, 7, 9, 17, 631}) {
            std::vector<float> values(size_t(n * n));
            // About one value in eight is a special one; the rest lie from −50 up to 450. With
            // bounds of about 0.65 and 402.4, both clamps are reached as well as the ramp between
            // them.
            for (float &v : values)
                v = rng.bounded(8) == 0 ? specials[rng.bounded(int(std::size(specials)))]
                                        : float(rng.bounded(500.0) - 50);
            for (const bool dark : {false, true}) {
                const float lo = 0.5f, hi = 6.0f; // log space
                // Computed in double and then narrowed to float, because bytes are compared
                // exactly and another order of rounding could move a value across a truncation
                // edge.
                const float l = float(std::expm1(double(lo))), span = float(std::expm1(double(hi))) - l;
                const QImage img = linkageMatrixImage(values, n, true, dark, lo, hi);
                QCOMPARE(img.size(), QSize(int(n), int(n)));
                for (qint64 i = 0; i < n; ++i)
                    for (qint64 j = 0; j < n; ++j) {
                        float t = (values[size_t(i * n + j)] - l) / span;
                        // NaN has to be caught explicitly: it fails both comparisons and would
                        // otherwise reach the conversion to uchar, which is undefined for it.
                        t = std::isnan(t) || t > 1 ? 1.0f : (t < 0 ? 0.0f : t);
                        const double slope = dark ? 225.0 / 255.0 : -1.0, offset = dark ? 30.0 / 255.0 : 1.0;
                        const auto expected = uchar((double(t) * slope + offset) * 255.0);
                        if (img.constScanLine(int(i))[j] != expected)
                            QFAIL(qPrintable(QStringLiteral("n %1 (%2, %3) of %4: %5, expected %6")
                                                 .arg(n)
                                                 .arg(i)
                                                 .arg(j)
                                                 .arg(double(values[size_t(i * n + j)]))
                                                 .arg(img.constScanLine(int(i))[j])
                                                 .arg(expected)));
                    }
            }
        }
    }

    void brightCellLandsWhereTheGeometrySays()
    {
        std::vector<float> values(400, 0.0f);
        // Values are stored row by row, so row 3, column 12 is index 72. With the upper bound at
        // log1p(1), a 1 is drawn black and a 0 white on the light scale.
        values[3 * 20 + 12] = 1; // row 3, column 12: above the base line
        values[12 * 20 + 3] = 1; // its mirror below it is clipped away
        const QImage matrixImage = linkageMatrixImage(values, 20, false, false, 0, std::log1p(1.0f));
        QImage canvas(228, 200, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the canvas before
            // pixels are read from it.
            QPainter p(&canvas);
            LinkageLayerInput in;
            in.currentImage = &matrixImage;
            drawMatrixImages(p, small(), in);
        }
        // The half steps give the middle of the cell, away from its edges: x = 14 + 8 × 10 = 94
        // and y = 112 − 4.5 × 10 = 67.
        const QPointF centre = small().matrixPoint(3.5, 12.5);
        QCOMPARE(centre, QPointF(94, 67));
        QCOMPARE(canvas.pixelColor(centre.toPoint()), QColor(Qt::black));
        // Another cell of the triangle is white, the mirror place untouched.
        QCOMPARE(canvas.pixelColor(small().matrixPoint(5.5, 14.5).toPoint()), QColor(Qt::white));
        // The mirrored cell would be at y = 157, inside the canvas, so the white pixel there shows
        // clipping and not merely a canvas that ends too early.
        QCOMPARE(canvas.pixelColor(small().matrixPoint(12.5, 3.5).toPoint()), QColor(Qt::white));
    }

    void cacheKey()
    {
        // Flags are written as 1 or 0 and bounds with two decimals. Because of the rounding, 6.349
        // and 6.351 share 6.35, while 6.356 becomes 6.36 and asks for a new picture.
        QCOMPARE(linkageMatrixCacheKey(20, 400, true, false, 0, 6.35f), QStringLiteral("20-400-1-0-0.00-6.35"));
        // Moves under 0.005 keep the key.
        QCOMPARE(linkageMatrixCacheKey(20, 400, true, true, 0.001f, 6.351f),
                 linkageMatrixCacheKey(20, 400, true, true, 0.004f, 6.349f));
        QVERIFY(linkageMatrixCacheKey(20, 400, true, true, 0, 6.351f)
                != linkageMatrixCacheKey(20, 400, true, true, 0, 6.356f));
    }

    void imageStateAndFade()
    {
        // The state reads the time through this callback, so the test moves the clock by hand and
        // needs no waiting.
        double now = 10;
        LinkageMatrixImageState s([&] { return now; });
        using R = LinkageMatrixImageState::Request;
        QImage a(2, 2, QImage::Format_Grayscale8), b = a.copy(), c = a.copy();
        // Each picture gets its own grey level, since QImage compares by content and the checks
        // must tell them apart.
        a.fill(1);
        b.fill(2);
        c.fill(3);

        // Nothing to clear at first; the first picture comes without a fade.
        QCOMPARE(s.request("k", false), R::none);
        QCOMPARE(s.request("k1", true), R::build);
        QCOMPARE(s.request("k1", true), R::none); // the pending key
        QVERIFY(s.apply(a, "k1"));
        QCOMPARE(s.current(), a);
        QVERIFY(!s.isFading());
        QCOMPARE(s.progress(), 1.0);

        // A new picture cross-fades from the old one.
        QCOMPARE(s.request("k2", true), R::build);
        QVERIFY(s.apply(b, "k2"));
        QVERIFY(s.isFading());
        QCOMPARE(s.previous(), a);
        QCOMPARE(s.fadeStart(), std::optional<double>(10));
        // The fade is linear over 0.25 s: 0.1 / 0.25 = 0.4. Times before the start give 0 and
        // times past the end give 1.
        QCOMPARE(s.progress(10.1), 0.4);
        QCOMPARE(s.progress(9), 0.0);
        QCOMPARE(s.progress(10.3), 1.0);

        // A further one restarts it; the first fade's end is stale.
        now = 10.1;
        QCOMPARE(s.request("k3", true), R::build);
        QVERIFY(s.apply(c, "k3"));
        QCOMPARE(s.previous(), b);
        // finish() takes the start time of the fade it was scheduled for. The running fade began
        // at 10.1, so a call for 10 changes nothing; otherwise the older timer would cut the newer
        // fade short.
        QVERIFY(!s.finish(10));
        QVERIFY(s.isFading());
        QVERIFY(s.finish(10.1));
        QVERIFY(!s.isFading());
        QVERIFY(s.previous().isNull());
        QCOMPARE(s.progress(), 1.0);

        // Two requests in a row: the first picture arrives late and is dropped.
        QCOMPARE(s.request("k4", true), R::build);
        QCOMPARE(s.request("k5", true), R::build);
        // A picture is accepted only under the key requested last, so a slow build cannot
        // overwrite what replaced it.
        QVERIFY(!s.apply(a, "k4"));
        QCOMPARE(s.current(), c);
        QVERIFY(s.apply(b, "k5"));
        QCOMPARE(s.current(), b);

        // An incomplete matrix clears at once, without a fade; a late picture
        // for the old key is dropped.
        QCOMPARE(s.request("k6", false), R::clear);
        QVERIFY(s.current().isNull());
        QCOMPARE(s.key(), QString());
        QVERIFY(!s.apply(a, "k5"));
        // Nothing is left to clear, so repeating the request for an incomplete matrix causes no
        // further work.
        QCOMPARE(s.request("k6", false), R::none);
    }
};

KESTRINE_TEST(LinkagePartsTest)
#include "tst_LinkageParts.moc"
