/*
 * Drives the threshold slider with synthetic mouse and enter events and reads the effect back from
 * the view model, which holds both thresholds in log1p space. Each widget test fills an
 * IdeogramViewModel through prepare(), builds the slider on it, shows it and waits for exposure
 * before taking any coordinates. Presses choose a thumb, moves write linkageUserLogMin or
 * linkageUserLogMax, and releases end the drag. The model is declared before the slider in each
 * test, so the widget holding its pointer is destroyed first.
 */
#include "LinkageFixture.h"
#include "TestMain.h"

#include "genomewide/views/LinkageMapThresholdSlider.h"

#include <QEnterEvent>
#include <QTest>

#include <cmath>

using Thumb = LinkageMapThresholdSlider::ActiveThumb;

namespace {

// A model whose global range is 0…4 (every off-diagonal value e⁴ − 1), user
// range 1…3.
void prepare(IdeogramViewModel &ivm)
{
    // Log values are compared throughout, so the contact value is the inverse, expm1(4) ≈ 53.6,
    // which log1p brings back to about 4.
    const float v = float(std::expm1(4.0));
    installSmallMatrix(ivm, [v](qint64 i, qint64 j) { return i == j ? 0.0f : v; });
    ivm.setLinkageUserLogMin(1);
    ivm.setLinkageUserLogMax(3);
}

} // namespace

// The two-thumb slider under the pointer.
class LinkageMapThresholdSliderTest : public QObject {
    Q_OBJECT
private slots:
    void contactCountText_data()
    {
        // Counts under 1,000 are cut to whole numbers (999.9 gives 999), while larger ones are
        // scaled first and rounded to one decimal: 12,540 gives 12.54 and so 12.5K. The unit is
        // picked before rounding, which is why 999,999 reads 1000.0K and not 1.0M.
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("42") << 42.0 << "42";
        QTest::newRow("999.9") << 999.9 << "999";
        QTest::newRow("1,000") << 1000.0 << "1.0K";
        QTest::newRow("12,540") << 12'540.0 << "12.5K";
        QTest::newRow("999,999") << 999'999.0 << "1000.0K";
        QTest::newRow("2,300,000") << 2'300'000.0 << "2.3M";
    }
    void contactCountText()
    {
        // The function takes a log value, so the count goes through log1p first. Because whole
        // counts are truncated, a round trip ending a hair below 42 would read 41; the relative
        // nudge of 1e-12 prevents that and is too small to alter any expected text.
        QFETCH(double, count);
        QFETCH(QString, text);
        // Nudged up: log1p and expm1 do not round-trip exactly.
        QCOMPARE(LinkageMapThresholdSlider::contactCountText(std::log1p(count) * (1 + 1e-12)), text);
    }

    void dragsKeepTheirCapsAndGap()
    {
        IdeogramViewModel ivm;
        prepare(ivm);
        // The float round trip through expm1 need not give exactly 4, so this allows a tolerance,
        // and the expectations below use the maximum read back from the model.
        QVERIFY(std::abs(ivm.linkageGlobalLogMax() - 4.0f) < 1e-4f);
        LinkageMapThresholdSlider w(&ivm, false);
        w.resize(w.sizeHint());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRectF track = w.trackRect();
        const float range = ivm.linkageGlobalLogMax();
        // The thumbs keep 5 % of the global range between them, here 0.2.
        const float gap = 0.05f * range;
        // The track is 80 px high with the maximum at its top, so a value v sits at 80 × (1 − v/4)
        // px: 3 is at 20 and 1 is at 60.
        QCOMPARE(w.thumbCenter(Thumb::max).y(), track.top() + 20); // 3 of 4
        QCOMPARE(w.thumbCenter(Thumb::min).y(), track.top() + 60);

        // The upper thumb dragged below the lower one stops a gap above it.
        QTest::mousePress(&w, Qt::LeftButton, {}, w.thumbCenter(Thumb::max).toPoint());
        QVERIFY(w.isDragging());
        QCOMPARE(w.activeThumb(), std::optional<Thumb>(Thumb::max));
        QTest::mouseMove(&w, QPoint(int(track.center().x()), int(track.bottom()) - 2));
        // The lower thumb stands at 1, so the upper one stops at 1.2 although the pointer is
        // almost at the bottom.
        QCOMPARE(ivm.linkageUserLogMax(), 1.0f + gap);
        // Beyond the bar's top it is the top.
        QTest::mouseMove(&w, QPoint(int(track.center().x()), int(track.top()) - 30));
        QCOMPARE(ivm.linkageUserLogMax(), range);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(int(track.center().x()), int(track.top()) - 30));
        QVERIFY(!w.isDragging());

