// The editor panel's exit protocol in the real sample sidebar, with the panel
// the window's factory builds, on devcloud's demo sample: the unsaved-note
// question on a row switch, a click on the edited row, and saves that outlive
// their panel or their sample.

#include "curation/views/PanelDemo.h"
#include "TestMain.h"

#include "dashboard/SampleSidebarView.h"
#include "window/ContentView.h"

#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The sidebar beside an open panel of one SV row, in the viewer.
struct SidebarDemo {
    PanelDemo d;
    QWidget host;
    SampleSidebarView *sidebar = nullptr;

    explicit SidebarDemo(int editedRow)
    {
        d.state->setIsDashboardMode(false);
        d.state->setActiveSampleVariantType(SampleVariantType::sv);
        host.resize(286, 900);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        sidebar = new SampleSidebarView(d.state.get(), ContentView::editorPanelFactory(), &host);
        layout->addWidget(sidebar);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            qWarning("sidebar not exposed");
        d.state->setPendingEditVariantKey(PanelDemo::keyOf(SampleVariantType::sv, editedRow));
    }

    EditorPanelView *panel() const { return qobject_cast<EditorPanelView *>(sidebar->editorPanel()); }

    void typeNote(const QString &text) const
    {
        auto *edit = panel()->findChild<QPlainTextEdit *>(QStringLiteral("notesEdit"));
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // A click in the middle of a table row's entry.
    void clickRow(qint64 offset) const
    {
        QListView *list = sidebar->list();
        const int entry = sidebar->entryOf(offset);
        QVERIFY(entry >= 0);
        list->scrollTo(list->model()->index(entry, 0));
        const QRect r = list->visualRect(list->model()->index(entry, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 12));
    }

    QString notesStored(const QString &key) const
    {
        const auto it = d.state->edits().constFind(key);
        return it == d.state->edits().constEnd() ? QString() : it->notes.value_or(QString());
    }
};

} // namespace

class EditorExitProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void rowSwitchWithUnsavedNote_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<bool>("switches");
        QTest::addColumn<int>("puts");
        QTest::newRow("YES: saved, then switched") << true << false << true << 1;
        QTest::newRow("No: switched, nothing sent") << false << false << true << 0;
        QTest::newRow("YES, the save fails: panel and row kept") << true << true << false << 1;
    }

    // A note typed, another row clicked: the sidebar asks. YES saves (held a
    // little, so the order shows) and switches once the save is stored; No
    // switches at once and the declined note never goes out; a failed save
    // keeps the panel with its note and the edited row selected.
    void rowSwitchWithUnsavedNote()
    {
        QFETCH(bool, yes);
        QFETCH(bool, failing);
        QFETCH(bool, switches);
        QFETCH(int, puts);
        SidebarDemo x(5);
        QPointer<EditorPanelView> panel = x.panel();
        QVERIFY(panel);
        const QString key = "svs:5";
        const QString path = x.d.editPath(key);
        if (failing)
            x.d.faults->fail(path, {}, backend::Reply::json("{}", 500));
        else
            x.d.faults->delay(path, {}, 600ms);
        x.typeNote("Fusion seen twice");
        x.clickRow(2);
        QPointer<QMessageBox> box = x.sidebar->unsavedWarning();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(x.sidebar->selectedRowIndex(), std::optional<qint64>(5));
        if (failing)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[curation\\] setEdit failed for svs:5: .*"));
        QTest::mouseClick(box->findChild<QPushButton *>(yes ? "unsavedNoteYes" : "unsavedNoteNo"), Qt::LeftButton);
        QTRY_VERIFY(!box);

        if (yes && !failing) {
            // Held: the panel and the row stay until the answer is stored.
            QVERIFY(panel);
            QCOMPARE(x.sidebar->editingKey(), std::optional<QString>(key));
            QTRY_COMPARE_WITH_TIMEOUT(x.sidebar->selectedRowIndex(), std::optional<qint64>(2), 10000);
            QCOMPARE(x.notesStored(key), QStringLiteral("Fusion seen twice"));
        }
        if (failing) {
            QTRY_VERIFY_WITH_TIMEOUT(!x.d.state->savingKeys().contains(key), 10000);
            QVERIFY(x.sidebar->editorLink() && !x.sidebar->editorLink()->exitRequest());
        }
        if (!yes)
            QTest::qWait(1200); // past the notes' delay: the declined note must not arrive
        QCOMPARE(x.sidebar->selectedRowIndex(), std::optional<qint64>(switches ? 2 : 5));
        QCOMPARE(x.sidebar->editingKey(), switches ? std::nullopt : std::optional<QString>(key));
        if (switches) {
            QTRY_VERIFY(!panel);
        } else {
            QVERIFY(panel);
            QCOMPARE(x.panel(), panel.data());
            QCOMPARE(panel->notesDraft(), QStringLiteral("Fusion seen twice"));
            QVERIFY(panel->notesDirty());
            QVERIFY(x.sidebar->editorLink()->dirtyOrSaving());
            QVERIFY(!x.d.state->edits().contains(key));
        }
        QCOMPARE(x.d.puts(key).size(), puts);
        if (puts)
            QCOMPARE(x.d.puts(key).first(), QJsonObject({{"notes", "Fusion seen twice"}}));
        if (!failing)
            return;
        // Leaving again asks again; this time No drops the note.
        x.clickRow(2);
        QTRY_VERIFY(x.sidebar->unsavedWarning() && x.sidebar->unsavedWarning()->isVisible());
        QTest::mouseClick(x.sidebar->unsavedWarning()->findChild<QPushButton *>("unsavedNoteNo"), Qt::LeftButton);
        QCOMPARE(x.sidebar->selectedRowIndex(), std::optional<qint64>(2));
        QTRY_VERIFY(!panel);
    }

    void editedRowClosesWhileSaving_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("save still waiting out its delay") << false;
        QTest::newRow("save under way, its answer held") << true;
    }

    // A click on the edited row closes a dirty panel at once, without asking;
    // its save, waiting or under way, still arrives and is stored.
    void editedRowClosesWhileSaving()
    {
        QFETCH(bool, held);
        SidebarDemo x(5);
        QPointer<EditorPanelView> panel = x.panel();
        QVERIFY(panel);
        const QString key = "svs:5";
        if (held)
            x.d.faults->delay(x.d.editPath(key), {}, 1500ms);
        x.typeNote("closed mid-save");
        if (held)
            QTRY_VERIFY_WITH_TIMEOUT(x.d.state->savingKeys().contains(key), 10000);
        x.clickRow(5);
        QVERIFY(!x.sidebar->unsavedWarning());
        QCOMPARE(x.sidebar->editingKey(), std::nullopt);
        QTRY_VERIFY(!panel);
        QTRY_COMPARE_WITH_TIMEOUT(x.notesStored(key), QStringLiteral("closed mid-save"), 10000);
        QTRY_VERIFY(!x.d.state->savingKeys().contains(key));
        QCOMPARE(x.d.puts(key), QList<QJsonObject>{QJsonObject({{"notes", "closed mid-save"}})});
        QVERIFY(!x.sidebar->editorLink());
    }

    // A highlight moves the row up the list: the same panel moves with it,
    // keeping the draft, the cursor and the sheet opened while the save ran.
    void highlightMovesThePanelWithItsState()
    {
        SidebarDemo x(5);
        QPointer<EditorPanelView> panel = x.panel();
        QVERIFY(panel);
        const auto at = [&] {
            const std::vector<qint64> &v = x.sidebar->visibleOffsets();
            return std::find(v.begin(), v.end(), qint64(5)) - v.begin();
        };
        const auto before = at();
        QVERIFY(before > 0);
        x.d.faults->delay(x.d.editPath("svs:5"), {}, 1500ms);
        QTest::mouseClick(panel->findChild<QWidget *>("highlightButton"), Qt::LeftButton);
        x.typeNote("draft in progress");
        auto *edit = panel->findChild<QPlainTextEdit *>("notesEdit");
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(5);
        edit->setTextCursor(cursor);
        panel->openSubmitSheet();
        QPointer<QWidget> sheet = panel->submitSheet();
        QVERIFY(sheet);
        QVERIFY(!x.d.state->edits().value("svs:5").isHighlighted);
        QTRY_VERIFY_WITH_TIMEOUT(x.d.state->edits().value("svs:5").isHighlighted, 10000);
        QVERIFY(at() < before);
        QCOMPARE(x.panel(), panel.data());
        QCOMPARE(panel->notesDraft(), QStringLiteral("draft in progress"));
        QCOMPARE(edit->textCursor().position(), 5);
        QVERIFY(sheet && sheet->isVisible());
        // Still right under its row, and still in sight.
        QListView *list = x.sidebar->list();
        const auto rowRect = [&] { return list->visualRect(list->model()->index(x.sidebar->entryOf(5), 0)); };
        QTRY_VERIFY(panel->geometry().top() > rowRect().bottom());
        QVERIFY(rowRect().top() >= 0);
        QVERIFY(list->viewport()->rect().contains(panel->geometry().topLeft()));
        sheet->close();
        QTRY_VERIFY(!sheet);
        const QString shots = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
        if (!shots.isEmpty()) {
            list->scrollToTop();
            QCoreApplication::processEvents();
            x.host.grab().save(shots + "/sidebar-editor.png");
        }
    }

    // Another sample opened while a note's answer is held: the answer is not
    // stored in the new sample's edits, and the key leaves the saving set.
    void anotherSampleBeforeTheAnswer()
    {
        SidebarDemo x(5);
        QVERIFY(x.panel());
        const QString key = "svs:5";
        x.d.faults->delay(x.d.editPath(key), {}, 3000ms);
        x.typeNote("for K562 only");
        QTRY_VERIFY_WITH_TIMEOUT(x.d.state->savingKeys().contains(key), 10000);
        QUuid other;
        for (const backend::DemoSample &s : x.d.samples.all())
            if (QUuid(s.id) != x.d.k562 && s.ownerId == x.d.user.id)
                other = QUuid(s.id);
        QVERIFY(!other.isNull());
        testsupport::await(x.d.state->openCloudSample(other));
        QCOMPARE(x.d.state->currentCloudSampleId(), std::optional<QUuid>(other));
        QVERIFY(!x.panel());
        const VariantEdits before = x.d.state->edits();
        // The held answer comes back: its save ends by leaving the saving set.
        QSignalSpy ended(x.d.state.get(), &AppState::savingKeysChanged);
        QCOMPARE(x.d.puts(key).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 10000);
        QVERIFY(x.d.state->savingKeys().isEmpty());
        QCOMPARE(x.d.state->currentCloudSampleId(), std::optional<QUuid>(other));
        QCOMPARE(x.d.state->edits().value(key).notes, before.value(key).notes);
        QVERIFY(x.d.state->edits().value(key).notes != std::optional<QString>("for K562 only"));
    }
};

KESTRINE_TEST(EditorExitProtocolTest)
#include "tst_EditorExitProtocol.moc"
