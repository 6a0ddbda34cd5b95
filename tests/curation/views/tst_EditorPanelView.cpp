/*
 * Drives the variant editor panel with simulated clicks and key presses, then checks what it
 * shows, which requests reach the demo's server and how its state changes. A panel test builds its
 * own PanelDemo, opens a table row in it, and finds widgets by object name. Saves are
 * asynchronous, so results that depend on an answer are polled with QTRY macros, and delays or
 * failures are installed on a path before the click that triggers the request. Request counts are
 * compared with a number taken beforehand where annotation runs matter. A second group of tests
 * calls the editorpanel text and breakpoint functions directly on hand-made rows, with no panel
 * involved.
 */
#include "PanelDemo.h"
#include "TestMain.h"

#include "core/Graphemes.h"
#include "curation/views/CommunityAnnotationTermsModal.h"
#include "curation/views/SubmitCommunityAnnotationModal.h"
#include "ui/Appearance.h"
#include "ui/HoverActionButton.h"
#include "ui/TightLabel.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

using namespace std::chrono_literals;
using testsupport::await;

// QTest::addColumn and QFETCH store column values in a QVariant, which needs these types declared
// as metatypes. The declarations must stand at global scope, ahead of the first use in the class
// below.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(TableRow)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The search covers all descendants, not just direct children, and gives null when none has both
// the name and the type. Object names are therefore the contract between these tests and the
// panel: renaming a widget there breaks the lookup here.
template <class T = QWidget> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// isVisibleTo asks whether the widget would be visible if the panel were, so the answer doesn't
// depend on the window being on screen. A widget that doesn't exist counts as not shown; tests
// that need real absence check child() for null instead.
bool shown(QWidget *panel, const char *name)
{
    QWidget *w = child(panel, name);
    return w && w->isVisibleTo(panel);
}

// The cast is unchecked and relies on label() of a HoverActionButton being a TightLabel. A missing
// button gives an empty string, so a comparison with an expected title fails instead of
// dereferencing null.
QString title(QWidget *panel, const char *button)
{
    auto *b = child<ui::HoverActionButton>(panel, button);
    return b ? static_cast<ui::TightLabel *>(b->label())->title() : QString();
}