        // The lower thumb above the upper one stops a gap below it; beyond the
        // bottom it is the bottom.
        QTest::mousePress(&w, Qt::LeftButton, {}, w.thumbCenter(Thumb::min).toPoint());
        // This relies on the drag before it having left the upper threshold at the full range: the
        // lower thumb then stops at 4 − 0.2 = 3.8 rather than below the initial 3.
        QTest::mouseMove(&w, QPoint(int(track.center().x()), int(track.top())));
        QCOMPARE(ivm.linkageUserLogMin(), range - gap);
        QTest::mouseMove(&w, QPoint(int(track.center().x()), int(track.bottom()) + 40));
        QCOMPARE(ivm.linkageUserLogMin(), 0.0f);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(int(track.center().x()), int(track.bottom()) + 40));
    }

    void dragFollowsThePointersHeight()
    {
        IdeogramViewModel ivm;
        prepare(ivm);
        LinkageMapThresholdSlider w(&ivm, true);
        w.resize(w.sizeHint());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRectF track = w.trackRect();
        // Pressed 6 px below the upper thumb's centre, inside its 20 × 20 area:
        // the value is where the pointer is, not the distance it moved.
        const QPoint grip = (w.thumbCenter(Thumb::max) + QPointF(5, 6)).toPoint();
        QTest::mousePress(&w, Qt::LeftButton, {}, grip);
        QCOMPARE(w.activeThumb(), std::optional<Thumb>(Thumb::max));
        // The press alone already sets the value. With the pointer about 26 px down the 80 px
        // track, that is (1 − 26/80) × 4 = 2.7 instead of the initial 3. The expectation uses the
        // rounded grip point, since the event carries whole pixels.
        QCOMPARE(ivm.linkageUserLogMax(), float(1 - (grip.y() - track.top()) / 80.0) * ivm.linkageGlobalLogMax());
        QTest::mouseMove(&w, QPoint(grip.x(), int(track.top()) + 40));
        QCOMPARE(ivm.linkageUserLogMax(), 0.5f * ivm.linkageGlobalLogMax());
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(grip.x(), int(track.top()) + 40));

        // A press beside the thumbs moves nothing.
        const float before = ivm.linkageUserLogMin();
        // The lower thumb is centred 60 px down and its area reaches 10 px each way, so a point 11
        // px to the side and 15 px below is outside it. The move that follows must not pick up a
        // thumb in passing.
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(int(track.center().x()) + 11, int(track.top()) + 75));
        QVERIFY(!w.isDragging());
        QTest::mouseMove(&w, QPoint(int(track.center().x()), int(track.top())));
        QCOMPARE(ivm.linkageUserLogMin(), before);
        QTest::mouseRelease(&w, Qt::LeftButton);
    }

    void lowerThumbWinsWhereTheyMeet()
    {
        IdeogramViewModel ivm;
        prepare(ivm);
        // On a range of 4 over 80 px, a difference of 0.1 is 2 px, so the two 20 px press areas
        // overlap almost entirely. Even a press on the upper thumb's own centre then takes the
        // lower one.
        ivm.setLinkageUserLogMin(2.0f);
        ivm.setLinkageUserLogMax(2.1f);
        LinkageMapThresholdSlider w(&ivm, false);
        w.resize(w.sizeHint());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mousePress(&w, Qt::LeftButton, {}, w.thumbCenter(Thumb::max).toPoint());
        QCOMPARE(w.activeThumb(), std::optional<Thumb>(Thumb::min));
        QTest::mouseRelease(&w, Qt::LeftButton);
    }

    void hoverBringsTheValuesIn()
    {
        IdeogramViewModel ivm;
        prepare(ivm);
        LinkageMapThresholdSlider w(&ivm, false);
        w.resize(w.sizeHint());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.emphasis(), 0.0);
        // Grabbed before the enter event, while the emphasis is still 0, to have a picture without
        // the labels.
        const QImage faint = w.grab().toImage();
        // The event is sent straight to the widget, so the result does not depend on where the
        // real cursor is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&w, &enter);
        QVERIFY(w.isHovering());
        // The emphasis is animated, so it is polled until it reaches its end value; grabbing
        // earlier would catch a half-faded label.
        QTRY_COMPARE(w.emphasis(), 1.0);
        const QImage full = w.grab().toImage();
        // The value labels' column was empty and now holds text.
        auto inkIn = [](const QImage &img, QRect r) {
            int ink = 0;
            // The corner pixel serves as the background, so the count needs no knowledge of the
            // theme, but the rectangle must start on an empty spot.
            const QColor bg = img.pixelColor(r.topLeft());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    ink += img.pixelColor(x, y) != bg;
            return ink;
        };
        const QRect labels(int(w.trackRect().right()) + 12, int(w.trackRect().top()), 38, 80);
        QCOMPARE(inkIn(faint, labels), 0);
        QVERIFY(inkIn(full, labels) > 10);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&w, &leave);
        QTRY_COMPARE(w.emphasis(), 0.0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class.
KESTRINE_TEST(LinkageMapThresholdSliderTest)
#include "tst_LinkageMapThresholdSlider.moc"
