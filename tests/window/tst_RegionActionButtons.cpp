// The UCSC link, the expand button and the rotate button with its burst
// refetch, against the local tile and track routes.

#include "TestMain.h"
#include "../viewer/model/TrackBackend.h"
#include "../viewer/model/ViewModelFixture.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "window/RegionActionButtons.h"

#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// Takes the place of the browser: once registered for https, it records the addresses that link
// clicks would otherwise open on the desktop.
class DesktopSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The handler is registered by this name as a string, so renaming the slot breaks the link
    // tests at run time, not at compile time.
    void open(const QUrl &url) { opened << url; }
};

// Delivers an enter event directly and before returning. The real pointer does not move, so the
// tests do not depend on where it rests.
void hover(QWidget *w)
{
    const QPointF centre = QRectF(w->rect()).center();
    QEnterEvent enter(centre, w->mapTo(w->window(), centre), w->mapToGlobal(centre));
    QApplication::sendEvent(w, &enter);
}

void unhover(QWidget *w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// Returns the reversed flags of A and B before the first click and after each one, so the list has
// clicks + 1 entries. The clicks follow each other without a wait, which keeps them within one
// burst.
QList<std::pair<bool, bool>> flagsAfterClicks(RotateButton &button, MultiRegionViewModel &vm, int clicks)
{
    QList<std::pair<bool, bool>> out{{vm.regionA().reversed, vm.regionB().reversed}};
    for (int i = 0; i < clicks; ++i) {
        QTest::mouseClick(&button, Qt::LeftButton);
        out.append({vm.regionA().reversed, vm.regionB().reversed});
    }
    return out;
}

} // namespace

class RegionActionButtonsTest : public QObject {
    Q_OBJECT

    DesktopSink m_desktop;
    // Both are rebuilt for each test, so settings changes and request counts do not carry over
    // from one test to the next.
    std::unique_ptr<ScopedSettings> m_settings;
    std::unique_ptr<TrackBackend> m_backend;

    // Counts the batch route alone; a tile fetched through another route would not show up here.
    int tileRequests() const { return m_backend->server.count("POST", "/tiles"); }
    int geneRequests() const { return m_backend->count("/track/genes"); }

