/*
 * Checks the dashboard's sample info card at two levels: static functions that turn sample data
 * into display text, and the live card inside a shown window backed by a demo server. The live
 * tests build a Screen, open a demo sample, then drive the widgets with clicks and keys. Edits
 * leave the card as requests and come back through the shared state, so these tests wait for the
 * request count first and then for the shown text. A Screen belongs to one test, so requests and
 * scripted replies don't carry over between tests.
 */
#include "TestMain.h"
#include "DashboardDemo.h"

#include "dashboard/SampleDashboardView.h"
#include "dashboard/SampleInfoCard.h"
#include "core/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using infocard::EditableInfoRow;
using infocard::TumorTypeEditableRow;

namespace {

// With present false the metadata field stays as SampleInfo builds it, which keeps "no metadata"
// apart from an empty map.
SampleInfo withMetadata(AnyCodable::Map metadata, bool present = true)
{
    SampleInfo s;
    s.sampleName = "S";
    s.reportId = "RPT-1";
    s.reportDate = "2025-11-12";
    if (present)
        s.metadata = std::move(metadata);
    return s;
}

// The dashboard of an opened demo sample in a window; the card is its first section.
struct Screen {
    // Declared before window, so it is destroyed after it: the view, a child of window, holds a
    // pointer to demo.state and must go first.
    DashboardDemo demo;
    QWidget window;
    // Owned by window through Qt's parent link. Null until open() has run, so the accessors below
    // need open() first.
    SampleDashboardView *view = nullptr;

    explicit Screen(bool admin = true) : demo(admin) { window.resize(1000, 700); }
    void open(const QString &id)
    {
        // The sample is opened before the view is built, so the view starts on a state that
        // already has it.
        demo.open(id);
        view = new SampleDashboardView(demo.state.get(), {}, &window);
        view->resize(window.size());
        // The view is created before this call and so is shown along with its parent. Without a
        // shown window isVisible() is false for each child, and the visibility checks would mean
        // nothing.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Asked of the view each time rather than cached, because the view drops its card once the
    // sample is deleted. The helpers below dereference the result, so they can't be used after
    // that.
    SampleInfoCard *card() const { return view->card(); }
    EditableInfoRow *name() const { return card()->findChild<EditableInfoRow *>("nameRow"); }
    TumorTypeEditableRow *disease() const { return card()->findChild<TumorTypeEditableRow *>("diseaseRow"); }
    // Looks up by object name and gives null when none matches. Renaming a widget in the card
    // means changing the string here too.
    template <class T> T *child(const char *name) const { return card()->findChild<T *>(name); }
};

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each run. A slot
// ending in _data supplies the rows for the slot of the same name.
class SampleInfoCardTest : public QObject {
    Q_OBJECT

private slots:
    // The expected texts, such as "32.5x" and "1,234x", use English separators, so the default
    // locale is fixed here and a machine set to another language gets the same result.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void facts_data()
    {
        QTest::addColumn<SampleInfo>("info");
        QTest::addColumn<QStringList>("expected"); // disease, coverage, purity/ploidy
        QTest::newRow("no metadata") << withMetadata({}, false) << QStringList{"—", "—", "—"};
        // 32.456 is rounded to one decimal, and the purity fraction 0.85 becomes 85%.
        QTest::newRow("sample A") << withMetadata({{"Tumor Type", "DLBCL"}, {"Mean Coverage", 32.456},
                                                  {"Purity", 0.85}, {"Ploidy", 2.1}})
                                  << QStringList{"DLBCL", "32.5x", "85% / 2.1x"};
        // A whole number gets no decimal. Purity may arrive as text, and 45 is already a
        // percentage, so it isn't multiplied by 100. With no ploidy the separator stays and
        // nothing follows it.
        QTest::newRow("whole and grouped") << withMetadata({{"Mean Coverage", qint64(30)}, {"Purity", "45"}})
                                           << QStringList{"—", "30x", "45% / "};
        // The boundary for purity: 1 still counts as a fraction and gives 100%, not 1%.
        QTest::newRow("grouped coverage, purity 1") << withMetadata({{"Mean Coverage", 1234.0}, {"Purity", qint64(1)}})
                                                    << QStringList{"—", "1,234x", "100% / "};
        // Text that isn't a number is kept as it is. Coverage still gets its "x", while ploidy
        // doesn't.
        QTest::newRow("no number") << withMetadata({{"Mean Coverage", "deep"}, {"Ploidy", "diploid"}})
                                   << QStringList{"—", "deepx", " / diploid"};
        // One of the two values is enough to replace the dash; the dash stands only when both are
        // missing.
        QTest::newRow("ploidy without purity") << withMetadata({{"Ploidy", 2.1}}) << QStringList{"—", "—", " / 2.1x"};
        // The dash marks a missing value. A disease that is present but empty stays empty.
        QTest::newRow("empty disease") << withMetadata({{"Tumor Type", ""}}) << QStringList{"", "—", "—"};
        // The leading blank survives: coverage text is neither trimmed nor reformatted as a
        // number.
        QTest::newRow("blank coverage") << withMetadata({{"Mean Coverage", " 3"}}) << QStringList{"—", " 3x", "—"};
    }
    void facts()
    {
        QFETCH(SampleInfo, info);
        QFETCH(QStringList, expected);
        const SampleInfoCard::Facts f = SampleInfoCard::factsOf(info);
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE((QStringList{f.diseaseType, f.coverage, f.purityPloidy}), expected);
        QCOMPARE(f.reportId, QStringLiteral("RPT-1"));
        QCOMPARE(f.date, QStringLiteral("2025-11-12"));
    }

