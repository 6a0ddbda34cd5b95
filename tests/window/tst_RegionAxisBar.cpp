// The location text (written form, parse, resolve against a scripted gene
// lookup, round trips in three locales) and the axis bar's commits against
// the back end's request log.

#include "TestMain.h"
#include "TileService.h"
#include "ViewModelProbe.h"

#include "ui/Appearance.h"
#include "window/AutocompleteLocationField.h"
#include "window/OrientationButton.h"
#include "window/RegionAxisBar.h"
#include "window/RegionLocation.h"
#include "window/SplitRegionButton.h"

#include "Await.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPainter>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTest>

// Test tables store their cells as QVariant, so the optional type has to be known to Qt's meta
// type system. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<RegionSpec>)

using Side = MultiRegionViewModel::Side;

namespace {

// Small on purpose of the rows below: chr99 and the spelling Chr1 are absent, and the lengths are
// the limits that clipping cuts to.
const ChromSizes table{{"chr1", 248956422}, {"chr3", 198295559}, {"chr12", 133275309}};

// The body of a successful lookup answer. The strand is fixed to plus, so a reversed result in the
// table below cannot stem from the gene.
QByteArray gene(const QString &name, const QString &chrom, qint64 start, qint64 end)
{
    return QJsonDocument(QJsonObject{{"name", name}, {"chrom", chrom}, {"start", start}, {"end", end}, {"strand", "+"}})
        .toJson(QJsonDocument::Compact);
}

// Returns the optional and not the plain region because a cell streamed into a test table must
// have exactly the type its column was declared with.
std::optional<RegionSpec> region(const QString &chrom, qint64 s, qint64 e, bool reversed = false)
{
    return RegionSpec{chrom, s, e, reversed};
}

// Without a parent the caller owns the result, and the tests here put it straight into a
// unique_ptr. The model opens on the whole of chr1.
MultiRegionViewModel *makeVm(QObject *parent = nullptr)
{
    return new MultiRegionViewModel("s3://demo.mcool", {100000, 10000, 1000}, table, {"chr1", "chr3", "chr12"},
                                    QStringLiteral("hg38"), std::nullopt, std::nullopt, parent);
}

// Compares the path alone, whatever the request method.
int count(const TileService &service, const QString &path)
{
    int n = 0;
    for (const backend::Request &r : service.server.requests())
        n += r.path == path;
    return n;
}

// Adds up the two tile routes, so a test can ask whether tiles were fetched without knowing
// whether they came singly or as a batch.
int tileRequests(const TileService &service)
{
    return count(service, "/tile/bytes") + count(service, "/tiles");
}

} // namespace

class RegionAxisBarTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every table row, since the round trip test changes the default
    // locale and cleanup leaves it at C. The commas expected in the texts depend on it.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void displayText_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward") << false << true << "chr3:1,000-2,000";
        // A reversed region is written with its larger coordinate first, so the text itself
        // carries the direction.
        QTest::newRow("reversed, setting on") << true << true << "chr3:2,000-1,000";
        // With the setting off the order stays ascending and the text no longer shows that the
        // region is reversed.
        QTest::newRow("reversed, setting off") << true << false << "chr3:1,000-2,000";
    }
    void displayText()
    {
        QFETCH(bool, reversed);
        QFETCH(bool, setting);
        QFETCH(QString, expected);
        QCOMPARE(regionspec::displayText({"chr3", 1000, 2000, reversed}, setting), expected);
    }

    // parse and resolve as one table; "gene" rows go to the scripted lookup.
    void resolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("setting");
        // The direction the row had before the text was typed. It matters for input that names no
        // coordinates; typed coordinates bring their own direction.
        QTest::addColumn<bool>("rowReversed");
        QTest::addColumn<int>("lookupStatus"); // 0: no lookup expected
        QTest::addColumn<QByteArray>("lookupBody");
        QTest::addColumn<std::optional<RegionSpec>>("expected");
        const std::optional<RegionSpec> none;
        QTest::newRow("coordinates") << "chr1:1,000-2,000" << true << false << 0 << QByteArray()
                                     << region("chr1", 1000, 2000);
        // The larger number first means reversed. The stored region is put in ascending order
        // again, with the direction moved into the flag.
        QTest::newRow("end first, setting on") << "chr1:2,000-1,000" << true << false << 0 << QByteArray()
                                               << region("chr1", 1000, 2000, true);
        // Without the setting this order has no meaning and is refused, not silently swapped.
        QTest::newRow("end first, setting off") << "chr1:2,000-1,000" << false << false << 0 << QByteArray() << none;
        // Ascending coordinates mean forward even though the row was reversed before.
        QTest::newRow("typed forward on reversed row") << "chr1:1,000-2,000" << true << true << 0 << QByteArray()
                                                       << region("chr1", 1000, 2000);
        // A bare chromosome name says nothing about direction, so the row's own flag is kept and
        // the whole chromosome is shown.
        QTest::newRow("bare name keeps reversed row") << "chr3" << true << true << 0 << QByteArray()
                                                      << region("chr3", 0, 198295559, true);
        QTest::newRow("bare name, forward row") << "chr3" << false << false << 0 << QByteArray()
                                                << region("chr3", 0, 198295559);
        // The trailing colon makes this a typed location with its numbers left out, so unlike the
        // bare name above it resets the row to forward.
        QTest::newRow("name and colon is forward") << "chr3:" << true << true << 0 << QByteArray()
                                                   << region("chr3", 0, 198295559);
        // Colons in front are skipped, and the rest counts as a bare name.
        QTest::newRow("leading colons") << "::chr1" << true << false << 0 << QByteArray()
                                        << region("chr1", 0, 248956422);
        QTest::newRow("one colon") << ":" << true << false << 0 << QByteArray() << none;
        QTest::newRow("colons and commas") << " :,: " << true << false << 0 << QByteArray() << none;
        QTest::newRow("empty") << "  " << true << false << 0 << QByteArray() << none;
        QTest::newRow("one number") << "chr1:500" << true << false << 0 << QByteArray() << none;
        QTest::newRow("dangling dash") << "chr1:1,000-" << true << false << 0 << QByteArray() << none;
        QTest::newRow("decimal") << "chr1:1.5-2" << true << false << 0 << QByteArray() << none;
        QTest::newRow("spaces around separators") << "chr1 : 1000 - 2000" << true << false << 0 << QByteArray()
                                                  << region("chr1", 1000, 2000);
        // The minus in front of the first number is ignored, so this reads as 100 to 200.
        QTest::newRow("leading minus dropped") << "chr1:-100-200" << true << false << 0 << QByteArray()
                                               << region("chr1", 100, 200);
        // The second dash belongs to the number: 100 comes first and -200 second. That is end
        // before start, so the region is reversed, and its lower bound of -200 is raised to 0.
        QTest::newRow("double dash, setting on") << "chr1:100--200" << true << false << 0 << QByteArray()
                                                 << region("chr1", 0, 100, true);
        // The same reading as above, 100 down to -200, but with the setting off a descending pair
        // is refused.
        QTest::newRow("double dash, setting off") << "chr1:100--200" << false << false << 0 << QByteArray() << none;
        // An end past the chromosome is cut to its length, as long as the start lies within it.
        QTest::newRow("clamped at the end") << "chr1:1,000-999,999,999,999" << true << false << 0 << QByteArray()
                                            << region("chr1", 1000, 248956422);
        // Here the start is already past 248,956,422, so no part of the region is left to clip to.
        QTest::newRow("beyond the end") << "chr1:300,000,000-400,000,000" << true << false << 0 << QByteArray()
                                        << none;
        QTest::newRow("zero length") << "chr1:5-5" << true << false << 0 << QByteArray() << none;
        // Chromosome names are matched by exact case. The colon marks the text as a location, so
        // it is refused outright and not tried as a gene name.
        QTest::newRow("unknown chromosome with colon") << "Chr1:1-2" << true << false << 0 << QByteArray() << none;
        // The flank is 100,000 on both sides: 25,205,246 becomes 25,105,246 and 25,250,936 becomes
        // 25,350,936. The reversed row stays reversed, as a gene name gives no direction.
        QTest::newRow("gene found") << "KRAS" << true << true << 200 << gene("KRAS", "chr12", 25205246, 25250936)
                                    << region("chr12", 25105246, 25350936, true);
        // 50,000 - 100,000 falls below the chromosome's start and becomes 0; the end is 60,000 +
        // 100,000.
        QTest::newRow("gene near the start") << "GENE1" << true << false << 200 << gene("GENE1", "chr1", 50000, 60000)
                                             << region("chr1", 0, 160000);
        // Without a colon the unmatched spelling is passed on as a gene name, so one request goes
        // out before it fails.
        QTest::newRow("other spelling looked up") << "CHR1" << true << false << 404 << QByteArray() << none;
        QTest::newRow("gene unknown") << "NOPE" << true << false << 404 << QByteArray() << none;
        // A server error ends like an unknown gene, with no region, and does not reach the caller
        // as an exception.
        QTest::newRow("lookup fails") << "KRAS" << true << false << 500 << QByteArray("boom") << none;
        // There is no length to clip against, so the flanked region is used as it is.
        QTest::newRow("chromosome not in table") << "ALT1" << true << false << 200
                                                 << gene("ALT1", "chr99", 1000000, 2000000)
                                                 << region("chr99", 900000, 2100000);
        // The lookup succeeds, but even with the flank taken off the start is 299,900,000, past
        // the 198,295,559 bases of chr3.
        QTest::newRow("refused gene region") << "FAR1" << true << false << 200
                                             << gene("FAR1", "chr3", 300000000, 300001000) << none;
    }
    void resolve()
    {
        QFETCH(QString, text);
        QFETCH(bool, setting);
        QFETCH(bool, rowReversed);
        QFETCH(int, lookupStatus);
        QFETCH(QByteArray, lookupBody);
        QFETCH(std::optional<RegionSpec>, expected);
        TileService service;
        // The answer must be scripted before resolve starts. Rows with status 0 script nothing and
        // count on no request being made.
        if (lookupStatus == 200)
            service.server.script("GET", "/genes/lookup", {backend::Reply::json(lookupBody)});
        else if (lookupStatus)
            service.server.script("GET", "/genes/lookup", {backend::Reply::text(lookupBody, lookupStatus)});
        const auto result = testsupport::await(regionspec::resolve(text, table, rowReversed, setting));
        QCOMPARE(result, expected);
        const auto lookups = service.server.requests("GET", "/genes/lookup");
        // Checks the rows without a lookup as well: text that can be settled locally must not
        // reach the server.
        QCOMPARE(int(lookups.size()), lookupStatus ? 1 : 0);
        // The name is sent trimmed but otherwise as typed, so upper and lower case are left to the
        // lookup.
        if (lookupStatus)
            QCOMPARE(lookups.front().queryValue("name").value_or(QString()), text.trimmed());
    }

    // The written form reads back in locales whose grouping is not a comma.
    void roundTrip_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France);
    }
    void roundTrip()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        for (bool reversed : {false, true}) {
            const RegionSpec r{"chr1", 1234567, 98765432, reversed};
            const QString shown = regionspec::displayText(r, true);
            // Makes sure that grouping really is in the text, or reading it back would prove
            // little. It bites in the forward pass; the reversed text starts with the larger
            // number and differs anyway.
            QVERIFY2(shown != QStringLiteral("chr1:1234567-98765432") || locale.groupSeparator().isEmpty(),
                     qPrintable(shown));
            // The direction has to survive too: the reversed pass is written end first and must
            // come back with ascending coordinates and the flag set.
            QCOMPARE(regionspec::parse(shown, table, true), std::optional<RegionSpec>(r));
        }
    }

    // Typed coordinates: two history pushes (the second of an unchanged view
    // adds nothing), ChIP-seq cleared, tiles and tracks requested.
    void commitTyped()
    {
        TileService service;
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        ChipData chip;
        chip.insert("H3K27ac", {1.0});
        vm->setChipDataA(chip);
        vm->setChipDataB(chip);
        RegionAxisBar bar(vm.get());
        bar.show();
        bar.activateWindow();
        // A widget gets the keyboard focus only in an active window, so mere exposure is not
        // enough for the focus checks below.
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        QCOMPARE(bar.text(Side::A), QStringLiteral("chr1:0-248,956,422"));
        bar.field(Side::A)->setFocus();
        QTRY_VERIFY(bar.field(Side::A)->hasFocus());
        bar.field(Side::A)->setText(QStringLiteral("chr1:1,000,000-2,000,000"));
        bar.submit(Side::A);
        // A submit finishes later, even for plain coordinates, so the first check retries and
        // those after it can read the state directly.
        QTRY_COMPARE(vm->regionA(), (RegionSpec{"chr1", 1000000, 2000000, false}));
        QCOMPARE(bar.text(Side::A), QStringLiteral("chr1:1,000,000-2,000,000"));
        // The field lets go of the focus: no caret blinks on over a map at rest.
        QVERIFY(!bar.field(Side::A)->hasFocus());
        QVERIFY(vm->chipDataA().isEmpty());
        QVERIFY(vm->chipDataB().isEmpty());
        // One entry for the view that was left and one for the view arrived at, so that going back
        // has somewhere to return to.
        QCOMPARE(int(vm->navStack().size()), 2);
        QTRY_VERIFY(tileRequests(service) >= 1);

        // The same text again: history unchanged, a new fetch.
        const int before = tileRequests(service);
        // The tiles are fetched and decoded: seconds on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 20000);
        // Submitted after the first load has ended, so the requests counted next belong to this
        // submit and not to the earlier one.
        bar.submit(Side::A);
        QTRY_VERIFY(tileRequests(service) > before);
        // The view is the same as the last entry, so neither push of this second submit adds one.
        QCOMPARE(int(vm->navStack().size()), 2);
    }

    // A locus wider than its field shows its start, the chromosome, both when
    // the view moves and after the user has typed one and left the field.
    void longLocusShowsChromosome()
    {
        TileService service;
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        QWidget window;
        // The bar has the window as its parent although both are on the stack. Declared later, it
        // is destroyed first and removes itself from the parent, so nothing is deleted twice; keep
        // this order.
        RegionAxisBar bar(vm.get(), nullptr, &window);
        // Gives the focus somewhere to go, as the location field has to lose it for the last
        // check.
        auto *other = new QLineEdit(&window);
        bar.setFixedWidth(700);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        AutocompleteLocationField *field = bar.field(Side::A);
        // 90 pixels are far too few for the 29 characters of the text below, so the cursor
        // position decides which end is visible.
        field->setFixedWidth(90);
        vm->setRegionA({"chr12", 120000000, 127000000, false});
        QCOMPARE(field->text(), QStringLiteral("chr12:120,000,000-127,000,000"));
        // A line edit scrolls to its cursor, and setting text leaves the cursor at the end. At 0
        // the chromosome name is in view.
        QCOMPARE(field->cursorPosition(), 0);

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->setText(QStringLiteral("chr12:121,000,000-126,000,000"));
        QCOMPARE(field->cursorPosition(), field->text().size()); // typing: the caret stays where it is
        // Leaving the field moves the cursor back to the start without a submit, and the typed
        // text stays in the field.
        other->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->cursorPosition(), 0);
    }

    void failedSubmitReverts()
    {
        TileService service;
        service.server.script("GET", "/genes/lookup", {backend::Reply::text("no", 404)});
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        RegionAxisBar bar(vm.get());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const RegionSpec before = vm->regionA();
        bar.field(Side::A)->setText(QStringLiteral("NOPE"));
        bar.submit(Side::A);
        // The field falls back to the region still held by the model. The text was NOPE until
        // then, so the retry really waits for the failed lookup.
        QTRY_COMPARE(bar.text(Side::A), QStringLiteral("chr1:0-248,956,422"));
        QCOMPARE(vm->regionA(), before);
        // A rejected text must not start a fetch, as the view has not changed.
        QCOMPARE(tileRequests(service), 0);
    }

    // A slow gene lookup started first does not override coordinates typed
    // after it.
    void newerSubmitWins()
    {
        TileService service;
        // The answer is held back for 600 ms, long enough for the second submit to be finished
        // first.
        service.server.script("GET", "/genes/lookup",
                              {backend::Reply::json(gene("KRAS", "chr12", 25205246, 25250936))
                                   .after(std::chrono::milliseconds(600))});
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        RegionAxisBar bar(vm.get());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.field(Side::A)->setText(QStringLiteral("KRAS"));
        bar.submit(Side::A);
        // Typed while the gene lookup is still open. The second submit needs no lookup and makes
        // the first one outdated.
        bar.field(Side::A)->setText(QStringLiteral("chr3:5,000-9,000"));
        bar.submit(Side::A);
        QTRY_COMPARE(vm->regionA(), (RegionSpec{"chr3", 5000, 9000, false}));
        // Confirms that the slow lookup did go out; without it there would be no late answer to
        // ignore and the test would prove nothing.
        QTRY_COMPARE(int(service.server.requests("GET", "/genes/lookup").size()), 1);
        QTest::qWait(900); // past the slow lookup's answer
        // When the late answer arrived, it would have moved the view to chr12. An outdated submit
        // must change neither the region nor the text.
        QCOMPARE(vm->regionA(), (RegionSpec{"chr3", 5000, 9000, false}));
        QCOMPARE(bar.text(Side::A), QStringLiteral("chr3:5,000-9,000"));
    }

    // A submit whose bar goes away before the lookup answers touches nothing.
    void barGoneDuringLookup()
    {
        TileService service;
        service.server.script("GET", "/genes/lookup",
                              {backend::Reply::json(gene("KRAS", "chr12", 25205246, 25250936))
                                   .after(std::chrono::milliseconds(300))});
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        auto *bar = new RegionAxisBar(vm.get());
        bar->field(Side::A)->setText(QStringLiteral("KRAS"));
        bar->submit(Side::A);
        // The bar is deleted before the event loop has run, with its submit still open. The model
        // lives on, so a careless continuation could still move it.
        delete bar;
        QTRY_COMPARE(int(service.server.requests("GET", "/genes/lookup").size()), 1);
        // The answer comes after 300 ms, so by now it has arrived and found no bar.
        QTest::qWait(500);
        QCOMPARE(vm->regionA().chrom, QStringLiteral("chr1"));
    }

    // Three orientation clicks within a second: three turns, one refetch one
    // second after the third, also when the bar is gone by then.
    void orientationRefetch_data()
    {
        QTest::addColumn<bool>("destroyBar");
        QTest::newRow("bar kept") << false;
        QTest::newRow("bar destroyed") << true;
    }
    void orientationRefetch()
    {
        QFETCH(bool, destroyBar);
        TileService service;
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        // The orientation buttons are hidden in single mode, so the clicks need multi mode.
        vm->setViewMode(ViewMode::multi);
        vm->setRegionA({"chr1", 1000000, 2000000, false});
        vm->setRegionB({"chr3", 1000000, 2000000, false});
        // A plain pointer, as one row deletes the bar midway and the other at the end. The model
        // outlives it in both.
        auto *bar = new RegionAxisBar(vm.get());
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        OrientationButton *button = bar->orientationButton(Side::A);
        QVERIFY(button->isVisible());
        QElapsedTimer clock;
        clock.start();
        qint64 lastClick = 0;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(button, Qt::LeftButton);
            lastClick = clock.elapsed();
            // Clicks 1, 2 and 3 give reversed, forward and reversed. The odd number leaves A
            // turned, so the refetch has a real change to fetch for.
            QCOMPARE(vm->regionA().reversed, i % 2 == 0);
            QCOMPARE(bar->text(Side::A), vm->regionA().reversed ? QStringLiteral("chr1:2,000,000-1,000,000")
                                                                : QStringLiteral("chr1:1,000,000-2,000,000"));
            // The pauses keep the clicks well within a second of each other, so every click
            // restarts the wait before it can run out.
            QTest::qWait(150);
        }
        if (destroyBar)
            delete bar;
        QCOMPARE(tileRequests(service), 0);
        QTRY_VERIFY_WITH_TIMEOUT(tileRequests(service) >= 1, 5000);
        // Measured from the last click, not the first. The bound lies below one second because
        // timers may fire slightly early.
        QVERIFY(clock.elapsed() - lastClick >= 900);
        // Longer than the wait itself, so a refetch left over from an earlier click would have
        // shown up by now.
        QTest::qWait(1200);
        // One fetch only: a single batch request in multi mode.
        QCOMPARE(count(service, "/tiles"), 1);
        if (!destroyBar)
            delete bar;
    }

    // The flash on a change of the flag, whatever caused it, and its restart.
    void orientationFlash()
    {
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        vm->setViewMode(ViewMode::multi);
        RegionAxisBar bar(vm.get());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        OrientationButton *button = bar.orientationButton(Side::B);
        // The button starts without any word; the first change of the flag brings one.
        QVERIFY(!button->flashText());
        RegionSpec b = vm->regionB();
        b.reversed = true;
        // The flag is changed on the model directly, which shows that the button follows the model
        // and not its own clicks.
        vm->setRegionB(b); // not from the button
        QCOMPARE(button->flashText(), std::optional<QString>("Reverse"));
        QVERIFY(button->isFadePending());
        QTRY_COMPARE(button->flashOpacity(), 1.0);
        // Uses up part of the first hold. If the second change did not restart it, the fade would
        // begin about 300 ms too early and the time check below would fail.
        QTest::qWait(300);
        b.reversed = false;
        vm->setRegionB(b);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QCOMPARE(button->flashText(), std::optional<QString>("Forward"));
        // The wait restarted: the fade-out begins a whole hold after the second
        // change (coarse timers may fire up to 5% early), never sooner.
        QVERIFY(button->isFadePending());
        QTRY_VERIFY_WITH_TIMEOUT(!button->isFadePending(), 10000);
        // 95 percent covers a coarse timer's early firing, and the extra millisecond covers
        // rounding in the elapsed time.
        QVERIFY2(sinceSecond.elapsed() >= OrientationButton::flashHoldMs * 95 / 100 - 1,
                 qPrintable(QString::number(sinceSecond.elapsed())));
        QTRY_COMPARE(button->flashOpacity(), 0.0);
        QVERIFY(!button->isFadePending());
        // The word stays set after the fade; the opacity alone hides it.
        QCOMPARE(button->flashText(), std::optional<QString>("Forward"));
        // The label lies over other controls even while invisible, so it has to let clicks
        // through.
        QVERIFY(button->flashLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void layoutByMode()
    {
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        RegionAxisBar bar(vm.get());
        bar.resize(1000, RegionAxisBar::barHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QVERIFY(bar.splitButton()->isVisible());
        QVERIFY(!bar.row(Side::B)->isVisible());
        // The buttons are found by object name. A renamed one would give a null pointer here and
        // crash the test instead of failing it.
        QVERIFY(!bar.findChild<QWidget *>("rotateButton")->isVisible());
        QVERIFY(!bar.findChild<QWidget *>("expandButtonA")->isVisible());
        QVERIFY(bar.findChild<QWidget *>("regionLinkA")->isVisible());
        QVERIFY(!bar.orientationButton(Side::A)->isVisible());
        // Row A takes the left half.
        QVERIFY(bar.row(Side::A)->mapTo(&bar, QPoint(bar.row(Side::A)->width(), 0)).x() < bar.width() / 2);
        // The switch to multi swaps the visible controls at once; the checks that follow do not
        // wait.
        vm->setViewMode(ViewMode::multi);
        QVERIFY(!bar.splitButton()->isVisible());
        QVERIFY(bar.row(Side::B)->isVisible());
        QVERIFY(bar.findChild<QWidget *>("rotateButton")->isVisible());
        QVERIFY(bar.findChild<QWidget *>("expandButtonA")->isVisible());
        QVERIFY(bar.findChild<QWidget *>("expandButtonB")->isVisible());
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Lets the palette change reach the widgets before the picture is taken. The pictures
            // go to the temporary folder and are not checked.
            QCoreApplication::processEvents();
            bar.grab().save(QDir::temp().filePath(dark ? "h3-axisbar-dark.png" : "h3-axisbar-light.png"));
        }
        ui::applyAppearance(false);
        QVERIFY(bar.orientationButton(Side::A)->isVisible());
        // Row B mirrored: the field's text is trailing-aligned.
        QVERIFY(bar.field(Side::B)->alignment() & Qt::AlignRight);
        QCOMPARE(bar.field(Side::A)->placeholder(),
                 QStringLiteral("chr1, chr1:1,000-2,000, or HUGO symbol (\"KRAS\")"));
    }

    void splitButtonStates()
    {
        std::unique_ptr<MultiRegionViewModel> vm(makeVm());
        RegionAxisBar bar(vm.get());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        SplitRegionButton *split = bar.splitButton();
        // The resting look, small and faint. iconScale() and iconOpacity() give the values aimed
        // at, while shownScale() gives what the animation has reached so far.
        QCOMPARE(split->iconScale(), 0.74);
        QCOMPARE(split->iconOpacity(), 0.35);
        QTest::mouseMove(split->button());
        QTRY_VERIFY(split->isHovering());
        // The target changes as soon as hovering is noticed, so it is compared directly; the shown
        // scale has to catch up and is retried.
        QCOMPARE(split->iconScale(), 0.9);
        QCOMPARE(split->iconOpacity(), 1.0);
        QTRY_COMPARE(split->shownScale(), 0.9);
        QTest::mousePress(split->button(), Qt::LeftButton);
        QVERIFY(split->isPressed());
        // Pressing brings the icon back to its small size but keeps it fully opaque, which sets it
        // apart from the resting look.
        QCOMPARE(split->iconScale(), 0.74);
        QCOMPARE(split->iconOpacity(), 1.0);
        // Loading starts between press and release, so the click completes while the model is busy
        // and must be dropped at that point.
        vm->setIsLoading(true);
        QTest::mouseRelease(split->button(), Qt::LeftButton);
        // Loading: rest look, and the click did nothing.
        QCOMPARE(split->iconScale(), 0.74);
        QCOMPARE(split->iconOpacity(), 0.35);
        QVERIFY(!vm->isInSplitTransition());
        vm->setIsLoading(false);
        // During the transition the caption tells what is going on and the icon pulses. Both end
        // with the flag, not with a timer.
        vm->setIsInSplitTransition(true);
        QCOMPARE(split->captionLabel()->text(), QStringLiteral("Splitting the current view into two regions"));
        QVERIFY(split->isPulsing());
        QTRY_VERIFY(split->pulsePhase() > 0.5);
        // Past half of the pulse the icon must be larger than at rest, which shows that the phase
        // really drives the drawn size.
        QVERIFY(split->shownScale() > 0.74);
        vm->setIsInSplitTransition(false);
        QVERIFY(!split->isPulsing());
        QCOMPARE(split->captionLabel()->text(), QStringLiteral("Split the current view into two regions"));
    }

    void splitArrowsIconGeometry()
    {
        QImage img(26, 15, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled before painting; white also makes
        // the gray values below meaningful.
        img.fill(Qt::white);
        QPainter p(&img);
        paintSplitArrowsIcon(p, QRectF(0, 0, 26, 15), Qt::black);
        // The painter has to be finished before the pixels are read.
        p.end();
        // The bar at x = 13 from y = 1.2 to 13.8; nothing beside it at the top.
        QVERIFY(qGray(img.pixel(13, 2)) < 128);
        QVERIFY(qGray(img.pixel(13, 12)) < 128);
        QVERIFY(qGray(img.pixel(6, 2)) > 200);
        // Both heads' tips near 0.42 w and 0.96 w on the middle line.
        QVERIFY(qGray(img.pixel(10, 7)) < 128);
        // The tips fall at 0.42 x 26 = 10.9 and 0.96 x 26 = 25.0, just under 25, so the pixels to
        // read are 10 and 24. Half of the height of 15 is 7.5, which is row 7.
        QVERIFY(qGray(img.pixel(24, 7)) < 128);
    }
};

KESTRINE_TEST(RegionAxisBarTest)
#include "tst_RegionAxisBar.moc"
