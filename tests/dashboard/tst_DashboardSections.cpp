/*
 * Tests the dashboard's sections and tables at three levels: functions that turn rows into counts
 * or text, widgets read through named child objects, and shown windows driven by clicks. Small
 * helpers build the rows, annotations, sample and profile. Rows, edits and annotations meet
 * through keys such as "svs:2", whose number is the row's place in the source data and not its
 * place on screen. Tests that need an AppState take it from an AppFixture and create it before the
 * widgets that point to it, so the widgets are destroyed first. The locale is pinned around each
 * test because expected texts contain grouping commas and decimal points.
 */
#include "TestMain.h"

#include "Demo.h"
#include "app/AppFixture.h"
#include "dashboard/AnnotatedSVSection.h"
#include "dashboard/BedpeExport.h"
#include "dashboard/DashboardTables.h"
#include "dashboard/Infographics.h"
#include "dashboard/SectionCard.h"
#include "dashboard/VariantColumnSets.h"
#include "dashboard/VariantRows.h"
#include "ui/Appearance.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A missing column is expressed by leaving it out, so row({}) is a row without cells, which is not
// the same as a row with an empty cell.
TableRow row(std::initializer_list<std::pair<const char *, AnyCodable>> cells)
{
    TableRow r;
    for (const auto &[k, v] : cells)
        r.insert(QString::fromUtf8(k), v);
    return r;
}

// With the defaults this gives an annotation that has a key but no content; annotatedSection
// relies on such a row still being listed. Candidates get random ids and descriptions numbered
// from 0.
SVAnnotation annotated(const QString &key, std::map<QString, qint64> aggregation = {}, int candidates = 0)
{
    SVAnnotation a;
    a.variantKey = key;
    a.aggregation = std::move(aggregation);
    for (int i = 0; i < candidates; ++i) {
        CommunityCandidate c;
        c.communitySvId = QUuid::createUuid();
        c.description = QStringLiteral("BCR::ABL1 fusion %1").arg(i);
        a.communityCandidates.push_back(c);
    }
    return a;
}

// Four SV display rows: supports 12, none, "1,234" and 500.
VariantTable svDisplay()
{
    VariantTable t;
    t.header = {"chrom1", "chrom2", "PE_SUPPORT", "vaf"};
    const QList<TableRow> data{
        row({{"chrom1", "chr1"}, {"chrom2", "chr1"}, {"PE_SUPPORT", qint64(12)}}),
        row({{"chrom1", "chr2"}, {"chrom2", "chr3"}, {"vaf", 0.5}}),
        row({{"chrom1", "chr9"}, {"chrom2", "chr22"}, {"PE_SUPPORT", "1,234"}, {"vaf", "0.3456"}}),
        row({{"chrom1", "chr9"}, {"chrom2", "chr22"}, {"PE_SUPPORT", qint64(500)}}),
    };
    // The rows get the keys svs:0 to svs:3 in the order above. That order is deliberately not
    // sorted by support, so a sorted view differs from it.
    t.data = curatedSvRows(data, {});
    return t;
}

SampleInfo sampleWithMap()
{
    SampleInfo info;
    info.sampleName = "S-1";
    info.files.mcool = SampleFileRef{"s3://lab/A.mcool", std::nullopt};
    return info;
}

// Makes a new random user id at each call, so it does not match the id a test puts into the auth
// phase; the tests here depend on the role.
UserProfile profile(UserProfile::Role role)
{
    UserProfile p;
    p.userID = QUuid::createUuid();
    p.email = "ada@example.org";
    p.username = "ada";
    p.role = role;
    return p;
}

} // namespace

class DashboardSectionsTest : public QObject {
    Q_OBJECT

    QLocale m_default;

private slots:
    // m_default was constructed together with the test object, so it holds the locale that was in
    // force before the first init.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // QtTest runs this after a failed test too, so the pinned locale does not leak out.
    void cleanup() { QLocale::setDefault(m_default); }