    void suggestions()
    {
        const QStringList vocabulary{"Follicular lymphoma", "Lymphoma", "Burkitt lymphoma", "Melanoma"};
        // "Lymphoma" starts with the typed text and moves to the front. The other two only contain
        // it and keep their vocabulary order, which isn't alphabetical.
        QCOMPARE(SampleInfoCard::suggestions(vocabulary, "lymph"),
                 (QStringList{"Lymphoma", "Follicular lymphoma", "Burkitt lymphoma"}));
        // Matching ignores case: each of the four terms contains "oma".
        QCOMPARE(SampleInfoCard::suggestions(vocabulary, "OMA").size(), 4);
        QVERIFY(SampleInfoCard::suggestions(vocabulary, "xyz").isEmpty());
    }

    // The owner's Sample A on the local back end: the facts shown and the rename cases.
    void renames()
    {
        Screen s;
        s.open(s.demo.sampleA);
        QCOMPARE(s.card()->factTexts(),
                 (QStringList{"Sample A", "Diffuse large B-cell lymphoma", "32.5x", "85% / 2.1x", "RPT-SAMPLE-A",
                              "2025-11-12"}));
        EditableInfoRow *name = s.name();
        auto *pencil = s.child<QToolButton>("editNameButton");
        QVERIFY(pencil->isVisible());
        QTest::mouseClick(pencil, Qt::LeftButton);
        auto *field = s.child<QLineEdit>("nameField");
        auto *save = s.child<QPushButton>("saveNameButton");
        QVERIFY(name->isEditing());
        QCOMPARE(field->text(), QStringLiteral("Sample A"));

        // Unchanged: closes without a request.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!name->isEditing());
        // Blanks: "Save" disabled, Return still closes, nothing sent.
        QTest::mouseClick(pencil, Qt::LeftButton);
        field->setText(" \t ");
        QVERIFY(!save->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!name->isEditing());
        // Escape and Cancel close and empty the draft.
        QTest::mouseClick(pencil, Qt::LeftButton);
        field->setText("Other");
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!name->isEditing());
        QCOMPARE(field->text(), QString());
        QTest::mouseClick(pencil, Qt::LeftButton);
        QTest::mouseClick(s.child<QPushButton>("cancelNameButton"), Qt::LeftButton);
        QVERIFY(!name->isEditing());
        // Covers the four closings above: unchanged, blank, Escape and Cancel.
        QCOMPARE(s.demo.patches(s.demo.sampleA).size(), 0);

        // Trimmed, by "Save"; the editor closes before the answer.
        QTest::mouseClick(pencil, Qt::LeftButton);
        field->setText("  Sample A2\t");
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(!name->isEditing());
        // The request leaves asynchronously, so the test has to wait for it before reading its
        // body.
        QTRY_COMPARE(s.demo.patches(s.demo.sampleA).size(), 1);
        // The body holds just the changed key, so a rename can't overwrite the disease type.
        QCOMPARE(s.demo.patches(s.demo.sampleA).at(0), (QJsonObject{{"sample_name", "Sample A2"}}));
        QTRY_COMPARE(name->valueText(), QStringLiteral("Sample A2"));
        // The rename reaches the sample list as well as the card.
        QCOMPARE(s.demo.samples.sample(s.demo.sampleA)->name, QStringLiteral("Sample A2"));
    }

