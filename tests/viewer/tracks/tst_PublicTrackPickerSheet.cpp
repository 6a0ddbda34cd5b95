/*
 * Checks the sheet for picking public reference tracks, from the plain grouping of catalogue
 * records up to the real window driven by mouse and keys. Data runs from a scripted server through
 * the fixture's store into the sheet's tree model, and applying the picks writes them to the view
 * model and to the stored id list. The catalogue arrives asynchronously, so tests poll the store's
 * state, the Apply button or the body page before they touch a row; page 0 is loading, 1 failed
 * and 2 the tracks.
 */
#include "TestMain.h"

#include "Await.h"
#include "CatalogFixture.h"
#include "SheetFit.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "viewer/tracks/PublicTrackPickerSheet.h"
#include "viewer/tracks/ReferenceTracksHeader.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using backend::Reply;
using Kind = PublicCatalogStore::State::Kind;
using namespace std::chrono_literals;

namespace {

// Derives the other texts from the id: track("k27", "histone_chip") gets the display name "K27",
// the file "k27.bw" and no short label.
PublicTrack track(const QString &id, const QString &category, std::optional<QString> shortLabel = {})
{
    return PublicTrack{id, id.toUpper(), std::move(shortLabel), category, {}, {}, {}, id + ".bw", {}};
}

// "key: cell line [tracks] | cell line [tracks]" per group, in order.
QStringList describe(const std::vector<AssayGroup> &groups)
{
    QStringList out;
    for (const AssayGroup &g : groups) {
        QStringList entries;
        for (const AssayCellLineEntry &e : g.byCellLine) {
            QStringList ids;
            for (const PublicTrack &t : e.tracks)
                ids << t.id;
            entries << e.cellLine.displayName + " [" + ids.join(',') + "]";
        }
        out << g.key + ": " + entries.join(" | ");
    }
    return out;
}

// The three empty fields include the catalogue id, and its absence is what marks the track as the
// user's own: applying picks keeps such tracks and replaces the others.
ChipTrackDef ownTrack(const QString &name) { return ChipTrackDef{name, Qt::red, name + ".bw", {}, {}, {}}; }

QStringList names(const MultiRegionViewModel &vm)
{
    QStringList out;
    for (const ChipTrackDef &t : vm.userBigWigTracks())
        out << t.name;
    return out;
}

} // namespace

class PublicTrackPickerSheetTest : public QObject {
    Q_OBJECT

