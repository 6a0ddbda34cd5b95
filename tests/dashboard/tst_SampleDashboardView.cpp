/*
 * Tests the dashboard widget of one sample against the AppState it watches: which sections it
 * builds, how the genome panel follows its setting, how published edits, annotations and records
 * are taken in place, when the tables get their rows, and when the chat drawer shows. A test
 * prepares a state, either bare through Local or with a demo sample open, builds the view on it,
 * then changes the state or scrolls and reads the result back from the view. Small tables below
 * the fold fill during the scroll itself, large ones later through a worker, so the large-table
 * tests wait on the view's pending flags before they compare.
 */
#include "TestMain.h"
#include "DashboardDemo.h"
#include "HeldWorkers.h"

#include "dashboard/SampleDashboardView.h"
#include "dashboard/SampleInfoCard.h"
#include "ui/Appearance.h"
#include "ui/HoverableTextButton.h"
#include "dashboard/VariantColumnSets.h"
#include "dashboard/VariantRows.h"
#include "dashboard/VariantTableModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using infocard::EditableInfoRow;

namespace {

const QUuid idA = QUuid::fromString(QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"));

// Only the number of rows matters here. With 0 the result still is a table with a header, which
// the view treats differently from having no table at all.
VariantTable table(int rows)
{
    VariantTable t;
    t.header = {"chrom"};
    for (int i = 0; i < rows; ++i)
        t.data.append(TableRow{{"chrom", "chr1"}});
    return t;
}

// A genome view that names itself and its model.
QWidget *namedView(const QString &name, IdeogramViewModel *ideogram, QWidget *parent)
{
    auto *w = new QLabel(name, parent);
    w->setObjectName(name);
    // Stored as a plain QObject pointer because the tests read it back as one and compare
    // addresses to see which model the panel was given.
    w->setProperty("model", QVariant::fromValue(static_cast<QObject *>(ideogram)));
    w->setMinimumHeight(120);
    return w;
}

// Replaces the genome and chat panels with labels that can be recognised by object name.
// genomeLoadPerState leaves these out, so there the view works with its own panels.
SampleDashboardView::Panels panels()
{
    SampleDashboardView::Panels p;
    p.ideogram = [](AppState *, IdeogramViewModel *m, QWidget *parent) { return namedView("ideogramView", m, parent); };
    p.linkageMap = [](AppState *, IdeogramViewModel *m, QWidget *parent) { return namedView("linkageView", m, parent); };
    p.chatPanel = [](ChatStore *, const QString &name, QWidget *parent) {
        auto *w = new QLabel(name, parent);
        w->setObjectName("testChatPanel");
        return w;
    };
    return p;
}

// A note on one SNV row, which puts the row's edit icon on.
VariantEdit snvNote(const QString &key)
{
    // The key is the table's prefix and the row's index in the record, so "snv_indel:2" is the
    // third SNV row.
    VariantEdit e;
    e.resultType = "snv_indel";
    e.variantKey = key;
    e.notes = "check the depth";
    return e;
}

// The order of the members matters: the fixture has to exist before the state is made from it, and
// it is destroyed after the state.
struct Local {
    AppFixture f;
    std::unique_ptr<AppState> state = f.makeState();
};

} // namespace

class SampleDashboardViewTest : public QObject {
    Q_OBJECT

private slots:
    void composition_data()
    {
        QTest::addColumn<bool>("record");
        QTest::addColumn<int>("svRows"); // -1: no table
        QTest::addColumn<bool>("cnv");
        QTest::addColumn<bool>("snv");
        QTest::addColumn<bool>("drawerFlag");
        QTest::addColumn<QStringList>("sections");
        // The records name no contact map: the genome load says so above the cards.
        const QStringList head{"dashboardError", "sampleInfoCard", "genomePanel"};
        QTest::newRow("no record") << false << -1 << false << false << true << QStringList{};
        QTest::newRow("only SNV table") << true << -1 << false << true << false << head + QStringList{"snvSection"};
        // An SV table without rows still brings both SV sections; without the table neither is
        // built, as in the row above.
        QTest::newRow("empty SV table") << true << 0 << false << false << false
                                        << head + QStringList{"annotatedSection", "svSection"};
        QTest::newRow("all tables, drawer flag without store")
            << true << 3 << true << true << true
            << head + QStringList{"annotatedSection", "svSection", "cnvSection", "snvSection"};
    }
    void composition()
    {
        QFETCH(bool, record);
        QFETCH(int, svRows);
        QFETCH(bool, cnv);
        QFETCH(bool, snv);
        QFETCH(bool, drawerFlag);
        QFETCH(QStringList, sections);
        Local l;
        if (record) {
            SampleInfo info;
            info.sampleName = "S";
            if (svRows >= 0)
                info.results.svs = table(svRows);
            if (cnv)
                info.results.cnv = table(2);
            if (snv)
                info.results.snvIndel = table(2);
            l.state->setSampleInfo(info);
            l.state->setCurrentCloudSampleId(idA);
        }
        // The record and the flag are in the state before the view exists, so this tests what the
        // constructor builds rather than how it reacts to later changes.
        l.state->setSampleChatPanelOpen(drawerFlag);
        SampleDashboardView view(l.state.get(), panels());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.sections(), sections);
        QCOMPARE(view.card() != nullptr, record);
        // The last case sets the drawer flag, but no chat store was asked for, so neither the
        // drawer nor a panel may appear.
        QVERIFY(!view.drawerShown());
        QVERIFY(!view.chatPanel());
        if (record)
            QCOMPARE(view.svDisplayRows().size(), std::max(svRows, 0));
    }