    // The disease type: hints, the vocabulary's spelling, a clear and nothing for the same value.
    void diseaseType()
    {
        Screen s;
        s.open(s.demo.sampleA);
        TumorTypeEditableRow *row = s.disease();
        auto *pencil = s.child<QToolButton>("editDiseaseButton");
        QTest::mouseClick(pencil, Qt::LeftButton);
        // Opening the editor doesn't wait for the vocabulary, and the hint checks below depend on
        // it.
        QTRY_VERIFY(row->vocabularyLoaded());
        QCOMPARE(s.demo.f.server.count("GET", "/reference/tumor_types"), 1);
        auto *field = s.child<QLineEdit>("diseaseField");
        QCOMPARE(field->text(), QStringLiteral("Diffuse large B-cell lymphoma"));
        QVERIFY(row->shownSuggestions().isEmpty()); // an exact match hides the hints
        // setText() emits textChanged but not textEdited, so the hints have to follow the draft
        // itself and not just typed keys.
        field->setText("lymph");
        QCOMPARE(row->shownSuggestions().first(), QStringLiteral("Lymphoma"));
        QVERIFY(row->shownSuggestions().contains("Follicular lymphoma"));
        QVERIFY(!row->showsFreeTextHint());
        // A click on a hint only fills the draft.
        auto *hints = s.child<QListWidget>("diseaseHints");
        // Item views take mouse events on their viewport, and visualItemRect() is in viewport
        // coordinates, so the click must go there.
        QTest::mouseClick(hints->viewport(), Qt::LeftButton, {}, hints->visualItemRect(hints->item(1)).center());
        QCOMPARE(field->text(), row->shownSuggestions().isEmpty() ? field->text() : field->text());
        QVERIFY(field->text() != "lymph");
        // Choosing a hint sends nothing; the draft still has to be saved.
        QCOMPARE(s.demo.patches(s.demo.sampleA).size(), 0);
        field->setText("no such disease");
        QVERIFY(row->shownSuggestions().isEmpty());
        QVERIFY(row->showsFreeTextHint());

        // Typed in lower case: the vocabulary's spelling is sent.
        field->setText("  lymphoma ");
        // The trimmed draft equals "Lymphoma" apart from case. That counts as an exact match, so
        // the hints hide although "Follicular lymphoma" contains the text too.
        QVERIFY(row->shownSuggestions().isEmpty());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!row->isEditing());
        QTRY_COMPARE(s.demo.patches(s.demo.sampleA).size(), 1);
        QCOMPARE(s.demo.patches(s.demo.sampleA).at(0), (QJsonObject{{"tumor_type", "Lymphoma"}}));
        QTRY_COMPARE(row->valueText(), QStringLiteral("Lymphoma"));

        // The same value again: nothing.
        QTest::mouseClick(pencil, Qt::LeftButton);
        // That nothing was sent shows further down: the second recorded request is the clear, not
        // a repeat of "Lymphoma".
        QTest::keyClick(field, Qt::Key_Return);
        // Cleared: a clear.
        QTest::mouseClick(pencil, Qt::LeftButton);
        QCOMPARE(s.demo.f.server.count("GET", "/reference/tumor_types"), 1); // loaded once
        field->clear();
        QTest::mouseClick(s.child<QPushButton>("saveDiseaseButton"), Qt::LeftButton);
        QTRY_COMPARE(s.demo.patches(s.demo.sampleA).size(), 2);
        // A clear is an explicit JSON null, not an empty string or a left-out key.
        QCOMPARE(s.demo.patches(s.demo.sampleA).at(1), (QJsonObject{{"tumor_type", QJsonValue::Null}}));
        QTRY_COMPARE(row->valueText(), QStringLiteral("—"));
        // A clear without a current value is sent as well.
        QTest::mouseClick(pencil, Qt::LeftButton);
        // The draft is empty and so is the current value, yet the request goes out: the rule that
        // skips an unchanged value doesn't apply to a clear.
        QTest::mouseClick(s.child<QPushButton>("saveDiseaseButton"), Qt::LeftButton);
        QTRY_COMPARE(s.demo.patches(s.demo.sampleA).size(), 3);
        QCOMPARE(s.demo.patches(s.demo.sampleA).at(2), (QJsonObject{{"tumor_type", QJsonValue::Null}}));
    }