    // Shows a sheet for vm and waits until the catalogue is on it.
    static std::unique_ptr<PublicTrackPickerSheet> showSheet(CatalogFixture &f, MultiRegionViewModel *vm)
    {
        // No parent is given, so the returned pointer is the sole owner. The sheet comes back
        // right after show(), while the catalogue may still be on its way; callers that click rows
        // first wait for the Apply button to be enabled.
        auto sheet = std::make_unique<PublicTrackPickerSheet>(f.store.get(), vm);
        sheet->show();
        return sheet;
    }
    // Walks the three levels of the model, assay group, cell line and track, and returns the first
    // row with the id. An unknown id gives an invalid index, on which clickRow then fails its
    // check.
    static QModelIndex findTrackRow(const ReferenceTrackPickerModel &m, const QString &referenceID)
    {
        for (int g = 0; g < m.rowCount(); ++g)
            for (int c = 0; c < m.rowCount(m.index(g, 0)); ++c) {
                const QModelIndex cell = m.index(c, 0, m.index(g, 0));
                for (int t = 0; t < m.rowCount(cell); ++t)
                    if (m.referenceID(m.index(t, 0, cell)) == referenceID)
                        return m.index(t, 0, cell);
            }
        return {};
    }
    static void clickRow(PublicTrackPickerSheet &sheet, const QModelIndex &index)
    {
        QTreeView *tree = sheet.treeView();
        // Without scrolling, a row below the visible part would get a rectangle outside the
        // viewport and the click would miss it. visualRect counts in viewport coordinates, hence
        // the click on viewport() and not on the tree.
        tree->scrollTo(index);
        const QRect r = tree->visualRect(index);
        QVERIFY(r.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    }

private slots:
    void groups()
    {
        std::vector<PublicCellLine> lines;
        // The records cover a missing source, a named one and an empty one: a missing source reads
        // "Public", while the empty string of A549 is kept as it is.
        lines.push_back({"huvec", "HUVEC", {}, {}, {track("k27", "histone_chip"), track("ctcf", "tf_chip")}});
        // Only known category spellings get a nicer name: "atac" becomes ATAC-Seq, while "ATAC"
        // and "chip_seq" stay as written. The lookup is therefore case-sensitive, and y lands in a
        // group apart from atac.
        lines.push_back({"k562", "K562", {}, "ENCODE",
                         {track("atac", "atac"), track("wgbs", "wgbs"), track("x", "chip_seq"), track("y", "ATAC")}});
        lines.push_back({"a549", "A549", {}, "", {track("k4", "histone_chip")}});
        lines.push_back({"bj", "BJ", {}, {}, {track("k9", "histone_chip")}});
        // A second record with the id huvec joins the first one: k36 is appended after k27 and the
        // name "HUVEC again" is dropped.
        lines.push_back({"huvec", "HUVEC again", {}, {}, {track("k36", "histone_chip")}});
        // The id aaa would sort first and the name Zeta sorts last, so the expected order BJ,
        // HUVEC, Zeta shows that cell lines go by display name.
        lines.push_back({"aaa", "Zeta", {}, {}, {track("k1", "histone_chip")}});
        // Keys sort by character code: the one with the empty source comes first because it begins
        // with a space, and lower-case "chip_seq" follows "WGBS".
        const QStringList expected{
            QString::fromUtf8(" — ChIP-Seq: A549 [k4]"),
            QString::fromUtf8("ENCODE — ATAC: K562 [y]"),
            QString::fromUtf8("ENCODE — ATAC-Seq: K562 [atac]"),
            QString::fromUtf8("ENCODE — WGBS: K562 [wgbs]"),
            QString::fromUtf8("ENCODE — chip_seq: K562 [x]"),
            QString::fromUtf8("Public — ChIP-Seq: BJ [k9] | HUVEC [k27,k36] | Zeta [k1]"),
            QString::fromUtf8("Public — TF ChIP-Seq: HUVEC [ctcf]"),
        };
        const auto built = assayGroups(lines);
        QCOMPARE(describe(built), expected);
        const AssayGroup &chip = built[5];
        QCOMPARE(chip.trackCount(), 4);
        QCOMPARE(chip.displayName, chip.key);
        QCOMPARE(chip.byCellLine[1].cellLine.displayName, "HUVEC"); // the first record stands for merged ids
    }

    void applyCases()
    {
        CatalogFixture f;
        f.store->load();
        QTRY_COMPARE_WITH_TIMEOUT(f.store->state().kind, Kind::loaded, 10000);
        const PublicCatalog &catalog = *f.store->state().catalog;
        auto vm = CatalogFixture::makeViewModel();
        // The catalogue track sits between two own tracks given out of order, so the next result
        // shows both its removal and the name order of own tracks.
        vm->setUserBigWigTracks({ownTrack("zz mine"), makeReferenceTrack(catalog.cellLines[0], catalog.cellLines[0].tracks[0],
                                                                         "huvec/h3k4me3"), ownTrack("aa mine")});

        // Nothing picked: every catalogue track goes, own tracks stay, "[]" is stored.
        applyReferenceTrackPicks(catalog, {}, *vm);
        QCOMPARE(names(*vm), (QStringList{"aa mine", "zz mine"}));
        QCOMPARE(f.storedIDs(), "[]");

        // Picks in any order; an unresolved id is stored, not added; a track
        // without a short label is named by its display name.
        const QSet<QString> picks{"k562/dnase", "huvec/h3k27ac", "gone/track", "huvec/h3k4me3", "k562/ctcf"};
        applyReferenceTrackPicks(catalog, picks, *vm);
        // Catalogue tracks come before own ones and in an order of their own: H3K4me3 precedes
        // H3K27ac, which plain text order would reverse.
        QCOMPARE(names(*vm), (QStringList{"H3K4me3 HUVEC", "H3K27ac HUVEC", "CTCF K562", "DNase I hypersensitivity K562",
                                          "aa mine", "zz mine"}));
        // The stored array is in text order, here h3k27ac before h3k4me3, so the same picks give
        // the same string whatever order the QSet yields.
        QCOMPARE(f.storedIDs(), R"(["gone/track","huvec/h3k27ac","huvec/h3k4me3","k562/ctcf","k562/dnase"])");
        QTRY_VERIFY_WITH_TIMEOUT(f.bigWigRequests() >= 4, 10000);

        // Applying the same picks again adds nothing twice.
        applyReferenceTrackPicks(catalog, picks, *vm);
        QCOMPARE(vm->userBigWigTracks().size(), size_t(6));
    }

    // In a window of 1280 x 800 and in one of the main window's least size,
    // with the catalogue on it.
    void fitsItsWindow_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("least, 1100x500") << QSize(1100, 500);
    }
    void fitsItsWindow()
    {
        QFETCH(QSize, windowSize);
        CatalogFixture f;
        auto vm = CatalogFixture::makeViewModel();
        // The window is declared after the store and the view model, so it and a child sheet still
        // alive are destroyed before the objects the sheet points to.
        QWidget window;
        window.resize(windowSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sheet = new PublicTrackPickerSheet(f.store.get(), vm.get(), &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->findChild<QStackedWidget *>("body")->currentIndex(), 2, 10000);
        QTRY_COMPARE(testsupport::sheetMisfit(sheet, &window), QString());
        sheet->reject();
    }

    void everyShowingFetchesAgain()
    {
        CatalogFixture f;
        f.store->load();
        QTRY_COMPARE_WITH_TIMEOUT(f.store->state().kind, Kind::loaded, 10000);
        auto vm = CatalogFixture::makeViewModel();
        // The counter starts at 2 because the load above was request 1; a sheet that reused the
        // loaded catalogue would leave the count at 1.
        for (int showing = 2; showing <= 3; ++showing) {
            auto sheet = showSheet(f, vm.get());
            auto *body = sheet->findChild<QStackedWidget *>("body");
            QCOMPARE(body->currentIndex(), 0); // "Loading catalog…" first, even when loaded before
            QVERIFY(!sheet->findChild<QPushButton *>("applyButton")->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(body->currentIndex(), 2, 10000);
            QCOMPARE(f.catalogRequests(), showing);
        }
    }

    void picksUnselectAllAndApplyWithReturn()
    {
        CatalogFixture f;
        auto vm = CatalogFixture::makeViewModel();
        // Decoding the demo catalogue directly gives its tracks before the store has loaded
        // anything, so the view model can be filled before the sheet opens.
        const PublicCatalog catalog = json::decode<PublicCatalog>(backend::demoPublicCatalog());
        vm->setUserBigWigTracks({makeReferenceTrack(catalog.cellLines[0], catalog.cellLines[0].tracks[2], "huvec/h3k27ac"),
                                 ownTrack("mine")});
        auto sheet = showSheet(f, vm.get());
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QPushButton *>("applyButton")->isEnabled(), 10000);
        // The picks start from the catalogue tracks already in the view model; the track "mine"
        // has no catalogue id and is not counted.
        QCOMPARE(sheet->footerText(), "1 selected");
        ReferenceTrackPickerModel *m = sheet->model();

        // Clicks on track rows pick; on a group row collapse and expand it.
        clickRow(*sheet, findTrackRow(*m, "k562/ctcf"));
        // This track was picked from the start, so the click takes it off and leaves k562/ctcf
        // alone in the set.
        clickRow(*sheet, findTrackRow(*m, "huvec/h3k27ac"));
        QCOMPARE(m->pickedIDs(), QSet<QString>{"k562/ctcf"});
        const QModelIndex group = m->index(0, 0);
        const QModelIndex firstCellLine = m->index(0, 0, group);
        sheet->treeView()->collapse(firstCellLine);
        clickRow(*sheet, group);
        QVERIFY(!sheet->treeView()->isExpanded(group));
        clickRow(*sheet, group);
        QVERIFY(sheet->treeView()->isExpanded(group));
        QVERIFY(!sheet->treeView()->isExpanded(firstCellLine)); // kept its own state
        clickRow(*sheet, firstCellLine);
        QVERIFY(sheet->treeView()->isExpanded(firstCellLine));

        // Unselect All empties the picks and disables itself.
        auto *unselect = sheet->findChild<QPushButton *>("unselectAllButton");
        QVERIFY(unselect->isEnabled());
        QTest::mouseClick(unselect, Qt::LeftButton);
        QCOMPARE(sheet->footerText(), "0 selected");
        QVERIFY(!unselect->isEnabled());

        clickRow(*sheet, findTrackRow(*m, "k562/atac"));
        QPointer<PublicTrackPickerSheet> alive(sheet.get());
        QTest::keyClick(sheet.get(), Qt::Key_Return);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(f.storedIDs(), R"(["k562/atac"])");
        QCOMPARE(catalogIDs(*vm), (QStringList{"k562/atac", "-"}));
    }

    void escapeWritesNothing()
    {
        CatalogFixture f;
        auto vm = CatalogFixture::makeViewModel();
        auto sheet = showSheet(f, vm.get());
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QPushButton *>("applyButton")->isEnabled(), 10000);
        clickRow(*sheet, findTrackRow(*sheet->model(), "huvec/h3k4me1"));
        QCOMPARE(sheet->footerText(), "1 selected");
        // Picks live in the sheet's model until they are applied, so cancelling must leave the
        // view model silent.
        QSignalSpy changed(vm.get(), &MultiRegionViewModel::userBigWigTracksChanged);
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!f.storedIDs());
    }

    void failureShowsTheTextAndRetries()
    {
        // With false the fixture leaves the catalogue replies to the test. They are used in order:
        // the 503 answers the first showing, the demo catalogue the retry.
        CatalogFixture f(false);
        f.server.script("GET", "/public_catalog",
                        {Reply::json("{}", 503), Reply::json(backend::demoPublicCatalog())});
        auto vm = CatalogFixture::makeViewModel();
        auto sheet = showSheet(f, vm.get());
        auto *body = sheet->findChild<QStackedWidget *>("body");
        QTRY_COMPARE_WITH_TIMEOUT(body->currentIndex(), 1, 10000);
        QCOMPARE(sheet->findChild<QLabel *>("failedText")->text(), "sidecar /public_catalog returned status 503");
        QCOMPARE(sheet->findChild<QLabel *>("failedText")->textFormat(), Qt::PlainText);
        QTest::keyClick(sheet.get(), Qt::Key_Return); // Apply is disabled: nothing happens
        QVERIFY(sheet->isVisible());
        QTest::mouseClick(sheet->findChild<QPushButton *>("retryButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(body->currentIndex(), 2, 10000);
    }

    void looksRightLightAndDark()
    {
        CatalogFixture f;
        auto vm = CatalogFixture::makeViewModel();
        for (bool dark : {false, true}) {
            // The appearance is set before the sheet is built and first painted. Nothing is
            // applied in either round, so the view model stays empty and the click picks the row
            // both times instead of unpicking it.
            ui::applyAppearance(dark);
            auto sheet = showSheet(f, vm.get());
            QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
            QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QPushButton *>("applyButton")->isEnabled(), 10000);
            clickRow(*sheet, findTrackRow(*sheet->model(), "huvec/h3k27ac"));
            const QImage img = sheet->grab().toImage();
            if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
                img.save(QStringLiteral("%1/picker-%2.png").arg(qEnvironmentVariable("KESTRINE_SCREENSHOTS"),
                                                                 dark ? "dark" : "light"));
            // The picked row's check is drawn in the navy accent, and the rows are painted at all.
            const QRect row = sheet->treeView()->visualRect(findTrackRow(*sheet->model(), "huvec/h3k27ac"));
            // The row is in viewport coordinates and the image shows the whole sheet, so the
            // corner is moved into the sheet's system before pixels are read.
            const QPoint origin = sheet->treeView()->viewport()->mapTo(sheet.get(), row.topLeft());
            const QColor navy = ui::Color::brandNavy.resolved(dark);
            bool found = false;
            // Scans a strip 12 logical pixels wide, starting 50 from the row's left edge, and
            // stops at the first match. Positions are multiplied by the device pixel ratio: 60
            // becomes pixel 120 at a ratio of 2. Red and blue may each differ by up to 11.
            for (int x = origin.x() + 50; x < origin.x() + 62 && !found; ++x)
                for (int y = origin.y(); y < origin.y() + row.height() && !found; ++y)
                    found = qAbs(img.pixelColor(x * img.devicePixelRatio(), y * img.devicePixelRatio()).blue() -
                                 navy.blue()) < 12 &&
                            qAbs(img.pixelColor(x * img.devicePixelRatio(), y * img.devicePixelRatio()).red() -
                                 navy.red()) < 12;
            QVERIFY2(found, dark ? "dark" : "light");
        }
        ui::applyAppearance(false);
    }

    void headerOpensTheSheetWithoutASecondFetch()
    {
        // The first reply is held back 600 ms so that the store is still loading when the button
        // is clicked below; the sheet's own fetch gets the second reply.
        CatalogFixture f(false);
        f.server.script("GET", "/public_catalog",
                        {Reply::json(backend::demoPublicCatalog()).after(600ms), Reply::json(backend::demoPublicCatalog())});
        auto vm = CatalogFixture::makeViewModel();
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *spacer = new QWidget(&panel);
        // The spacer's height fixes where the header begins: growing from 40 to 90 must move the
        // reported top by exactly 50.
        spacer->setFixedHeight(40);
        layout->addWidget(spacer);
        auto *header = new ReferenceTracksHeader(f.store.get(), vm.get(), &panel, &panel);
        layout->addWidget(header);
        layout->addStretch();
        panel.resize(500, 300);
        QSignalSpy tops(header, &ReferenceTracksHeader::topBoundaryChanged);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTRY_VERIFY(!tops.isEmpty());
        QCOMPARE(tops.last().at(0).toInt(), header->topBoundary());
        const int before = header->topBoundary();

        // A layout change moves the rule: its new top is reported.
        spacer->setFixedHeight(90);
        QTRY_COMPARE(tops.last().at(0).toInt(), before + 50);
        QCOMPARE(header->button()->toolTip(), "Add ChIP-seq / reference tracks from the curated public catalog");
        if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
            for (bool dark : {false, true}) {
                ui::applyAppearance(dark);
                QCoreApplication::processEvents();
                header->grab().save(QStringLiteral("%1/header-%2.png")
                                        .arg(qEnvironmentVariable("KESTRINE_SCREENSHOTS"), dark ? "dark" : "light"));
            }
        ui::applyAppearance(false);

        f.store->load();
        QCOMPARE(f.store->state().kind, Kind::loading);
        // The first request must have reached the server before the click, or replacing it could
        // cancel it uncounted and the total below would not be 2.
        QTRY_COMPARE_WITH_TIMEOUT(f.catalogRequests(), 1, 10000);
        QTest::mouseClick(header->button(), Qt::LeftButton);
        PublicTrackPickerSheet *sheet = panel.findChild<PublicTrackPickerSheet *>();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QTRY_COMPARE_WITH_TIMEOUT(f.store->state().kind, Kind::loaded, 10000);
        QCOMPARE(f.catalogRequests(), 2); // the sheet's reload replaced the running fetch
        // Deletion on close is left to the event loop, so the test polls this pointer, which turns
        // null once the sheet is gone.
        QPointer<PublicTrackPickerSheet> alive(sheet);
        sheet->reject();
        QTRY_VERIFY(!alive); // deleted on close
    }
};

KESTRINE_TEST(PublicTrackPickerSheetTest)
#include "tst_PublicTrackPickerSheet.moc"