    void tmb_data()
    {
        // The expected values fit the row count divided by 30 and rounded to one decimal, with a
        // trailing zero dropped: 1/30 = 0.03 gives 0, 2/30 = 0.07 gives 0.1, 60/30 gives 2 and
        // 40000/30 gives 1,333.3.
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "0 mut/Mb";
        QTest::newRow("1 rounds to 0") << qint64(1) << "0 mut/Mb";
        QTest::newRow("2") << qint64(2) << "0.1 mut/Mb";
        QTest::newRow("45") << qint64(45) << "1.5 mut/Mb";
        QTest::newRow("60") << qint64(60) << "2 mut/Mb";
        QTest::newRow("40,000") << qint64(40000) << "1,333.3 mut/Mb";
    }

    void tmb()
    {
        QFETCH(qint64, rows);
        QFETCH(QString, text);
        QCOMPARE(tmbText(rows), text);
    }

    void chromosomeCounts()
    {
        const QList<TableRow> data{
            row({}),                                           // both missing: intra
            row({{"chrom1", "chr1"}, {"chrom2", "1"}}),         // inter
            row({{"chrom1", qint64(1)}, {"chrom2", "1"}}),      // both display as 1: intra
            row({{"chrom1", "chrX"}, {"chrom2", "chrX"}}),      // intra
        };
        // Intra comes first in the struct, then inter. "chr1" against "1" is the one inter row,
        // because the names are compared as displayed and the prefix is not stripped.
        QCOMPARE(svChromosomeCounts(data), (SVChromosomeCounts{3, 1}));
        QCOMPARE(svChromosomeCounts({}), (SVChromosomeCounts{0, 0}));
        // Each of the 1234 copies joins a to b, so the inter count is a four-digit number that
        // would show a comma if it were grouped.
        QList<TableRow> many(1234, row({{"chrom1", "a"}, {"chrom2", "b"}}));
        SVInfographic sv(many);
        QCOMPARE(sv.findChild<QLabel *>("interCount")->text(), QStringLiteral("1234")); // no grouping
        // The same label has to follow new data; the widget is not rebuilt.
        sv.setData({});
        QCOMPARE(sv.findChild<QLabel *>("interCount")->text(), QStringLiteral("0"));
    }

    void cnvCounts()
    {
        const QList<TableRow> data{row({{"type", "gain"}}), row({{"type", "HOM_LOSS"}}),
                                   row({{"type", "HOMOZYGOUS LOSS"}}), row({{"type", "amp"}}), row({})};
        const QList<CNVBucket> b = cnvBuckets(data);
        QCOMPARE(b.size(), 4);
        QCOMPARE(b[0].label, QStringLiteral("HOMOZYGOUS LOSS"));
        // Three of the five rows are counted. The lower-case gain and amp find their buckets, one
        // of the two loss spellings counts, and the row without a type counts nowhere.
        QCOMPARE((QList<qint64>{b[0].count, b[1].count, b[2].count, b[3].count}), (QList<qint64>{1, 0, 1, 1}));
        QCOMPARE(b[2].color, cnvTypeColor("GAIN"));
        CNVInfographic w(data);
        // A bucket with the count 0 still gets its label, so there are four labels for three
        // filled buckets.
        QCOMPARE(w.findChildren<QLabel *>("cnvCount").size(), 4);
    }

    void supportTexts_data()
    {
        QTest::addColumn<TableRow>("r");
        QTest::addColumn<QString>("text");
        // 0.3456 is 34.56 percent, rounded to 34.6; a whole value such as 0.5 is shown as 50%
        // without a decimal.
        QTest::newRow("support and vaf") << row({{"PE_SUPPORT", qint64(1234)}, {"vaf", 0.3456}}) << "1,234 (34.6%)";
        QTest::newRow("support alone") << row({{"PE_SUPPORT", qint64(12)}}) << "12";
        QTest::newRow("vaf alone") << row({{"vaf", 0.5}}) << "50%";
        QTest::newRow("neither") << row({}) << QString::fromUtf8("\u2014");
        QTest::newRow("comma support unchanged") << row({{"PE_SUPPORT", "1,234"}}) << "1,234";
        // Text that is no number is kept in the brackets as it stands, while an infinite value, in
        // the next case, drops the brackets altogether.
        QTest::newRow("vaf not a number") << row({{"PE_SUPPORT", "7"}, {"vaf", "high"}}) << "7 (high)";
        QTest::newRow("infinite vaf") << row({{"PE_SUPPORT", "7"}, {"vaf", "inf"}}) << "7";
        // The lower-case column wins by being present: its empty cell stops the lookup, and the
        // 0.5 under VAF is not used.
        QTest::newRow("empty vaf hides VAF") << row({{"vaf", ""}, {"VAF", "0.5"}}) << QString::fromUtf8("\u2014");
        QTest::newRow("blank vaf is absent") << row({{"PE_SUPPORT", "3"}, {"vaf", "  "}}) << "3";
    }