// A failed QVERIFY returns from this helper alone, and the calling test runs on with the failure
// recorded. The click lands at the widget's centre and is dispatched before the call returns, so
// anything the panel does synchronously can be checked on the next line.
void click(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A tooltip's text as the user reads it.
QString plain(const QString &html) { return QTextDocumentFragment::fromHtml(html).toPlainText(); }

// Text that doesn't parse gives an empty object rather than an error, so a typo in a literal shows
// up as a mismatch in the comparison that uses it.
QJsonObject parsed(const char *json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

// Qt Test runs each private slot as a test and calls a slot ending in _data first to fill its
// table, running the test once per row. The tests keep no members, so what they share is
// process-wide state such as the default locale and the appearance.
class EditorPanelViewTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The expected texts contain grouped digits such as
    // "1,234,567", which would differ on a machine whose default locale groups them another way.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Crosses three variant types with three states of the editable flag, nine rows in all, named
    // like "SV, editable absent". The absent state is listed separately because the flag is
    // optional.
    void composition_data()
    {
        QTest::addColumn<SampleVariantType>("type");
        QTest::addColumn<std::optional<bool>>("editable");
        const std::pair<const char *, SampleVariantType> types[] = {
            {"SV", SampleVariantType::sv}, {"CNV", SampleVariantType::cnv}, {"SNV", SampleVariantType::snvIndel}};
        const std::pair<const char *, std::optional<bool>> flags[] = {
            {"absent", std::nullopt}, {"false", false}, {"true", true}};
        for (const auto &[typeName, type] : types)
            for (const auto &[flagName, flag] : flags)
                QTest::addRow("%s, editable %s", typeName, flagName) << type << flag;
    }

    // The sections each kind of row shows, and what a read-only sample leaves
    // usable: the community section (Retract) but not Submit.
    void composition()
    {
        QFETCH(SampleVariantType, type);
        QFETCH(std::optional<bool>, editable);
        PanelDemo d;
        d.setEditable(editable);
        // Row 0 of each table: the t(9;22) carries the user's own community annotation.
        EditorPanelView *panel = d.open(type, 0);
        const bool sv = type == SampleVariantType::sv;
        // An absent flag counts as read-only: value_or(false) turns nullopt into false, so the
        // "absent" and "false" rows expect the same panel.
        const bool canEdit = editable.value_or(false);

        QCOMPARE(shown(panel, "readOnlyBanner"), !canEdit);
        // isEnabled also takes disabled ancestors into account, so disabling the block is enough
        // to disable the controls inside it. The community section is checked separately below
        // because Retract has to stay usable on a read-only sample.
        QCOMPARE(child(panel, "curationBlock")->isEnabled(), canEdit);
        QCOMPARE(child(panel, "notesSection")->isEnabled(), canEdit);
        QVERIFY(shown(panel, "highlightButton") && shown(panel, "recenterButton") && shown(panel, "hideButton"));
        QCOMPARE(shown(panel, "updateFromViewButton"), sv);
        QCOMPARE(shown(panel, "publishedSection"), sv);
        QCOMPARE(shown(panel, "communitySection"), sv);
        QVERIFY(shown(panel, "notesEdit"));
        if (sv) {
            // The stored edit overrides all six coordinates: revert is offered.
            QVERIFY(shown(panel, "revertButton"));
            QVERIFY(child(panel, "communitySection")->isEnabled());
            QCOMPARE(child<QPushButton>(panel, "submitButton")->isEnabled(), canEdit);
            // The tooltip is rich text, so it is reduced to plain text before the search; markup
            // between two words would otherwise break the match. On a read-only sample it gives
            // the reason why the button is disabled.
            QVERIFY(plain(child<QPushButton>(panel, "submitButton")->toolTip()).contains(
                canEdit ? "Contribute an annotation" : "You don't have edit permission"));
            auto *retract = child<QPushButton>(panel, "retractButton");
            QVERIFY(retract && retract->isVisibleTo(panel));
            QVERIFY(retract->isEnabled());
            QCOMPARE(size_t(panel->findChildren<QWidget *>("communityRow").size()),
                     d.state->annotations().value("svs:0").communityCandidates.size());
            // The lower bound makes sure the demo row really has several candidates. The equality
            // above would also hold with zero rows and zero candidates.
            QVERIFY(panel->findChildren<QWidget *>("communityRow").size() >= 2);
        } else {
            // For CNV and SNV rows these buttons are not created at all, hence the null check.
            // shown() would give the same answer for a button that is merely hidden.
            QVERIFY(!child(panel, "revertButton"));
            QVERIFY(!child(panel, "submitButton"));
            // Recenter of a CNV or SNV row is enabled whenever the block is.
            QVERIFY(child(panel, "recenterButton")->isEnabledTo(child(panel, "curationBlock")));
        }
    }

    // Submit from the panel: devcloud answers 428 until the terms are
    // accepted; the terms sheet shows, its acceptance sends the same entries
    // again, 201 closes the sheet and a new annotation run is requested.
    void submitThroughTheTerms()
    {
        PanelDemo d;
        d.setEditable(true);
        EditorPanelView *panel = d.open(SampleVariantType::sv, 4);
        const QString sample = d.k562.toString(QUuid::WithoutBraces);
        const QString submitPath = "/samples/" + sample + "/annotations/community";
        // Baseline for the run count. Later checks compare against it, so annotation requests made
        // while the demo was being set up don't matter.
        const int runs = d.f.server.count("POST", "/samples/" + sample + "/annotate");
        // The sheet opened by this click has a submitButton of its own, so the lookup starts from
        // the community section to make clear which one is meant.
        click(child(panel, "communitySection")->findChild<QPushButton *>("submitButton"));
        // A QPointer turns null when its widget is destroyed. That is how the test later
        // recognises that the sheet has closed, where a raw pointer would be left dangling.
        QPointer<SubmitCommunityAnnotationModal> sheet = qobject_cast<SubmitCommunityAnnotationModal *>(panel->submitSheet());
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->tumorTypesLoad(), SubmitCommunityAnnotationModal::TumorTypesLoad::loaded, 10000);
        // Focus is set first, then the text goes in as separate key presses, so the field's
        // editing signals fire as they do for a user. The sheet must still be alive, since the
        // lambda dereferences it.
        auto type = [&](const char *field, const QString &text) {
            auto *edit = sheet->findChild<QLineEdit *>(field);
            edit->setFocus();
            QTest::keyClicks(edit, text);
        };
        type("shortLabelField", "Cryptic inversion, second clone");
        type("tumorTypeField", "Chronic myeloid leukemia");
        auto *send = sheet->findChild<QPushButton *>("submitButton");
        QVERIFY(send->isEnabled());
        click(send);
        QPointer<CommunityAnnotationTermsModal> terms;
        // The assignment is part of the polled condition: termsSheet() is asked again on each
        // round until the sheet exists and is visible. Reading it once after the click would give
        // null while the first POST is still unanswered.
        QTRY_VERIFY_WITH_TIMEOUT((terms = sheet->termsSheet()) && terms->isVisible(), 10000);
        // One submission has gone out and been refused. The run count still equals the baseline,
        // because a refused submission must not start an annotation run.
        QCOMPARE(d.f.server.count("POST", submitPath), 1);
        QCOMPARE(d.f.server.count("POST", "/samples/" + sample + "/annotate"), runs);
        // The whole text read: the agreement unlocks.
        QTRY_VERIFY_WITH_TIMEOUT(terms->loadState().kind == CommunityAnnotationTermsModal::LoadState::Kind::loaded,
                                 10000);
        QScrollBar *bar = terms->findChild<QScrollArea *>("termsScroll")->verticalScrollBar();
        // The scroll range stays at 0 until the loaded text has been laid out. Setting the value
        // before that would leave the bar at 0, and the end of the text would not be reached.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        auto *affirm = terms->findChild<QCheckBox *>("termsAffirm");
        QTRY_VERIFY(affirm->isEnabled());
        affirm->click();
        // The run that lists the submission is held, so that the pending row
        // is seen however quickly a run ends.
        d.faults->delay("/samples/" + sample + "/annotate", {}, 5000ms);
        // Accepting sets off the rest of the chain without another click: the acceptance is
        // posted, the held submission is sent again, and the sheet closes itself. The test
        // therefore waits for the sheet to go instead of pressing Submit twice.
        click(terms->findChild<QPushButton *>("termsAcceptButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet, 10000);
        QVERIFY(!terms);
        // At once, before the run that lists it: the submission, pending. A
        // row added to a shown list is shown by a queued call, so it is
        // waited for, well inside the run's hold.
        QWidget *pending = nullptr;
        QTRY_VERIFY((pending = child(panel, "pendingCommunityRow")) && pending->isVisibleTo(panel));
        QVERIFY(!shown(panel, "noCommunityLabel"));
        QCOMPARE(pending->findChild<QLabel *>("communityDescription")->text(),
                 QStringLiteral("Cryptic inversion, second clone"));
        QCOMPARE(d.f.server.count("POST", "/reference/community_annotation_terms/accept"), 1);
        // Index 0 is the refused submission and index 1 the one sent after acceptance. Their
        // bodies are compared as parsed JSON, so whitespace and key order don't count, while a
        // changed or lost entry does.
        const std::vector<backend::Request> sent = d.f.server.requests("POST", submitPath);
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(QJsonDocument::fromJson(sent[1].body), QJsonDocument::fromJson(sent[0].body));
        // The variant key joins the table's prefix and the row index, so row 4 of the SV table is
        // "svs:4".
        QCOMPARE(QJsonDocument::fromJson(sent[1].body).object().value("variant_key").toString(), QStringLiteral("svs:4"));
        QTRY_COMPARE_WITH_TIMEOUT(d.f.server.count("POST", "/samples/" + sample + "/annotate"), runs + 1, 10000);
        // The run lists it: the pending row gives way to the stored one.
        const auto listed = [&] {
            // The rows are looked up again on each poll, since the list can change when the
            // annotations are reloaded. The match goes by description text because the test
            // doesn't know which position the new row takes.
            for (QWidget *row : panel->findChildren<QWidget *>("communityRow"))
                if (row->findChild<QLabel *>("communityDescription")->text() == "Cryptic inversion, second clone")
                    return true;
            return false;
        };
        // Both conditions must hold in the same poll, so the submission is neither missing nor
        // listed twice. The 20-second limit leaves room for the 5-second hold placed on the run.
        QTRY_VERIFY_WITH_TIMEOUT(listed() && !child(panel, "pendingCommunityRow"), 20000);
    }

    // Retract on a read-only sample goes through the dialog to the DELETE.
    void retractOnReadOnlySample()
    {
        PanelDemo d;
        d.setEditable(false);
        EditorPanelView *panel = d.open(SampleVariantType::sv, 0);
        const int runs = d.f.server.count("POST", "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotate");
        click(child(panel, "retractButton"));
        // The click returns while the dialog is still open, which lets the test go on and press
        // the dialog's buttons from the same thread. The panel hands out the open dialog through
        // openDialog().
        QMessageBox *box = panel->openDialog();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Retract this community annotation?"));
        QVERIFY(box->informativeText().startsWith("\"BCR-ABL1 e14a2 transcript\" will stop showing"));
        // Stays null if no button carries exactly this text, and click() then records a failure.
        QAbstractButton *retract = nullptr;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == "Retract")
                retract = b;
        click(retract);
        // Counts by path prefix because the annotation's id, which ends the path, is not known
        // here. The comparison gives a bool, which adds 1 for each matching request.
        auto deletes = [&] {
            int n = 0;
            for (const backend::Request &r : d.f.server.requests())
                n += r.method == "DELETE" && r.path.startsWith("/community_annotations/");
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(deletes(), 1, 10000);
        // Collects the texts afresh on each call, so a poll sees the list as it stands after the
        // reload and keeps no pointers to rows that may have been replaced.
        auto descriptions = [&] {
            QStringList out;
            for (QLabel *l : panel->findChildren<QLabel *>("communityDescription"))
                out << l->text();
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!descriptions().contains("BCR-ABL1 e14a2 transcript"), 10000);
        // The other annotation of the same row must survive. Without this check, a reload that
        // emptied the whole list would pass as a retraction.
        QVERIFY(descriptions().contains("BCR-ABL1 with atypical breakpoint"));
        QTRY_COMPARE_WITH_TIMEOUT(
            d.f.server.count("POST", "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotate"), runs + 1,
            10000);
    }

    // While a save of the row is held, "Saving…" wins over "Editing"; the
    // buttons change only with the answer.
    void headerShowsSavingDuringAHeldSave()
    {
        PanelDemo d;
        EditorPanelView *panel = d.open(SampleVariantType::sv, 5);
        QCOMPARE(panel->headerStatus().text, QStringLiteral("Editing")); // no stored edit
        // The delay is installed after the panel has opened and before the click. It keeps the
        // answer away for 1.5 seconds, long enough to observe the state in between.
        d.faults->delay(d.editPath("svs:5"), {}, 1500ms);
        click(child(panel, "highlightButton"));
        QTRY_COMPARE(panel->headerStatus().text, QStringLiteral("Saving\u2026"));
        QCOMPARE(panel->headerStatus().tone, EditorPanelView::HeaderTone::saving);
        QVERIFY(d.link.dirtyOrSaving());
        // The title still reads "Highlight" during the save, so the flag is not applied ahead of
        // the answer. Picks of a published annotation behave differently: publishedPickAndRollback
        // expects those to show at once.
        QCOMPARE(title(panel, "highlightButton"), QStringLiteral("Highlight"));
        QTRY_COMPARE_WITH_TIMEOUT(panel->headerStatus().text, QStringLiteral("Saved"), 10000);
        QCOMPARE(title(panel, "highlightButton"), QStringLiteral("Remove highlight"));
        // A highlighted row can't be hidden as well, so the stored highlight disables the other
        // button. The checks after it confirm that both the link and the state have stopped
        // reporting a save in progress.
        QVERIFY(!child(panel, "hideButton")->isEnabled());
        QVERIFY(!d.link.dirtyOrSaving());
        QVERIFY(!d.state->savingKeys().contains("svs:5"));
    }

    // The bodies differ in what they carry. Highlight and hide send both flags together, notes
    // sends its own field alone, and a coordinate change sends one coord_override object. Revert
    // sends an explicit null, which QJsonObject treats as different from a missing key.
    void saveBodies_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("highlight") << "highlight" << parsed(R"({"is_highlighted": true, "is_hidden": false})");
        QTest::newRow("hide") << "hide" << parsed(R"({"is_highlighted": false, "is_hidden": true})");
        QTest::newRow("notes") << "notes" << parsed(R"({"notes": ""})");
        QTest::newRow("update from view")
            << "update" << parsed(R"({"coord_override": {"chrom1": "chr22", "pos1": 0, "orientation1": "+",
                                                        "chrom2": "chr9", "pos2": 0, "orientation2": "-"}})");
        QTest::newRow("revert") << "revert" << parsed(R"({"coord_override": null})");
    }

    // The five bodies as devcloud receives them.
    void saveBodies()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        PanelDemo d;
        // svs:4 has no override, svs:0 a full one; svs:5 has no edit at all.
        const int index = action == "revert" ? 0 : action == "update" ? 4 : 5;
        const QString key = "svs:" + QString::number(index);
        EditorPanelView *panel = d.open(SampleVariantType::sv, index);
        if (action == "update") {
            // The view moves elsewhere; the body carries the view's junction.
            const SVCoordOverride view = d.state->vm()->junctionBreakpoints();
            body["coord_override"] = QJsonObject{{"chrom1", view.chrom1}, {"pos1", view.pos1},
                                                 {"orientation1", view.strand1}, {"chrom2", view.chrom2},
                                                 {"pos2", view.pos2}, {"orientation2", view.strand2}};
        }
        const int runs = d.f.server.count("POST", "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotate");
        if (action == "highlight") {
            click(child(panel, "highlightButton"));
        } else if (action == "hide") {
            click(child(panel, "hideButton"));
        } else if (action == "notes") {
            // An emptied note goes out as "".
            auto *edit = child<QPlainTextEdit>(panel, "notesEdit");
            edit->setFocus();
            // Typing and erasing one character brings the draft back to the empty text it started
            // from, so at this point there is nothing to save.
            QTest::keyClicks(edit, "x");
            QTest::keyClick(edit, Qt::Key_Backspace);
            // Puts "old" into the store behind the editor's back. After the next character is
            // typed and erased, the empty draft differs from the stored note, so a save carrying
            // "" becomes due. If the store held no note, the same keys would send nothing.
            d.state->storeEdit(d.k562, key, [&] {
                VariantEdit e;
                e.variantKey = key;
                e.notes = QStringLiteral("old");
                return e;
            }());
            QTest::keyClicks(edit, "y");
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else if (action == "update") {
            click(child(panel, "updateFromViewButton"));
        } else {
            click(child(panel, "revertButton"));
            QMessageBox *box = panel->openDialog();
            QVERIFY(box);
            QCOMPARE(box->text(), QStringLiteral("Revert coordinates to original?"));
            QCOMPARE(box->informativeText(), QStringLiteral("This cannot be undone."));
            for (QAbstractButton *b : box->buttons())
                if (b->text() == "Revert")
                    click(b);
        }
        // Waits for the first PUT of this row before looking at it, since first() on an empty list
        // is invalid. For notes the wait also covers the typing delay.
        QTRY_COMPARE_WITH_TIMEOUT(d.puts(key).size(), 1, 10000);
        QCOMPARE(d.puts(key).first(), body);
        QTRY_VERIFY(d.state->savingKeys().isEmpty());
        // Only a change of coordinates calls for a new annotation run. Flags and notes leave the
        // count at the baseline, while update and revert raise it by one.
        const bool coordinates = action == "update" || action == "revert";
        QTRY_COMPARE_WITH_TIMEOUT(
            d.f.server.count("POST", "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotate"),
            runs + (coordinates ? 1 : 0), 10000);
    }

    // A 500 gives the log line and nothing else; a failed coordinate change
    // asks for no run.
    void failedSaveLogsOnly()
    {
        PanelDemo d;
        EditorPanelView *panel = d.open(SampleVariantType::sv, 0);
        // Installed after opening, so that the PUT sent by the revert is what fails. The save then
        // gets a 500 with a JSON body instead of being stored.
        d.faults->fail(d.editPath("svs:0"), {}, backend::Reply::json(R"({"detail":"boom"})", 500));
        const VariantEdits before = d.state->edits();
        // Plants a recognisable error text. If it is still there at the end, no run was requested,
        // which backs up the request count.
        d.state->setAnnotationError(QStringLiteral("marker"));
        const int runs = d.f.server.count("POST", "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotate");
        // Must be registered before the message is logged. It also works as an assertion, since Qt
        // Test fails the test if the expected message never arrives.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[curation\\] setEdit failed for svs:0: .*500.*"));
        click(child(panel, "revertButton"));
        for (QAbstractButton *b : panel->openDialog()->buttons())
            if (b->text() == "Revert")
                click(b);
        QTRY_COMPARE_WITH_TIMEOUT(d.puts("svs:0").size(), 1, 10000);
        QTRY_VERIFY(d.state->savingKeys().isEmpty());
        // The edits must equal the copy taken before the click, so the override survives the
        // failed revert. The row therefore still has a stored edit, and the header goes back to
        // "Saved".
        QCOMPARE(d.state->edits(), before);
        QCOMPARE(panel->headerStatus().text, QStringLiteral("Saved"));
        // A run request clears the error line at once.
        QCOMPARE(d.state->annotationError(), std::optional<QString>("marker"));
        QCOMPARE(d.f.server.count("POST", "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotate"), runs);
    }

    // The map shows exactly the row's breakpoints: Recenter and Update are
    // disabled; after a pan both are enabled again.
    void viewCheckFollowsThePan()
    {
        PanelDemo d;
        EditorPanelView *panel = d.open(SampleVariantType::sv, 4); // no edit, strands + and +
        MultiRegionViewModel *vm = d.state->vm();
        // The second argument is the row's edit, absent here, so the row's own columns count. The
        // third is the strand to assume where the row has none; leaving it empty keeps a missing
        // strand recognisable, while the display texts pass "+".
        const editorpanel::RowBreakpoints row =
            editorpanel::readBreakpoints(d.row(SampleVariantType::sv, 4), std::nullopt, {});
        const qint64 pos1 = row.pos1.value(), pos2 = row.pos2.value();
        // Region A ends at the first breakpoint ("+"), region B, reversed, at the second ("+").
        vm->setRegionA({row.chrom1, pos1 - 100000, pos1, false});
        // A region is given as chromosome, start, end and reversed. The two regions mirror each
        // other: A meets the junction at its end when not reversed, B when reversed, and both then
        // read as "+". With these bounds the junction lies exactly at pos1 and pos2.
        vm->setRegionB({row.chrom2, pos2 - 100000, pos2, true});
        QVERIFY(row.matches(vm->junctionBreakpoints()));
        // The buttons follow the view with a delay, so the first check polls. Once Recenter has
        // changed, Update is expected to have changed with it and is checked directly.
        QTRY_VERIFY(!child(panel, "recenterButton")->isEnabled());
        QVERIFY(!child(panel, "updateFromViewButton")->isEnabled());
        // Same width, moved by 10,000 bases: the region now ends at pos1 + 10000, so the junction
        // no longer equals the row's first breakpoint.
        vm->setRegionA({row.chrom1, pos1 - 90000, pos1 + 10000, false});
        QTRY_VERIFY(child(panel, "recenterButton")->isEnabled());
        QVERIFY(child(panel, "updateFromViewButton")->isEnabled());
    }

    // A row without strands never matches the view.
    void viewCheckMissingStrandNeverMatches()
    {
        PanelDemo d;
        TableRow row = d.row(SampleVariantType::sv, 4);
        // Without this column, and with an empty fallback passed below, the row's first strand
        // stays empty. The view's junction has a "+" or "-" there, so the two can't be equal even
        // when the positions are.
        row.remove("strand1");
        const editorpanel::RowBreakpoints b = editorpanel::readBreakpoints(row, std::nullopt, {});
        QCOMPARE(b.strand1, QString());
        d.state->vm()->setRegionA({b.chrom1, b.pos1.value() - 100000, b.pos1.value(), false});
        d.state->vm()->setRegionB({b.chrom2, b.pos2.value() - 100000, b.pos2.value(), true});
        // The row differs from the demo's table, so the panel is constructed directly instead of
        // through open(). It lives on the stack with the window as its parent; being declared
        // after the demo, it is destroyed first and removes itself from the window, so it is not
        // deleted twice.
        d.window = std::make_unique<QWidget>();
        EditorPanelView panel(d.state.get(), d.state->vm(), d.k562, row, "svs:4", "svs", SampleVariantType::sv,
                              &d.link, d.window.get());
        QVERIFY(!panel.coordinatesMatchView());
    }

    // A five-field override is no override: the row's own breakpoints count.
    void fiveFieldOverrideIsIgnored()
    {
        // An override counts when all six fields are set. Here orientation2 is left out at first,
        // and the result is the row's own values; adding it below switches all six at once, with
        // no mixture of row and override.
        VariantEdit e;
        e.chrom1Override = "chr1";
        e.pos1Override = 5;
        e.orientation1Override = "+";
        e.chrom2Override = "chr2";
        e.pos2Override = 6;
        // The strand decides which column gives the position: "+" takes the end and "-" the start.
        // With strand1 "+" the first position is end1, 10, and with strand2 "-" the second is
        // start2, 20.
        const TableRow row{{"chrom1", AnyCodable(QStringLiteral("chr7"))}, {"end1", AnyCodable(qint64(10))},
                           {"strand1", AnyCodable(QStringLiteral("+"))}, {"chrom2", AnyCodable(QStringLiteral("chr7"))},
                           {"start2", AnyCodable(qint64(20))}, {"strand2", AnyCodable(QStringLiteral("-"))}};
        QCOMPARE(editorpanel::readBreakpoints(row, e, {}), (editorpanel::RowBreakpoints{"chr7", 10, "+", "chr7", 20, "-"}));
        e.orientation2Override = "-";
        QCOMPARE(editorpanel::readBreakpoints(row, e, {}), (editorpanel::RowBreakpoints{"chr1", 5, "+", "chr2", 6, "-"}));
    }

    // A position that is no exact integer within 0 … 2^53, or lies past its
    // chromosome's known end, is unknown: "—" in the text, never 0.
    void outOfRangePositions_data()
    {
        QTest::addColumn<AnyCodable>("end1");
        QTest::addColumn<QString>("shown");
        const QString unknown = QStringLiteral("\u2014");
        QTest::newRow("good position") << AnyCodable(qint64(1234567)) << "1,234,567";
        QTest::newRow("the chromosome's last base") << AnyCodable(qint64(2000000)) << "2,000,000";
        QTest::newRow("past the chromosome end") << AnyCodable(qint64(2000001)) << unknown;
        QTest::newRow("1.5e308") << AnyCodable(1.5e308) << unknown;
        QTest::newRow("2^64 as a double") << AnyCodable(18446744073709551616.0) << unknown;
        // Positions may also arrive as text, as the rows in texts_data show, so the range rule has
        // to hold for parsed strings as well as for numbers.
        QTest::newRow("2^64 as text") << AnyCodable(QStringLiteral("18446744073709551616")) << unknown;
        QTest::newRow("negative") << AnyCodable(qint64(-5)) << unknown;
        QTest::newRow("fraction") << AnyCodable(12.5) << unknown;
        QTest::newRow("missing") << AnyCodable() << unknown;
    }
    void outOfRangePositions()
    {
        QFETCH(AnyCodable, end1);
        TableRow row{{"chrom1", AnyCodable(QStringLiteral("chr2"))}, {"strand1", AnyCodable(QStringLiteral("+"))},
                     {"chrom2", AnyCodable(QStringLiteral("chr5"))}, {"start2", AnyCodable(qint64(700))},
                     {"strand2", AnyCodable(QStringLiteral("-"))}};
        // An absent value means that the column is left out of the row altogether, not that it is
        // present with an empty value.
        if (!end1.isAbsent())
            row.insert("end1", end1);
        // The end is inclusive: with chr2 at 2,000,000 bases, position 2,000,000 is shown and
        // 2,000,001 becomes unknown. Callers that pass no sizes get no such bound, as in texts().
        const std::map<QString, qint64> sizes{{"chr2", 2000000}, {"chr5", 3000000}};
        // Cuts the first position out of the text. From "chr2:1,234,567 (+) → chr5:700 (-)" the
        // section up to the first space is "chr2:1,234,567", and dropping five characters leaves
        // "1,234,567". QTEST compares that with the column named "shown", not with the helper
        // function.
        QTEST(editorpanel::breakpointText(editorpanel::readBreakpoints(row, std::nullopt, QStringLiteral("+"), sizes))
                  .section(u' ', 0, 0)
                  .mid(5),
              "shown");
        // The second end, within its chromosome, reads as it stands.
        QCOMPARE(editorpanel::breakpointText(editorpanel::readBreakpoints(row, std::nullopt, QStringLiteral("+"), sizes))
                     .section(QStringLiteral("\u2192 "), 1),
                 QStringLiteral("chr5:700 (-)"));
    }

    // An unknown position matches no view, not one whose junction lies at 0:
    // the coordinates in view can still be taken for such a row.
    void unknownPositionNeverMatchesTheView()
    {
        PanelDemo d;
        TableRow row = d.row(SampleVariantType::sv, 4);
        // With "-" on both ends the start columns give the positions, so the unreadable value has
        // to go into start1 to take effect.
        row.insert("strand1", QStringLiteral("-"));
        row.insert("start1", 1.5e308);
        row.insert("strand2", QStringLiteral("-"));
        const editorpanel::RowBreakpoints b = editorpanel::readBreakpoints(row, std::nullopt, {});
        QVERIFY(!b.pos1);
        // Region A reversed starts at 0, region B starts at the second breakpoint.
        d.state->vm()->setRegionA({b.chrom1, 0, 100000, true});
        // Reversed, region A meets the junction at its start, here 0 on "-"; region B, not
        // reversed, meets it at its start too. If the unknown position were read as 0, row and
        // view would agree on all six values and the panel would report a match.
        d.state->vm()->setRegionB({b.chrom2, b.pos2.value(), b.pos2.value() + 100000, false});
        // Confirms the premise before the panel is built: the view really does lie at 0. Without
        // it, the mismatch checked below could have some other cause.
        QCOMPARE(d.state->vm()->junctionBreakpoints(), (SVCoordOverride{b.chrom1, 0, "-", b.chrom2, *b.pos2, "-"}));
        d.window = std::make_unique<QWidget>();
        // This panel is on the heap and belongs to the window given as its parent, which deletes
        // it. The window is shown because the test goes on to wait for a button's state.
        auto *panel = new EditorPanelView(d.state.get(), d.state->vm(), d.k562, row, "svs:4", "svs",
                                          SampleVariantType::sv, &d.link, d.window.get());
        d.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.window.get()));
        QVERIFY(!panel->coordinatesMatchView());
        QTRY_VERIFY(child(panel, "updateFromViewButton")->isEnabled());
        QVERIFY(panel->breakpointDescription().startsWith(b.chrom1 + QStringLiteral(":\u2014 (-)")));
    }

    void storedNotesFit_data()
    {
        // The number is a lower bound on the lines, since wrapping depends on the font and the
        // editor's width. The exact height is worked out in the test from the lines really laid
        // out.
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("lines");
        QTest::newRow("two paragraphs") << QStringLiteral("Fusion confirmed\nby split reads") << 2;
        QTest::newRow("one paragraph wrapped")
            << QStringLiteral("Fusion confirmed by split reads at both junctions, and by discordant pairs") << 2;
        QTest::newRow("past four lines: four, then scrolling") << QStringLiteral("1\n2\n3\n4\n5\n6") << 4;
    }

    // A row reopened with stored notes: the editor is as tall as their lines
    // (up to four) at its own width, so nothing is cut off.
    void storedNotesFit()
    {
        QFETCH(QString, notes);
        QFETCH(int, lines);
        PanelDemo d(false);
        VariantEdits edits = d.state->edits();
        edits["svs:5"].notes = notes;
        // The edits are written back before the panel opens, so the note is there from the start
        // and is not typed in. The height must be right without any key press.
        d.state->setEdits(edits);
        EditorPanelView *panel = d.open(SampleVariantType::sv, 5);
        auto *edit = child<QPlainTextEdit>(panel, "notesEdit");
        QCOMPARE(edit->toPlainText(), notes);
        int shownLines = 0;
        // A block is one paragraph, and its layout knows how many lines it wraps into. Adding up
        // the line counts gives the lines as displayed, which may exceed the number of newlines
        // plus one.
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
            shownLines += b.layout()->lineCount();
        QVERIFY2(shownLines >= lines, qPrintable(QString::number(shownLines)));
        const int line = edit->fontMetrics().lineSpacing();
        // The height is at most four lines plus a fixed 13 pixels. The vertical bar of a
        // QPlainTextEdit counts lines, not pixels: six lines give a height of four lines plus 13
        // and a scroll maximum of 2.
        QTRY_COMPARE(edit->height(), std::min(shownLines, 4) * line + 13);
        // Only the lines past four scroll.
        QTRY_COMPARE(edit->verticalScrollBar()->maximum(), std::max(0, shownLines - 4));
        // Pictures are saved when this environment variable names a directory. Without it the test
        // performs the same checks and writes nothing.
        const QString path = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
        if (!path.isEmpty())
            d.window->grab().save(path + "/editor-notes-" + QString::number(QTest::currentDataTag()[0] == 'o') + ".png");
    }

    // Typing and deleting within the delay sends nothing; continuous typing
    // sends one PUT with the final text.
    void notesDebounce()
    {
        PanelDemo d;
        EditorPanelView *panel = d.open(SampleVariantType::sv, 5);
        auto *edit = child<QPlainTextEdit>(panel, "notesEdit");
        edit->setFocus();
        QTest::keyClicks(edit, "a");
        // The draft is dirty from the first key press, well before any request goes out. The link
        // reports it too, so that leaving the panel can be questioned in the meantime.
        QVERIFY(panel->notesDirty() && d.link.dirtyOrSaving());
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Dirty means different from the stored note, not touched: with the character erased the
        // draft equals the store again.
        QVERIFY(!panel->notesDirty());
        for (const char *c : {"F", "u", "s", "i", "o", "n"}) {
            QTest::keyClicks(edit, c);
            QTest::qWait(150); // a typist's pace, under the delay
        }
        // Each key restarts the wait, so six keys at 150 ms apart produce a single save after the
        // last one. Saving from the first key instead would send an early part of the word.
        QTRY_COMPARE_WITH_TIMEOUT(d.puts("svs:5").size(), 1, 10000);
        QCOMPARE(d.puts("svs:5").first(), QJsonObject({{"notes", "Fusion"}}));
        QTRY_VERIFY(!panel->notesDirty());
        QTRY_COMPARE(panel->headerStatus().text, QStringLiteral("Saved"));
        // Counts all PUTs since the panel opened, so it also shows that the "a" typed and erased
        // at the start sent nothing.
        QCOMPARE(d.f.server.count("PUT", d.editPath("svs:5")), 1);
    }

    // A paste past the limit keeps the first 500 user-perceived characters.
    void notesCutAtFiveHundredClusters()
    {
        PanelDemo d(false);
        EditorPanelView *panel = d.open(SampleVariantType::cnv, 0);
        auto *edit = child<QPlainTextEdit>(panel, "notesEdit");
        QString text;
        // Each round adds two clusters but three UTF-16 units, as the symbol takes a surrogate
        // pair. The limit of 500 clusters keeps 250 rounds, or 750 units. Counting units instead
        // would cut too early and could split a pair.
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("a\U0001F9EC"); // 600 clusters, 900 UTF-16 units
        edit->insertPlainText(text);
        QCOMPARE(core::graphemeCount(panel->notesDraft()), 500);
        QCOMPARE(panel->counterText(), QStringLiteral("500/500"));
        QVERIFY(panel->notesDraft().endsWith(QStringLiteral("\U0001F9EC")));
        // The cursor must end up behind the kept text, at position 750. A cut that reset the text
        // without restoring the cursor would send further typing to the wrong place.
        QCOMPARE(edit->textCursor().position(), int(panel->notesDraft().size()));
    }

    // "No" in the save-note dialog: the waiting save does not go out, even
    // after the panel has closed.
    void declinedNoteIsNeverSaved()
    {
        PanelDemo d(false);
        EditorPanelView *panel = d.open(SampleVariantType::cnv, 0);
        // The spy has to exist before the close button is pressed, because signals emitted earlier
        // are not recorded.
        QSignalSpy closed(&d.link, &EditorPanelLink::closed);
        auto *edit = child<QPlainTextEdit>(panel, "notesEdit");
        edit->setFocus();
        QTest::keyClicks(edit, "draft");
        click(child(panel, "closeButton"));
        QMessageBox *box = panel->openDialog();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Save note before exiting Editing Mode?"));
        // The escape button is what Esc or closing the dialog triggers, so dismissing it counts as
        // "No" and discards the note.
        QCOMPARE(box->escapeButton()->property("text").toString(), QStringLiteral("No"));
        click(box->escapeButton());
        QCOMPARE(closed.count(), 1);
        // Destroys the window and the panel in it while the demo and its server live on to record
        // a late request. release() empties the owning pointer first, so the demo's destructor
        // doesn't delete the window a second time.
        delete d.window.release();
        QTest::qWait(1200); // past the save's delay: nothing may arrive
        QCOMPARE(d.f.server.count("PUT", d.editPath("cnv:0", SampleVariantType::cnv)), 0);
    }

    // A failed save on the way out keeps the panel open with its note and
    // puts the sidebar's request back to none; leaving again asks again.
    void failedSaveOnTheWayOutKeepsTheNote()
    {
        PanelDemo d(false);
        EditorPanelView *panel = d.open(SampleVariantType::cnv, 0);
        QSignalSpy closed(&d.link, &EditorPanelLink::closed);
        d.faults->fail(d.editPath("cnv:0", SampleVariantType::cnv), {}, backend::Reply::json("{}", 500));
        auto *edit = child<QPlainTextEdit>(panel, "notesEdit");
        edit->setFocus();
        QTest::keyClicks(edit, "keep me");
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[curation\\] setEdit failed for cnv:0: .*"));
        // Asks for a save and exit through the link, the way the sidebar does, with no dialog in
        // between. The fault installed above makes that save fail.
        d.link.setExitRequest(EditorExitRequest::save);
        // The request is an optional value and is empty again once the panel has dealt with it.
        // Waiting for that comes first, since the absence of a closed signal says little while the
        // save is still under way.
        QTRY_VERIFY_WITH_TIMEOUT(!d.link.exitRequest(), 10000);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(panel->notesDraft(), QStringLiteral("keep me"));
        QVERIFY(panel->notesDirty() && d.link.dirtyOrSaving());
        click(child(panel, "closeButton"));
        // The draft is still unsaved, so closing raises the question again. Answering "No" lets
        // the panel close this time, and the count of closed signals reaches one.
        QVERIFY(panel->openDialog());
        click(panel->openDialog()->escapeButton());
        QCOMPARE(closed.count(), 1);
    }

    // Twelve catalogue candidates: the list scrolls within 220 px; a pick
    // shows at once and keeps the scroll position; a failing pick puts the
    // old selection back.
    void publishedPickAndRollback()
    {
        PanelDemo d;
        EditorPanelView *panel = d.open(SampleVariantType::sv, 5);
        QVERIFY(panel->annotation());
        QCOMPARE(panel->annotation()->candidates.size(), size_t(12));
        auto *scroll = child<QScrollArea>(panel, "publishedScroll");
        // Polled because the height and the scroll range settle when the layout runs, after the
        // panel has opened.
        QTRY_VERIFY(scroll->height() <= 220 && scroll->verticalScrollBar()->maximum() > 0);
        // These pointers are kept and compared later. Equal lists mean that the same widgets were
        // restyled in place; rebuilding them would lose the scroll position the test also checks.
        QList<QWidget *> rows = panel->findChildren<QWidget *>("candidateRow");
        QCOMPARE(rows.size(), 12);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const int at = scroll->verticalScrollBar()->value();
        QWidget *last = rows.last();
        scroll->ensureWidgetVisible(last);
        const QString path = "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotations/svs:5";
        // Holds the answer back for 800 ms, so the state checked right after the click comes from
        // the panel's own immediate update and not from the server.
        d.faults->delay(path, {}, 800ms);
        click(last);
        // At once, before the answer: the user's pick, the same row widgets.
        QCOMPARE(panel->annotation()->annotationSource, QStringLiteral("user"));
        QCOMPARE(panel->findChildren<QWidget *>("candidateRow"), rows);
        QCOMPARE(scroll->verticalScrollBar()->value(), at);
        QTRY_COMPARE_WITH_TIMEOUT(d.f.server.count("PUT", path), 1, 10000);
        // A failing pick of "None" is rolled back.
        d.faults->clear();
        d.faults->fail(path, {}, backend::Reply::json("{}", 500));
        // A copy of the annotation, not a pointer to it, because the pick below changes the stored
        // one. The rollback must restore the whole value, not just its source.
        const SVAnnotation before = *panel->annotation();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[annotation\\] setAnnotationOverride failed.*"));
        click(child(panel, "noneRow"));
        QCOMPARE(panel->annotation()->annotationSource, QStringLiteral("none"));
        QTRY_COMPARE_WITH_TIMEOUT(*panel->annotation(), before, 10000);
        QCOMPARE(panel->findChildren<QWidget *>("candidateRow"), rows);
    }

    // The source decides first: "user" and "auto" mark the picked candidate if it is listed,
    // "none" selects the None row whatever the pick says, and another source marks nothing. Index
    // 2 is the third row, hence the mark in third place of "..s.........|.".
    void publishedSelection_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("chosen");    // candidate index; -1 none, -2 an id not listed
        QTest::addColumn<QString>("expected"); // per row, then "None": s selected, a auto-picked, . plain
        QTest::newRow("user pick: filled radio, navy tint") << "user" << 2 << "..s.........|.";
        QTest::newRow("auto pick: empty radio, orange tag and tint") << "auto" << 2 << "..a.........|.";
        QTest::newRow("none: the None row") << "none" << -1 << "............|s";
        QTest::newRow("user without a pick: nothing") << "user" << -1 << "............|.";
        QTest::newRow("none with a stale pick: the None row") << "none" << 2 << "............|s";
        QTest::newRow("another source: nothing") << "manual" << 2 << "............|.";
        QTest::newRow("pick not among the candidates: nothing") << "user" << -2 << "............|.";
    }

    // What each row shows follows the annotation's source and pick; the rows
    // themselves stay, restyled in place.
    void publishedSelection()
    {
        QFETCH(QString, source);
        QFETCH(int, chosen);
        QFETCH(QString, expected);
        PanelDemo d(false);
        EditorPanelView *panel = d.open(SampleVariantType::sv, 5);
        const QList<QWidget *> rows = panel->findChildren<QWidget *>("candidateRow");
        QCOMPARE(rows.size(), 12);
        SVAnnotations annotations = d.state->annotations();
        // A reference into the local copy of the annotations. The panel sees nothing of these
        // changes until setAnnotations hands the whole copy back, so it reacts once, to the
        // finished combination.
        SVAnnotation &a = annotations["svs:5"];
        a.annotationSource = source;
        // Clears the pick that came with the demo data, so that a choice of -1 really means no
        // pick.
        a.chosen.reset();
        if (chosen != -1) {
            ChosenKnownSV pick;
            // An index of 0 or more takes that candidate's id. The value -2 gets a newly generated
            // id, which matches none of the candidates, as when a pick refers to an entry no
            // longer listed.
            pick.knownSvId = chosen >= 0 ? a.candidates.at(size_t(chosen)).knownSvId : QUuid::createUuid();
            a.chosen = pick;
        }
        d.state->setAnnotations(annotations);
        QCOMPARE(panel->findChildren<QWidget *>("candidateRow"), rows);
        QString seen;
        for (QWidget *row : rows) {
            const QString tint = row->property("tint").toString();
            const bool tag = child(row, "autoPickedTag")->isVisibleTo(row);
            // The tag and the tint must agree for each row: an orange tint without its tag, or the
            // reverse, fails here.
            QCOMPARE(tag, tint == "autoPicked");
            // Encodes a row as one character. A combination that should not occur, such as a
            // selected row without the selected tint, becomes "?", which is in no expected string
            // and so fails the comparison below with its position visible.
            seen += row->property("selected").toBool() ? (tint == "selected" ? "s" : "?")
                    : tint == "autoPicked"            ? "a"
                    : tint == "none"                  ? "."
                                                      : "?";
        }
        QWidget *none = child(panel, "noneRow");
        seen += "|";
        // The None row has no auto-picked state, so it is either selected with the matching tint
        // or plain, and anything else becomes "?".
        seen += none->property("selected").toBool() && none->property("tint") == "selected" ? "s"
                : none->property("tint") == "none"                                           ? "."
                                                                                             : "?";
        QCOMPARE(seen, expected);
        QVERIFY(!shown(panel, "notAnnotatedLabel"));
    }

    // Without an annotation: the message and no list; on a read-only sample
    // the rows take no clicks.
    void publishedNotAnnotatedAndReadOnly()
    {
        PanelDemo d(false);
        d.setEditable(false);
        EditorPanelView *panel = d.open(SampleVariantType::sv, 5);
        const SVAnnotation before = *panel->annotation();
        // The section is disabled on a read-only sample, so neither this click nor the one on the
        // None row may change the annotation or send a request.
        click(panel->findChildren<QWidget *>("candidateRow").at(3));
        click(child(panel, "noneRow"));
        QCOMPARE(*panel->annotation(), before);
        QCOMPARE(d.f.server.count("PUT", "/samples/" + d.k562.toString(QUuid::WithoutBraces) + "/annotations/svs:5"), 0);
        SVAnnotations annotations = d.state->annotations();
        annotations.remove("svs:5");
        d.state->setAnnotations(annotations);
        QVERIFY(shown(panel, "notAnnotatedLabel"));
        QCOMPARE(child<QLabel>(panel, "notAnnotatedLabel")->text(),
                 QStringLiteral("Not yet annotated. Run Annotate SVs from the Sample Dashboard."));
        QVERIFY(!shown(panel, "publishedScroll"));
        // findChildren also returns hidden widgets, so an empty list means that the rows have left
        // the panel and are not merely hidden with their scroll area.
        QVERIFY(panel->findChildren<QWidget *>("candidateRow").isEmpty());
    }

    // An annotation arriving for a row that had none (a community submission
    // reloads them): the list shows with its rows at their full height.
    void publishedAppearsAfterNotAnnotated()
    {
        PanelDemo d(false);
        const SVAnnotations stored = d.state->annotations();
        SVAnnotations without = stored;
        without.remove("svs:5");
        // Done before the panel opens, so it is first built in the state without an annotation and
        // the list has to appear later in a panel that is already laid out.
        d.state->setAnnotations(without);
        EditorPanelView *panel = d.open(SampleVariantType::sv, 5);
        QVERIFY(shown(panel, "notAnnotatedLabel"));
        QVERIFY(!shown(panel, "publishedScroll"));
        d.state->setAnnotations(stored);
        QVERIFY(!shown(panel, "notAnnotatedLabel"));
        QVERIFY(shown(panel, "publishedScroll"));
        QWidget *scroll = child(panel, "publishedScroll");
        QWidget *none = child(panel, "noneRow");
        QVERIFY(none->isVisibleTo(panel));
        // Visibility changes at once, but sizes follow when the layout runs, so the heights are
        // polled. A list that is visible but collapsed to a few pixels would pass the checks above
        // and fail here.
        QTRY_VERIFY(scroll->height() >= 200);
        QTRY_VERIFY(none->height() > 0);
        // The first row lies inside the visible list.
        QWidget *first = panel->findChildren<QWidget *>("candidateRow").value(0);
        QVERIFY(first && first->isVisibleTo(panel) && first->height() > 0);
        // Translates the row's rectangle into the scroll area's coordinates. Intersecting the
        // area's own rectangle means that at least part of the row is in view, so the list isn't
        // scrolled away from its start.
        const QRect inScroll(first->mapTo(scroll, QPoint(0, 0)), first->size());
        QVERIFY(scroll->rect().intersects(inScroll));
        const QString path = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
        if (!path.isEmpty())
            d.window->grab().save(path + "/editor-published-after.png");
    }

    // Genes are trimmed and the non-blank ones joined with "::", so "BCR" and "ABL1 " give
    // "BCR::ABL1". With no gene left, the description is used as it stands, spaces included. The
    // distance keeps its sign and is grouped, as in "1,234" and "-5".
    void candidateTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("gene1");
        QTest::addColumn<std::optional<QString>>("gene2");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail");
        const std::optional<QString> none;
        QTest::newRow("gene1 trimmed, gene2 absent") << std::optional<QString>(" \tBCR ") << none << qint64(1234)
                                                      << "BCR" << QString::fromUtf8("S, Δbp = 1,234 bp");
        QTest::newRow("both genes") << std::optional<QString>("BCR") << std::optional<QString>("ABL1 ") << qint64(0)
                                    << "BCR::ABL1" << QString::fromUtf8("S, Δbp = 0 bp");
        QTest::newRow("blank genes: the description")
            << std::optional<QString>("  ") << none << qint64(-5) << " desc " << QString::fromUtf8("S, Δbp = -5 bp");
    }

    void candidateTexts()
    {
        QFETCH(std::optional<QString>, gene1);
        QFETCH(std::optional<QString>, gene2);
        QFETCH(qint64, delta);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        KnownSVCandidate c;
        c.gene1 = gene1;
        c.gene2 = gene2;
        c.delta = delta;
        c.description = " desc ";
        c.source = "S";
        QCOMPARE(editorpanel::candidateLabel(c), label);
        QCOMPARE(editorpanel::candidateDetail(c), detail);
    }

    void submitterTexts()
    {
        CommunityCandidate c;
        // Sets the address to an empty string, which is not the same as leaving it absent. Its
        // presence alone makes the submission a named one, and the missing name is replaced by
        // "Community submitter".
        c.submitterEmail = QString();
        QCOMPARE(editorpanel::submitterTooltip(c), QString::fromUtf8("Submitted by Community submitter — "));
        QCOMPARE(editorpanel::submitterLine(c), QStringLiteral("Community submitter"));
        // Name and affiliation are now present but empty, and the line is empty as well: the
        // substitute text stands in for absent values, not for empty ones. Nor is a lone comma
        // left behind.
        c.submitterName = QString();
        c.submitterAffiliation = QString();
        QCOMPARE(editorpanel::submitterLine(c), QString());
        c.submitterName = "ana";
        c.submitterAffiliation = "Curie";
        QCOMPARE(editorpanel::submitterLine(c), QStringLiteral("ana, Curie"));
        // Without an address the tooltip says "anonymously" even though name and affiliation are
        // still set.
        c.submitterEmail.reset();
        QCOMPARE(editorpanel::submitterTooltip(c), QStringLiteral("Submitted anonymously"));
        QVERIFY(editorpanel::retractMessage(c).startsWith(QStringLiteral("\"\" will stop showing")));
    }

    void texts_data()
    {
        QTest::addColumn<TableRow>("row");
        QTest::addColumn<QString>("breakpoints");
        QTest::addColumn<QString>("svClass");
        // Builds a row from pairs of column and value, so a case lists just the columns that
        // matter to it and the others stay absent.
        auto row = [](std::initializer_list<std::pair<QString, AnyCodable>> items) {
            TableRow r;
            for (const auto &[k, v] : items)
                r.insert(k, v);
            return r;
        };
        const auto a = [](const char *s) { return AnyCodable(QString::fromUtf8(s)); };
        // With "+" the position comes from end1, 1234567, not from start1, 1234566; with "-" it
        // comes from start2, 2000. The type is matched without regard to case, so "del" reads as
        // deletion.
        QTest::newRow("plus strand, seven digits, lower-case del")
            << row({{"chrom1", a("chr1")}, {"start1", AnyCodable(qint64(1234566))}, {"end1", AnyCodable(qint64(1234567))},
                    {"strand1", a("+")}, {"chrom2", a("chr2")}, {"start2", a("2000")}, {"end2", a("2001")},
                    {"strand2", a("-")}, {"SVTYPE", a("del")}})
            << QString::fromUtf8("chr1:1,234,567 (+) → chr2:2,000 (-)") << "deletion";
        QTest::newRow("missing strands read + and take the ends")
            << row({{"chrom1", a("chr3")}, {"start1", a("10")}, {"end1", a("11")}, {"chrom2", a("chr3")},
                    {"start2", a("20")}, {"end2", a("21")}, {"svtype", a("tra")}})
            << QString::fromUtf8("chr3:11 (+) → chr3:21 (+)") << "translocation";
        // Number text has to be clean: "12a" and " 5" are both rejected, with no trimming and no
        // reading of leading digits. SVTYPE wins by being present, so its empty value gives
        // "other" although svtype holds a valid type.
        QTest::newRow("unreadable positions are unknown; an empty SVTYPE wins over svtype")
            << row({{"chrom1", a("chrX")}, {"end1", a("12a")}, {"strand1", a("+")}, {"strand2", a("+")},
                    {"end2", a(" 5")}, {"SVTYPE", a("")}, {"svtype", a("DEL")}})
            << QString::fromUtf8("chrX:— (+) → :— (+)") << "other";
        QTest::newRow("no SVTYPE or svtype")
            << row({}) << QString::fromUtf8(":— (+) → :— (+)") << "other";
        // These rows have no coordinates, so the breakpoint text is made of unknown positions
        // throughout and the class label is what varies. A type outside the known set, such as
        // CNV, falls back to "other".
        for (const auto &[type, label] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"DUP", "duplication"}, {"INV", "inversion"}, {"BND", "translocation"}, {"INS", "insertion"},
                 {"FUS", "fusion"}, {"fusion", "fusion"}, {"CNV", "other"}})
            QTest::addRow("class %s", type) << row({{"SVTYPE", a(type)}}) << QString::fromUtf8(":— (+) → :— (+)")
                                            << QString::fromLatin1(label);
    }

    void texts()
    {
        QFETCH(TableRow, row);
        QFETCH(QString, breakpoints);
        QFETCH(QString, svClass);
        // Passes "+" as the strand to assume, which is why rows without strands read "(+)" and
        // take their end columns.
        QCOMPARE(editorpanel::breakpointText(editorpanel::readBreakpoints(row, std::nullopt, QStringLiteral("+"))),
                 breakpoints);
        QCOMPARE(editorpanel::svClassLabel(row), svClass);
    }

    // Light and dark screenshots of a full SV panel, for a look.
    void screenshots()
    {
        PanelDemo d;
        EditorPanelView *panel = d.open(SampleVariantType::sv, 0);
        for (bool dark : {false, true}) {
            // The appearance applies to the whole application, not to this panel. It is put back
            // to light after the loop so that later tests are not affected.
            ui::applyAppearance(dark);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents(); // the queued restyle
            const QString path = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
            if (!path.isEmpty())
                d.window->grab().save(path + (dark ? "/editor-dark.png" : "/editor-light.png"));
            // Runs with or without a screenshot directory, so the panel is rendered in both
            // appearances even when nothing is saved.
            QVERIFY(!d.window->grab().isNull());
        }
        ui::applyAppearance(false);
        Q_UNUSED(panel);
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file.
// It has to follow the class, whose full definition it needs.
KESTRINE_TEST(EditorPanelViewTest)
#include "tst_EditorPanelView.moc"
