// The O/E overlay slider: its mapping, readout, thumb-only drag and active
// state, writing the view model's threshold.

#include "TestMain.h"
#include "../viewer/model/ViewModelFixture.h"

#include "ui/Appearance.h"
#include "window/HybridOverlaySliderView.h"

#include <QDir>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Delivered straight to the widget, so a drag can be carried past its edges, as with the grabbed
// mouse of a real drag, and its result checked on return.
void send(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Hover is sent as an event, so the test does not depend on where the real pointer happens to be;
// leave is its counterpart.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

class HybridOverlaySliderViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void mapping_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<float>("threshold");
        QTest::addColumn<QString>("text");
        // The 80 px of travel run linearly from 4 at the top to 1 at the bottom, and the readout
        // is 2 to that power: 40 gives 4 - 3 * 40 / 80 = 2.5, and 2^2.5 = 5.66 reads "5.7x".
        // Positions outside 0 to 80 are held at the ends.
        QTest::newRow("top") << 0.0 << 4.0f << "16x";
        QTest::newRow("above the top") << -35.0 << 4.0f << "16x";
        QTest::newRow("bottom") << 80.0 << 1.0f << "2x";
        QTest::newRow("below the bottom") << 500.0 << 1.0f << "2x";
        QTest::newRow("halfway") << 40.0 << 2.5f << "5.7x";
        QTest::newRow("not a number counts as the top") << std::numeric_limits<double>::quiet_NaN() << 4.0f << "16x";
        QTest::newRow("a third down") << 80.0 / 3 << 3.0f << "8x";
    }

    void mapping()
    {
        QFETCH(double, position);
        QFETCH(float, threshold);
        QFETCH(QString, text);
        const float t = HybridOverlaySliderView::threshold(position);
        QCOMPARE(t, threshold);
        QCOMPARE(HybridOverlaySliderView::readout(t), text);
    }

    void thumbPositions()
    {
        // The inverse of threshold: (4 - 3) / 3 * 80 is 26.7. Values outside 1 to 4 stop at the
        // ends, and NaN goes to the top here as it does there.
        QVERIFY(std::abs(HybridOverlaySliderView::thumbPosition(3.0f) - 80.0 / 3) < 1e-9);
        QCOMPARE(HybridOverlaySliderView::thumbPosition(4.0f), 0.0);
        QCOMPARE(HybridOverlaySliderView::thumbPosition(1.0f), 80.0);
        QCOMPARE(HybridOverlaySliderView::thumbPosition(9.0f), 0.0);
        QCOMPARE(HybridOverlaySliderView::thumbPosition(-2.0f), 80.0);
        QCOMPARE(HybridOverlaySliderView::thumbPosition(std::numeric_limits<float>::quiet_NaN()), 0.0);
        QCOMPARE(HybridOverlaySliderView::readout(1.5f), QStringLiteral("2.8x"));
    }

    void dragWritesTheThreshold()
    {
        ScopedSettings settings;
        auto vm = makeViewModel();
        HybridOverlaySliderView slider(vm.get(), false);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QCOMPARE(vm->oeOverlayThreshold(), 3.0f);
        QCOMPARE(slider.shownOpacity(), 0.5);
        QCOMPARE(slider.shownReadoutOpacity(), 0.0);
        const QRectF track = slider.trackArea();
        QVERIFY(std::abs(slider.thumbRect().center().y() - (track.top() + 80.0 / 3)) < 1e-9);

        // A press off the thumb does nothing.
        send(&slider, QEvent::MouseButtonPress, {track.center().x(), track.bottom() - 2}, Qt::LeftButton);
        QVERIFY(!slider.isDragging());
        QCOMPARE(vm->oeOverlayThreshold(), 3.0f);
        send(&slider, QEvent::MouseButtonRelease, {track.center().x(), track.bottom() - 2}, Qt::NoButton);

        // Spying starts after the press off the thumb, so the count covers the real drag.
        QSignalSpy writes(vm.get(), &MultiRegionViewModel::oeOverlayThresholdChanged);
        enter(&slider);
        send(&slider, QEvent::MouseButtonPress, slider.thumbRect().center(), Qt::LeftButton);
        QVERIFY(slider.isDragging());
        // 40 px down is half the travel, hence 2.5. The next move, 30 px above the track, is held
        // at 4 and does not end the drag.
        send(&slider, QEvent::MouseMove, {track.center().x(), track.top() + 40}, Qt::LeftButton);
        QCOMPARE(vm->oeOverlayThreshold(), 2.5f);
        send(&slider, QEvent::MouseMove, {track.center().x(), track.top() - 30}, Qt::LeftButton);
        QCOMPARE(vm->oeOverlayThreshold(), 4.0f);
        // Three signals for the press and two moves, though the checked value changed just twice,
        // from 3 to 2.5 to 4.
        QCOMPARE(writes.count(), 3);
        // Leaving mid-drag stays active until the drag ends.
        leave(&slider);
        QVERIFY(slider.isActive());
        // The opacity may take time to reach its target, so it is polled, while isActive is
        // checked at once.
        QTRY_COMPARE(slider.shownOpacity(), 1.0);
        QCOMPARE(slider.shownReadoutOpacity(), 1.0);
        send(&slider, QEvent::MouseMove, {track.center().x(), track.bottom() + 30}, Qt::LeftButton);
        QCOMPARE(vm->oeOverlayThreshold(), 1.0f);
        // The pointer has already left, so the release has to end the active state with no further
        // leave event.
        send(&slider, QEvent::MouseButtonRelease, {track.center().x(), track.bottom() + 30}, Qt::NoButton);
        QVERIFY(!slider.isActive());
        QTRY_COMPARE(slider.shownOpacity(), 0.5);
        QTRY_COMPARE(slider.shownReadoutOpacity(), 0.0);
    }

    void followsTheModel()
    {
        ScopedSettings settings;
        auto vm = makeViewModel();
        HybridOverlaySliderView slider(vm.get(), true);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        // Written directly to the model, with no mouse involved: the thumb has to follow. At 4 its
        // centre, not its upper edge, lies on the top of the track.
        vm->setOeOverlayThreshold(4.0f);
        QCOMPARE(slider.thumbRect().center().y(), slider.trackArea().top());
    }

    void drawsWithBothTracks()
    {
        ScopedSettings settings;
        auto vm = makeViewModel();
        for (bool invert : {false, true}) {
            // invert is passed at construction, so each pass builds its own slider on the shared
            // model.
            HybridOverlaySliderView slider(vm.get(), invert);
            slider.show();
            QVERIFY(QTest::qWaitForWindowExposed(&slider));
            enter(&slider);
            QTRY_COMPARE(slider.shownOpacity(), 1.0);
            QTRY_COMPARE(slider.shownReadoutOpacity(), 1.0);
            // DrawChildren alone leaves out the window background, so the faint track blends with
            // the known black or white below it. The waits above make sure that the fade is over
            // before colours are read.
            QImage image(slider.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(invert ? Qt::black : Qt::white);
            slider.render(&image, {}, {}, QWidget::DrawChildren);
            // The thumb is red in both; the track capsule below it is faint.
            const QPointF thumb = slider.thumbRect().center();
            const QColor c = image.pixelColor(thumb.toPoint());
            QVERIFY2(c.red() > 150 && c.green() < 110, qPrintable(c.name()));
            const QColor trackColor =
                image.pixelColor(QPoint(int(slider.trackArea().center().x()), int(slider.trackArea().bottom() - 5)));
            // Both bands exclude the bare background, 0 or 255, so a track that is not drawn
            // fails. The sample lies 5 px above the bottom, well below the thumb at a third of the
            // way down.
            QVERIFY(invert ? trackColor.red() > 20 && trackColor.red() < 100 : trackColor.red() > 180 && trackColor.red() < 240);
            if (const QByteArray dir = qgetenv("KESTRINE_SHOTS"); !dir.isEmpty())
                image.save(QDir(QString::fromLocal8Bit(dir)).filePath(invert ? "slider-invert.png" : "slider.png"));
        }
    }
};

KESTRINE_TEST(HybridOverlaySliderViewTest)
#include "tst_HybridOverlaySliderView.moc"
