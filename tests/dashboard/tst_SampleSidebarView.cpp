/*
 * Drives a sidebar list of variant rows through a real AppState and real mouse and key events,
 * then checks selection, order, search, scrolling and the editor panel. Each test builds a
 * Fixture, publishes a record, a cloud sample id and an active type, shows the host and acts. Rows
 * are named by offset, their index in the table data, which differs from their entry in the list
 * once edits, sorting or a search apply. The editor is replaced by TestPanel, which talks to the
 * view through an EditorPanelLink, so leaving an edit is a request followed by a close.
 */
#include "TestMain.h"
#include "app/AppFixture.h"

#include "dashboard/SampleSidebarView.h"
#include "ui/Appearance.h"
#include "ui/HoverActionButton.h"

#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QUuid sampleId = QUuid::fromString(QStringLiteral("0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0"));
// Differs from sampleId so that publishing it counts as a change of sample in
// resetsForAnotherSample.
const QUuid otherId = QUuid::fromString(QStringLiteral("1b1c2d3e-4f50-6172-8394-a5b6c7d8e9f1"));

// Builds one breakpoint pair in which each end lies one base after its start. The type cell reads
// BND and no cell contains TLOC, which searchFiltersAndClears relies on.
TableRow sv(const QString &chrom1, qint64 pos1, const QString &chrom2, qint64 pos2, const QString &support)
{
    return TableRow{{"chrom1", chrom1}, {"start1", pos1}, {"end1", pos1 + 1}, {"strand1", "+"},
                    {"chrom2", chrom2}, {"start2", pos2}, {"end2", pos2 + 1}, {"strand2", "-"},
                    {"SVTYPE", "BND"},  {"PE_SUPPORT", support}};
}

// Builds a record with all three tables, where every position is derived from the row index so
// that a test can compute it. Row 2 of svs, for instance, starts at 130,000,000 + 2 × 10,000 =
// 130,020,000 on chr9 and at 23,020,000 on chr22. Up to index 839 the svs rows stay inside the
// chr9 length given in makeVm; the test with 5000 rows sets no view model.
SampleInfo sample(int svRows = 8)
{
    SampleInfo s;
    s.sampleName = "Sample A";
    s.isOwnerRaw = true;
    VariantTable svs;
    svs.header = {"chrom1", "start1", "end1", "strand1", "chrom2", "start2", "end2", "strand2", "SVTYPE",
                  "PE_SUPPORT"};
    for (int i = 0; i < svRows; ++i)
        svs.data.append(sv("chr9", 130'000'000 + i * 10'000, "chr22", 23'000'000 + i * 10'000,
                           QString::number(100 - i)));
    s.results.svs = svs;
    VariantTable cnv;
    cnv.header = {"chrom", "start", "end", "type", "copy_number"};
    for (int i = 0; i < 5; ++i)
        cnv.data.append(TableRow{{"chrom", "chr9"}, {"start", qint64(1'000'000 * (i + 1))},
                                 {"end", qint64(1'000'000 * (i + 1) + 5000)}, {"type", "GAIN"},
                                 {"copy_number", qint64(3 + i)}});
    s.results.cnv = cnv;
    VariantTable snv;
    snv.header = {"chrom", "pos", "gene", "depth"};
    for (int i = 0; i < 4; ++i)
        snv.data.append(TableRow{{"chrom", "chr9"}, {"pos", qint64(5000 + i)}, {"gene", "G" + QString::number(i)},
                                 {"depth", qint64(10 + i)}});
    s.results.snvIndel = snv;
    return s;
}

// The tests hand the returned pointer straight to setVm and don't delete it themselves. The two
// chromosome lengths must cover the positions that tests navigate to, such as 40,000,000 on chr22
// and 130,050,001 on chr9.
MultiRegionViewModel *makeVm()
{
    return new MultiRegionViewModel("s3://demo", {10'000, 100'000},
                                    ChromSizes{{"chr9", 138'394'717}, {"chr22", 50'818'468}}, {"chr9", "chr22"}, {},
                                    std::nullopt, std::nullopt);
}

// Fills all six override fields and swaps the chromosomes against the record: breakpoint 1 moves
// from chr9 to chr22. A test can thus tell from the chromosome alone whether the override or the
// record was used.
VariantEdit override6(const QString &key)
{
    VariantEdit e;
    e.resultType = "svs";
    e.variantKey = key;
    e.chrom1Override = "chr22";
    e.pos1Override = 40'000'000;
    e.orientation1Override = "+";
    e.chrom2Override = "chr9";
    e.pos2Override = 100'000'000;
    e.orientation2Override = "-";
    return e;
}

