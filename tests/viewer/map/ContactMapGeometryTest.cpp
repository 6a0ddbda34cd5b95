// The view geometry of the turned triangle: points, cells, flips and base pairs.

#include "TestMain.h"

#include "viewer/map/ContactMapGeometry.h"

#include <QTest>

#include <cmath>

using namespace contactmap;

// Pins the arithmetic that links view pixels, normalised matrix cells, bins and base pairs, mostly
// through tables in which QtTest runs a test once per row of its _data function. A point becomes
// fractions u and v of the view, then row u - (1 - v) / 2 and column u + (1 - v) / 2. The flip
// tests cover the two halves of one animation: flipAxis narrows the region about its centre, and
// reverseNow tells which orientation to draw meanwhile. All functions under test take their whole
// input as arguments, so the order of the tests doesn't matter.
class ContactMapGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void pointsOfTheView_data()
    {
        // A 400 x 200 view (Qt coordinates, y downward).
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("rowN");
        QTest::addColumn<double>("colN");
        QTest::addColumn<bool>("inside");
        // Along the bottom edge v is 1, so row and column both equal u.
        QTest::newRow("bottom left corner") << QPointF(0, 200) << 0.0 << 0.0 << true;
        QTest::newRow("bottom edge: the diagonal") << QPointF(100, 200) << 0.25 << 0.25 << true;
        QTest::newRow("bottom right corner") << QPointF(400, 200) << 1.0 << 1.0 << true;
        QTest::newRow("apex: first row, last column") << QPointF(200, 0) << 0.0 << 1.0 << true;
        // Here u and v are 0, giving row -0.5 and column 0.5: a point is still returned, and
        // isInsideTriangle has to reject it.
        QTest::newRow("top left corner") << QPointF(0, 0) << -0.5 << 0.5 << false;
        QTest::newRow("top right corner") << QPointF(400, 0) << 0.5 << 1.5 << false;
        QTest::newRow("left slope") << QPointF(100, 100) << 0.0 << 0.5 << true;
        // One pixel left of the slope, 99/400 - 0.25 gives row -0.0025, which must already count
        // as outside.
        QTest::newRow("just beyond the left slope") << QPointF(99, 100) << -0.0025 << 0.4975 << false;
        QTest::newRow("middle") << QPointF(200, 100) << 0.25 << 0.75 << true;
    }

    void pointsOfTheView()
    {
        QFETCH(QPointF, point);
        QFETCH(double, rowN);
        QFETCH(double, colN);
        QFETCH(bool, inside);
        const auto p = matrixPointAt(point, QSizeF(400, 200));
        // The result is optional, so this has to pass before p is dereferenced.
        QVERIFY(p);
        QCOMPARE(p->rowN + 1, rowN + 1); // + 1: fuzzy comparison near 0
        QCOMPARE(p->colN + 1, colN + 1);
        QCOMPARE(isInsideTriangle(*p), inside);
        if (inside) {
            // And back: the cell lies where it was found, whatever the view's shape.
            const QPointF back = viewPointOf(*p, QSizeF(400, 200));
            QCOMPARE(back.x() + 1, point.x() + 1);
            QCOMPARE(back.y() + 1, point.y() + 1);
        }
    }

    void fragmentCoordinates()
    {
        // uv (0.5, 0) is the apex, uv (x, 1) the diagonal.
        const MatrixPoint apex = matrixPointFromUv(0.5, 0);
        QCOMPARE(apex.rowN + 1, 1.0);
        QCOMPARE(apex.colN, 1.0);
        // At v = 1 the offset (1 - v) / 2 vanishes, so row and column are both u.
        const MatrixPoint diagonal = matrixPointFromUv(0.3, 1);
        QCOMPARE(diagonal.rowN, 0.3);
        QCOMPARE(diagonal.colN, 0.3);
    }

    void viewWithoutArea()
    {
        // Without a width or a height no fraction can be formed, so there is no point at all, not
        // one at 0.
        QVERIFY(!matrixPointAt(QPointF(1, 1), QSizeF(0, 100)));
        QVERIFY(!matrixPointAt(QPointF(1, 1), QSizeF(100, 0)));
    }

    void flipAxis_data()
    {
        QTest::addColumn<float>("coord");
        QTest::addColumn<float>("progress");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<float>("result");
        // The coordinate is taken from the centre 0.5, divided by |cos(π · progress)| and moved
        // back; with no flip the divisor is 1.
        QTest::newRow("no flip") << 0.9f << 0.0f << true << 0.9f;
        // Coordinates outside 0 to 1 pass unchanged while nothing turns; the range check applies
        // during a flip.
        QTest::newRow("no flip, beyond the region") << 1.3f << 0.0f << true << 1.3f;
        // The cosine is 0 here, so the answer must be empty instead of a division by zero.
        QTest::newRow("half-way collapses the region") << 0.5f << 0.5f << false << 0.0f;
        // |cos(π/4)| ≈ 0.7071 of the width about the centre.
        QTest::newRow("a quarter: inside") << 0.8f << 0.25f << true << float(0.3 / std::sqrt(0.5) + 0.5);
        QTest::newRow("a quarter: edge of the narrowed region") << 0.85f << 0.25f << true
                                                                << float(0.35 / std::sqrt(0.5) + 0.5);
        // 0.36 / 0.7071 + 0.5 is about 1.009, just outside, while 0.85 above gives about 0.995.
        QTest::newRow("a quarter: beside it") << 0.86f << 0.25f << false << 0.0f;
        // The divisor is the cosine's magnitude, so 0.2 stays on its own side at about 0.076;
        // mirroring is left to the reverse flag.
        QTest::newRow("three quarters, mirrored side") << 0.2f << 0.75f << true
                                                       << float(-0.3 / std::sqrt(0.5) + 0.5);
        QTest::newRow("full turn") << 0.1f << 1.0f << true << 0.1f;
    }

    void flipAxis()
    {
        QFETCH(float, coord);
        QFETCH(float, progress);
        QFETCH(bool, inside);
        QFETCH(float, result);
        // The namespace is needed because the test slot of the same name hides the function.
        const auto flipped = contactmap::flipAxis(coord, progress);
        QCOMPARE(bool(flipped), inside);
        if (inside)
            QVERIFY2(std::abs(*flipped - result) < 1e-5f, qPrintable(QString::number(*flipped)));
    }

    void reverseNow_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<bool>("wasReverse");
        QTest::addColumn<float>("progress");
        QTest::addColumn<bool>("expected");
        // In every row the two flags differ, so the expected value shows which was picked: reverse
        // at progress 0 and from 0.5 on, wasReverse between them.
        QTest::newRow("idle") << true << false << 0.0f << true;
        QTest::newRow("old face turning away") << true << false << 0.3f << false;
        QTest::newRow("just before half-way") << false << true << 0.4999f << true;
        // The switch falls on exactly 0.5, where flipAxis shows nothing, so the change of
        // orientation can't be seen.
        QTest::newRow("new face from half-way") << true << false << 0.5f << true;
        QTest::newRow("new face turning in") << false << true << 0.9f << false;
    }

    void reverseNow()
    {
        QFETCH(bool, reverse);
        QFETCH(bool, wasReverse);
        QFETCH(float, progress);
        QFETCH(bool, expected);
        QCOMPARE(contactmap::reverseNow(reverse, wasReverse, progress), expected);
    }

    void bins_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("bin");
        QTest::newRow("start") << 0.0 << 10 << 0;
        QTest::newRow("inside") << 0.55 << 10 << 5;
        // Bins include their lower edge: 0.5 · 4 = 2 belongs to bin 2, not bin 1.
        QTest::newRow("edge of a bin") << 0.5 << 4 << 2;
        // 1.0 · 10 would be index 10, one past the end, so it is held at 9.
        QTest::newRow("end: the last bin") << 1.0 << 10 << 9;
        QTest::newRow("beyond clamps") << 1.5 << 10 << 9;
        QTest::newRow("before clamps") << -0.2 << 10 << 0;
        // With no bins the result is still 0, which is no valid index, so a caller has to check
        // the count itself.
        QTest::newRow("no bins") << 0.5 << 0 << 0;
    }

    void bins()
    {
        QFETCH(double, t);
        QFETCH(int, n);
        QFETCH(int, bin);
        QCOMPARE(binAt(t, n), bin);
    }

    void basePairs()
    {
        // A quarter of the 2,000,000 span is 500,000, added to the start here and taken from the
        // end when reversed.
        QCOMPARE(basePairAt(0.25, 1'000'000, 3'000'000), 1'500'000.0);
        QCOMPARE(basePairBeforeFlip(0.25, 1'000'000, 3'000'000, false), 1'500'000.0);
        // A reversed region is shown end-first.
        QCOMPARE(basePairBeforeFlip(0.25, 1'000'000, 3'000'000, true), 2'500'000.0);
        QCOMPARE(basePairBeforeFlip(0.0, 1'000'000, 3'000'000, true), 3'000'000.0);
    }
};

KESTRINE_TEST(ContactMapGeometryTest)
#include "ContactMapGeometryTest.moc"
