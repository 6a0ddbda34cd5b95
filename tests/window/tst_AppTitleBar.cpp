// The title bar's pill and gear, and the settings popover, on an AppState with
// the local back end behind its view model.

#include "../app/AppFixture.h"
#include "../viewer/model/ViewModelFixture.h"
#include "Await.h"
#include "TestMain.h"

#include "app/AppCommands.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "window/AppTitleBar.h"
#include "window/SettingsPopover.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// The owning pointer gives the model up here, so this function deletes nothing; the callers pass
// the raw pointer on to AppState::setVm.
MultiRegionViewModel *newViewModel() { return makeViewModel().release(); }

// Does nothing unless KESTRINE_SHOTS names a directory. The picture is saved as name.png there,
// the folder has to exist already, and a failed save does not fail the test.
void shot(QWidget *w, const QString &name)
{
    if (const QByteArray dir = qgetenv("KESTRINE_SHOTS"); !dir.isEmpty())
        w->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
}

// Relative luminance and the contrast of two colours, as legibility rules
// measure them (1:1 to 21:1).
double luminance(QColor c)
{
    // Turns a gamma-encoded channel from 0 to 1 into linear light, with a straight line near black
    // and a power curve above it. A full channel gives (1.055 / 1.055)^2.4 = 1, so white sums to
    // 0.2126 + 0.7152 + 0.0722 = 1 and black to 0.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b)
{
    // The lighter colour goes on top whichever argument it is, so the order of the two does not
    // matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1. The
    // added 0.05 also keeps black from dividing by zero.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A pixel as the screen shows it (not as the widget would paint it now).
QColor onScreen(QWidget *widget, QPoint at)
{
    // Window id 0 stands for the whole screen, so the point is first taken from the widget's
    // coordinates to global ones. The grab is one pixel in size, which is why pixel (0, 0) of it
    // is the answer.
    const QPoint global = widget->mapToGlobal(at);
    return widget->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

// Each test function gets its own signed-in fixture and state from init(). The tests then build a
// bar or a bare popover on that state, change either the state or the controls, and check that the
// other side followed. Checks without a wait hold at once; the QTRY ones depend on the event loop
// or the screen.
class AppTitleBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> m_f;
    // Declared after the fixture that makes it, so that it is also destroyed first when the test
    // object itself goes.
    std::unique_ptr<AppState> m_state;

    // Counts tile fetches by either route, so a test need not know which of the two a fetch takes.
    int tileRequests() const { return m_f->server.count("GET", "/tile/bytes") + m_f->server.count("POST", "/tiles"); }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_f = std::make_unique<AppFixture>();
        m_f->signIn();
        m_state = m_f->makeState();
    }
    void cleanup()
    {
        // The state goes before the fixture it was made from. The appearance belongs to the whole
        // application and not to the fixture, so it is put back to light here; appearanceToggles()
        // counts on starting there.
        m_state.reset();
        m_f.reset();
        ui::applyAppearance(false);
    }

    // --- Pill ---

    void pillFollowsTheViewModelAndDashboard()
    {
        AppTitleBar bar(m_state.get());
        bar.resize(900, AppTitleBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(!bar.pill()); // only the leading space and the gear
        QCOMPARE(bar.gearButton()->toolTip(), QStringLiteral("Settings"));
        // The literal pins the height: a changed barHeight constant would pass the resize above
        // but fail here.
        QCOMPARE(bar.height(), 44);
        shot(&bar, "titlebar-empty");

        MultiRegionViewModel *vm = newViewModel();
        // The pill is expected right after the call, without a turn of the event loop, so the bar
        // has to react to the state's change directly.
        m_state->setVm(vm);
        QVERIFY(bar.pill());
        QCOMPARE(bar.pill()->viewModel(), vm);
        QVERIFY(bar.pill()->geometry().right() < bar.gearButton()->geometry().left());
        // QRect::right() is the last column inside the rectangle, hence the extra 1. With a bar
        // 900 wide and a margin of 12, the gear's last column is 900 - 12 - 1 = 887.
        QCOMPARE(bar.gearButton()->geometry().right(), bar.width() - 12 - 1);

        // Dashboard mode takes the pill away although the view model stays set; leaving the mode
        // brings back a pill on the same model.
        m_state->setIsDashboardMode(true);
        QVERIFY(!bar.pill());
        m_state->setIsDashboardMode(false);
        QVERIFY(bar.pill());
        QCOMPARE(bar.pill()->viewModel(), vm);

        // One model replaces another with no null in between, so the bar must notice a changed
        // pointer and not just the step from none to one.
        MultiRegionViewModel *next = newViewModel();
        m_state->setVm(next);
        QCOMPARE(bar.pill()->viewModel(), next);
        m_state->setVm(nullptr);
        QVERIFY(!bar.pill());
    }

    void chevronsFollowTheHistory()
    {
        AppTitleBar bar(m_state.get());
        bar.resize(900, AppTitleBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        MultiRegionViewModel *vm = newViewModel();
        // Starts the history afresh before the bar sees the model, so there is nothing to go back
        // or forward to.
        vm->resetNavigation();
        m_state->setVm(vm);
        QAbstractButton *back = bar.pill()->backButton();
        QAbstractButton *forward = bar.pill()->forwardButton();
        QVERIFY(!back->isEnabled());
        QVERIFY(!forward->isEnabled());
        // Clicks on the dimmed chevrons must leave the history where it is, so the cursor is
        // compared before and after both.
        const int cursor = vm->navCursor();
        QTest::mouseClick(back, Qt::LeftButton);
        QTest::mouseClick(forward, Qt::LeftButton);
        QCOMPARE(vm->navCursor(), cursor);
        shot(&bar, "titlebar-pill-dim");

        // The history gains a step from pushNavSnapshot(), after the region was changed. Going
        // back then restores the first region and leaves no older step, so back dims and forward
        // lights up; going forward returns to chr2.
        const RegionSpec first = vm->regionA();
        vm->setRegionA(region("chr2", 1'000'000, 2'000'000));
        vm->pushNavSnapshot();
        QVERIFY(back->isEnabled());
        QVERIFY(!forward->isEnabled());
        shot(&bar, "titlebar-pill");
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(vm->regionA(), first);
        QVERIFY(!back->isEnabled());
        QVERIFY(forward->isEnabled());
        QTest::mouseClick(forward, Qt::LeftButton);
        QCOMPARE(vm->regionA(), region("chr2", 1'000'000, 2'000'000));
    }

    // --- Gear and popover ---

    // The gear sits near the window's right edge: the popover, centred on it
    // where there is room, is kept inside the window.
    void popoverStaysInsideTheWindow()
    {
        QWidget window;
        window.resize(900, 300);
        window.move(40, 40);
        AppTitleBar bar(m_state.get(), &window);
        bar.resize(900, AppTitleBar::barHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar.setShowSettings(true);
        QWidget *frame = bar.settingsFrame();
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // Window and popover are both top-level, so their frame geometries are in the same global
        // coordinates and can be compared directly.
        const QRect inside = window.frameGeometry();
        QVERIFY2(inside.contains(frame->frameGeometry()),
                 qPrintable(QStringLiteral("popover %1,%2 %3x%4 outside window %5,%6 %7x%8")
                                .arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())
                                .arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height())));
        QVERIFY(frame->screen()->availableGeometry().contains(frame->frameGeometry()));
        bar.setShowSettings(false);
    }

    void gearOpensAndOutsideClickCloses()
    {
        QWidget window;
        window.resize(900, 300);
        AppTitleBar bar(m_state.get(), &window);
        bar.resize(900, AppTitleBar::barHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counts the changes over the whole test: open, close, open, close makes the 4 expected at
        // the end. A gear click that closed the popover and opened it again would add two more.
        QSignalSpy changes(&bar, &AppTitleBar::showSettingsChanged);

        QTest::mouseClick(bar.gearButton(), Qt::LeftButton);
        QVERIFY(bar.showSettings());
        QWidget *frame = bar.settingsFrame();
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QVERIFY(frame->isWindow());
        QCOMPARE(bar.settingsPopover()->width(), SettingsPopover::popoverWidth);
        // Below the gear.
        const QPoint gearBottom = bar.gearButton()->mapToGlobal(QPoint(0, bar.gearButton()->height()));
        QVERIFY(frame->geometry().top() >= gearBottom.y());

        // A click outside closes it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 200));
        // Closing may hide the frame or destroy it, and either counts as gone, so the frame is
        // asked for anew on each poll.
        QTRY_VERIFY(!bar.settingsFrame() || !bar.settingsFrame()->isVisible());
        QVERIFY(!bar.showSettings());

        // Open again; a click on the gear closes it and does not reopen it.
        QTest::mouseClick(bar.gearButton(), Qt::LeftButton);
        QVERIFY(bar.showSettings());
        QVERIFY(QTest::qWaitForWindowExposed(bar.settingsFrame()));
        // The click is sent to the native window, not to the button, so that it meets the open
        // popover first as a real press would. The gear's centre therefore has to be given in the
        // window's coordinates.
        const QPoint gear = bar.gearButton()->mapTo(&window, bar.gearButton()->rect().center());
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, gear);
        QTRY_VERIFY(!bar.settingsFrame() || !bar.settingsFrame()->isVisible());
        // Leaves time for a reopening that a later event might bring; the checks after it would
        // otherwise pass too early.
        QTest::qWait(50);
        QVERIFY(!bar.showSettings());
        QVERIFY(!bar.settingsFrame() || !bar.settingsFrame()->isVisible());
        QCOMPARE(changes.count(), 4);
    }

    // The application's keys work while the settings popover holds the
    // keyboard: Ctrl+Q quits from it.
    void applicationShortcutsReachThePopover_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("quit") << shortcuts::quit;
        QTest::newRow("help") << shortcuts::help;
    }
    void applicationShortcutsReachThePopover()
    {
        QFETCH(QKeyCombination, key);
        QWidget window;
        window.resize(900, 300);
        AppCommands commands(m_state.get(), nullptr, &window);
        AppTitleBar bar(m_state.get(), &window);
        bar.resize(900, AppTitleBar::barHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction *action = key == shortcuts::quit ? commands.quitAction() : commands.helpAction();
        QSignalSpy triggered(action, &QAction::triggered);

        QTest::mouseClick(bar.gearButton(), Qt::LeftButton);
        QWidget *frame = bar.settingsFrame();
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        // The key must not be sent before the popover is the active popup, or the press would not
        // test the route through it.
        QTRY_COMPARE(QApplication::activePopupWidget(), frame);
        QWidget *focus = QApplication::focusWidget();
        // A key goes to the focused widget, so it is sent to the popover's own focused control if
        // there is one, and to the frame otherwise. Exactly one trigger is expected, which also
        // rules out a key handled twice.
        QTest::keyClick(focus && frame->isAncestorOf(focus) ? focus : frame, key.key(), key.keyboardModifiers());
        QCOMPARE(triggered.count(), 1);
        bar.setShowSettings(false);
    }

    // --- Settings ---

    void linkageEntriesFollowTheNormalisations()
    {
        MultiRegionViewModel *vm = newViewModel();
        m_state->setVm(vm);
        SettingsPopover popover(m_state.get());
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QComboBox *menu = popover.linkageMenu();
        QVERIFY(menu->isEnabled());
        // Reads the menu anew at each call, so the same lambda shows the entries before and after
        // the normalisations change.
        const auto entries = [menu] {
            QStringList out;
            for (int i = 0; i < menu->count(); ++i)
                out << menu->itemText(i);
            return out;
        };
        QCOMPARE(entries(), (QStringList{"Raw Contacts", "Observed / Expected"}));
        QCOMPARE(menu->currentText(), QStringLiteral("Raw Contacts"));
        // The weight normalisation adds its entry between the other two, so the index of the last
        // one moves from 1 to 2. Code that picks an entry should look it up by its text, as
        // observedExpectedSetsTheModeOnce() does.
        vm->setAvailableNormalizations({"raw", "weight"});
        QCOMPARE(entries(), (QStringList{"Raw Contacts", "ICE-Normalized", "Observed / Expected"}));
        // Without a view model: one disabled entry.
        m_state->setVm(nullptr);
        QCOMPARE(entries(), QStringList{"Raw Contacts"});
        QVERIFY(!menu->isEnabled());
        QCOMPARE(popover.width(), 320);
    }

    void noViewModelLeavesTheOtherRowsWorking()
    {
        SettingsPopover popover(m_state.get());
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QVERIFY(!popover.linkageMenu()->isEnabled());
        QCOMPARE(popover.linkageMenu()->currentText(), QStringLiteral("Raw Contacts"));
        // Unset: both span menus show 5 Mb.
        QCOMPARE(popover.geneSpanMenu()->currentText(), QStringLiteral("5 Mb"));
        QCOMPARE(popover.chipSpanMenu()->currentText(), QStringLiteral("5 Mb"));
        // Showing the default of 5 Mb must not write it to the settings.
        QVERIFY(!m_f->settings.contains("trackGeneMaxSpanMb"));
        // The signal for a user's choice is emitted directly, as no list is opened here. The same
        // index 3 means 10 Mb for genes and 20 Mb for chips, so the two menus hold different
        // lists.
        emit popover.geneSpanMenu()->activated(3);
        QCOMPARE(m_f->settings.intValue("trackGeneMaxSpanMb", 0), 10);
        emit popover.chipSpanMenu()->activated(3);
        QCOMPARE(m_f->settings.intValue("trackChipMaxSpanMb", 0), 20);
        // Changes made elsewhere show at once.
        m_f->settings.setValue("trackChipMaxSpanMb", 2);
        QCOMPARE(popover.chipSpanMenu()->currentText(), QStringLiteral("2 Mb"));
    }

    void observedExpectedSetsTheModeOnce()
    {
        MultiRegionViewModel *vm = newViewModel();
        vm->setAvailableNormalizations({"raw", "weight"});
        m_state->setVm(vm);
        // Whatever the new view model fetches on its own has arrived.
        const int before = testsupport::waitForQuiet([this] { return tileRequests(); });
        SettingsPopover popover(m_state.get());
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QSignalSpy modes(vm, &MultiRegionViewModel::matrixModeChanged);
        QComboBox *menu = popover.linkageMenu();
        emit menu->activated(menu->findText("Observed / Expected"));
        QCOMPARE(vm->matrixMode(), MatrixMode::oeSnr);
        QCOMPARE(m_state->preferredMatrixMode, MatrixMode::oeSnr);
        QCOMPARE(modes.count(), 1);
        QCOMPARE(menu->currentText(), QStringLiteral("Observed / Expected"));
        // One choice must cost one tile request. The count is first awaited, then looked at again
        // after 300 ms, so that a second, later request is caught as well.
        QVERIFY(testsupport::spinUntil([&] { return tileRequests() == before + 1; }));
        QTest::qWait(300);
        QCOMPARE(tileRequests(), before + 1);
    }

    // The bar and the open popover as shown on screen, in both appearances,
    // the switch made inside the popover: the popover takes the appearance's
    // window colour while it stays open, and the bar stays a deep band that
    // carries its white symbols legibly.
    void barAndPopoverFollowTheAppearance_data()
    {
        QTest::addColumn<bool>("startDark");
        QTest::newRow("light to dark") << false;
        QTest::newRow("dark to light") << true;
    }
    void barAndPopoverFollowTheAppearance()
    {
        QFETCH(bool, startDark);
        // Sets the stored choice and the appearance in force alike, so that the two agree before
        // the popover's button flips them.
        m_f->settings.setValue("isDarkMode", startDark);
        ui::applyAppearance(startDark);
        QWidget window;
        window.resize(900, 320);
        AppTitleBar bar(m_state.get(), &window);
        bar.resize(900, AppTitleBar::barHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(bar.gearButton(), Qt::LeftButton);
        QWidget *frame = bar.settingsFrame();
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const QPoint inBar(300, AppTitleBar::barHeight / 2);
        // Beside the "Settings" title, clear of every control.
        const QPoint inPopover(frame->width() - 20, 12);
        // The first pass looks at the appearance the test started in and clicks nothing; the
        // second clicks the button while the popover stays open, and checks the other one.
        for (bool dark : {startDark, !startDark}) {
            if (dark != ui::isDarkAppearance())
                QTest::mouseClick(bar.settingsPopover()->appearanceButton(), Qt::LeftButton);
            QCOMPARE(ui::isDarkAppearance(), dark);
            const QColor ground = (dark ? ui::darkPalette() : ui::lightPalette()).color(QPalette::Window);
            // Polled, because the screen catches up with a new palette some time after the click
            // has returned.
            QTRY_COMPARE(onScreen(frame, inPopover).rgb(), ground.rgb());
            // Once the screen shows what the bar paints now.
            QTRY_COMPARE(onScreen(&bar, inBar).rgb(), bar.grab().toImage().pixelColor(inBar).rgb());
            // The light variant of the navy is expected in both passes: the bar does not change
            // with the appearance. White on it has to reach a contrast of at least 4.5.
            QCOMPARE(onScreen(&bar, inBar).rgb(), ui::Color::brandNavy.light().rgb());
            QVERIFY2(contrast(onScreen(&bar, inBar), Qt::white) >= 4.5,
                     qPrintable(QString::number(contrast(onScreen(&bar, inBar), Qt::white))));
            shot(&window, QStringLiteral("titlebar-%1").arg(dark ? "dark" : "light"));
        }
        bar.setShowSettings(false);
    }

    void appearanceToggles()
    {
        SettingsPopover popover(m_state.get());
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        // The symbol shows what a click leads to: a moon while light, a sun while dark.
        QCOMPARE(popover.appearanceSymbol(), QStringLiteral("moon.fill"));
        shot(&popover, "settings-light");
        QTest::mouseClick(popover.appearanceButton(), Qt::LeftButton);
        // The default passed here is the opposite of what is expected, so a setting that was never
        // stored fails the check. The same holds for the default of true after the second click.
        QVERIFY(m_f->settings.boolValue("isDarkMode", false));
        QVERIFY(ui::isDarkAppearance());
        QCOMPARE(popover.appearanceSymbol(), QStringLiteral("sun.max.fill"));
        QTRY_VERIFY(ui::isDarkPalette(popover.palette()));
        shot(&popover, "settings-dark");
        QTest::mouseClick(popover.appearanceButton(), Qt::LeftButton);
        QVERIFY(!m_f->settings.boolValue("isDarkMode", true));
        QVERIFY(!ui::isDarkAppearance());
        QCOMPARE(popover.appearanceSymbol(), QStringLiteral("moon.fill"));
    }
};

KESTRINE_TEST(AppTitleBarTest)
#include "tst_AppTitleBar.moc"
