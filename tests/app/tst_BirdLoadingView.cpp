/*
 * Runs the loading bird on a clock the tests set by hand, so animations of several seconds are
 * checked without waiting for them. A test moves the time, lets the view advance, and reads its
 * phase, wing scale, settle and fade dates and flags. Loading flaps the wings; when it ends the
 * view finishes the beat, settles slowly, fades in the still logo and then stops. The drawing and
 * the black-to-clear filter are static functions, tested on plain images without a window.
 */
#include "TestMain.h"

#include "app/BirdLoadingView.h"
#include "core/Settings.h"
#include "ui/Appearance.h"

#include <QPainter>
#include <QTest>

#include <memory>

namespace {

// The function handed out keeps a pointer to this object, so the clock must stay at its address
// for as long as the view uses it.
struct FakeClock {
    double t = 100.0;
    BirdLoadingView::Clock clock()
    {
        return [this] { return t; };
    }
};

// A bird under test: the injected clock, its own settings, shown.
struct Bird {
    // The member order matters: the view is declared last and destroyed first, while the clock and
    // settings it uses still exist.
    FakeClock clock;
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    std::unique_ptr<BirdLoadingView> view;

    explicit Bird(bool loading, int size = 45)
    {
        view = std::make_unique<BirdLoadingView>(size, loading, nullptr, BirdLoadingView::Parameters{}, &settings);
        // The tests count on the beat starting at the injected time, 100.0.
        view->setClock(clock.clock());
    }
    // A failed QVERIFY here leaves only this helper; the calling test records the failure but runs
    // on.
    void show()
    {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // The time is counted from the start, not from the previous call: at(0.1) followed by at(1.59)
    // means 101.59. The view takes in the new time when advance() is called.
    void at(double seconds)
    {
        clock.t = 100.0 + seconds;
        view->advance();
    }
};

void saveShot(QWidget *w, const QString &name)
{
    if (qEnvironmentVariableIsSet("KESTRINE_SHOTS"))
        w->grab().save(qEnvironmentVariable("KESTRINE_SHOTS") + "/" + name + ".png");
}

} // namespace

// The loading bird on an injected clock: the beat, the settle into the resting
// pose, the fade, the frame timer, the logos and the black-to-clear filter.
class BirdLoadingViewTest : public QObject {
    Q_OBJECT
private slots:
    // One beat lasts 0.4 s. The wings go from full size through 0.85 at 0.1 s to 0.7 at 0.2 s, and
    // are back at full size at 0.4 s.
    void beatOnTheClock()
    {
        Bird bird(true);
        BirdLoadingView &v = *bird.view;
        QCOMPARE(v.flapPhase(100.0), 0.75);
        QCOMPARE(v.wingScale(100.0), 1.0); // starts in the resting pose
        QVERIFY(qAbs(v.wingScale(100.1) - 0.85) < 1e-9);
        QVERIFY(qAbs(v.wingScale(100.2) - 0.7) < 1e-9); // wings at 70 %
        QVERIFY(qAbs(v.wingScale(100.4) - 1.0) < 1e-9);
        // Five beats in steps that do not divide 0.4 s evenly, so the samples fall on different
        // points of each beat.
        for (double s = 0; s < 2; s += 0.013) {
            const double scale = v.wingScale(100.0 + s);
            QVERIFY(scale >= 0.7 - 1e-9 && scale <= 1.0 + 1e-9);
        }
    }

