// The named colours, their light and dark resolution, and the chip colours.

#include "TestMain.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

using namespace ui;

// Checks the named colours on three levels: their stored components, the choice between light and
// dark for a given palette, and what widgets paint or are told when the application switches
// appearance. The declaration here lets an optional string travel through a test data column. The
// appearance is global, so tests that depend on it set it themselves and cleanup() returns it to
// light. A switch may reach widgets through events, so their palettes and callbacks are polled
// after it.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Components compared on the 16-bit values QColor keeps.
bool sameRgbF(const QColor &c, double r, double g, double b)
{
    // The tolerance is one 16-bit step, since storing a component rounds it. For example 0.55 *
    // 65535 is 36044.25 and is kept as 36044, a quarter of a step off, while 13 / 255 is exactly
    // 3341 / 65535.
    auto near = [](float a, double e) { return std::abs(double(a) - e) < 1.0 / 65535; };
    return near(c.redF(), r) && near(c.greenF(), g) && near(c.blueF(), b) && c.alphaF() == 1.0f;
}

// Paints the colour the widget resolves when painted and reads back a pixel.
class Swatch : public QWidget {
public:
    const AdaptiveColor *color = &Color::brandNavy;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is looked up on every paint, from the palette the widget has at that moment,
        // so a grab after a switch shows the new one.
        p.fillRect(rect(), color->resolved(this));
    }
};

} // namespace