    void genomeToggle_data()
    {
        QTest::addColumn<QVariant>("setting"); // invalid: absent
        QTest::addColumn<bool>("linkage");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("ideogram") << QVariant("ideogram") << false;
        QTest::newRow("linkage") << QVariant("linkage") << true;
        // The setting is matched exactly: a different letter case counts as unknown and gives the
        // ideogram, like an absent setting.
        QTest::newRow("other text") << QVariant("Linkage") << false;
    }
    void genomeToggle()
    {
        QFETCH(QVariant, setting);
        QFETCH(bool, linkage);
        Local l;
        // For the absent case the key is left unset instead of being written with an invalid
        // value.
        if (setting.isValid())
            l.f.settings.setValue(SampleDashboardView::genomeViewKey, setting);
        SampleInfo info;
        info.sampleName = "S";
        l.state->setSampleInfo(info);
        SampleDashboardView view(l.state.get(), panels());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.genomeTitle(), linkage ? QStringLiteral("Kestrine Linkage Map") : QStringLiteral("Kestrine Ideogram"));
        QCOMPARE(view.genomeToggle()->title(), linkage ? QStringLiteral("Switch to Kestrine Ideogram")
                                                       : QStringLiteral("Switch to Kestrine Linkage Map"));
        QCOMPARE(view.genomeView()->objectName(), linkage ? QStringLiteral("linkageView") : QStringLiteral("ideogramView"));
        QCOMPARE(view.genomeView()->property("model").value<QObject *>(), l.state->ideogramVM());
        // The click has to do both: write the other choice to the settings and swap the panel at
        // once, without a turn of the event loop.
        QTest::mouseClick(view.genomeToggle(), Qt::LeftButton);
        QCOMPARE(l.f.settings.stringValue(SampleDashboardView::genomeViewKey),
                 linkage ? QStringLiteral("ideogram") : QStringLiteral("linkage"));
        QCOMPARE(view.genomeView()->objectName(), linkage ? QStringLiteral("ideogramView") : QStringLiteral("linkageView"));
        // A change from elsewhere is followed too.
        l.f.settings.setValue(SampleDashboardView::genomeViewKey, "linkage");
        // In the case that began with linkage the click has just switched to the ideogram, so here
        // the outside write really changes the panel back.
        QCOMPARE(view.genomeView()->objectName(), QStringLiteral("linkageView"));
    }

    // A new genome-wide model (another open or close) is rebound, never kept.
    void rebindsNewIdeogramModel()
    {
        Local l;
        SampleInfo info;
        info.sampleName = "S";
        l.state->setSampleInfo(info);
        SampleDashboardView view(l.state.get(), panels());
        auto *next = new IdeogramViewModel;
        l.state->setIdeogramVM(next);
        // No event is processed after the model is set, so the panel must already hold the new
        // model when the setter returns.
        QCOMPARE(view.genomeView()->property("model").value<QObject *>(), next);
    }

    void bandTables()
    {
        IdeogramViewModel empty;
        // Without a second model there is nothing to fall back on, and the missing pointer must be
        // tolerated.
        QVERIFY(SampleDashboardView::bandTables(&empty, nullptr).isEmpty());
        auto *vm = new MultiRegionViewModel("s3://demo", {100'000}, ChromSizes{{"chr9", 138'394'717}}, {"chr9"},
                                            QStringLiteral("hg38"), std::nullopt, std::nullopt);
        // The genome-wide model has no bands yet, so they come from the region model, which has
        // those of chr9 as soon as it is constructed.
        QVERIFY(SampleDashboardView::bandTables(&empty, vm).contains("chr9"));
        // Created without a parent, so the test deletes it itself.
        delete vm;
    }

    // Shown: an idle or failed genome-wide load starts (again); loading or loaded, nothing.
    void genomeLoadPerState()
    {
        DashboardDemo demo(true, true);
        using namespace std::chrono_literals;
        // Set before the sample is opened, so that the requests made by the opening itself run
        // into the error.
        demo.faults->fail("/info", {}, backend::Reply::json("{\"detail\":\"down\"}", 500));
        demo.open(demo.sampleA);
        IdeogramViewModel *ideogram = demo.state->ideogramVM();
        using Case = IdeogramViewModel::LoadState::Case;
        QTRY_VERIFY(ideogram->loadState().is(Case::failed));
        // The open asks twice: the contact map's warm-up and the genome-wide load.
        const int opened = 2;
        QTRY_COMPARE(demo.f.server.count("GET", "/info"), opened);

        auto show = [&] {
            auto view = std::make_unique<SampleDashboardView>(demo.state.get());
            view->show();
            // Gives a load that the show would start the chance to do so before the requests are
            // counted.
            QCoreApplication::processEvents();
            return view;
        };
        // Failed: retried.
        demo.faults->clear();
        // Holding the answer back for 1.5 seconds keeps the model in its loading state long enough
        // to check it and to show a second view meanwhile.
        demo.faults->delay("/info", {}, 1500ms);
        auto first = show();
        QTRY_COMPARE(demo.f.server.count("GET", "/info"), opened + 1);
        QVERIFY(ideogram->loadState().is(Case::loading));
        // The view goes while its load is running. The load belongs to the model in the state and
        // carries on: it ends as loaded below without another request.
        first.reset();
        // Loading: nothing.
        auto second = show();
        QCOMPARE(demo.f.server.count("GET", "/info"), opened + 1);
        second.reset();
        // The whole demo genome: slow under the sanitizers on two busy cores.
        QTRY_VERIFY_WITH_TIMEOUT(ideogram->loadState().is(Case::loaded), 120000);
        // Loaded: nothing.
        auto third = show();
        QCOMPARE(demo.f.server.count("GET", "/info"), opened + 1);
        // The bands arrived with the load.
        QTRY_VERIFY(third->bands().contains("chr9"));
    }

    // Publishes of annotations, edits and the record update in place: an open
    // editor keeps its draft.
    void updatesInPlace()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        SampleDashboardView view(demo.state.get(), panels());
        view.resize(1000, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The edits arrive some time after the opening. Without this wait they could come in
        // between the snapshots taken below and the comparisons, and change rows that should stay
        // equal.
        QTRY_VERIFY(!demo.state->edits().isEmpty());
        // A QPointer turns null when its widget is destroyed, so a rebuilt card cannot pass for
        // the old one, even at the same address.
        QPointer<SampleInfoCard> card = view.card();
        auto *name = card->findChild<EditableInfoRow *>("nameRow");
        QTest::mouseClick(card->findChild<QToolButton *>("editNameButton"), Qt::LeftButton);
        card->findChild<QLineEdit *>("nameField")->setText("Draft");
        // Row 5 is not touched by the edit below, which is for row 1, so it must come out
        // identical.
        const TableRow before = view.svDisplayRows().at(5);
        QPointer<VariantTableView> svTable = view.svTable();
        QPointer<AnnotatedSVSection> section = view.annotatedSection();
        QVERIFY(svTable && section && view.cnvTable() && view.snvTable());
        // A search and a sort that the user has set would be lost if the table were built anew.
        svTable->setSearchText("chr");
        svTable->headerTap("Score");
        const QList<int> shown = svTable->displayedSourceOffsets();

        // The annotations, the record and the profile are handed back as they are, and only the
        // edits gain something. None of these calls may rebuild the view or close the name editor.
        demo.state->setAnnotations(demo.state->annotations());
        VariantEdits edits = demo.state->edits();
        VariantEdit e;
        e.resultType = "svs";
        e.variantKey = "svs:1";
        e.chrom1Override = "chr1";
        e.pos1Override = 1000;
        e.orientation1Override = "+";
        e.chrom2Override = "chr2";
        e.pos2Override = 2000;
        e.orientation2Override = "-";
        edits.insert("svs:1", e);
        demo.state->setEdits(edits);
        demo.state->setSampleInfo(*demo.state->sampleInfo());
        demo.state->setSampleChatPanelOpen(false);
        demo.state->setUserProfile(demo.state->userProfile());

        QCOMPARE(view.card(), card.data());
        // The one build is the construction; a second would mean that some publish above started
        // everything afresh.
        QCOMPARE(view.builds(), 1);
        QVERIFY(name->isEditing());
        QCOMPARE(name->draft(), QStringLiteral("Draft"));
        // One edit rebuilt one display row.
        QCOMPARE(view.svDisplayRows().at(1).value("chrom1").stringValue(), QStringLiteral("chr1"));
        // The value before the edit is kept under the __orig_ key, while chrom1 itself shows the
        // override.
        QCOMPARE(view.svDisplayRows().at(1).value("__orig_chrom1").stringValue(), QStringLiteral("chr9"));
        QCOMPARE(view.svDisplayRows().at(5), before);
        // The tables stay, with their search and sort; the changed row's cells follow.
        QCOMPARE(view.svTable(), svTable.data());
        QCOMPARE(view.annotatedSection(), section.data());
        QCOMPARE(svTable->searchText(), QStringLiteral("chr"));
        QCOMPARE(svTable->sortLabel(), std::optional<QString>("Score"));
        QCOMPARE(svTable->displayedSourceOffsets().size(), shown.size());
        QCOMPARE(svTable->model()->rows().at(1).value("chrom1").stringValue(), QStringLiteral("chr1"));
    }

    // The CNV and SNV/indel tables below the fold get their rows when they
    // first scroll into view, with the edits saved meanwhile; a window tall
    // enough shows them filled at once.
    void tablesBelowTheFoldWaitForTheirRows()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        QTRY_VERIFY(!demo.state->edits().isEmpty());
        // Taken from the record, so the later comparisons do not depend on how many rows the demo
        // happens to have.
        const int snvRows = int(demo.state->sampleInfo()->results.snvIndel->data.size());
        const int cnvRows = int(demo.state->sampleInfo()->results.cnv->data.size());
        SampleDashboardView view(demo.state.get(), panels());
        // Too low for the CNV and SNV tables to be in sight, which is what leaves them waiting for
        // their rows.
        view.resize(1000, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents(); // the look once the layout has settled
        QVERIFY(view.snvRowsPending());
        QVERIFY(view.sections().contains("snvSection"));
        // The section and its table exist from the start; only the rows are held back.
        QCOMPARE(view.snvTable()->model()->rowTotal(), 0);

        // An edit saved while the table waits: nothing to refresh yet.
        VariantEdits edits = demo.state->edits();
        const VariantEdit e = snvNote("snv_indel:2");
        edits.insert(e.variantKey, e);
        demo.state->setEdits(edits);
        QCOMPARE(view.snvTable()->model()->rowTotal(), 0);

        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        // The scroll bar reports its new value while setValue runs, so tables of this size are
        // filled by the time it returns and need no wait.
        bar->setValue(bar->maximum());
        QVERIFY(!view.cnvRowsPending());
        QVERIFY(!view.snvRowsPending());
        QCOMPARE(view.cnvTable()->model()->rowTotal(), cnvRows);
        const VariantTableModel *model = view.snvTable()->model();
        QCOMPARE(model->rowTotal(), snvRows);
        QCOMPARE(model->rows().at(2).value("__variant_key").stringValue(), QStringLiteral("snv_indel:2"));
        // The edit icon sits in the last column. It shows here although the edit was saved while
        // the table was still empty, so the fill must use the edits of that moment and not those
        // present when the view was built.
        const int iconColumn = int(model->columns().size()) - 1;
        QVERIFY(!model->cell(2, iconColumn).icon.isEmpty());
        QCOMPARE(view.snvTable()->displayedSourceOffsets().size(), snvRows);

        // Later edits reach the filled table in place.
        edits.remove(e.variantKey);
        demo.state->setEdits(edits);
        // Checked through the same model pointer, so the icon goes by updating the filled table
        // and not by replacing it.
        QVERIFY(model->cell(2, iconColumn).icon.isEmpty());

        SampleDashboardView tall(demo.state.get(), panels());
        // Tall enough for all the tables to be in sight, so the rows come without a scroll.
        tall.resize(1000, 4000);
        tall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tall));
        QTRY_VERIFY(!tall.snvRowsPending());
        QVERIFY(!tall.cnvRowsPending());
        QCOMPARE(tall.snvTable()->model()->rowTotal(), snvRows);
    }

    // A table of thousands of rows is worked out away from the window, which
    // answers meanwhile: the table shows exactly what a table filled at once
    // shows, with the edits saved and the rows delivered while it waited.
    void largeTableFillsWhileTheWindowAnswers_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("an edit saved") << "edit";
        QTest::newRow("new rows delivered") << "rows";
    }
    void largeTableFillsWhileTheWindowAnswers()
    {
        QFETCH(QString, meanwhile);
        DashboardDemo demo;
        demo.open(demo.sampleA);
        QTRY_VERIFY(!demo.state->edits().isEmpty());
        SampleInfo info = *demo.state->sampleInfo();
        // With 2500 rows the table no longer fills during the scroll as the small demo table does;
        // the checks after the scroll rely on that.
        info.results.snvIndel = SampleInfo::decode(backend::demo::largeSnvRecord(2500)).results.snvIndel;
        demo.state->setSampleInfo(info);
        SampleDashboardView view(demo.state.get(), panels());
        view.resize(1000, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        QVERIFY(view.snvRowsPending());

        QScrollBar *bar = view.scrollArea()->verticalScrollBar();
        // No event is processed between this and the checks after it, so they see the table while
        // its rows are still being worked out.
        bar->setValue(bar->maximum());
        // Back from the scroll before the rows are there.
        QVERIFY(view.snvRowsPending());
        QCOMPARE(view.snvTable()->model()->rowTotal(), 0);
        if (meanwhile == "edit") {
            VariantEdits edits = demo.state->edits();
            // Row 2100 of 2500, saved after the fill was started with the older edits; the
            // finished table must show its icon all the same.
            const VariantEdit e = snvNote("snv_indel:2100");
            edits.insert(e.variantKey, e);
            demo.state->setEdits(edits);
        } else if (meanwhile == "rows") {
            // Replaces the 2500 rows while they are being worked out. The outdated result must not
            // end up in the table, which the row total of 2300 shows below.
            info.results.snvIndel = SampleInfo::decode(backend::demo::largeSnvRecord(2300)).results.snvIndel;
            demo.state->setSampleInfo(info);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!view.snvRowsPending(), 20000);

        // Read after the changes above, so it is the record as it now stands. The reference lasts
        // because nothing sets the record again in this test.
        const VariantTable &snv = *demo.state->sampleInfo()->results.snvIndel;
        const VariantTableView *table = view.snvTable();
        // The yardstick: a table built directly from the same keyed rows, current edits and sort
        // order.
        VariantTableView atOnce(VariantTable{snv.header, keyedRows(snv.data, VariantRowKeys::snvIndelPrefix)},
                                snvColumns(demo.state->edits()), {}, {}, table->sortLabel(), table->sortAscending());
        QCOMPARE(table->model()->rowTotal(), int(snv.data.size()));
        QCOMPARE(table->displayedSourceOffsets(), atOnce.displayedSourceOffsets());
        const int columns = table->model()->columnCount();
        // Goes by displayed position, so a row in the wrong place is caught as well as a wrong
        // text.
        for (int p = 0; p < int(snv.data.size()); ++p)
            for (int c = 0; c < columns; ++c)
                QCOMPARE(table->cellText(p, c), atOnce.cellText(p, c));
        // cell() goes by the row's index in the record, so 2100 is the edited row whatever the
        // sort order.
        if (meanwhile == "edit")
            QVERIFY(!table->model()->cell(2100, columns - 1).icon.isEmpty());
    }

    // The SV table of thousands of rows is curated and worked out away from
    // the window too: it shows exactly what a table filled at once shows, with
    // the edits, annotations and rows delivered while it waited. Bands that
    // arrive later are worked into it while it goes on showing its rows.
    void largeSvTableFillsWhileTheWindowAnswers_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("an edit saved") << "edit";
        QTest::newRow("an annotation") << "annotation";
        QTest::newRow("new rows delivered") << "rows";
        QTest::newRow("bands after the rows") << "bands";
    }
    void largeSvTableFillsWhileTheWindowAnswers()
    {
        QFETCH(QString, meanwhile);
        DashboardDemo demo;
        demo.open(demo.sampleA);
        QTRY_VERIFY(!demo.state->edits().isEmpty());
        QTRY_VERIFY(!demo.state->annotations().isEmpty());
        // The genome-wide load's bands in first: new bands set the rows to
        // be worked out again.
        using Case = IdeogramViewModel::LoadState::Case;
        // Either outcome will do; what matters is that no bands are still on their way when the
        // view is built.
        QTRY_VERIFY(demo.state->ideogramVM()->loadState().is(Case::loaded)
                    || demo.state->ideogramVM()->loadState().is(Case::failed));
        SampleInfo info = *demo.state->sampleInfo();
        info.results.svs = SampleInfo::decode(backend::demo::largeRecord(2500, 10)).results.svs;
        demo.state->setSampleInfo(info);
        SampleDashboardView view(demo.state.get(), panels());
        view.resize(1000, 700);
        // Built without its rows; the event loop has not turned since.
        QVERIFY(view.svRowsPending());
        QCOMPARE(view.svTable()->model()->rowTotal(), 0);
        QVERIFY(view.svDisplayRows().isEmpty());
        if (meanwhile == "edit") {
            VariantEdits edits = demo.state->edits();
            VariantEdit e;
            e.resultType = "svs";
            // The row's index in the record, here well inside the 2500 rows; the checks below look
            // the row up by this number.
            e.variantKey = "svs:2100";
            e.isHighlighted = true;
            e.chrom1Override = "chr1";
            e.pos1Override = 1000;
            e.orientation1Override = "+";
            e.chrom2Override = "chr2";
            e.pos2Override = 2000;
            e.orientation2Override = "-";
            edits.insert(e.variantKey, e);
            demo.state->setEdits(edits);
        } else if (meanwhile == "annotation") {
            SVAnnotations annotations = demo.state->annotations();
            SVAnnotation a;
            a.variantKey = "svs:2200";
            a.aggregation = {{"CML", 3}};
            // Added while the rows are still being worked out, so it has to reach both the SV
            // table and the annotated section.
            annotations.insert(a.variantKey, a);
            demo.state->setAnnotations(annotations);
        } else if (meanwhile == "rows") {
            info.results.svs = SampleInfo::decode(backend::demo::largeRecord(2300, 10)).results.svs;
            demo.state->setSampleInfo(info);
        }
        // Hidden: a failed genome-wide load would start again at the show,
        // and its new bands would have the rows worked out once more.
        QTRY_VERIFY_WITH_TIMEOUT(!view.svRowsPending(), 20000);

        // Taken after the last change of the record in this test, so the reference stays valid
        // through both comparisons.
        const VariantTable &svs = *demo.state->sampleInfo()->results.svs;
        if (meanwhile == "bands") {
            // The bands the genome-wide model had go with it.
            const Cytoband::Table before = view.bands();
            QVERIFY(before.contains("chr9"));
            demo.state->setIdeogramVM(new IdeogramViewModel);
            // Compares the shared data and not the contents, so a newly loaded table counts as new
            // even if its bands are equal. The copy in before keeps the old data alive for this.
            QVERIFY(!view.bands().isSharedWith(before));
            // The rows stay while their texts are worked out again.
            QVERIFY(view.svRowsPending());
            // Unlike the first fill, which starts from an empty table, the rows remain in sight
            // while the new bands are worked in.
            QCOMPARE(view.svTable()->model()->rowTotal(), int(svs.data.size()));
            QTRY_VERIFY_WITH_TIMEOUT(!view.svRowsPending(), 20000);
        }
        const auto sameAsFilledAtOnce = [&] {
            // The same curation done directly on the record's rows: it applies the edits and must
            // give the rows the view holds.
            const QList<TableRow> rows = curatedSvRows(svs.data, demo.state->edits());
            QCOMPARE(view.svDisplayRows(), rows);
            const VariantTableView *table = view.svTable();
            // Uses the bands the view holds at the moment, so the comparison stands both before
            // and after the bands are replaced.
            VariantTableView atOnce(VariantTable{svs.header, rows},
                                    svColumns(view.bands(), demo.state->annotations(), demo.state->edits()), {}, {},
                                    table->sortLabel(), table->sortAscending());
            QCOMPARE(table->model()->rowTotal(), int(svs.data.size()));
            QCOMPARE(table->displayedSourceOffsets(), atOnce.displayedSourceOffsets());
            const int columns = table->model()->columnCount();
            QCOMPARE(columns, atOnce.model()->columnCount());
            for (int p = 0; p < int(svs.data.size()); ++p)
                for (int c = 0; c < columns; ++c)
                    QCOMPARE(table->cellText(p, c), atOnce.cellText(p, c));
            // The annotated section lists the annotated ones among them.
            const QList<TableRow> annotated =
                AnnotatedSVSection::annotatedRows(VariantTable{svs.header, rows}, demo.state->annotations());
            // Otherwise two empty lists would compare equal and the check of the annotated section
            // would prove nothing.
            QVERIFY(!annotated.isEmpty());
            QCOMPARE(view.annotatedSection()->table()->model()->rows(), annotated);
            if (meanwhile == "edit")
                QCOMPARE(view.svDisplayRows().at(2100).value("__orig_chrom1"), svs.data.at(2100).value("chrom1"));
            if (meanwhile == "annotation")
                QVERIFY(std::any_of(annotated.cbegin(), annotated.cend(), [](const TableRow &r) {
                    return r.value(VariantRowKeys::variantKey).stringValue() == "svs:2200";
                }));
        };
        sameAsFilledAtOnce();
        // A failed check inside the lambda returns from the lambda only, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // Shown only now: the show may start a failed genome load again, whose bands set the rows
        // to be worked out once more. Hence the second wait and the repeated comparison.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(!view.svRowsPending(), 20000);
        sameAsFilledAtOnce();
    }

    // A large table whose rows fail to be worked out on the worker shows the
    // failure in its place (a cancelled fill shows nothing); new rows that
    // work out take the message away.
    void largeTableFailureShowsItsError_data()
    {
        QTest::addColumn<bool>("snv");
        QTest::newRow("SVs") << false;
        QTest::newRow("SNVs / indels") << true;
    }
    void largeTableFailureShowsItsError()
    {
        QFETCH(bool, snv);
        DashboardDemo demo;
        demo.open(demo.sampleA);
        // Each call gives a record with a different number of rows, so the row total tells which
        // delivery the table is showing.
        const auto withRows = [&](int count) {
            SampleInfo info = *demo.state->sampleInfo();
            if (snv)
                info.results.snvIndel = SampleInfo::decode(backend::demo::largeSnvRecord(count)).results.snvIndel;
            else
                info.results.svs = SampleInfo::decode(backend::demo::largeRecord(count, 10)).results.svs;
            demo.state->setSampleInfo(info);
        };
        withRows(2500);
        SampleDashboardView view(demo.state.get(), panels());
        // Has the signature of VariantTableModel::prepare, which it replaces. The text of the
        // exception has to come through to the message in the table.
        const auto failing = [](QList<QString>, QList<TableRow>, std::optional<QList<VariantColumnDef>>)
            -> VariantTableModel::Contents { throw std::runtime_error("out of memory"); };
        view.setPrepareTable(failing);
        view.resize(1000, 420);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        VariantTableView *table = snv ? view.snvTable() : view.svTable();
        // The SNV fill starts with the scroll, after the failing function was put in place, so it
        // needs no new rows to fail.
        if (snv) {
            QScrollBar *bar = view.scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
        } else {
            // The first fill started with the view, before the failing one
            // was in place: new rows cancel it (silently) and fill again.
            withRows(2300);
        }
        QTRY_VERIFY(table->error().has_value());
        // The fixed sentence is followed by the exception's own text, so the reason reaches the
        // user.
        QCOMPARE(*table->error(), "The rows of this table could not be shown: out of memory");
        auto *banner = table->findChild<QWidget *>("tableError");
        QVERIFY(banner && banner->isVisible());
        if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
            table->grab().save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + "/table-error.png");
        // The failed fill must leave no partial rows under the message.
        QCOMPARE(table->model()->rowTotal(), 0);
        // Not waiting any more: a scroll does not try again.
        QVERIFY(snv ? !view.snvRowsPending() : !view.svRowsPending());

        // The function has to be restored before the new rows come in, since their delivery is
        // what starts the next fill.
        view.setPrepareTable(&VariantTableModel::prepare);
        withRows(2400);
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowTotal(), 2400, 20000);
        QVERIFY(!table->error());
        QVERIFY(banner->isHidden());
    }

    // Leaving a sample with a large table: the table's worked-out texts are
    // freed on a worker, not on the GUI thread as the dashboard goes.
    void leavingFreesLargeTablesOnAWorker()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        SampleInfo info = *demo.state->sampleInfo();
        info.results.snvIndel = SampleInfo::decode(backend::demo::largeSnvRecord(2500)).results.snvIndel;
        demo.state->setSampleInfo(info);
        // Held by pointer so that the test can destroy the view at a chosen moment while the
        // workers are blocked.
        auto view = std::make_unique<SampleDashboardView>(demo.state.get(), panels());
        view->resize(1000, 420);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(!view->snvRowsPending(), 20000);
        const VariantTableModel *model = view->snvTable()->model();
        QCOMPARE(model->rowTotal(), 2500);
        // Shares the model's own text of the first row.
        const QString text = model->searchText(0);
        // A shared string is not detached. As long as this holds, the model still has its copy,
        // which makes the string a probe for the moment the model's texts are freed.
        QVERIFY(!text.isEmpty() && !text.isDetached());

        testsupport::HeldWorkers workers;
        // With the workers held, nothing handed to them can run yet. If the texts were freed on
        // the GUI thread, the string would be detached as soon as the view is gone.
        QVERIFY(workers.hold());
        // The model goes with the view, so the pointer to it must not be used after this; only the
        // copied string is.
        view.reset();
        QVERIFY(!text.isDetached()); // waiting for a worker to free it
        workers.release();
        // Waits for the freeing to end, so the last check does not race with it.
        core::workerPool()->waitForDone();
        QVERIFY(text.isDetached());
    }

    // Another sample while the dashboard shows: everything starts afresh.
    void freshStartForAnotherSample()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        SampleDashboardView view(demo.state.get(), panels());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Leaves an unsaved draft open for sample A, which must neither show up in sample B nor be
        // saved to it.
        QTest::mouseClick(view.card()->findChild<QToolButton *>("editNameButton"), Qt::LeftButton);
        view.card()->findChild<QLineEdit *>("nameField")->setText("Draft for A");
        demo.open(demo.sampleB);
        // One build for the construction and one for the new sample; in-place updates leave the
        // count alone.
        QCOMPARE(view.builds(), 2);
        QTRY_COMPARE(view.card()->factTexts().first(), QStringLiteral("Sample B"));
        QVERIFY(!view.card()->findChild<EditableInfoRow *>("nameRow")->isEditing());
        // Sample B gets neither the error line nor the two SV sections, so those of sample A have
        // to go as well.
        QCOMPARE(view.sections(), (QStringList{"sampleInfoCard", "genomePanel", "cnvSection", "snvSection"}));
        QVERIFY(!view.errorLine()->isVisible());
        // The abandoned draft must not be sent as a change to the newly opened sample.
        QCOMPARE(demo.patches(demo.sampleB).size(), 0);
    }

    void drawerFollowsFlagAndStore()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        SampleDashboardView view(demo.state.get(), panels());
        view.resize(1200, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        demo.state->setSampleChatPanelOpen(true);
        QVERIFY(!view.drawerShown()); // no store yet
        // Asking for the store creates it, and since the flag is already set, the drawer opens
        // without any further change.
        demo.state->chatStore(QUuid::fromString(demo.sampleA));
        QVERIFY(view.drawerShown());
        QPointer<QWidget> panel = view.chatPanel();
        QVERIFY(panel);
        // The cast holds because panels() makes the chat panel as a QLabel. Its text is the name
        // passed in, which must be the sample's name and not its id.
        QCOMPARE(static_cast<QLabel *>(panel.data())->text(), QStringLiteral("Sample A"));
        // The drawer reaches its width only after a while, hence the wait. It ends one pixel wider
        // than the panel inside it.
        QTRY_COMPARE(view.findChild<QWidget *>("chatDrawer")->width(), SampleDashboardView::drawerWidth + 1);
        QCOMPARE(panel->width(), SampleDashboardView::drawerWidth);
        demo.state->setSampleChatPanelOpen(false);
        // Closing destroys the panel instead of hiding it, and that happens a little later, so the
        // QPointer is polled until it is null.
        QTRY_VERIFY(!panel);
        QVERIFY(!view.findChild<QWidget *>("chatDrawer")->isVisible());
        // Reopened: a new panel.
        demo.state->setSampleChatPanelOpen(true);
        QVERIFY(view.chatPanel());
    }

    // With the drawer open in a narrow window the card's buttons stay
    // reachable: the body scrolls sideways instead of cutting them off.
    void narrowBodyScrollsToTheCardButtons()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        SampleDashboardView view(demo.state.get(), panels());
        view.resize(800, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        demo.state->chatStore(QUuid::fromString(demo.sampleA));
        demo.state->setSampleChatPanelOpen(true);
        QTRY_COMPARE(view.findChild<QWidget *>("chatDrawer")->width(), SampleDashboardView::drawerWidth + 1);
        // The scroll area is laid out again by a posted request after the drawer grows.
        auto *scroll = view.findChild<QScrollArea *>("dashboardScroll");
        // Makes sure the content really is wider than the space left for it; otherwise the button
        // could be in sight without any scrolling and the test would prove nothing.
        QTRY_VERIFY(scroll->viewport()->width() < scroll->widget()->minimumSizeHint().width());
        auto *assistant = view.card()->findChild<QToolButton *>("assistantButton");
        QVERIFY(assistant->isVisible());
        // The user's way there: a visible bar, dragged to its end (again if its
        // range still changes).
        QScrollBar *bar = scroll->horizontalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        // Scrolls again on each attempt, since the bar's maximum can still grow, and demands that
        // the whole button lies inside the viewport, not just a part of it.
        const auto draggedToTheButton = [&] {
            bar->setValue(bar->maximum());
            const QRect shown(assistant->mapTo(scroll->viewport(), QPoint(0, 0)), assistant->size());
            return scroll->viewport()->rect().contains(shown);
        };
        QTRY_VERIFY(draggedToTheButton());
        QTest::mouseClick(assistant, Qt::LeftButton);
        // The drawer was open, so the flag going off shows that the click reached the button and
        // was not merely aimed at a hidden spot.
        QTRY_VERIFY(!demo.state->sampleChatPanelOpen());
    }

    void screenshots()
    {
        DashboardDemo demo;
        demo.open(demo.sampleA);
        // Fills the error line, so that the pictures show it together with the cards and the open
        // drawer.
        demo.state->setLoadError(QStringLiteral("No mcool file configured in sample_info.json"));
        SampleDashboardView view(demo.state.get(), panels());
        view.resize(1100, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        demo.state->chatStore(QUuid::fromString(demo.sampleA));
        demo.state->setSampleChatPanelOpen(true);
        QTRY_COMPARE(view.findChild<QWidget *>("chatDrawer")->width(), SampleDashboardView::drawerWidth + 1);
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Lets the change of appearance reach the widgets before the picture is taken.
            QApplication::processEvents();
            const QImage shot = view.grab().toImage();
            // The view is drawn and checked in both appearances on every run; the files are
            // written only when the environment variable names a folder.
            QVERIFY(!shot.isNull());
            if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
                shot.save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") +
                          (dark ? "/dashboard-dark.png" : "/dashboard-light.png"));
        }
        // The appearance belongs to the whole application, so it is set back to light for whatever
        // runs next.
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(SampleDashboardViewTest)
#include "tst_SampleDashboardView.moc"
