// The colour threshold slider: its arithmetic, labels and thumb drags against
// a real view model.

#include "TestMain.h"

#include "../model/ViewModelFixture.h"

#include "viewer/map/ThresholdControlView.h"

#include <QTest>

#include <cmath>

using namespace contactmap;

// Tests the threshold slider first as plain functions for geometry, labels and drag arithmetic,
// then as a widget driven by simulated mouse events. The functions take their ranges as arguments
// and need no window. The widget writes each drag into a real view model, which the test reads
// back after every movement. Values are on a logarithmic scale, and the vertical position runs
// downwards, so the top of the track is the largest value.
Q_DECLARE_METATYPE(Thumb)

class ThresholdControlViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedSettings> m_settings;

private slots:
    // Qt Test calls this before each test function and data row, so the settings scope exists
    // before any view model is made; cleanup() ends it even after a failure.
    void init() { m_settings = std::make_unique<ScopedSettings>(); }
    void cleanup() { m_settings.reset(); }

    void geometry()
    {
        // The fractions are distances from the full minimum over the range: 1/4 is 0.25 and 3/4 is
        // 0.75.
        const ThresholdGeometry g = thresholdGeometry(0, 4, 1, 3);
        QCOMPARE(g.range, 4.0);
        QCOMPARE(g.fracLo, 0.25);
        QCOMPARE(g.fracHi, 0.75);
        // An empty full range counts as one unit; the chosen range is not clamped.
        const ThresholdGeometry empty = thresholdGeometry(2, 2, 1, 3.5f);
        // With the range taken as 1, the lower fraction is 1 - 2 = -1 and the upper is 3.5 - 2 =
        // 1.5; dividing by the true range would divide by zero.
        QCOMPARE(empty.range, 1.0);
        QCOMPARE(empty.fracLo, -1.0);
        QCOMPARE(empty.fracHi, 1.5);
    }

    void labels_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("globalMin");
        QTest::addColumn<MatrixMode>("mode");
        QTest::addColumn<QString>("text");
        // Puts a plain count on the slider's scale, ln(v + 1), which the label has to undo.
        auto logOf = [](double v) { return float(std::log(v + 1)); };
        // Shows that the decimals are cut off, not rounded: rounding would give 1000.
        QTest::newRow("999.9") << logOf(999.9) << 0.0f << MatrixMode::raw << "999";
        QTest::newRow("1,500") << logOf(1500) << 0.0f << MatrixMode::raw << "1.5K";
        QTest::newRow("2,500,000") << logOf(2'500'000) << 0.0f << MatrixMode::raw << "2.5M";
        QTest::newRow("balanced 0.5") << logOf(0.5) << 0.0f << MatrixMode::ice << "0.500";
        // In this mode the value is printed as it stands to one decimal, with no exponential
        // taken.
        QTest::newRow("O/E: the log value") << -1.26f << -4.0f << MatrixMode::oeSnr << "-1.3";
    }
    void labels()
    {
        QFETCH(float, x);
        QFETCH(float, globalMin);
        QFETCH(MatrixMode, mode);
        QTEST(thresholdLabel(x, globalMin, mode), "text");
    }

    void drags_data()
    {
        QTest::addColumn<Thumb>("thumb");
        QTest::addColumn<double>("y");
        QTest::addColumn<float>("userMin");
        QTest::addColumn<float>("userMax");
        QTest::addColumn<float>("lo");
        QTest::addColumn<float>("hi");
        // Full range [0, 10] on a track of 80.
        QTest::newRow("upper to the middle") << Thumb::upper << 40.0 << 1.0f << 9.0f << 1.0f << 5.0f;
        QTest::newRow("upper past the top") << Thumb::upper << -30.0 << 1.0f << 9.0f << 1.0f << 10.0f;
        // The bottom of the track is 0, but the upper thumb stops at 3 + 5% of 10 = 3.5.
        QTest::newRow("upper below the lower stops 5% above it") << Thumb::upper << 80.0 << 3.0f << 9.0f << 3.0f
                                                                 << 3.5f;
        // The gap asks for 9.8 + 0.5 = 10.3, which the cap cuts to 10, so near the end the thumbs
        // may be closer than 5%.
        QTest::newRow("the cap comes after the gap") << Thumb::upper << 0.0 << 9.8f << 9.9f << 9.8f << 10.0f;
        QTest::newRow("lower past the bottom") << Thumb::lower << 200.0 << 1.0f << 9.0f << 0.0f << 9.0f;
        // The top of the track is 10, but the lower thumb stops at 6 - 0.5 = 5.5.
        QTest::newRow("lower above the upper stops 5% below it") << Thumb::lower << 0.0 << 1.0f << 6.0f << 5.5f
                                                                 << 6.0f;
        QTest::newRow("NaN counts as the top") << Thumb::upper << std::nan("") << 1.0f << 9.0f << 1.0f << 10.0f;
    }
    void drags()
    {
        QFETCH(Thumb, thumb);
        QFETCH(double, y);
        QFETCH(float, userMin);
        QFETCH(float, userMax);
        QFETCH(float, lo);
        QFETCH(float, hi);
        const auto [newLo, newHi] = thumbDragRange(y, 80, thumb, 0, 10, userMin, userMax);
        // QCOMPARE allows floats a relative error, which shrinks to nothing at 0; adding 1 to both
        // sides keeps a usable tolerance for rows that expect 0.
        QCOMPARE(newLo + 1, lo + 1);
        QCOMPARE(newHi + 1, hi + 1);
    }

    void draggingTheThumbs()
    {
        auto vm = makeViewModel();
        vm->setGlobalLogMin(0);
        vm->setGlobalLogMax(10);
        vm->setUserLogMin(2);
        vm->setUserLogMax(8);
        // The view works on the model through a raw pointer; the model is declared first and so is
        // destroyed after the view.
        ThresholdControlView view(vm.get(), false);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.width(), 82);
        QCOMPARE(thresholdTitle(vm->loadedMatrixMode()), QStringLiteral("Contacts"));
        QCOMPARE(thresholdTitle(MatrixMode::oeSnr), QStringLiteral("O/E"));

        // The press commits at once; a drag past the top gives the full range's top.
        const QRectF track = view.trackRect();
        const QPoint upper = view.thumbBox(Thumb::upper).center().toPoint();
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, upper);
        QVERIFY(view.isDragging());
        QTest::mouseMove(&view, QPoint(upper.x(), int(track.top()) - 30));
        QCOMPARE(vm->userLogMax(), 10.0f);
        // Across the lower thumb: it stops 5% above it.
        QTest::mouseMove(&view, QPoint(upper.x(), int(track.bottom()) + 30));
        // The lower thumb is at 2 and the full range is 10, so the upper one stops at 2 + 0.5 =
        // 2.5.
        QCOMPARE(vm->userLogMax(), 2.5f);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(upper.x(), int(track.bottom()) + 30));
        QVERIFY(!view.isDragging());
        // Pushing one thumb against the other does not move the other.
        QCOMPARE(vm->userLogMin(), 2.0f);

        // The thumbs now overlap: the lower one takes the press.
        const QPoint lower = view.thumbBox(Thumb::lower).center().toPoint();
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, lower);
        QTest::mouseMove(&view, QPoint(lower.x(), int(track.bottom()) + 30));
        QCOMPARE(vm->userLogMin(), 0.0f);
        QCOMPARE(vm->userLogMax(), 2.5f);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(lower.x(), int(track.bottom()) + 30));
        // Every movement was stored as the range of this bin size and mode.
        QVERIFY(vm->storedColorRange(vm->currentResolution(), vm->matrixMode()));
    }

    void idleIsDimmedAndLightOrDark()
    {
        auto vm = makeViewModel();
        vm->setGlobalLogMax(6);
        vm->setUserLogMax(3);
        ThresholdControlView view(vm.get(), false);
        QCOMPARE(view.emphasis(), 0.0);
        QImage light(view.size(), QImage::Format_ARGB32_Premultiplied);
        light.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so the transparent image keeps the
        // view's own alpha for the check at the end.
        view.render(&light, QPoint(), QRegion(), QWidget::DrawChildren);
        view.setInvertColors(true);
        QImage dark(view.size(), QImage::Format_ARGB32_Premultiplied);
        dark.fill(Qt::transparent);
        view.render(&dark, QPoint(), QRegion(), QWidget::DrawChildren);
        // The track's top is dark, inverted light.
        const QPoint top = view.trackRect().center().toPoint() - QPoint(0, 35);
        // pixel() returns the colour without the premultiplied alpha, so the comparison is of the
        // colours themselves.
        QVERIFY(qGray(light.pixel(top)) < qGray(dark.pixel(top)));
        // Full opacity would give 255 and half about 128, so 200 separates the two with room for
        // blending.
        QVERIFY(qAlpha(light.pixel(top)) < 200); // half opacity while idle
    }
};

KESTRINE_TEST(ThresholdControlViewTest)
#include "ThresholdControlViewTest.moc"