class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    // Several tests switch to dark and could stop there at a failed check; this keeps the next one
    // from starting dark.
    void cleanup() { applyAppearance(false); }

    void adaptiveColours_data()
    {
        // An index into the colors array of adaptiveColours(), so the rows and that array have to
        // keep the same order.
        QTest::addColumn<int>("which");
        QTest::addColumn<QList<int>>("light");
        QTest::addColumn<QList<int>>("dark");
        QTest::newRow("brandNavy") << 0 << QList<int>{13, 54, 81} << QList<int>{80, 160, 210};
        QTest::newRow("slateBlue") << 1 << QList<int>{130, 160, 180} << QList<int>{120, 155, 180};
        QTest::newRow("alertRed") << 2 << QList<int>{200, 40, 40} << QList<int>{235, 85, 85};
    }

    void adaptiveColours()
    {
        QFETCH(int, which);
        QFETCH(QList<int>, light);
        QFETCH(QList<int>, dark);
        const AdaptiveColor *colors[] = {&Color::brandNavy, &Color::slateBlue, &Color::alertRed};
        const AdaptiveColor &c = *colors[which];
        // The table holds 8-bit components, and dividing by 255 gives the 0 to 1 range that
        // QColor's float getters use.
        QVERIFY(sameRgbF(c.light(), light[0] / 255.0, light[1] / 255.0, light[2] / 255.0));
        QVERIFY(sameRgbF(c.dark(), dark[0] / 255.0, dark[1] / 255.0, dark[2] / 255.0));
        QCOMPARE(c.resolved(lightPalette()), c.light());
        QCOMPARE(c.resolved(darkPalette()), c.dark());
        // A palette that is not our dark one counts as light.
        QPalette other(Qt::black);
        QCOMPARE(c.resolved(other), c.light());
    }

    void fixedColours_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("b");
        // The expected 8-bit name, or empty to skip that check. For svLavender 0.78, 0.58 and 0.95
        // times 255 give 198.9, 147.9 and 242.25, which round to 199, 148 and 242, or c794f2.
        QTest::addColumn<QString>("hex");
        QTest::newRow("accentOrange") << Color::accentOrange() << 232 / 255.0 << 100 / 255.0 << 57 / 255.0
                                      << "#e86439";
        QTest::newRow("svPurple") << Color::svPurple() << 0.55 << 0.30 << 0.85 << "";
        QTest::newRow("svLavender") << Color::svLavender() << 0.78 << 0.58 << 0.95 << "#c794f2";
        QTest::newRow("chipRed") << Color::chipRed() << 0.82 << 0.15 << 0.18 << "#d1262e";
        QTest::newRow("chipAmber") << Color::chipAmber() << 0.93 << 0.58 << 0.13 << "#ed9421";
        QTest::newRow("chipTeal") << Color::chipTeal() << 0.14 << 0.65 << 0.54 << "#24a68a";
        QTest::newRow("chipBlue") << Color::chipBlue() << 0.20 << 0.45 << 0.85 << "#3373d9";
    }

    void fixedColours()
    {
        QFETCH(QColor, color);
        QFETCH(double, r);
        QFETCH(double, g);
        QFETCH(double, b);
        QFETCH(QString, hex);
        QVERIFY(sameRgbF(color, r, g, b));
        // svPurple's green lies halfway between two 8-bit values.
        if (!hex.isEmpty())
            QCOMPARE(color.name(), hex);
    }

    // The rows pin down the lookup: case is ignored, blanks are not trimmed, and whatever is not a
    // known name, including no hint or an empty one, gives chipBlue.
    void chipNamed_data()
    {
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("none") << std::optional<QString>() << Color::chipBlue();
        QTest::newRow("chipred") << std::optional<QString>("chipred") << Color::chipRed();
        QTest::newRow("upper case") << std::optional<QString>("CHIPAMBER") << Color::chipAmber();
        QTest::newRow("mixed case") << std::optional<QString>("ChipTeal") << Color::chipTeal();
        QTest::newRow("chipblue") << std::optional<QString>("chipblue") << Color::chipBlue();
        QTest::newRow("empty") << std::optional<QString>("") << Color::chipBlue();
        QTest::newRow("blank around") << std::optional<QString>(" chipred") << Color::chipBlue();
        QTest::newRow("other text") << std::optional<QString>("red") << Color::chipBlue();
    }

    void chipNamed()
    {
        QFETCH(std::optional<QString>, hint);
        QFETCH(QColor, expected);
        QCOMPARE(Color::chip(hint), expected);
    }

    // The colour is chosen when painting, by the palette painted with.
    void resolvedWhenPainted()
    {
        Swatch swatch;
        swatch.resize(20, 20);
        swatch.show();
        QVERIFY(QTest::qWaitForWindowExposed(&swatch));
        applyAppearance(false);
        QVERIFY(!isDarkAppearance());
        // grab() renders the widget anew, so the pixel shows the colour resolved now and not what
        // was last on screen.
        QCOMPARE(swatch.grab().toImage().pixelColor(10, 10).rgb(), Color::brandNavy.light().rgb());
        applyAppearance(true);
        QVERIFY(isDarkAppearance());
        // Waits until the new palette has arrived at the widget. Grabbing earlier could still
        // paint the light colour.
        QTRY_VERIFY(isDarkPalette(swatch.palette()));
        QCOMPARE(swatch.grab().toImage().pixelColor(10, 10).rgb(), Color::brandNavy.dark().rgb());
        // current() takes no widget or palette; it goes by the appearance of the application.
        QCOMPARE(Color::brandNavy.current(), Color::brandNavy.dark());
        applyAppearance(false);
        QTRY_VERIFY(!isDarkPalette(swatch.palette()));
        QCOMPARE(swatch.grab().toImage().pixelColor(10, 10).rgb(), Color::brandNavy.light().rgb());
    }

    // A follower's look is built from the palette of the appearance it follows.
    void followerSeesTheNewPalette_data()
    {
        QTest::addColumn<bool>("asWindow");
        QTest::newRow("child") << false;
        QTest::newRow("window") << true;
    }
    void followerSeesTheNewPalette()
    {
        QFETCH(bool, asWindow);
        applyAppearance(false);
        QWidget window;
        // The same check runs for a top-level window and for a child, because the palette may
        // reach the two by different routes. The child belongs to the window, which deletes it.
        QWidget *w = asWindow ? &window : new QWidget(&window);
        QList<bool> seen;
        // Records the widget's own palette at the moment of the call. A callback that ran before
        // the palette had changed would record the old value, and the wait below would time out.
        followAppearance(w, [w, &seen] { seen << isDarkPalette(w->palette()); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        applyAppearance(true);
        // last() needs a non-empty list. The callback has already run once before the first
        // switch, as the leading false in the next test's lists shows.
        QTRY_COMPARE(seen.last(), true);
        applyAppearance(false);
        QTRY_COMPARE(seen.last(), false);
    }

    // A child widget follows the switch too (Qt tells only windows of it
    // directly), once per switch.
    void childFollowsAppearance()
    {
        // Fixes the starting point, because the expected lists begin with the light state.
        applyAppearance(false);
        QWidget window;
        auto *child = new QWidget(&window);
        QList<bool> runs;
        followAppearance(child, [&runs] { runs << isDarkAppearance(); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        applyAppearance(true);
        // Comparing the whole list shows one run per switch: a second run would give false, true,
        // true. One that came only after this match would still spoil the next comparison.
        QTRY_COMPARE(runs, QList<bool>({false, true}));
        applyAppearance(false);
        QTRY_COMPARE(runs, QList<bool>({false, true, false}));
    }

    // A style sheet gives a widget a palette of its own, so Qt passes no
    // PaletteChange down to it; it follows the switch all the same.
    void styledChildFollowsAppearance()
    {
        applyAppearance(false);
        QWidget window;
        auto *plain = new QToolButton(&window);
        plain->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
        QList<bool> plainRuns;
        followAppearance(plain, [&plainRuns] { plainRuns << isDarkAppearance(); });
        auto *coloured = new QPushButton(&window);
        QList<bool> colouredRuns;
        // This callback sets a style sheet on the very widget it follows, which in turn sends that
        // widget style change events. The lists below require that these do not start the callback
        // again, which would add entries or never end.
        followAppearance(coloured, [&colouredRuns, coloured] {
            colouredRuns << isDarkAppearance();
            coloured->setStyleSheet(isDarkAppearance() ? QStringLiteral("QPushButton { color: white; }")
                                                       : QStringLiteral("QPushButton { color: black; }"));
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        applyAppearance(true);
        // The first false dates from before the switch and the true from the switch itself, the
        // same sequence as for a child without a style sheet.
        QTRY_COMPARE(plainRuns, QList<bool>({false, true}));
        QTRY_COMPARE(colouredRuns, QList<bool>({false, true}));
        applyAppearance(false);
        QTRY_COMPARE(plainRuns, QList<bool>({false, true, false}));
        QTRY_COMPARE(colouredRuns, QList<bool>({false, true, false}));
    }
};

KESTRINE_TEST(PaletteTest)
#include "tst_Palette.moc"