// A stand-in for the editor panel that speaks the link's protocol: dirty on
// demand; asked to leave, it records the request and reports closed.
class TestPanel final : public QWidget {
public:
    TestPanel(EditorPanelLink *link, QWidget *parent) : QWidget(parent), link(link)
    {
        // A fixed least height gives the panel real geometry, so the checks on its place in the
        // list mean something.
        setMinimumHeight(60);
        // The panel is the receiver of this connection, so it ends with the panel, and
        // failedSaveDropsTheSwitch can cut it by naming the panel in disconnect.
        connect(link, &EditorPanelLink::exitRequestChanged, this, [this] {
            // The signal also reports a request that was taken back, and that one must not be
            // recorded or answered.
            if (!this->link->exitRequest())
                return;
            // The request is stored before the close is reported, because closing makes the view
            // drop this panel.
            requests.append(*this->link->exitRequest());
            this->link->notifyClosed();
        });
    }
    QSize sizeHint() const override { return {200, 60}; }
    QPointer<EditorPanelLink> link;
    QList<EditorExitRequest> requests;
};

// Members are destroyed in reverse order, so the host and its child view go before the state that
// the view was built on. Keep state declared above host.
struct Fixture {
    AppFixture f;
    std::unique_ptr<AppState> state = f.makeState();
    QWidget host;
    SampleSidebarView *view = nullptr;
    QList<SampleSidebarView::EditorPanelRequest> panelRequests;
    // Turns null when the panel is deleted, which is how the tests notice that the view let it go.
    QPointer<TestPanel> lastPanel;

    Fixture(bool withPanels = true)
    {
        host.resize(286, 700);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        SampleSidebarView::EditorPanelFactory factory;
        if (withPanels)
            factory = [this](const SampleSidebarView::EditorPanelRequest &r, EditorPanelLink *link, QWidget *parent) {
                // Recording every request lets a test check both what the editor was opened with
                // and how often a panel was made.
                panelRequests.append(r);
                auto *panel = new TestPanel(link, parent);
                lastPanel = panel;
                return panel;
            };
        view = new SampleSidebarView(state.get(), factory, &host);
        layout->addWidget(view);
    }
    // Puts the state in place before the view is shown. Tests that need more rows publish a larger
    // sample afterwards, which keeps the id and the type set here.
    void open(SampleVariantType type = SampleVariantType::sv, const QUuid &id = sampleId)
    {
        state->setSampleInfo(sample());
        state->setCurrentCloudSampleId(id);
        state->setActiveSampleVariantType(type);
    }
    // A failed QVERIFY returns from this helper alone: the test is marked as failed, but its body
    // runs on.
    void show()
    {
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    // Goes from table offset to list entry first, since the two differ in a sorted list. With cnv
    // active, offset 4 is entry 0.
    QPoint rowCenter(qint64 offset)
    {
        QListView *list = view->list();
        const int entry = view->entryOf(offset);
        return list->visualRect(list->model()->index(entry, 0)).center();
    }
    void click(qint64 offset)
    {
        // The row's rectangle is in viewport coordinates, so the click must go to the viewport and
        // not to the list. The row has to be on screen for the click to land on it.
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, rowCenter(offset));
    }
};

// The parentheses of this call shield the commas of the braced list, which QCOMPARE as a macro
// would otherwise split into separate arguments.
std::vector<qint64> offsets(std::initializer_list<qint64> l) { return std::vector<qint64>(l); }

} // namespace

class SampleSidebarViewTest : public QObject {
    Q_OBJECT

private slots:
    void emptyWithoutSampleOrType()
    {
        Fixture x;
        x.show();
        QVERIFY(x.view->visibleOffsets().empty());
        x.state->setSampleInfo(sample());
        QVERIFY(x.view->visibleOffsets().empty()); // no active type
        x.state->setActiveSampleVariantType(SampleVariantType::cnv);
        // The last row of the table comes first; its copy_number is 7 and that of row 0 is 3.
        // Table order is thus not what the list shows by default.
        QCOMPARE(x.view->visibleOffsets(), offsets({4, 3, 2, 1, 0}));
        QVERIFY(x.view->searchField()->isVisible());
    }