    void supportTexts()
    {
        QFETCH(TableRow, r);
        QFETCH(QString, text);
        QCOMPARE(AnnotatedSVSection::supportText(r), text);
    }

    void annotatedSection()
    {
        AppFixture f;
        auto state = f.makeState();
        const VariantTable table = svDisplay();
        SVAnnotations annotations;
        // Four diseases, while the cell has room for three: MDS ties with AML at 1 and is the one
        // left out. The fourth row, svs:3, gets no annotation and so must not be listed.
        annotations.insert("svs:0", annotated("svs:0", {{"CML", 3}, {"ALL", 2}, {"AML", 1}, {"MDS", 1}}, 1));
        annotations.insert("svs:1", annotated("svs:1"));
        annotations.insert("svs:2", annotated("svs:2", {}, 2));
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // Lives on the stack although it has a parent. It is declared after host, so it is
        // destroyed first and removes itself from host, which then does not delete it a second
        // time.
        AnnotatedSVSection section(state.get(), sampleWithMap(), table, {}, {}, &host);
        layout->addWidget(&section);
        // isHidden is used because the host is not shown yet: isVisible would be false here even
        // for a section that takes up space.
        QVERIFY(section.isHidden()); // no annotations: no space taken
        host.resize(900, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        section.update(sampleWithMap(), table, {}, annotations);
        QVERIFY(section.isVisible());
        VariantTableView *t = section.table();
        // Without a number first, then highest support first.
        QCOMPARE(t->displayedSourceOffsets(), QList<int>({1, 2, 0}));
        // Displayed row 1 is source row 2, whose support and fraction are both text: "1,234" stays
        // as it is and "0.3456" becomes 34.6%.
        QCOMPARE(t->cellText(1, 3), QStringLiteral("1,234 (34.6%)"));
        QCOMPARE(t->cellText(2, 4), QStringLiteral("CML (3)\nALL (2)\nAML (1)")); // three lines
        // The model is addressed by source row and cellText by displayed row, so 0 here and 2 in
        // the line above mean the same row. The model's value joins the diseases with slashes
        // where the view breaks the line.
        QCOMPARE(t->model()->cell(0, 4).value, QStringLiteral("CML (3) / ALL (2) / AML (1)"));
        QCOMPARE(t->cellText(0, 4), QString::fromUtf8("\u2014"));
        // The tooltip names the disease that the cell leaves out.
        QVERIFY(t->model()->tooltip(0, 4).contains("MDS: 1"));
        // Displayed row 0 is svs:1, the annotation without content; it is listed all the same.
        QCOMPARE(t->cellText(0, 2), QStringLiteral("(no annotation)"));
        // Markers by candidate count.
        QCOMPARE(t->cellText(0, 0), QString());
        QCOMPARE(t->cellText(1, 0), QStringLiteral("person.2.crop.square.stack.fill"));
        QCOMPARE(t->cellText(2, 0), QStringLiteral("person.crop.circle.fill"));
        // The disease name is searched; the marker column is not.
        t->setSearchText("all (2)");
        // The search ignores case: "all (2)" finds the "ALL (2)" of source row 0.
        QCOMPARE(t->displayedSourceOffsets(), QList<int>({0}));
        t->setSearchText("person");
        // Two rows have "person" in the text of their marker, so a search that covered that column
        // would find them.
        QCOMPARE(t->displayedSourceOffsets().size(), 0);
        t->setSearchText(QString());
        // No header takes clicks.
        t->headerTap("ISCN"); // the view's own action still works, but no column has a sort key:
        for (const auto &c : t->model()->columns())
            QVERIFY(!c.isSortable());
        // A marker click opens the community popover.
        t->setSort(QStringLiteral("Support (VAF)"), false);
        // The sort was just put back to descending support, because the header tap may have
        // changed it. Displayed row 1 is therefore svs:2, which has two candidates.
        QTest::mouseClick(t->body()->viewport(), Qt::LeftButton, {},
                          t->body()->visualRect(t->body()->model()->index(1, 0)).center());
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto *heading = QApplication::activePopupWidget()->findChild<QLabel *>("communityHeading");
        QVERIFY(heading);
        QCOMPARE(heading->text(), QStringLiteral("2 community annotations"));
        QApplication::activePopupWidget()->close();
        // Keys of another form pass no index.
        QCOMPARE(AnnotatedSVSection::rowIndex(row({{"__variant_key", "svs:12"}})), std::optional<qint64>(12));
        QCOMPARE(AnnotatedSVSection::rowIndex(row({{"__variant_key", "svs:+1x"}})), std::nullopt);
        QCOMPARE(AnnotatedSVSection::rowIndex(row({{"__variant_key", "cnv:1"}})), std::nullopt);
        // Annotations that match no row hide the section again.
        section.update(sampleWithMap(), table, {}, {{"svs:99", annotated("svs:99")}});
        QVERIFY(section.isHidden());
    }

    void communityPopover()
    {
        QCOMPARE(AnnotatedSVSectionCommunityPopover::headingText(1), QStringLiteral("1 community annotation"));
        // The number is not grouped, although the locale of the test would write 1,200.
        QCOMPARE(AnnotatedSVSectionCommunityPopover::headingText(1200), QStringLiteral("1200 community annotations"));
        CommunityCandidate mine;
        mine.description = "<b>desc</b>";
        mine.isMine = true;
        // Present but empty, to show that it leaves no blank part or extra separator in the meta
        // line.
        mine.submitterAffiliation = "";
        mine.tumorType = "CML";
        mine.submitterEmail = "a@b.org";
        CommunityCandidate named;
        named.submitterName = "Bea";
        AnnotatedSVSectionCommunityPopover p({mine, named});
        const auto names = p.findChildren<QLabel *>("submitterName");
        QCOMPARE(names.size(), 2);
        // The first candidate has no submitter name and falls back to a general one.
        QCOMPARE(names[0]->text(), QStringLiteral("Community submitter"));
        QCOMPARE(names[1]->text(), QStringLiteral("Bea"));
        QCOMPARE(p.findChildren<QLabel *>("youBadge").size(), 1);
        const auto meta = p.findChildren<QLabel *>("candidateMeta");
        // The second candidate has neither affiliation, tumour type nor address, so it gets no
        // meta label instead of an empty one.
        QCOMPARE(meta.size(), 1);
        QCOMPARE(meta[0]->text(), QString::fromUtf8("CML \u00b7 a@b.org"));
        // Keeps the tags in the description visible as typed; a label's default format would
        // detect them as rich text.
        QCOMPARE(p.findChildren<QLabel *>("candidateDescription")[0]->textFormat(), Qt::PlainText);
        AnnotatedSVSectionCommunityPopover none({});
        QVERIFY(none.findChildren<QLabel *>("submitterName").isEmpty());
    }

    void exportForAdministratorsOnly()
    {
        AppFixture f;
        auto state = f.makeState();
        // The tables have no parent and are owned here. They are declared after state, so they are
        // gone before the state they were given.
        std::unique_ptr<VariantTableView> sv(DashboardTables::svTable(state.get(), sampleWithMap(), svDisplay(), {}));
        std::unique_ptr<VariantTableView> cnv(DashboardTables::cnvTable(state.get(), sampleWithMap(), {}));
        // Nobody is signed in yet, so there is no role that could allow the export.
        QVERIFY(!sv->hasExportButton());
        QCOMPARE(sv->sortLabel(), std::optional<QString>("Support"));
        QVERIFY(!sv->sortAscending());
        state->setAuthPhase(AuthPhase::authenticated(QUuid::createUuid(), "ada"));
        state->setUserProfile(profile(UserProfile::Role::admin));
        // The table built before the sign-in gains the button, so it follows the state and does
        // not fix the answer at construction.
        QVERIFY(sv->hasExportButton());
        // The copy-number table has no export, whatever the role.
        QVERIFY(!cnv->hasExportButton());
        state->setUserProfile(profile(UserProfile::Role::user));
        // Losing the role takes the button away again from the same table.
        QVERIFY(!sv->hasExportButton());
    }

    // The save dialog proposes the sample's name as it stands at the click,
    // not the one the table was built with.
    void exportProposesTheCurrentName()
    {
        AppFixture f;
        auto state = f.makeState();
        state->setAuthPhase(AuthPhase::authenticated(QUuid::createUuid(), "ada"));
        state->setUserProfile(profile(UserProfile::Role::admin));
        state->setCurrentCloudSampleId(QUuid::createUuid());
        state->setSampleInfo(sampleWithMap());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The table is built with the old name, S-1; the new one reaches the state afterwards.
        VariantTableView *sv = DashboardTables::svTable(state.get(), sampleWithMap(), svDisplay(), {}, &window);
        layout->addWidget(sv);
        window.resize(700, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SampleInfo renamed = sampleWithMap();
        renamed.sampleName = "Relapse-2";
        state->setSampleInfo(renamed);
        sv->findChild<QToolButton *>("exportButton")->click();
        QFileDialog *dialog = nullptr;
        // Repeats the lookup until the dialog exists and is shown; its name field is read next.
        QTRY_VERIFY((dialog = window.findChild<QFileDialog *>("bedpeSaveDialog")) && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLineEdit *>("fileNameEdit")->text(),
                 BedpeExport::suggestedFileName("Relapse-2"));
        dialog->reject();
        // Waits until the dialog object is deleted, not merely hidden, before the window and the
        // state go.
        QTRY_VERIFY(!window.findChild<QFileDialog *>("bedpeSaveDialog"));
    }

    // A click on the fourth CNV data row after a sort names it cnv:3.
    void cnvRowTapHighlightsItsKey()
    {
        AppFixture f;
        f.signIn();
        backend::installGenomeRoutes(f.server);
        f.server.route("GET", "/info", [](const backend::Request &) {
            const QJsonObject info{{"resolutions", QJsonArray{10000, 100000, 1000000}},
                                   {"chromosomes", QJsonArray{"chr22"}},
                                   {"chromsizes", QJsonObject{{"chr22", 50818468}}}};
            return backend::Reply::json(compactJson(info));
        });
        auto state = f.makeState();
        const SampleInfo info = sampleWithMap();
        state->setSampleInfo(info);
        state->setCurrentCloudSampleId(QUuid::createUuid());
        state->setIsDashboardMode(true);
        VariantTable cnv;
        cnv.header = {"gene", "type", "copy_number", "chrom", "start", "end"};
        const QList<TableRow> data{
            row({{"gene", "A"}, {"copy_number", qint64(1)}, {"chrom", "chr22"}, {"start", qint64(1000)}}),
            row({{"gene", "B"}, {"copy_number", qint64(5)}, {"chrom", "chr22"}, {"start", qint64(2000)}}),
            row({{"gene", "C"}, {"copy_number", qint64(2)}, {"chrom", "chr22"}, {"start", qint64(3000)}}),
            row({{"gene", "D"}, {"copy_number", qint64(9)}, {"chrom", "chr22"}, {"start", qint64(4000)}}),
        };
        // The keys are given in source order, before the view sorts: gene A is cnv:0 and gene D is
        // cnv:3.
        cnv.data = keyedRows(data, VariantRowKeys::cnvPrefix);
        QPointer<VariantTableView> view(DashboardTables::cnvTable(state.get(), info, cnv));
        view->resize(700, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // The copy numbers are 1, 5, 2 and 9, so descending order is 9, 5, 2, 1, which is source
        // rows 3, 1, 2, 0.
        QCOMPARE(view->displayedSourceOffsets(), QList<int>({3, 1, 2, 0})); // copy number, descending
        // Clicks the top row on screen. A key made from the screen position would be cnv:0, so the
        // expected cnv:3 tells the two apart.
        QTest::mouseClick(view->body()->viewport(), Qt::LeftButton, {},
                          view->body()->visualRect(view->body()->model()->index(0, 0)).center());
        QTRY_COMPARE(state->pendingHighlightVariantKey(), std::optional<QString>("cnv:3"));
        // The view has no parent, and it was given a pointer to the state, so it goes first.
        delete view;
    }

    void changedRows()
    {
        VariantEdits before;
        VariantEdit e;
        e.variantKey = "svs:4";
        before.insert(e.variantKey, e);
        VariantEdits after = before;
        // The same key on both sides with different content: a changed edit counts as well as an
        // added one.
        after["svs:4"].isHidden = true;
        VariantEdit added;
        added.variantKey = "svs:7";
        after.insert(added.variantKey, added);
        VariantEdit other;
        other.variantKey = "cnv:1";
        after.insert(other.variantKey, other);
        // 4 was changed and 7 added. cnv:1 is new too, but it has another prefix and must not
        // appear.
        QCOMPARE(DashboardTables::changedRows("svs:", before, after), QList<int>({4, 7}));
        SVAnnotations a1, a2{{"svs:2", annotated("svs:2")}};
        // The same edits are passed twice, so the difference can come from the annotations alone:
        // a1 is empty and a2 has svs:2.
        QCOMPARE(DashboardTables::changedRows("svs:", after, after, &a1, &a2), QList<int>({2}));
    }

    // With a search typed, a sort chosen, a row selected and the body
    // scrolled, new annotations change the annotation cell and keep the rest.
    void newAnnotationsInPlace()
    {
        QList<TableRow> data;
        // Odd rows join chr9 to chr22 as BND, even rows stay within chr9 as DEL. The later search
        // for "tloc" has to keep row 7, which is odd.
        for (int i = 0; i < 60; ++i)
            data << row({{"chrom1", "chr9"}, {"chrom2", i % 2 ? "chr22" : "chr9"}, {"PE_SUPPORT", qint64(i)},
                         {"SVTYPE", i % 2 ? "BND" : "DEL"}});
        VariantTable table{{"chrom1", "chrom2", "PE_SUPPORT", "SVTYPE"}, curatedSvRows(data, {})};
        AppFixture f;
        auto state = f.makeState();
        std::unique_ptr<VariantTableView> view(DashboardTables::svTable(state.get(), sampleWithMap(), table, {}));
        view->resize(900, 400);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->setSearchText("tloc");
        view->headerTap("Score"); // ascending
        view->rowTap(4);
        view->body()->verticalScrollBar()->setValue(view->body()->verticalScrollBar()->maximum());
        const int scroll = view->body()->verticalScrollBar()->value();
        // If the body had nothing to scroll, the comparison of scroll positions at the end would
        // hold without proving anything.
        QVERIFY(scroll > 0);
        const QList<int> shown = view->displayedSourceOffsets();

        SVAnnotations annotations{{"svs:7", annotated("svs:7", {}, 1)}};
        annotations["svs:7"].communityCandidates[0].description = "NUP214::ABL1";
        // Must run before setAnnotations, since the old annotations are read from the state;
        // afterwards both sides would be equal and the list empty.
        const QList<int> changed = DashboardTables::changedRows("svs:", {}, {}, &state->annotations(), &annotations);
        QCOMPARE(changed, QList<int>({7}));
        state->setAnnotations(annotations);
        // The columns are built from the annotations, so new ones are handed over together with
        // the rows whose cells changed.
        view->refreshRows(svColumns({}, state->annotations(), state->edits()), changed);

        // Turns source row 7 into its displayed position, which is what cellText expects.
        const int at = int(view->displayedSourceOffsets().indexOf(7));
        QCOMPARE(view->cellText(at, 6), QStringLiteral("NUP214::ABL1"));
        QCOMPARE(view->searchText(), QStringLiteral("tloc"));
        QCOMPARE(view->sortLabel(), std::optional<QString>("Score"));
        QVERIFY(view->sortAscending());
        QCOMPARE(view->selectedRowIndex(), std::optional<int>(4));
        QCOMPARE(view->body()->verticalScrollBar()->value(), scroll);
        QCOMPARE(view->displayedSourceOffsets(), shown);
    }

    // Tooltips that look like markup stay text.
    // Too narrow for title and view side by side, the view moves under the
    // title, still at the right end and wholly inside the header.
    void headerStacksItsViewWhenNarrow()
    {
        QWidget host;
        host.resize(900, 120);
        auto *actions = new QLabel(QStringLiteral("6 annotations found  Re-annotate  Regenerate Report"));
        auto *header = new SectionHeader(QStringLiteral("Sample Information"), actions, &host);
        const QLabel *title = header->findChild<QLabel *>("sectionTitle");
        // The width that title and view need side by side, with the padding at both ends. The
        // tests add 40 to be clear of the limit.
        const int oneLine =
            title->sizeHint().width() + actions->sizeHint().width() + 2 * SectionHeader::horizontalPadding;
        // The header must accept less than the one-line width, or a layout could not make it
        // narrow enough to stack.
        QVERIFY(header->minimumSizeHint().width() < oneLine);
        header->resize(oneLine + 40, header->sizeHint().height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(!header->isStacked());
        // Side by side, title and view share their bottom edge.
        QTRY_COMPARE(actions->geometry().bottom(), title->geometry().bottom());

        header->resize(header->minimumSizeHint().width(), header->height());
        QTRY_VERIFY(header->isStacked());
        // The size hint is read again because the stacked form needs another height than the one
        // the header had on one line.
        header->resize(header->width(), header->sizeHint().height());
        QTRY_VERIFY(actions->geometry().top() > title->geometry().bottom());
        QVERIFY(actions->geometry().right() <= header->width() - SectionHeader::horizontalPadding);
        QVERIFY(actions->geometry().left() >= SectionHeader::horizontalPadding);

        // Widening must undo the stacking as well, so the switch works in both directions.
        header->resize(oneLine + 40, header->height());
        QTRY_VERIFY(!header->isStacked());
        QTRY_COMPARE(actions->geometry().bottom(), title->geometry().bottom());
    }

    void tooltipIsPlainText()
    {
        VariantColumnDef c;
        c.label = "c";
        c.value = [](const TableRow &) { return QStringLiteral("x"); };
        c.tooltip = [](const TableRow &) { return std::optional<QString>("<b>bold</b>"); };
        VariantTableModel m;
        m.setTableAndColumns({"c"}, {row({})}, QList<VariantColumnDef>{c});
        const QString tip = m.data(m.index(0, 0), Qt::ToolTipRole).toString();
        // Qt shows a tooltip that looks like markup as rich text, so the model has to deliver the
        // tags escaped.
        QVERIFY(tip.contains("&lt;b&gt;"));
        QVERIFY(!tip.contains("<b>"));
        c.tooltip = [](const TableRow &) { return std::optional<QString>(QString()); };
        // The model was given a copy of the column, so the changed tooltip has no effect until the
        // columns are set again.
        m.setColumns(QList<VariantColumnDef>{c});
        QVERIFY(!m.data(m.index(0, 0), Qt::ToolTipRole).isValid()); // an empty text attaches nothing
    }

    void screenshots()
    {
        AppFixture f;
        auto state = f.makeState();
        SVAnnotations annotations{{"svs:0", annotated("svs:0", {{"CML", 3}, {"ALL", 2}}, 1)},
                                  {"svs:2", annotated("svs:2", {}, 2)}};
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // Once in the layout, the cards belong to host, which is declared after state and so
        // destroyed before it.
        layout->addWidget(new AnnotatedSVSection(state.get(), sampleWithMap(), svDisplay(), {}, annotations, &host));
        layout->addWidget(new SectionCard("Structural Variants", new SVInfographic(svDisplay().data),
                                          DashboardTables::svTable(state.get(), sampleWithMap(), svDisplay(), {})));
        layout->addWidget(new SectionCard("Copy Number Variants", new CNVInfographic({row({{"type", "GAIN"}})}),
                                          new QWidget));
        // Forty-five rows without cells, the count for which tmb expects 1.5 mut/Mb.
        layout->addWidget(new SectionCard("SNVs / Indels", new SNVInfographic(QList<TableRow>(45)), new QWidget));
        host.resize(1000, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Lets the change of appearance reach the widgets before they are grabbed.
            QApplication::processEvents();
            const QImage img = host.grab().toImage();
            // Without the environment variable this test checks just that both appearances can be
            // drawn; no file is written.
            QVERIFY(!img.isNull());
            if (qEnvironmentVariableIsSet("KESTRINE_SHOTS"))
                img.save(qEnvironmentVariable("KESTRINE_SHOTS") + (dark ? "/sections-dark.png" : "/sections-light.png"));
        }
        // The appearance is not tied to the host, so it is set back to light for whatever runs
        // next.
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(DashboardSectionsTest)
#include "tst_DashboardSections.moc"
