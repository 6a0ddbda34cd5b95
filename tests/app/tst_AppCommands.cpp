/*
 * Tests the menu commands, the help sheet and the screenshot against a real AppState built on
 * AppFixture. The state tests change the view model, the navigation or the settings and read the
 * actions back at once. The screenshot is tested in stages: composing layers from plain coloured
 * images, naming, capturing from a live window, and saving through a substitute save panel.
 * Encoding runs on worker threads, so the saving tests wait for offers or hold the workers to fix
 * the order. In each test the fixture is declared before the state, which keeps pointers into it
 * and so has to be destroyed first.
 */
#include "AppFixture.h"
#include "HeldWorkers.h"
#include "TestMain.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "app/HelpSheet.h"
#include "app/Updater.h"
#include "core/WorkerPool.h"
#include "ui/Appearance.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QToolButton>

namespace {

// Both regions are set although the view model starts in single mode, because the proposed file
// name uses A and B. The callers hand the result to setVm() and never delete it themselves.
MultiRegionViewModel *makeViewModel()
{
    auto *vm = new MultiRegionViewModel("/data/sample.mcool", {1'000, 10'000},
                                        ChromSizes{{"chr7", 160'000'000}, {"chr12", 133'000'000}},
                                        {"chr7", "chr12"}, {}, std::nullopt, std::nullopt);
    vm->panState()->setRegionA({"chr7", 100, 900, false});
    vm->panState()->setRegionB({"chr12", 200, 800, false});
    return vm;
}

// Width and height are device pixels; the ratio only marks how they map to logical ones. 200 × 80
// at ratio 2 stands for a 100 × 40 picture.
QImage solid(int w, int h, QColor c, double ratio = 1)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The composed image's colour at a logical point.
QColor at(const QImage &image, double x, double y)
{
    // The image's own ratio is used, so one set of logical points serves each scale: (289, 11)
    // reads pixel (578, 22) at ratio 2.
    const double r = image.devicePixelRatio();
    return image.pixelColor(int(x * r), int(y * r));
}

// The window the viewer lives in, with a stand-in for the map's widget and
// synthetic captures.
struct Viewer {
    // The window is blue and the map's capture red, so a pixel's colour tells which layer it came
    // from.
    QWidget window;
    QWidget *map = new QWidget(&window);
    Viewer(AppState &state, QSize mapSize = {300, 200})
    {
        window.resize(400, 400);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, Qt::blue);
        window.setPalette(p);
        map->setGeometry(QRect(QPoint(20, 30), mapSize));
        state.contactMapView = map;
        // The size is captured by value, since the function is called long after the constructor's
        // argument is gone.
        state.captureContactMap = [mapSize] { return std::optional<QImage>(solid(mapSize.width(), mapSize.height(), Qt::red)); };
    }
};

} // namespace