    void searchFiltersAndClears()
    {
        Fixture x;
        x.open();
        x.show();
        QCOMPARE(x.view->visibleOffsets().size(), size_t(8));
        QTest::keyClicks(x.view->searchField(), "130,0");
        // Grouped positions are no cell text: nothing matches.
        QVERIFY(x.view->visibleOffsets().empty());
        x.view->searchField()->clear();
        // The table cells say BND, so these eight matches come from text that the view derives for
        // the row.
        QTest::keyClicks(x.view->searchField(), "TLOC");
        QCOMPARE(x.view->visibleOffsets().size(), size_t(8));
        x.view->searchField()->clear();
        // This is start2 of row 1, 23,000,000 + 1 × 10,000, typed without grouping. No other row
        // contains these digits.
        QTest::keyClicks(x.view->searchField(), "23010000");
        QCOMPARE(x.view->visibleOffsets(), offsets({1}));
        auto *clear = x.view->findChild<QToolButton *>("sidebarSearchClear");
        QVERIFY(clear && clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(x.view->searchText(), QString());
        QCOMPARE(x.view->visibleOffsets().size(), size_t(8));
        // The button is shown just while there is text to clear.
        QVERIFY(!clear->isVisible());
    }

    void curationOrderFollowsEdits()
    {
        Fixture x;
        x.open();
        x.show();
        QCOMPARE(x.view->visibleOffsets().front(), qint64(0));
        VariantEdit hide;
        hide.variantKey = "svs:0";
        hide.isHidden = true;
        VariantEdit star;
        star.variantKey = "svs:7";
        star.isHighlighted = true;
        x.state->setEdits({{"svs:0", hide}, {"svs:7", star}});
        // The highlighted row 7 goes to the front and the hidden row 0 to the end, and the six
        // others keep their order. A hidden row is thus still listed.
        QCOMPARE(x.view->visibleOffsets(), offsets({7, 1, 2, 3, 4, 5, 6, 0}));
        QVERIFY(x.view->rowTexts(7).highlighted);
        QVERIFY(x.view->rowTexts(0).hidden);
    }

    // Keys are the table's name, a colon and the row's offset. A key counts as served when the
    // table is the active one and the part after the colon is an integer.
    void pendingHighlight_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("selected"); // -1: stays pending
        QTest::newRow("this table") << "svs:7" << qint64(7);
        QTest::newRow("another table") << "cnv:7" << qint64(-1);
        QTest::newRow("no integer") << "svs:x" << qint64(-1);
    }
    void pendingHighlight()
    {
        QFETCH(QString, key);
        QFETCH(qint64, selected);
        Fixture x;
        x.host.resize(286, 260); // row 7 lies below the fold
        x.open();
        // Thirty rows leave enough below row 7 for it to reach the top edge; with the eight rows
        // from open() the list could end its scroll too early.
        x.state->setSampleInfo(sample(30));
        x.show();
        x.state->setPendingHighlightVariantKey(key);
        if (selected < 0) {
            // A key that does not fit stays in the state, so a view of the table it names can
            // still take it.
            QCOMPARE(x.state->pendingHighlightVariantKey(), std::optional<QString>(key));
            QVERIFY(!x.view->selectedRowIndex());
            return;
        }
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(selected));
        // Taking the key clears it in the same call, before the scroll has run.
        QVERIFY(!x.state->pendingHighlightVariantKey());
        // Scrolled (animated) so that the row stands at the top.
        QTRY_COMPARE(x.view->list()->visualRect(x.view->list()->model()->index(x.view->entryOf(selected), 0)).top(), 0);
    }

    // A key that waits is taken when the view is shown anew.
    void pendingKeyWaitsForNewShowing()
    {
        Fixture x;
        x.open(SampleVariantType::cnv);
        x.show();
        x.state->setPendingHighlightVariantKey("svs:3");
        QVERIFY(x.state->pendingHighlightVariantKey());
        // The view is hidden before the type changes. Were it visible, switching to svs would
        // serve the key at once and the wait would not be tested.
        x.view->hide();
        x.state->setActiveSampleVariantType(SampleVariantType::sv);
        QVERIFY(x.state->pendingHighlightVariantKey()); // hidden: nothing consumed
        x.view->show();
        QVERIFY(!x.state->pendingHighlightVariantKey());
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(3));
    }

    void pendingEdit_data()
    {
        QTest::addColumn<bool>("withVm");
        QTest::newRow("contact map loaded") << true;
        QTest::newRow("no contact map") << false;
    }
    // Without a contact map the row is still selected and marked as edited, but no panel is made.
    // The pending key is consumed either way.
    void pendingEdit()
    {
        QFETCH(bool, withVm);
        Fixture x;
        x.open(SampleVariantType::snvIndel);
        if (withVm)
            x.state->setVm(makeVm());
        x.show();
        x.state->setPendingEditVariantKey("snv_indel:2");
        QVERIFY(!x.state->pendingEditVariantKey());
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(2));
        QCOMPARE(x.view->editingKey(), std::optional<QString>("snv_indel:2"));
        QCOMPARE(x.view->editorPanel() != nullptr, withVm);
        if (!withVm)
            return;
        QCOMPARE(x.panelRequests.size(), 1);
        const auto &r = x.panelRequests.first();
        QCOMPARE(r.variantKey, QStringLiteral("snv_indel:2"));
        QCOMPARE(r.resultType, QStringLiteral("snv_indel"));
        QCOMPARE(r.sampleId, sampleId);
        // The row handed over is found by table offset, so it has to be the same cells whatever
        // entry the row takes in the list.
        QCOMPARE(r.row, x.state->sampleInfo()->results.snvIndel->data[2]);
        // The panel stands under its row, inside the list.
        QTRY_VERIFY(x.view->editorPanel()->isVisible());
        const QRect row = x.view->list()->visualRect(x.view->list()->model()->index(x.view->entryOf(2), 0));
        QVERIFY(x.view->editorPanel()->geometry().top() > row.bottom());
        // Hidden by the search: no panel; back: a panel again.
        QTest::keyClicks(x.view->searchField(), "G0");
        // G0 is the gene of row 0, so the edited row 2 drops out of the list and its panel goes
        // with it.
        QVERIFY(!x.view->editorPanel());
        x.view->searchField()->clear();
        // No new key was set, so the view must have remembered which row was being edited while
        // the search hid it.
        QVERIFY(x.view->editorPanel());
    }

    // In the viewer a click goes to the row's breakpoints, with the override
    // only when all six fields are present.
    void viewerClickGoesToBreakpoints_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("six fields") << true;
        QTest::newRow("five fields") << false;
    }
    void viewerClickGoesToBreakpoints()
    {
        QFETCH(bool, complete);
        Fixture x;
        x.open();
        MultiRegionViewModel *vm = makeVm();
        x.state->setVm(vm);
        VariantEdit e = override6("svs:2");
        // One missing field is enough to discard the whole override: the record's breakpoints are
        // used, not a mix of both.
        if (!complete)
            e.pos2Override.reset();
        x.state->setEdits({{"svs:2", e}});
        x.state->setIsDashboardMode(false);
        x.show();
        x.click(2);
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(2));
        QCOMPARE(vm->viewMode(), ViewMode::multi);
        // With the override, breakpoint 1 is at 40,000,000 on chr22. Otherwise row 2 starts at
        // 130,020,000 on chr9, and one base further gives 130,020,001.
        const qint64 expected = complete ? 40'000'000 : 130'020'001;
        const RegionSpec a = vm->regionA();
        QCOMPARE(a.chrom, complete ? QStringLiteral("chr22") : QStringLiteral("chr9"));
        // Asks that the region holds the breakpoint, not where its edges are, so the width of the
        // window around it may change freely.
        QVERIFY2(a.startBp <= expected && expected <= a.endBp, qPrintable(QString::number(a.startBp)));
        QVERIFY(x.state->isDashboardMode() == false);
    }

    void dashboardClickFocusesWithoutIndex()
    {
        Fixture x;
        x.open(SampleVariantType::cnv);
        SampleInfo info = *x.state->sampleInfo();
        // The record names a contact map file, but no view model is set in this test.
        info.files.mcool = SampleFileRef{"s3://demo/sample.mcool", std::nullopt};
        x.state->setSampleInfo(info);
        x.state->setIsDashboardMode(true);
        x.show();
        // Offset 3 is the second entry here, because cnv lists its highest offset first.
        x.click(3);
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(3));
        // Leaving the dashboard may take a turn of the event loop, whereas the selection is
        // checked directly after the click.
        QTRY_VERIFY(!x.state->isDashboardMode());
        QCOMPARE(x.state->activeSampleVariantType(), std::optional<SampleVariantType>(SampleVariantType::cnv));
        QVERIFY(!x.state->pendingHighlightVariantKey());
    }

    void editButtonOnSelectedCloudRow()
    {
        Fixture x;
        x.open();
        x.state->setVm(makeVm());
        x.state->setIsDashboardMode(false);
        x.show();
        x.click(1);
        ui::HoverActionButton *button = x.view->editButton();
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        // A click on Edit is no row tap: the selection stays and the editor opens.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(x.view->editingKey(), std::optional<QString>("svs:1"));
        QVERIFY(x.view->editorPanel());
        // The button is fetched anew because opening the editor may have replaced it. It stays
        // visible while its row is edited, but disabled.
        button = x.view->editButton();
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY(button->isVisible());
        // Without a cloud sample: no button.
        x.state->setCurrentCloudSampleId(std::nullopt);
        QVERIFY(!x.view->editButton()->isVisible());
    }

    // The exit protocol: a dirty editor asks before the switch; the panel
    // answers the request and the switch follows its close.
    void dirtyEditorAsksBeforeSwitch_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("YES saves") << true;
        QTest::newRow("No discards") << false;
    }
    // The click on row 5 is held back while the box is open. Either answer becomes an exit request
    // to the panel, the panel reports closed, and then the held click selects row 5 and moves the
    // map.
    void dirtyEditorAsksBeforeSwitch()
    {
        QFETCH(bool, yes);
        Fixture x;
        x.open();
        MultiRegionViewModel *vm = makeVm();
        x.state->setVm(vm);
        x.state->setIsDashboardMode(false);
        x.show();
        x.click(3);
        QTest::mouseClick(x.view->editButton(), Qt::LeftButton);
        // Keeps a guarded pointer to this very panel, since it is expected to be deleted before
        // the test ends.
        QPointer<TestPanel> panel = x.lastPanel;
        QVERIFY(panel);
        panel->link->setDirtyOrSaving(true);
        x.click(5);
        QMessageBox *box = x.view->unsavedWarning();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Save note before exiting Editing Mode?"));
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(3)); // nothing else yet
        // Escape must count as No, so dismissing the box discards the note and still makes the
        // switch.
        QCOMPARE(box->escapeButton(), box->findChild<QPushButton *>("unsavedNoteNo"));
        QTest::mouseClick(box->findChild<QPushButton *>(yes ? "unsavedNoteYes" : "unsavedNoteNo"), Qt::LeftButton);
        // The panel may already be gone, in which case its list can't be read. If it is still
        // there, it must have been asked exactly once.
        QVERIFY(!panel || panel->requests ==
                              QList<EditorExitRequest>{yes ? EditorExitRequest::save : EditorExitRequest::discard});
        QCOMPARE(x.view->editingKey(), std::nullopt);
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(5));
        QCOMPARE(vm->regionA().chrom, QStringLiteral("chr9"));
        // Row 5 starts at 130,000,000 + 5 × 10,000 = 130,050,000, and the position looked for is
        // one base further.
        QVERIFY(vm->regionA().startBp <= 130'050'001 && 130'050'001 <= vm->regionA().endBp);
        // The panel may be deleted later than it is closed, so its end is waited for.
        QTRY_VERIFY(!panel);
    }

    // A panel that could not save keeps its note: the switch is dropped.
    void failedSaveDropsTheSwitch()
    {
        Fixture x;
        x.open();
        x.state->setVm(makeVm());
        x.state->setIsDashboardMode(false);
        x.show();
        x.click(3);
        QTest::mouseClick(x.view->editButton(), Qt::LeftButton);
        EditorPanelLink *link = x.view->editorLink();
        link->setDirtyOrSaving(true);
        // This panel fails: it puts the request back instead of closing.
        QObject::disconnect(link, &EditorPanelLink::exitRequestChanged, x.lastPanel, nullptr);
        // Taking the request back emits the same signal again. The check for a request ends that
        // second round, which would otherwise repeat without end.
        QObject::connect(link, &EditorPanelLink::exitRequestChanged, link, [link] {
            if (link->exitRequest())
                link->setExitRequest(std::nullopt);
        });
        x.click(5);
        QTest::mouseClick(x.view->unsavedWarning()->findChild<QPushButton *>("unsavedNoteYes"), Qt::LeftButton);
        // Both the edit and the selection stay on row 3, so the note the user could not save is
        // still in front of them.
        QCOMPARE(x.view->editingKey(), std::optional<QString>("svs:3"));
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(3));
        // A later close does not bring the dropped switch back.
        link->notifyClosed();
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(3));
    }

    void sameRowClosesDirtyEditor()
    {
        Fixture x;
        x.open();
        x.state->setVm(makeVm());
        x.state->setIsDashboardMode(false);
        x.show();
        x.click(3);
        QTest::mouseClick(x.view->editButton(), Qt::LeftButton);
        x.view->editorLink()->setDirtyOrSaving(true);
        QPointer<TestPanel> panel = x.lastPanel;
        // A click on the row being edited leaves the editor without a question even though it is
        // dirty; the warning belongs to a switch to another row.
        x.click(3);
        QVERIFY(!x.view->unsavedWarning());
        QCOMPARE(x.view->editingKey(), std::nullopt);
        QTRY_VERIFY(!panel);
    }

    // A publish of edits or annotations keeps the panel, the search and the selection.
    void panelSurvivesPublishes()
    {
        Fixture x;
        x.open();
        x.state->setVm(makeVm());
        x.show();
        x.state->setPendingEditVariantKey("svs:6");
        QPointer<QWidget> panel = x.view->editorPanel();
        QVERIFY(panel);
        // Every row has chr in its chromosome cells, so the search is in use without hiding the
        // edited row.
        QTest::keyClicks(x.view->searchField(), "chr");
        VariantEdit star;
        star.variantKey = "svs:6";
        star.isHighlighted = true;
        x.state->setEdits({{"svs:6", star}});
        SVAnnotations annotations;
        annotations.insert("svs:6", SVAnnotation{});
        x.state->setAnnotations(annotations);
        // Publishes an equal record again, which must not be taken for a new sample.
        x.state->setSampleInfo(*x.state->sampleInfo());
        // Compares the pointers: the panel has to be the same object, since a rebuilt one would
        // lose what the user had typed.
        QCOMPARE(x.view->editorPanel(), panel.data());
        QCOMPARE(x.view->visibleOffsets().front(), qint64(6)); // moved to the top, with its panel
        QCOMPARE(x.view->entryOf(6), 0);
        QCOMPARE(x.view->searchText(), QStringLiteral("chr"));
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(6));
        // The factory ran once, so no panel was made and thrown away in between.
        QCOMPARE(x.panelRequests.size(), 1);
    }

    // A re-ranking that moves the edited row keeps its panel in sight; a panel
    // the user scrolled away from leaves the scroll position alone.
    void editedRowStaysInViewWhenMoved_data()
    {
        QTest::addColumn<bool>("highlight"); // else hidden: to the end
        QTest::addColumn<bool>("scrolledAway");
        QTest::newRow("highlight") << true << false;
        QTest::newRow("hide") << false << false;
        QTest::newRow("highlight, panel out of sight") << true << true;
    }
    void editedRowStaysInViewWhenMoved()
    {
        QFETCH(bool, highlight);
        QFETCH(bool, scrolledAway);
        Fixture x;
        // A low window and forty rows make sure that the list scrolls and that row 20 can leave
        // the view in both directions.
        x.host.resize(286, 320);
        x.open();
        x.state->setSampleInfo(sample(40));
        x.state->setVm(makeVm());
        x.show();
        x.state->setPendingEditVariantKey("svs:20");
        QPointer<QWidget> panel = x.view->editorPanel();
        QVERIFY(panel);
        QListView *list = x.view->list();
        auto rowTop = [&](qint64 offset) {
            return list->visualRect(list->model()->index(x.view->entryOf(offset), 0)).top();
        };
        // Waits for the animated scroll to finish; a scroll position read earlier would still be
        // changing.
        QTRY_COMPARE(rowTop(20), 0);
        QScrollBar *bar = list->verticalScrollBar();
        if (scrolledAway) {
            bar->setValue(bar->maximum());
            // Confirms the starting condition. Were part of the panel still in sight at the
            // bottom, the view would be right to follow it.
            QVERIFY(!panel->geometry().intersects(list->viewport()->rect()));
        }
        const int scroll = bar->value();
        VariantEdit edit;
        edit.variantKey = "svs:20";
        edit.isHighlighted = highlight;
        edit.isHidden = !highlight;
        x.state->setEdits({{"svs:20", edit}});
        // Forty rows have entries 0 to 39, so a highlight moves the row to the first and hiding
        // moves it to the last.
        QCOMPARE(x.view->entryOf(20), highlight ? 0 : 39);
        QCOMPARE(x.view->editorPanel(), panel.data());
        if (scrolledAway) {
            QCOMPARE(bar->value(), scroll);
            return;
        }
        // The whole panel has to be inside the viewport, and the row above it must not be cut at
        // the top either.
        QTRY_VERIFY(list->viewport()->rect().contains(panel->geometry()));
        QVERIFY(panel->isVisible());
        QVERIFY(rowTop(20) >= 0);
    }

    // A click on a row in view leaves the list where it stands, so the next
    // click lands on the row the user aims at; a row cut by the bottom edge
    // comes just into view.
    void clickScrollsOnlyIntoView_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("row in view") << false;
        QTest::newRow("row cut at the bottom") << true;
    }
    void clickScrollsOnlyIntoView()
    {
        QFETCH(bool, cut);
        Fixture x;
        x.host.resize(286, 320);
        x.open();
        x.state->setSampleInfo(sample(40));
        x.show();
        QListView *list = x.view->list();
        const auto rectOf = [&](qint64 offset) {
            return list->visualRect(list->model()->index(x.view->entryOf(offset), 0));
        };
        const int viewport = list->viewport()->height();
        qint64 target = -1;
        // Picks the row by its geometry on screen, so the test does not depend on a fixed row
        // height.
        for (qint64 offset : x.view->visibleOffsets()) {
            const QRect r = rectOf(offset);
            // A cut row must show more than 4 pixels, so that a click 2 pixels below its top still
            // hits it. A row in view must start below 40 pixels, so that a scroll to the top edge
            // would be noticed.
            if (cut ? (r.top() < viewport - 4 && r.bottom() >= viewport) : (r.top() > 40 && r.bottom() < viewport)) {
                target = offset;
                break;
            }
        }
        QVERIFY(target >= 0);
        const int top = rectOf(target).top();
        // Clicks near the top of the row, because the centre of a cut row can lie below the
        // viewport.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, top + 2));
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(target));
        QTRY_VERIFY(!x.view->isScrolling());
        // QRect::bottom() is the last pixel inside the rectangle, so one more gives the edge that
        // must meet the viewport's height.
        if (cut)
            QCOMPARE(rectOf(target).bottom() + 1, viewport);
        else
            QCOMPARE(rectOf(target).top(), top);
    }

    // Thousands of rows come in batches: a new order asked for while batches
    // are still coming lays out nothing until the next batch, and a window
    // repaint before it (the viewer opening) would show an empty list. The
    // list shows its loading state meanwhile, without the selected row's
    // edit button, then the rows with the button on the selected one.
    void loadingStateUntilTheRowsAreIn()
    {
        Fixture x;
        x.open();
        // Must be more rows than one batch holds, or the list would be laid out at once and the
        // loading state would not appear.
        x.state->setSampleInfo(sample(5000));
        x.show();
        x.state->setPendingHighlightVariantKey("svs:2");
        QCOMPARE(x.view->selectedRowIndex(), std::optional<qint64>(2));
        QTRY_VERIFY(x.view->editButton() && x.view->editButton()->isVisible());
        QTRY_VERIFY(!x.view->isScrolling());
        QWidget *loading = x.view->loadingState();
        QVERIFY(loading && !loading->isVisible());
        QListView *list = x.view->list();
        // Looks for an item at the top edge of the viewport. It finds none while the list has laid
        // out nothing, whatever the model holds.
        const auto rowsShown = [&] { return list->indexAt(QPoint(list->viewport()->width() / 2, 0)).isValid(); };
        QVERIFY(rowsShown());

        // Two new orders in one turn: the second finds the first's batches coming.
        for (const QString &key : {QStringLiteral("svs:7"), QStringLiteral("svs:9")}) {
            VariantEdit star;
            star.variantKey = key;
            star.isHighlighted = true;
            // No event loop runs between the two calls, so the second order arrives before any
            // further batch. Each call replaces the whole map, so at the end svs:9 is the one
            // starred row.
            x.state->setEdits({{key, star}});
        }
        // These checks must stay ahead of the first waiting check, which runs the event loop and
        // lets the batches in.
        QVERIFY(!rowsShown());
        QVERIFY(loading->isVisible());
        // The loading state covers the whole viewport, so the empty list does not show through at
        // its sides.
        QCOMPARE(loading->geometry(), list->viewport()->rect());
        QVERIFY(!x.view->editButton()->isVisible());

        QTRY_VERIFY(rowsShown());
        QTRY_VERIFY(!loading->isVisible());
        QTRY_VERIFY(x.view->editButton()->isVisible());
        const QRect selected = list->visualRect(list->model()->index(x.view->entryOf(2), 0));
        // The starred row has moved ahead, so the button must have been placed by the new order
        // and not left where it was.
        QVERIFY(selected.contains(x.view->editButton()->geometry().center()));
    }

    void resetsForAnotherSample()
    {
        Fixture x;
        x.open();
        x.state->setVm(makeVm());
        x.show();
        x.state->setPendingEditVariantKey("svs:2");
        QTest::keyClicks(x.view->searchField(), "chr");
        QVERIFY(x.view->editorPanel());
        // The same id published again changes nothing.
        x.state->setCurrentCloudSampleId(sampleId);
        QCOMPARE(x.view->editingKey(), std::optional<QString>("svs:2"));
        // Another sample (the active type kept): nothing of the old one stays.
        x.state->setSampleInfo(sample(3));
        x.state->setCurrentCloudSampleId(otherId);
        QCOMPARE(x.view->editingKey(), std::nullopt);
        QCOMPARE(x.view->selectedRowIndex(), std::nullopt);
        QCOMPARE(x.view->searchText(), QString());
        // The filter and the text in the field are checked separately, since clearing one does not
        // prove the other is clear.
        QCOMPARE(x.view->searchField()->text(), QString());
        QVERIFY(!x.view->editorPanel());
        QCOMPARE(x.view->visibleOffsets(), offsets({0, 1, 2}));
    }

    void resetsWhenShownAnew()
    {
        Fixture x;
        x.open();
        x.state->setVm(makeVm());
        x.show();
        x.click(2);
        // Gives the view a search text as well as a selection, so the reset has both to drop.
        QTest::keyClicks(x.view->searchField(), "chr");
        // Hidden with the sample section and shown again: as new.
        x.view->hide();
        x.view->show();
        // The state was not touched, so the selection is lost through the hiding and showing
        // alone.
        QCOMPARE(x.view->selectedRowIndex(), std::nullopt);
        QCOMPARE(x.view->searchText(), QString());
        QCOMPARE(x.view->visibleOffsets().size(), size_t(8));
    }

    void searchFocusForTheHost()
    {
        Fixture x;
        x.open();
        x.show();
        x.host.activateWindow();
        // A widget gets keyboard focus only in the active window, so without this wait the focus
        // checks could fail for reasons outside the view.
        QVERIFY(QTest::qWaitForWindowActive(&x.host));
        // Starts from a known unfocused field, before the spy exists, so the first signal counted
        // is the one for gaining focus.
        x.view->setSearchFocused(false);
        QTRY_VERIFY(!x.view->isSearchFocused());
        QSignalSpy focus(x.view, &SampleSidebarView::searchFocusChanged);
        x.view->setSearchFocused(true);
        QTRY_VERIFY(x.view->isSearchFocused());
        QCOMPARE(focus.count(), 1);
        x.view->setSearchFocused(false);
        QTRY_VERIFY(!x.view->isSearchFocused());
        QCOMPARE(focus.count(), 2);
        // The signal carries the new state: the second one reports the loss of focus.
        QCOMPARE(focus.at(1).at(0).toBool(), false);
    }

    void screenshots()
    {
        Fixture x;
        x.open();
        x.state->setVm(makeVm());
        VariantEdit star;
        star.variantKey = "svs:4";
        star.isHighlighted = true;
        x.state->setEdits({{"svs:4", star}});
        x.state->setAnnotations({{"svs:4", SVAnnotation{}}});
        x.show();
        x.click(4);
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Lets queued updates from the change of appearance take effect before the picture is
            // taken.
            QApplication::processEvents();
            const QImage shot = x.host.grab().toImage();
            QVERIFY(!shot.isNull());
            // Files are written just when the variable is set. It has to name an existing
            // directory, because QImage::save creates none.
            if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
                shot.save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") +
                          (dark ? "/sidebar-dark.png" : "/sidebar-light.png"));
        }
        // Puts the light appearance back so that the dark one does not carry over.
        ui::applyAppearance(false);
    }
};

KESTRINE_TEST(SampleSidebarViewTest)
#include "tst_SampleSidebarView.moc"