    void shortLoadSettlesAndFades()
    {
        Bird bird(true);
        bird.show();
        BirdLoadingView &v = *bird.view;
        QVERIFY(v.isAnimating());
        bird.at(0.1);
        v.setLoading(false);
        // The rest of the beat (0.3 s), then 1.2 s of settling: the fade
        // starts 1.5 s after loading ended, and the stop takes 1.85 s.
        QVERIFY(qAbs(*v.settleDate() - 100.4) < 1e-9);
        QVERIFY(qAbs(*v.fadeStartDate() - 101.6) < 1e-9);
        // Just before and just after the fade start at 101.6, with a little distance so rounding
        // cannot decide the result.
        bird.at(1.59);
        QVERIFY(!v.showStatic());
        QVERIFY(v.isAnimating());
        bird.at(1.6001);
        QVERIFY(v.showStatic());
        QVERIFY(v.isAnimating()); // fading in
        QVERIFY(v.staticOpacity(101.6) < 0.01);
        // The fade lasts 0.35 s, from 101.6 to 101.95, so 1.949 is still inside it and 1.951 is
        // past it.
        bird.at(1.949);
        QVERIFY(!v.isStill());
        bird.at(1.951);
        QVERIFY(v.isStill());
        QVERIFY(!v.isAnimating());
        QCOMPARE(v.staticOpacity(101.951), 1.0);
        // The settle ended exactly in the resting pose, and stays there.
        QVERIFY(qAbs(v.wingScale(101.6) - 1.0) < 1e-9);
        QVERIFY(qAbs(v.flapPhase(103.0) - v.flapPhase(101.6)) < 1e-12);
        // Settling covers exactly one more beat, in 1.2 s instead of 0.4 s, and so ends in the
        // pose it began with.
        QVERIFY(qAbs(v.flapPhase(101.6) - v.flapPhase(100.4) - 1.0) < 1e-9);
    }

    void settleStartsAtOnceOnABeatBoundary()
    {
        Bird bird(true);
        BirdLoadingView &v = *bird.view;
        // A stop a fraction of a millisecond after a beat ends counts as on the boundary. Without
        // that tolerance the settling would wait almost a full beat, until 101.2. The settle date
        // is the time of the stop itself, not 100.8.
        bird.at(0.8 + 0.0003); // two beats and a sliver
        v.setLoading(false);
        QCOMPARE(*v.settleDate(), 100.8003);
    }

    void restartDuringSettle()
    {
        Bird bird(true);
        bird.show();
        BirdLoadingView &v = *bird.view;
        bird.at(0.1);
        v.setLoading(false);
        // Settling runs from 100.4 to 101.6, so at 101.0 the restart falls in the middle of it. It
        // drops the settle date and begins a new beat at phase 0.75.
        bird.at(1.0);
        v.setLoading(true);
        QVERIFY(!v.settleDate());
        QVERIFY(!v.showStatic());
        QCOMPARE(v.startDate(), 101.0);
        QCOMPARE(v.flapPhase(101.0), 0.75);
        bird.at(3.0); // long past the old fade: still flapping
        QVERIFY(!v.showStatic());
        QVERIFY(v.isAnimating());
    }

    // The first stop, at 100.1, sets the settling to begin at 100.4. A repeated stop before that
    // moment must not move it.
    void secondStopKeepsTheFirstSettleDate()
    {
        Bird bird(true);
        BirdLoadingView &v = *bird.view;
        bird.at(0.1);
        v.setLoading(false);
        const double first = *v.settleDate();
        bird.at(0.25);
        v.setLoading(false);
        QCOMPARE(*v.settleDate(), first);
    }

    // A view that never loaded has nothing to settle or fade: the still logo is at full opacity
    // from the first moment, and its image is already prepared.
    void shownWhileIdleIsStillAtOnce()
    {
        Bird bird(false);
        bird.show();
        QVERIFY(bird.view->showStatic());
        QVERIFY(bird.view->isStill());
        QVERIFY(!bird.view->isAnimating());
        QCOMPARE(bird.view->staticOpacity(100.0), 1.0);
        QVERIFY(!bird.view->cachedImage().isNull());
    }

    void darkModeSwapsTheLogoAndRestartsTheBeat()
    {
        Bird bird(true, 90);
        bird.show();
        BirdLoadingView &v = *bird.view;
        // The light logo is clear around the bird; the dark one is white on
        // black with its black made clear.
        QCOMPARE(qAlpha(v.cachedImage().pixel(1, 1)), 0);
        bird.at(0.3);
        // The view watches its own settings, so writing the key is enough to swap the logo and
        // start the beat again at the current time.
        bird.settings.setValue(QStringLiteral("isDarkMode"), true);
        QCOMPARE(v.startDate(), 100.3);
        const QImage dark = v.cachedImage();
        QVERIFY(!dark.isNull());
        QCOMPARE(qAlpha(dark.pixel(1, 1)), 0);
        QVERIFY(qRed(dark.pixel(dark.width() / 2, dark.height() * 3 / 10)) > 200); // the white bird
        saveShot(&v, "bird_dark");
    }