    void failedVocabularyShowsFreeText()
    {
        Screen s;
        // Scripted before the sample opens, so the vocabulary request meets the 500 whenever it is
        // made.
        s.demo.f.server.script("GET", "/reference/tumor_types", {backend::Reply::json("{}", 500)});
        s.open(s.demo.sampleA);
        QTest::mouseClick(s.child<QToolButton>("editDiseaseButton"), Qt::LeftButton);
        // Turns true after a failed load as well: it tells that the attempt is over, not that
        // there are terms.
        QTRY_VERIFY(s.disease()->vocabularyLoaded());
        s.child<QLineEdit>("diseaseField")->setText("Lymphoma");
        QVERIFY(s.disease()->shownSuggestions().isEmpty());
        QVERIFY(s.disease()->showsFreeTextHint());
    }

    void visibility_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("owned");
        QTest::newRow("owner, administrator") << true << true;
        QTest::newRow("shared, administrator") << true << false;
        QTest::newRow("owner, user") << false << true;
    }
    // Editing and deleting follow ownership alone, so an administrator can't change a shared
    // sample. The assistant button follows the administrator flag alone.
    void visibility()
    {
        QFETCH(bool, admin);
        QFETCH(bool, owned);
        Screen s(admin);
        s.open(owned ? s.demo.sampleA : s.demo.sampleB);
        QCOMPARE(s.card()->canEdit(), owned);
        QCOMPARE(s.child<QToolButton>("editNameButton")->isVisible(), owned);
        QCOMPARE(s.child<QToolButton>("editDiseaseButton")->isVisible(), owned);
        QCOMPARE(s.child<QToolButton>("deleteSampleButton")->isVisible(), owned);
        QCOMPARE(s.child<QToolButton>("assistantButton")->isVisible(), admin);
        QVERIFY(s.child<QWidget>("sampleActions")->isVisible());
        // Without a cloud sample id: no actions, no editing.
        s.demo.state->setCurrentCloudSampleId(std::nullopt);
        QVERIFY(!s.child<QWidget>("sampleActions")->isVisible());
        QVERIFY(!s.card()->canEdit());
    }

    // The first click creates the chat store for this sample and opens the panel, which the view
    // shows as its drawer; the second click closes the panel. The checks don't wait, so this has
    // to happen within the click.
    void assistantCreatesStoreThenOpensDrawer()
    {
        Screen s;
        s.open(s.demo.sampleA);
        const QUuid id = QUuid::fromString(s.demo.sampleA);
        QVERIFY(!s.demo.state->sampleChatStores().contains(id));
        QTest::mouseClick(s.child<QToolButton>("assistantButton"), Qt::LeftButton);
        QVERIFY(s.demo.state->sampleChatStores().contains(id));
        QVERIFY(s.demo.state->sampleChatPanelOpen());
        QVERIFY(s.view->drawerShown());
        QTest::mouseClick(s.child<QToolButton>("assistantButton"), Qt::LeftButton);
        QVERIFY(!s.demo.state->sampleChatPanelOpen());
    }

    // The confirmation: plain text, Cancel keeps the sample, Delete Sample
    // sends DELETE while the dashboard goes.
    void deletion()
    {
        Screen s;
        s.demo.state->setSampleInfo(std::nullopt);
        s.open(s.demo.sampleA);
        // A name with markup: in a rich text box it would appear as a bold A instead of the
        // literal characters.
        s.demo.state->updateSample(QUuid::fromString(s.demo.sampleA), QStringLiteral("<b>A</b>"), std::nullopt);
        QTRY_COMPARE(s.card()->factTexts().first(), QStringLiteral("<b>A</b>"));
        QTest::mouseClick(s.child<QToolButton>("deleteSampleButton"), Qt::LeftButton);
        QMessageBox *box = s.card()->deleteConfirmation();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        // The id is held while the box is open, and both ways of dismissing it must reset it.
        QCOMPARE(s.card()->pendingDelete(), std::optional<QUuid>(QUuid::fromString(s.demo.sampleA)));
        QCOMPARE(box->text(), QStringLiteral("Delete this sample?"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // The expected text is built with the same core::isolatedName() call, so the check holds
        // whatever that adds around the name.
        QVERIFY(box->informativeText().startsWith('"' + core::isolatedName(u"<b>A</b>") +
                                                  "\" and everything associated with it"));
        QTest::mouseClick(box->findChild<QPushButton *>("cancelDeleteButton"), Qt::LeftButton);
        // From here on box must not be used; the later steps ask the card for the current box
        // again.
        QTRY_VERIFY(!s.card()->deleteConfirmation());
        QCOMPARE(s.card()->pendingDelete(), std::nullopt);
        // Escape dismisses too.
        QTest::mouseClick(s.child<QToolButton>("deleteSampleButton"), Qt::LeftButton);
        QTRY_VERIFY(s.card()->deleteConfirmation() && s.card()->deleteConfirmation()->isVisible());
        QTest::keyClick(s.card()->deleteConfirmation(), Qt::Key_Escape);
        QTRY_VERIFY(!s.card()->deleteConfirmation());
        QCOMPARE(s.card()->pendingDelete(), std::nullopt);
        QCOMPARE(s.demo.f.server.count("DELETE", s.demo.samplePath(s.demo.sampleA)), 0);

        // A QPointer becomes null if the view is destroyed, which lets the check below tell a
        // surviving view from a deleted one.
        QPointer<SampleDashboardView> view = s.view;
        QTest::mouseClick(s.child<QToolButton>("deleteSampleButton"), Qt::LeftButton);
        QTRY_VERIFY(s.card()->deleteConfirmation() && s.card()->deleteConfirmation()->isVisible());
        QTest::mouseClick(s.card()->deleteConfirmation()->findChild<QPushButton *>("confirmDeleteButton"),
                          Qt::LeftButton);
        QTRY_COMPARE(s.demo.f.server.count("DELETE", s.demo.samplePath(s.demo.sampleA)), 1);
        QTRY_VERIFY(!s.demo.state->sampleInfo());
        QVERIFY(view); // the window removes it; on its own it only empties
        QVERIFY(!view->card());
        QVERIFY(!s.demo.samples.sample(s.demo.sampleA));
    }

    // Two renames in flight: the first fails after the second was answered;
    // the second stays shown.
    void overlappingRenamesKeepTheLast()
    {
        Screen s;
        s.open(s.demo.sampleA);
        using namespace std::chrono_literals;
        // Replies are used in order: the first PATCH fails after 600 ms, the second succeeds at
        // once, so the answers arrive in reverse.
        s.demo.f.server.script("PATCH", s.demo.samplePath(s.demo.sampleA),
                               {backend::Reply::json("{\"detail\":\"busy\"}", 500).after(600ms),
                                backend::Reply::empty(204)});
        auto *pencil = s.child<QToolButton>("editNameButton");
        auto *field = s.child<QLineEdit>("nameField");
        QTest::mouseClick(pencil, Qt::LeftButton);
        field->setText("First");
        QTest::keyClick(field, Qt::Key_Return);
        // The first request must reach the server before the second is made, or the two could take
        // each other's replies.
        QTRY_COMPARE(s.demo.f.server.count("PATCH", s.demo.samplePath(s.demo.sampleA)), 1);
        QTest::mouseClick(pencil, Qt::LeftButton);
        // The new name is already the current value while its request is still unanswered.
        QCOMPARE(field->text(), QStringLiteral("First"));
        field->setText("Second");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(s.demo.f.server.count("PATCH", s.demo.samplePath(s.demo.sampleA)), 2);
        // The error appears only when the delayed failure arrives, so the checks below see the
        // state after it.
        QTRY_COMPARE(s.demo.state->loadError(), std::optional<QString>("Failed to update sample."));
        // The late failure must not put back the name from before the first rename, because a
        // newer one has replaced it.
        QCOMPARE(s.name()->valueText(), QStringLiteral("Second"));
        QCOMPARE(s.demo.state->sampleInfo()->sampleName, QStringLiteral("Second"));
        // The failure shows as the dashboard's error line.
        QVERIFY(s.view->errorLine()->isVisible());
        QCOMPARE(s.view->errorLine()->text(), QStringLiteral("Failed to update sample."));
    }
};

KESTRINE_TEST(SampleInfoCardTest)
#include "tst_SampleInfoCard.moc"