    // Both regions span 1,000,000 bases. Equal spans matter: four rotations then restore the very
    // same regions, which the test that expects no tile request relies on.
    std::unique_ptr<MultiRegionViewModel> multiViewModel()
    {
        auto vm = makeViewModel();
        showMulti(*vm, region("chr2", 10'000'000, 11'000'000), region("chr2", 20'000'000, 21'000'000));
        return vm;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The handler is registered for the whole process and refers to m_desktop, so
        // cleanupTestCase takes it out again before the sink is destroyed.
        QDesktopServices::setUrlHandler("https", &m_desktop, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("https"); }

    void init()
    {
        m_desktop.opened.clear();
        m_settings = std::make_unique<ScopedSettings>();
        m_backend = std::make_unique<TrackBackend>();
        m_backend->answerNoGenes();
    }
    // Tears down in the reverse order of init, so the settings are still in place while the back
    // end goes away.
    void cleanup()
    {
        m_backend.reset();
        m_settings.reset();
    }

    // --- Link button ---

    void ucscDatabases_data()
    {
        QTest::addColumn<QString>("assembly");
        QTest::addColumn<QString>("db");
        // The rows pair both naming schemes for one assembly, such as GRCh38 and hg38, and mix
        // upper and lower case, which plays no part in the match.
        QTest::newRow("GRCh38") << "GRCh38" << "hg38";
        QTest::newRow("grch38") << "grch38" << "hg38";
        QTest::newRow("HG38") << "HG38" << "hg38";
        QTest::newRow("empty") << "" << "hg38";
        QTest::newRow("hg19") << "hg19" << "hg19";
        QTest::newRow("GRCh37") << "GRCh37" << "hg19";
        QTest::newRow("mm10") << "mm10" << "mm10";
        QTest::newRow("GRCm38") << "GRCm38" << "mm10";
        QTest::newRow("grcm39") << "grcm39" << "mm39";
        QTest::newRow("MM39") << "MM39" << "mm39";
        // A name outside the known ones falls back to hg38, so the link always carries a database.
        QTest::newRow("unknown") << "danRer11" << "hg38";
    }

    void ucscDatabases()
    {
        QFETCH(QString, assembly);
        QFETCH(QString, db);
        QCOMPARE(ucscDatabase(assembly), db);
    }

    void linkOpensTheRegion_data()
    {
        QTest::addColumn<RegionSpec>("region");
        QTest::addColumn<QString>("assembly");
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("position");
        // Regions count from 0 with the end excluded, while the browser's positions count from 1
        // with the end included. The start therefore gains 1 and the end stays: 0 to 1000 becomes
        // 1-1000.
        QTest::newRow("chr1 0-1000, GRCh38") << region("chr1", 0, 1000) << "GRCh38" << "hg38" << "chr1:1-1000";
        QTest::newRow("reversed plays no part, grcm39")
            << region("chr2", 1'234'567, 2'000'000, true) << "grcm39" << "mm39" << "chr2:1234568-2000000";
        // A single base: start 9 becomes 10 and meets the end, giving 10-10.
        QTest::newRow("unknown assembly") << region("chrX", 9, 10) << "xenTro9" << "hg38" << "chrX:10-10";
        // Put into the query unescaped, this name would add a second db item and turn its plus
        // sign into a space for many servers. The test below expects exactly two items.
        QTest::newRow("a name with & = + stays one value")
            << region("chr1&db=hg19+x", 0, 5) << "hg19" << "hg19" << "chr1&db=hg19+x:1-5";
    }

    void linkOpensTheRegion()
    {
        QFETCH(RegionSpec, region);
        QFETCH(QString, assembly);
        QFETCH(QString, db);
        QFETCH(QString, position);
        RegionLinkButton button(region, assembly);
        button.show();
        // Simulated clicks need a window that is really on screen, hence the wait before the first
        // one.
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QVERIFY(button.isEnabled());
        QCOMPARE(button.toolTip(), QStringLiteral("Open region in UCSC Genome Browser"));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(m_desktop.opened.size(), 1);
        const QUrl url = m_desktop.opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("genome.ucsc.edu"));
        QCOMPARE(url.path(), QStringLiteral("/cgi-bin/hgTracks"));
        const QUrlQuery query(url);
        // Decoding fully undoes the percent escapes, so the values can be compared as plain text,
        // including the & = and + of the last row.
        const auto items = query.queryItems(QUrl::FullyDecoded);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0], (std::pair<QString, QString>{"db", db}));
        QCOMPARE(items[1], (std::pair<QString, QString>{"position", position}));
        // Just the first row has this exact name. It pins the encoded text as a whole, with the
        // colon written as %3A, which the decoded items above cannot show.
        if (region.chrom == u"chr1")
            QCOMPARE(url.toString(QUrl::FullyEncoded),
                     QStringLiteral("https://genome.ucsc.edu/cgi-bin/hgTracks?db=hg38&position=chr1%3A1-1000"));
    }

    void linkDisabledFromFiveMegabases_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");
        // The region starts at 100, so this row ends at 5,000,099. It is still enabled, which
        // shows that the span decides and not the end coordinate.
        QTest::newRow("4,999,999") << 4'999'999LL << true << "Open region in UCSC Genome Browser";
        // The limit itself already counts as too large.
        QTest::newRow("5,000,000") << 5'000'000LL << false << "Region too large for UCSC (≥ 5 Mb)";
        QTest::newRow("whole chromosome") << 248'956'422LL << false << "Region too large for UCSC (≥ 5 Mb)";
    }

    void linkDisabledFromFiveMegabases()
    {
        QFETCH(qint64, span);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);
        RegionLinkButton button(region("chr1", 100, 100 + span), "hg38");
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.isEnabled(), enabled);
        QCOMPARE(button.toolTip(), tip);
        // Qt does not pass mouse clicks on to a disabled button, so nothing is opened for the two
        // large rows.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(m_desktop.opened.size(), enabled ? 1 : 0);
        // The row updates in place.
        button.setRegion(region("chr1", 0, 1000), "hg38");
        // A thousand bases is under the limit, so a button that was disabled by its first region
        // must come back to life without being rebuilt.
        QVERIFY(button.isEnabled());
    }

    // --- Expand button ---

    void expandRunsItsAction()
    {
        int runs = 0;
        // The action runs within the click, so the counter can be read straight afterwards. The
        // last argument is the icon's rotation in degrees.
        ExpandButton button([&] { ++runs; }, "Go to Region A", 90);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(button.toolTip(), QStringLiteral("Go to Region A"));
        QCOMPARE(button.rotation(), 90.0);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    // --- Rotate button ---

    void rotateCyclesFourStates()
    {
        auto vm = multiViewModel();
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Taken after the set-up, so entries that showing the two regions may have left do not
        // count towards the result.
        const size_t history = vm->navStack().size();
        const auto flags = flagsAfterClicks(button, *vm, 4);
        // The clicks flip A, B, A and B in turn. One flag changes at a time, and the fourth click
        // is back at the start.
        const QList<std::pair<bool, bool>> want{{false, false}, {true, false}, {true, true}, {false, true}, {false, false}};
        QCOMPARE(flags, want);
        // Four turns of 90 degrees add up to 360. The sum is not wrapped to 0, so the tile keeps
        // turning the same way.
        QCOMPARE(button.rotateAccumulated(), 360.0);
        // The state before the first click, then one entry after each click.
        QCOMPARE(vm->navStack().size(), history + 5);
    }

    void rotateClearsChipDataAtOnce()
    {
        auto vm = multiViewModel();
        // Both sides get data first, as empty sets would pass the checks below without any
        // clearing.
        vm->setChipDataA({{"H3K27ac", {1.0}}});
        vm->setChipDataB({{"H3K27ac", {2.0}}});
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        // A single click turns A alone, yet the data of both regions goes, and it goes during the
        // click without waiting for the burst to end.
        QVERIFY(vm->chipDataA().isEmpty());
        QVERIFY(vm->chipDataB().isEmpty());
        QCOMPARE(tileRequests(), 0); // nothing before the burst ends
        QCOMPARE(geneRequests(), 0);
    }

    void fourClicksFetchTracksAndNoTiles()
    {
        auto vm = multiViewModel();
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        flagsAfterClicks(button, *vm, 4);
        // The pending burst is looked up by view model, not by button, which is what lets it
        // outlive the button.
        QVERIFY(window::rotateBurstPending(vm.get()));
        QVERIFY(testsupport::spinUntil([&] { return !window::rotateBurstPending(vm.get()); }, 5000));
        // Back where it began: only the tracks, which every click cleared.
        QVERIFY(testsupport::spinUntil([&] { return geneRequests() == 2; }, 5000));
        // Leaves time for a tile request that comes late; checked at once, the count could be 0
        // merely because nothing had been sent yet.
        QTest::qWait(200);
        QCOMPARE(tileRequests(), 0);
    }

    void threeClicksFetchTilesOnceAfterTheBurst_data()
    {
        QTest::addColumn<bool>("destroyButton");
        QTest::newRow("button kept") << false;
        QTest::newRow("button destroyed meanwhile") << true;
    }

    void threeClicksFetchTilesOnceAfterTheBurst()
    {
        QFETCH(bool, destroyButton);
        auto vm = multiViewModel();
        // Held by pointer so that one row can destroy the button while the burst is pending and
        // the view model lives on.
        auto button = std::make_unique<RotateButton>(vm.get());
        button->show();
        QVERIFY(QTest::qWaitForWindowExposed(button.get()));
        QElapsedTimer clock;
        // Three clicks end at A forward and B reversed, which differs from the start, so here the
        // tiles are needed.
        flagsAfterClicks(*button, *vm, 3);
        // Started after the last click, because each click restarts the wait. Time taken by the
        // clicks themselves must not count.
        clock.start();
        if (destroyButton)
            button.reset();
        // No event loop has run since the last click, so a request here could only come from a
        // click that fetched directly.
        QCOMPARE(tileRequests(), 0);
        QVERIFY(testsupport::spinUntil([&] { return tileRequests() == 1; }, 5000));
        // The lower bound sits a little under a second, which allows for timers that fire slightly
        // early.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(testsupport::spinUntil([&] { return geneRequests() == 2; }, 5000));
        // A second batch, for instance one per click, would arrive in this pause and break the
        // final count of 1.
        QTest::qWait(200);
        QCOMPARE(tileRequests(), 1);
    }

    void burstRefetchesTilesWhenASpanWasWidened()
    {
        // Unequal spans: the first click widens B, and four clicks come back to
        // the starting flags with a different region B.
        auto vm = makeViewModel();
        // A spans 2,000,000 bases and B 1,000,000.
        showMulti(*vm, region("chr2", 10'000'000, 12'000'000), region("chr2", 20'000'000, 21'000'000));
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        flagsAfterClicks(button, *vm, 4);
        // B was widened to A's span and keeps it after the fourth click. Comparing flags alone
        // would call this unchanged and leave the old tiles on view, so the regions have to be
        // compared as well.
        QCOMPARE(vm->regionB().endBp - vm->regionB().startBp, 2'000'000);
        QVERIFY(testsupport::spinUntil([&] { return tileRequests() == 1; }, 5000));
    }

    void viewModelReleasedBeforeTheBurstEnds()
    {
        auto vm = multiViewModel();
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        flagsAfterClicks(button, *vm, 1);
        // The model goes while the burst is still pending; when the timer is due, there must be no
        // access to the destroyed object.
        vm.reset();
        // Longer than the burst's wait of about a second, so the moment at which the refetch would
        // have run has passed.
        QTest::qWait(1300);
        QCOMPARE(tileRequests(), 0);
        QCOMPARE(geneRequests(), 0);
        QTest::mouseClick(&button, Qt::LeftButton); // no view model: nothing
        // The 90 degrees come from the first click. The button does not own the model and notices
        // that it is gone, so the second click adds no turn.
        QCOMPARE(button.rotateAccumulated(), 90.0);
    }

    void altClickSwaps()
    {
        auto vm = multiViewModel();
        // Copies, since the click below changes the model's own regions.
        const RegionSpec a = vm->regionA(), b = vm->regionB();
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton, Qt::AltModifier);
        // The regions change places and each one also flips its direction: A becomes 20,000,000 to
        // 21,000,000 on chr2, now reversed.
        QCOMPARE(vm->regionA(), region(b.chrom, b.startBp, b.endBp, !b.reversed));
        QCOMPARE(vm->regionB(), region(a.chrom, a.startBp, a.endBp, !a.reversed));
        QCOMPARE(button.rotateAccumulated(), 0.0);
        // A swap is complete in one click, so it does not wait for further clicks as a rotation
        // does.
        QVERIFY(!window::rotateBurstPending(vm.get()));
        // The swap fetches at once.
        QVERIFY(testsupport::spinUntil([&] { return tileRequests() == 1; }, 5000));
    }

    void busyClicksAreIgnored_data()
    {
        QTest::addColumn<int>("busy");
        QTest::newRow("loading") << 0;
        QTest::newRow("split transition") << 1;
        QTest::newRow("single transition") << 2;
    }

    void busyClicksAreIgnored()
    {
        QFETCH(int, busy);
        auto vm = multiViewModel();
        const RegionSpec a = vm->regionA(), b = vm->regionB();
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Brings the button into swap mode first, so that the checks after the busy flag is set
        // show it leaving that mode with Alt still held.
        hover(&button);
        QTest::keyPress(&button, Qt::Key_Alt);
        QVERIFY(button.isOptionHeld());
        QVERIFY(button.isSwapMode());
        QCOMPARE(button.toolTip(), QStringLiteral("Swap Regions A and B"));
        if (busy == 0)
            vm->setIsLoading(true);
        else if (busy == 1)
            vm->setIsInSplitTransition(true);
        else
            vm->setIsInSingleTransition(true);
        // The widget stays enabled in the Qt sense and ignores clicks by its own check of the
        // model, so isEnabled() alone does not tell whether a click will do anything.
        QVERIFY(button.isEnabled());
        QVERIFY(!button.isActive());
        QVERIFY(!button.isSwapMode());
        QCOMPARE(button.toolTip(), QStringLiteral("Cycle through orientations of Regions A and B"));
        QCOMPARE(button.upperColor(), ui::Color::slateBlue.resolved(&button));
        // Tries both actions, the swap with Alt and then the plain rotation; either one would
        // alter the regions compared below.
        QTest::mouseClick(&button, Qt::LeftButton, Qt::AltModifier);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(vm->regionA(), a);
        QCOMPARE(vm->regionB(), b);
        QCOMPARE(button.rotateAccumulated(), 0.0);
        // The pointer is still over the button, but busy overrides hovering and the icon shrinks
        // back. The change is animated, so the check retries until it has settled.
        QTRY_COMPARE(button.shownScale(), 0.74);
        QTest::keyRelease(&button, Qt::Key_Alt);
    }

    void optionHoverTurnsTheTileUpright()
    {
        auto vm = multiViewModel();
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The resting look: the tile stands on its corner at 45 degrees and is drawn at 0.74 of
        // its size.
        QCOMPARE(button.shownTileAngle(), 45.0);
        QCOMPARE(button.shownScale(), 0.74);
        hover(&button);
        QTRY_COMPARE(button.shownScale(), 0.9);
        // Alt matters together with hovering. The tile turns from 45 to 0 degrees while the swap
        // symbol fades in, and releasing the key takes both back.
        QTest::keyPress(&button, Qt::Key_Alt);
        QTRY_COMPARE(button.shownTileAngle(), 0.0);
        QTRY_COMPARE(button.shownSwapOpacity(), 1.0);
        saveShot(button, "rotate-swap");
        QTest::keyRelease(&button, Qt::Key_Alt);
        QTRY_COMPARE(button.shownTileAngle(), 45.0);
        QTRY_COMPARE(button.shownSwapOpacity(), 0.0);
        // A click turns the tile a quarter further, animated.
        QTest::mouseClick(&button, Qt::LeftButton);
        // The target is 45 + 90 = 135 degrees. Read right after the click, the angle must still be
        // short of it, or the turn was a jump.
        QVERIFY(button.shownTileAngle() < 135.0);
        QTRY_COMPARE(button.shownTileAngle(), 135.0);
        unhover(&button);
        QTRY_COMPARE(button.shownScale(), 0.74);
    }

    void optionStateFollowsTheKeyboardOnEntry()
    {
        auto vm = multiViewModel();
        RotateButton button(vm.get());
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // This key press goes to the widget alone and leaves the system's keyboard state as it
        // was, so the query on entry finds Alt up. Someone holding Alt during the run would upset
        // this test.
        QTest::keyPress(&button, Qt::Key_Alt);
        QVERIFY(button.isOptionHeld());
        // The release happened elsewhere; entering the button asks the system.
        hover(&button);
        QVERIFY(!button.isOptionHeld());
    }

    void drawsInBothAppearances()
    {
        auto vm = multiViewModel();
        // The row owns the three buttons through their parent. It is declared after the model and
        // so destroyed before it.
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        auto *link = new RegionLinkButton(vm->regionA(), "hg38", &row);
        auto *expand = new ExpandButton([] {}, "Go to Region A", 90, &row);
        auto *rotate = new RotateButton(vm.get(), &row);
        layout->addWidget(link);
        layout->addWidget(expand);
        layout->addWidget(rotate);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // The new palette reaches the widgets through events, so the test waits for it before
            // taking the picture.
            QTRY_COMPARE(ui::isDarkPalette(rotate->palette()), dark);
            const QImage image = row.grab().toImage();
            QVERIFY(!image.isNull());
            // The tile's outline is drawn in the slate colour while idle.
            const QColor slate = ui::Color::slateBlue.resolved(dark);
            // Searches the rotate button's area for one pixel near the expected colour and stops
            // at the first hit. Widget coordinates are multiplied by the pixel ratio, as the image
            // is in device pixels, and each channel may differ by less than 20 to allow for
            // smoothed edges.
            bool found = false;
            const QRect r = rotate->geometry();
            for (int y = r.top(); y <= r.bottom() && !found; ++y)
                for (int x = r.left(); x <= r.right() && !found; ++x) {
                    const QColor c = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                    found = std::abs(c.red() - slate.red()) < 20 && std::abs(c.green() - slate.green()) < 20 &&
                            std::abs(c.blue() - slate.blue()) < 20;
                }
            QVERIFY(found);
            saveShot(row, dark ? "buttons-dark" : "buttons-light");
        }
        hover(link);
        hover(expand);
        QVERIFY(link->isHovering() && expand->isHovering());
        // The appearance applies to the whole application, so it is set back to light for whatever
        // runs next.
        ui::applyAppearance(false);
    }

private:
    // Writes a picture when KESTRINE_SHOTS names a folder and does nothing otherwise. No check
    // depends on the file.
    static void saveShot(QWidget &w, const char *name)
    {
        if (const QByteArray dir = qgetenv("KESTRINE_SHOTS"); !dir.isEmpty())
            w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + ".png"));
    }
};

KESTRINE_TEST(RegionActionButtonsTest)
#include "tst_RegionActionButtons.moc"