    void missingLogoLeavesAClearSquare()
    {
        // The painter draws nothing for a null logo.
        QImage canvas(45, 45, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it has to be cleared before its alpha values can
        // prove anything.
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        BirdLoadingView::paintBird(p, QRectF(0, 0, 45, 45), QImage(), 0.8, 0.53);
        p.end();
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 45; ++x)
                QCOMPARE(qAlpha(canvas.pixel(x, y)), 0);
    }

    void wingsScaleAboutTheirBase()
    {
        // A fully red logo makes each drawn pixel opaque, so a clear pixel shows where the wings
        // have drawn back.
        QImage logo(100, 100, QImage::Format_ARGB32);
        logo.fill(Qt::red);
        QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // The wings take the upper half and scale to 0.7, so they cover rows 15 to 50. Rows 13 and
        // 17 lie on either side of that edge, clear of its blended pixels.
        BirdLoadingView::paintBird(p, QRectF(0, 0, 100, 100), logo, 0.7, 0.5);
        p.end();
        // The wing half (0..50) shrinks to 35 rows above the line y = 50.
        QCOMPARE(qAlpha(canvas.pixel(50, 5)), 0);
        QCOMPARE(qAlpha(canvas.pixel(50, 13)), 0);
        QCOMPARE(qAlpha(canvas.pixel(50, 17)), 255);
        QCOMPARE(qAlpha(canvas.pixel(50, 49)), 255);
        QCOMPARE(qAlpha(canvas.pixel(50, 99)), 255); // the body, unscaled
    }

    // A pixel becomes clear when all its channels are below 30. 29,29,29 goes, while a single
    // channel at 30 keeps the pixel opaque.
    void makeBlackTransparent_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("alpha");
        QTest::newRow("black") << QColor(0, 0, 0) << 0;
        QTest::newRow("29,29,29") << QColor(29, 29, 29) << 0;
        QTest::newRow("30,0,0") << QColor(30, 0, 0) << 255;
        QTest::newRow("0,0,30") << QColor(0, 0, 30) << 255;
        QTest::newRow("white") << QColor(255, 255, 255) << 255;
    }
    void makeBlackTransparent()
    {
        QFETCH(QColor, color);
        QFETCH(int, alpha);
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(color);
        const std::optional<QImage> out = BirdLoadingView::makeBlackTransparent(image);
        QVERIFY(out);
        QCOMPARE(out->format(), QImage::Format_RGBA8888);
        QCOMPARE(out->size(), image.size());
        // The output has four bytes per pixel in the order red, green, blue, alpha, so this is the
        // second pixel of the second row.
        const uchar *px = out->constScanLine(1) + 4;
        QCOMPARE(int(px[3]), alpha);
        // The colour bytes stay, also under a cleared alpha.
        QCOMPARE(int(px[0]), color.red());
        QCOMPARE(int(px[1]), color.green());
        QCOMPARE(int(px[2]), color.blue());
    }

    void makeBlackTransparentOfNothing() { QVERIFY(!BirdLoadingView::makeBlackTransparent(QImage())); }

    void looksRightInBothAppearances()
    {
        for (bool dark : {false, true}) {
            Bird bird(false, 90);
            // The bird takes its logo from its own settings and the frame its background from the
            // application's appearance, so both are set to the same mode.
            bird.settings.setValue(QStringLiteral("isDarkMode"), dark);
            ui::applyAppearance(dark);
            QWidget frame;
            frame.setAutoFillBackground(true);
            frame.resize(120, 120);
            bird.view->setParent(&frame);
            bird.view->move(15, 15);
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            const QImage shot = frame.grab().toImage();
            // The bird's body stands out from the window behind it.
            const QColor body = shot.pixelColor(60, 15 + 62);
            // This point is outside the bird, which covers 15 to 105 both ways. The body point
            // (60, 77) is in its middle column, 62 pixels down.
            const QColor back = shot.pixelColor(5, 5);
            QVERIFY2(qAbs(body.lightness() - back.lightness()) > 60, qPrintable(body.name() + back.name()));
            saveShot(&frame, dark ? "bird_still_dark" : "bird_still_light");
            // Takes the view back from the frame. As a child it would be deleted with the frame
            // and then a second time by the unique_ptr.
            bird.view->setParent(nullptr);
        }
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(BirdLoadingViewTest)

#include "tst_BirdLoadingView.moc"