// The menu commands: states that follow the view model and the settings,
// shortcuts with the menus closed, and the screenshot from synthetic images.
class AppCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void menuStatesFollowViewModelAndSettings()
    {
        AppFixture f;
        auto state = f.makeState();
        // An updater is present but has no feed, which is what keeps the update action disabled
        // below.
        NoFeedUpdater updater;
        QWidget window;
        AppCommands commands(state.get(), &updater, &window);
        QAction *oe = commands.toggle(AppCommands::showOEOverlay);
        QAction *sv = commands.toggle(AppCommands::hideStructuralVariants);

        QVERIFY(!commands.saveScreenshotAction()->isEnabled());
        QVERIFY(!commands.checkForUpdatesAction()->isEnabled()); // no feed
        QVERIFY(oe->isEnabled());
        QVERIFY(commands.toggle(AppCommands::reverseCoordDisplay)->isChecked());
        QVERIFY(!oe->isChecked());
        // This item reads "Show" but is stored as a "hide" setting, so checked means the setting
        // is false.
        QVERIFY(sv->isChecked()); // shown: nothing hidden
        QVERIFY(commands.toggle(AppCommands::avgLinkageInLogScale)->isChecked());
        QVERIFY(!commands.toggle(AppCommands::opacityByLinkage)->isChecked());

        MultiRegionViewModel *first = makeViewModel();
        state->setVm(first);
        QVERIFY(commands.saveScreenshotAction()->isEnabled());
        first->setMatrixMode(MatrixMode::oeSnr);
        QVERIFY(!oe->isEnabled());
        // The item is disabled by the matrix mode without anything being written, so the user's
        // choice returns unchanged once the mode allows it.
        QVERIFY(!f.settings.contains(AppCommands::showOEOverlay)); // its value untouched
        first->setMatrixMode(MatrixMode::raw);
        QVERIFY(oe->isEnabled());

        // A new view model is followed; the old one no longer is.
        MultiRegionViewModel *second = makeViewModel();
        // The mode is set before the view model is handed over, so the item has to read the
        // current value on setVm() and can't rely on a change signal.
        second->setMatrixMode(MatrixMode::oeSnr);
        state->setVm(second);
        QVERIFY(!oe->isEnabled());
        // Replacing the view model may have deleted the first one. If it still lives, its change
        // to raw must not enable the item, which now follows the second.
        QPointer<MultiRegionViewModel> old = first;
        if (old)
            old->setMatrixMode(MatrixMode::raw);
        QVERIFY(!oe->isEnabled());
        state->setVm(nullptr);
        // With no view model there is no base map in O/E mode to rule the overlay out, so the item
        // is enabled again.
        QVERIFY(oe->isEnabled());
        QVERIFY(!commands.saveScreenshotAction()->isEnabled());

        // "Add BED/VCF Track…" only while the viewer is on screen.
        QAction *addTrack = commands.addUserTrackAction();
        QSignalSpy requests(&commands, &AppCommands::addUserTrackRequested);
        QVERIFY(!addTrack->isEnabled());
        // Being on the sample page isn't enough by itself: the action needs this page, an open
        // view model and no dashboard, and the steps below take these away in turn.
        state->setNavigation(AppNavigation::sample);
        QVERIFY(!addTrack->isEnabled()); // no viewer open
        state->setVm(makeViewModel());
        QVERIFY(addTrack->isEnabled());
        state->setSampleInfo(SampleInfo{});
        state->setIsDashboardMode(true);
        QVERIFY(!addTrack->isEnabled()); // the dashboard covers it
        state->setIsDashboardMode(false);
        QVERIFY(addTrack->isEnabled());
        addTrack->trigger();
        QCOMPARE(requests.count(), 1);
        state->setNavigation(AppNavigation::reports);
        QVERIFY(!addTrack->isEnabled());
        state->setVm(nullptr);

        // Settings changed elsewhere show at once; the inverted item stores
        // the negation of its check.
        f.settings.setValue(AppCommands::opacityByLinkage, true);
        QVERIFY(commands.toggle(AppCommands::opacityByLinkage)->isChecked());
        sv->trigger();
        QVERIFY(!sv->isChecked());
        // The default passed here is the opposite of the expected value, as in the next check, so
        // a setting that was never stored would fail the test.
        QCOMPARE(f.settings.boolValue(AppCommands::hideStructuralVariants, false), true);
        sv->trigger();
        QCOMPARE(f.settings.boolValue(AppCommands::hideStructuralVariants, true), false);
        oe->trigger();
        QCOMPARE(f.settings.boolValue(AppCommands::showOEOverlay, false), true);
    }

    void menusAndTooltips()
    {
        AppFixture f;
        auto state = f.makeState();
        QWidget window;
        // No updater at all is allowed too: the menus are still built.
        AppCommands commands(state.get(), nullptr, &window);
        QMenuBar bar;
        commands.populate(&bar);
        QStringList titles;
        for (QAction *a : bar.actions())
            titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&View", "&Help"}));
        QMenu *view = bar.actions()[1]->menu();
        // QMenu doesn't show its actions' tooltips unless told to, and the reason for the disabled
        // item is given only there.
        QVERIFY(view->toolTipsVisible());
        QStringList items;
        for (QAction *a : view->actions())
            items << a->text();
        QCOMPARE(items, QStringList({"Reverse Coordinate Display", "Show O/E Overlay", "Show Structural Variants",
                                     "Average Linkage in Log Scale", "Opacity × Linkage", "",
                                     "Add BED/VCF Track…"}));
        // Only the ending is compared, so the first part of the tooltip can change freely.
        QVERIFY(commands.toggle(AppCommands::showOEOverlay)
                    ->toolTip()
                    .endsWith("Disabled while the base map is already in O/E mode."));
        QCOMPARE(commands.saveScreenshotAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        QCOMPARE(shortcuts::text(shortcuts::help), QStringLiteral("Ctrl+/"));
        QCOMPARE(shortcuts::text(shortcuts::saveScreenshot), QStringLiteral("Ctrl+Shift+S"));
    }

    void helpShortcutTwiceGivesOneSheet()
    {
        AppFixture f;
        auto state = f.makeState();
        QWidget window;
        window.resize(900, 800);
        AppCommands commands(state.get(), nullptr, &window);
        HelpSheetPresenter presenter(state.get(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Qt delivers a window's shortcuts only while that window is active, so the key press has
        // to wait for the activation.
        QTRY_VERIFY(window.isActiveWindow());

        QTest::keyClick(&window, Qt::Key_Slash, Qt::ControlModifier); // menus closed
        QVERIFY(state->isHelpShowing());
        QTRY_VERIFY(presenter.sheet() && presenter.sheet()->isVisible());
        // A guarded pointer turns null when the sheet is deleted, which is how the test later sees
        // that closing destroys it and doesn't just hide it.
        QPointer<HelpSheetView> sheet = presenter.sheet();
        QCOMPARE(sheet->size(), QSize(620, 680));
        QCOMPARE(QApplication::activeModalWidget(), sheet.data()); // the window takes no input
        // Asked for again while open, the same sheet must stay: the pointer is unchanged and the
        // window has just one such child.
        commands.helpAction()->trigger();
        QCOMPARE(presenter.sheet(), sheet.data());
        QCOMPARE(window.findChildren<HelpSheetView *>().size(), 1);

        QTest::mouseClick(sheet->findChild<QToolButton *>("helpCloseButton"), Qt::LeftButton);
        QTRY_VERIFY(!sheet);
        QVERIFY(!state->isHelpShowing());
        // After a close, the command has to open a new sheet, so the showing flag must have been
        // reset.
        commands.helpAction()->trigger();
        QTRY_VERIFY(presenter.sheet() && presenter.sheet()->isVisible());
        // Escape ends it too, and clears the flag.
        QTest::keyClick(presenter.sheet(), Qt::Key_Escape);
        QTRY_VERIFY(!presenter.sheet());
        QVERIFY(!state->isHelpShowing());
    }

    void composition_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("mapHeight");
        QTest::addColumn<double>("scale");
        // With panel and map equally high, the map covers the panel completely, and the check for
        // blue below it is skipped.
        QTest::newRow("unmeasured panel: the map exactly") << QSizeF(300, 200) << 200.0 << 1.0;
        QTest::newRow("taller panel: map on top") << QSizeF(300, 320) << 200.0 << 1.0;
        QTest::newRow("pixel ratio 2") << QSizeF(300, 320) << 200.0 << 2.0;
    }
    void composition()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, mapHeight);
        QFETCH(double, scale);
        ScreenshotLayers in;
        in.size = size;
        in.mapHeight = mapHeight;
        // The panel stays at one pixel per logical unit even in the ratio 2 row, while the map has
        // twice as many, so layers of different resolution have to end up in the same rectangle.
        in.panel = solid(size.width(), size.height(), Qt::blue);
        in.map = solid(300 * scale, mapHeight * scale, Qt::red);
        in.mapScale = scale;
        in.pixelRatio = scale;
        // Always 90 × 90 pixels, yet drawn 45 × 45 logical at both scales.
        in.logo = solid(90, 90, Qt::green);
        in.miniMap = solid(100 * scale, 40 * scale, Qt::yellow, scale);
        const QImage out = composeScreenshot(in);
        // For 300 × 320 at scale 2 the image has 600 × 640 pixels. It must carry that ratio as
        // well, or the lookups below would hit the wrong places.
        QCOMPARE(out.size(), (size * scale).toSize());
        // Just above the map's lower edge; together with the check at mapHeight + 1 this pins the
        // edge to within a pixel or so.
        QCOMPARE(at(out, 150, mapHeight - 1), QColor(Qt::red));
        QCOMPARE(at(out, 150, 5), QColor(Qt::red));
        if (size.height() > mapHeight)
            QCOMPARE(at(out, 150, mapHeight + 1), QColor(Qt::blue)); // the panel beneath the map
        // Logo 45 × 45 at (10, 10); mini-map 10 in from the map's right edge.
        QCOMPARE(at(out, 9, 30), QColor(Qt::red));
        // The logo covers 10 to 55 both ways, so 11 and 54 are inside, 9 and 56 outside.
        QCOMPARE(at(out, 11, 11), QColor(Qt::green));
        QCOMPARE(at(out, 54, 54), QColor(Qt::green));
        QCOMPARE(at(out, 56, 30), QColor(Qt::red));
        QCOMPARE(at(out, 291, 11), QColor(Qt::red));
        // The mini-map is 100 × 40 logical, so it spans 300 - 10 - 100 = 190 to 290 across and 10
        // to 50 down. The points lie one unit to either side of these edges.
        QCOMPARE(at(out, 289, 11), QColor(Qt::yellow));
        QCOMPARE(at(out, 191, 49), QColor(Qt::yellow));
        QCOMPARE(at(out, 189, 30), QColor(Qt::red));
        QCOMPARE(at(out, 250, 51), QColor(Qt::red));
    }

    void overlayGoesOverTheMap()
    {
        ScreenshotLayers in;
        in.size = QSizeF(100, 100);
        in.mapHeight = 100;
        in.map = solid(100, 100, Qt::red);
        // Clear except for one white column at x = 50: white there shows that the overlay is drawn
        // last, red at x = 40 that its clear pixels leave the map visible.
        QImage overlay(100, 100, QImage::Format_ARGB32_Premultiplied);
        overlay.fill(Qt::transparent);
        for (int y = 0; y < 100; ++y)
            overlay.setPixelColor(50, y, Qt::white);
        in.overlay = overlay;
        const QImage out = composeScreenshot(in);
        QCOMPARE(out.pixelColor(50, 70), QColor(Qt::white));
        QCOMPARE(out.pixelColor(40, 70), QColor(Qt::red));
    }

    void names_data()
    {
        QTest::addColumn<RegionSpec>("a");
        QTest::addColumn<RegionSpec>("b");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << RegionSpec{"chr7", 100, 900} << RegionSpec{"chr12", 200, 800}
                               << "Kestrine_UI_chr7_100-900_x_chr12_200-800.png";
        // Large positions are written as bare digits, with no thousands separators from the
        // locale.
        QTest::newRow("no grouping") << RegionSpec{"chr1", 1234567, 99999999} << RegionSpec{"chr1", 0, 5}
                                     << "Kestrine_UI_chr1_1234567-99999999_x_chr1_0-5.png";
        // Slashes become underscores, so a region name can't lead into another folder; the dots
        // are kept.
        QTest::newRow("slash") << RegionSpec{"../etc/x", 1, 2} << RegionSpec{"chrY", 3, 4}
                               << "Kestrine_UI_.._etc_x_1-2_x_chrY_3-4.png";
        // Each replaced character gives its own underscore. The NUL after "chr\n1" becomes one,
        // and the separator before the range adds the second in "chr_1__1-2".
        QTest::newRow("control and NUL") << RegionSpec{QString("chr\n1") + QChar(0), 1, 2} << RegionSpec{"a\tb", 3, 4}
                                         << "Kestrine_UI_chr_1__1-2_x_a_b_3-4.png";
        // The seven characters after "c" give seven underscores and the separator an eighth; runs
        // are not merged.
        QTest::newRow("quotes and reserved") << RegionSpec{"Q\".profile\"Q", 1, 2} << RegionSpec{"c:*?<>|\\", 3, 4}
                                             << "Kestrine_UI_Q_.profile_Q_1-2_x_c________3-4.png";
    }
    void names()
    {
        QFETCH(RegionSpec, a);
        QFETCH(RegionSpec, b);
        QFETCH(QString, name);
        QCOMPARE(defaultScreenshotName(a, b), name);
    }

    void liveCaptureLayersAndAppearance()
    {
        AppFixture f;
        auto state = f.makeState();
        AppCommands commands(state.get(), nullptr, nullptr);
        // The layers need a view model, a map view and a capture that yields an image. Each is
        // missing once in this test, and the result must then be empty.
        QVERIFY(!commands.captureLayers()); // no view model
        state->setVm(makeViewModel());
        QVERIFY(!commands.captureLayers()); // no map view
        Viewer viewer(*state);
        viewer.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer.window));

        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Taken before the capture so that both the appearance flag and the full palette can
            // be compared afterwards, in light and in dark.
            const QPalette before = QApplication::palette();
            std::optional<ScreenshotLayers> layers = commands.captureLayers();
            QVERIFY(layers);
            QCOMPARE(ui::isDarkAppearance(), dark); // the appearance is as it was
            QCOMPARE(QApplication::palette(), before);
            QCOMPARE(layers->size, QSizeF(300, 200)); // the panel unmeasured: the map rectangle
            QCOMPARE(layers->mapHeight, 200.0);
            QCOMPARE(layers->logo.isNull(), false);
            // The dark logo is white on black, the light one clear around the bird.
            QCOMPARE(qAlpha(layers->logo.pixel(2, 2)), dark ? 255 : 0);
            QVERIFY(!layers->miniMap.isNull());
            // Compared in logical units, so the check holds at whatever pixel ratio the mini-map
            // was rendered.
            QCOMPARE(layers->miniMap.deviceIndependentSize().width(), 190.0);
        }
        // The appearance belongs to the whole application, so it is set back to light for the
        // tests that follow.
        ui::applyAppearance(false);

        // A measured panel now decides the size: 350 high instead of the map's 200. The point at y
        // = 300 is therefore below the map, where the window's blue shows.
        state->dataPanelSize = QSizeF(300, 350);
        std::optional<ScreenshotLayers> layers = commands.captureLayers();
        QCOMPARE(layers->size, QSizeF(300, 350));
        QCOMPARE(at(layers->panel, 150, 300), QColor(Qt::blue)); // the window beneath the map

        state->captureContactMap = [] { return std::optional<QImage>(); };
        QVERIFY(!commands.captureLayers()); // an empty capture stops it
        // No capture function at all, as opposed to one that returns nothing; calling an empty
        // std::function would throw.
        state->captureContactMap = nullptr;
        QVERIFY(!commands.captureLayers());
    }

    void saveProposesTheNameAndWrites()
    {
        AppFixture f;
        auto state = f.makeState();
        QWidget window;
        AppCommands commands(state.get(), nullptr, &window);
        QString proposed;
        std::function<void(const QString &)> done;
        // Stands in for the file dialog: it keeps the proposed name and the callback, and the test
        // later answers with a path of its choice.
        commands.setSavePanel([&](const QString &name, std::function<void(const QString &)> d) {
            proposed = name;
            done = std::move(d);
        });
        commands.saveScreenshot();
        QVERIFY(!done); // no view model: nothing at all

        MultiRegionViewModel *vm = makeViewModel();
        QCOMPARE(vm->viewMode(), ViewMode::single);
        state->setVm(vm);
        Viewer viewer(*state);
        viewer.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer.window));
        commands.saveScreenshot();
        // Offered once encoded on a worker.
        QTRY_COMPARE(proposed, "Kestrine_UI_chr7_100-900_x_chr12_200-800.png"); // B in single mode too
        QTemporaryDir dir;
        const QString path = dir.filePath(proposed);
        // The callback can be called more than once. It is answered three times here, with the
        // plain path, a name without extension and an unwritable path, all from the one capture.
        done(path);
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(300, 200));
        QCOMPARE(saved.pixelColor(150, 150), QColor(Qt::red));
        QVERIFY(!window.findChild<QMessageBox *>("screenshotWriteWarning"));
        done(dir.filePath("bare")); // chosen without the extension: it is added
        QVERIFY(QImage(dir.filePath("bare.png")).size() == QSize(300, 200));
        QVERIFY(!QFile::exists(dir.filePath("bare")));
        // Removed so that the folder listing below holds just the first screenshot.
        QVERIFY(QFile::remove(dir.filePath("bare.png")));

        // A failed write warns with the path and leaves nothing behind.
        const QString bad = dir.filePath("missing/folder/shot.png");
        // The folders in this path don't exist and aren't created, so the write must fail.
        done(bad);
        QMessageBox *warning = window.findChild<QMessageBox *>("screenshotWriteWarning");
        // No waiting here: the warning has to exist by the time the callback returns.
        QVERIFY(warning);
        QVERIFY(warning->text().contains(bad));
        QVERIFY(!warning->informativeText().isEmpty());
        QVERIFY(!QFile::exists(bad));
        // The temporary directory itself must also be free of leftovers from the failed write.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({proposed}));
        warning->close();

        // A second press while the first still encodes replaces it, and
        // commands gone mid-encoding offer nothing. The workers are held
        // meanwhile: a small picture encodes in a moment, and on a loaded
        // machine it can be done before its press returns, which then offers
        // it at once.
        int offers = 0;
        commands.setSavePanel([&](const QString &, std::function<void(const QString &)>) { ++offers; });
        testsupport::HeldWorkers workers;
        // With the workers held, neither encoding can finish until both presses are made.
        QVERIFY(workers.hold());
        commands.saveScreenshot();
        commands.saveScreenshot();
        workers.release();
        QTRY_COMPARE(offers, 1);
        // Held by a unique_ptr so that it can be destroyed while its encoding is still waiting for
        // a worker.
        auto gone = std::make_unique<AppCommands>(state.get(), nullptr, &window);
        gone->setSavePanel([&](const QString &, std::function<void(const QString &)>) { ++offers; });
        QVERIFY(workers.hold());
        gone->saveScreenshot();
        gone.reset();
        workers.release();
        // First the encoding has to finish, then the event loop has to deliver whatever it posted.
        // Without both steps an unwanted offer could simply arrive after the check.
        core::workerPool()->waitForDone();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Still 1: this also catches a late offer from the first, replaced press, which the
        // earlier wait could have missed by stopping as soon as the count reached 1.
        QCOMPARE(offers, 1);
    }

    void failedWriteKeepsTheReplacedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("shot.png");
        // The result tests as true when there is an error, so the negation means success here.
        QVERIFY(!writeScreenshot(path, "first"));
        // A directory in the way of the temporary file's rename.
        const QString blocked = dir.filePath("blocked");
        // The inner folder keeps the directory from being empty, so a file can't take its place.
        QVERIFY(QDir(dir.path()).mkpath("blocked/inner"));
        QVERIFY(writeScreenshot(blocked, "second"));
        QVERIFY(QFileInfo(blocked).isDir());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The screenshot written earlier is untouched, and the listing shows that the failed
        // attempt removed its temporary file.
        QCOMPARE(file.readAll(), QByteArray("first"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"shot.png"}));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included at the end, after the definition.
KESTRINE_TEST(AppCommandsTest)

#include "tst_AppCommands.moc"
