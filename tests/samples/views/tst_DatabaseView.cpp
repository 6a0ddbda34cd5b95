// The database screen against the demo back end: the count, the empty state,
// sort and scope, the error banner, coming back, paging, and the rows' actions
// through their dialogs.

#include "ScreenFixture.h"
#include "TestMain.h"

#include "samples/views/DatabaseSearchBar.h"
#include "samples/views/DatabaseView.h"
#include "samples/views/SampleListView.h"
#include "ui/CapsuleTabBar.h"
#include "ui/ErrorBanner.h"
#include "ui/SortMenuButton.h"
#include "core/Text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

using backend::Reply;

namespace {

// Sets a DatabaseView in a plain window on top of the fixture's state, list model and demo back
// end. Most tests construct it, call show() and waitIdle(), then click and compare the view with
// the list model and the server's log. A fault or scope meant for the first load has to be set
// between construction and show().
struct Screen : ScreenFixture {
    QWidget window;
    // Owned by window as its Qt parent. Members go before the base class, so the view is destroyed
    // while the fixture's state and list model still exist.
    DatabaseView *view;

    // The default of 120 gives two full pages of 50 and a last one of 20, which the paging test
    // counts on.
    explicit Screen(int ownedCount = 120) : ScreenFixture(ownedCount)
    {
        window.resize(1100, 800);
        view = new DatabaseView(state.get(), list(), &window);
        // The window has no layout, so the view is given its size by hand and would not follow a
        // later resize.
        view->resize(window.size());
    }
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Returns at once when no load is running. After an action whose load may start only later,
    // first wait for the request or give the event loop some time.
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!list()->isLoading(), 10000);
    }
    // A message box is a window of its own, so the search goes through the top-level widgets.
    // Hidden boxes are passed over: one that is closed but not yet deleted counts as gone, which
    // is what the tests wait for after a button click.
    QMessageBox *dialog(const QString &name) const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->objectName() == name && box->isVisible())
                return box;
        return nullptr;
    }
    // Finds the first loaded row with this name, or -1 when there is none. Rows on pages not yet
    // loaded are not found, and the index holds only until the list changes.
    int rowOf(const QString &name) const
    {
        const auto &rows = list()->samples();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].sampleName == name)
                return i;
        return -1;
    }
    // Clicks the centre of one of a row's controls. The row is scrolled into view first, because
    // the click goes to the viewport in its own coordinates and a row outside it would not be hit.
    void clickControl(int row, SampleRowControl control)
    {
        SampleListView *l = view->list();
        l->scrollTo(l->model()->index(row, 0));
        const QRect r = l->controlRect(row, control);
        QVERIFY(r.isValid());
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
    }
};

} // namespace

class DatabaseViewTest : public QObject {
    Q_OBJECT
private slots:
    // Filtered texts have four pieces and keep the plural even for one: "1 of 1 samples".
    // Unfiltered texts ignore the matched number, so 5 matched with 1 in the database gives "1
    // sample".
    void countTexts_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<qint64>("matched");
        QTest::addColumn<qint64>("inDb");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("3 of 120") << true << qint64(3) << qint64(120) << QStringList{"3", "of", "120", "samples"};
        QTest::newRow("1 of 1") << true << qint64(1) << qint64(1) << QStringList{"1", "of", "1", "samples"};
        QTest::newRow("one") << false << qint64(5) << qint64(1) << QStringList{"1", "sample"};
        QTest::newRow("none") << false << qint64(0) << qint64(0) << QStringList{"0", "samples"};
        QTest::newRow("two") << false << qint64(2) << qint64(2) << QStringList{"2", "samples"};
    }
    void countTexts()
    {
        QFETCH(bool, filtered);
        QFETCH(qint64, matched);
        QFETCH(qint64, inDb);
        QFETCH(QStringList, texts);
        QCOMPARE(DatabaseView::countTexts(filtered, matched, inDb), texts);
    }

    // The first load brings one page of 50, while the count shows the server's total of 120, not
    // the number of loaded rows.
    void firstShowLoadsAndCounts()
    {
        Screen s;
        s.show();
        QTRY_COMPARE_WITH_TIMEOUT(s.list()->samples().size(), 50, 10000);
        s.waitIdle();
        QCOMPARE(s.view->countTexts(), (QStringList{"120", "samples"}));
        // A query of spaces counts as filtered.
        s.list()->setSearchQuery("  ");
        // Read straight after the query is set, with no wait, so the text has to switch to its
        // filtered form before any reply. Only the shape is checked here, not the numbers.
        QCOMPARE(s.view->countTexts().size(), 4);
        QCOMPARE(s.view->countTexts().at(1), QStringLiteral("of"));
        QVERIFY(!s.view->showsEmptyState());
    }

    // The empty state needs three things together: the shared scope, no rows and no load running.
    // Each wait below ends in a state where just one of them differs, or none.
    void emptyStateOnlyForSharedEmptyAndIdle()
    {
        Screen s;
        s.show();
        s.waitIdle();
        // An empty answer for every scope, slow enough to see the load.
        s.faults->fail("/db/samples", {},
                       Reply::json(R"({"samples":[],"total":0,"total_in_db":0,"limit":50,"offset":0})")
                           .after(std::chrono::milliseconds(300)));
        QTest::mouseClick(s.view->findChild<QAbstractButton *>("sharedTab"), Qt::LeftButton);
        // Waits until the load is seen running; otherwise the next check could run before it has
        // begun and prove nothing.
        QTRY_VERIFY(s.list()->isLoading());
        QVERIFY(!s.view->showsEmptyState()); // loading: the list area with its spinner
        QTRY_VERIFY_WITH_TIMEOUT(s.view->showsEmptyState(), 10000);
        // The empty answer is still in force, so this scope gets no rows either. What keeps the
        // empty state away is then the scope alone.
        QTest::mouseClick(s.view->findChild<QAbstractButton *>("yoursTab"), Qt::LeftButton);
        s.waitIdle();
        QCOMPARE(s.list()->samples().size(), 0);
        QVERIFY(!s.view->showsEmptyState()); // "Yours" empty: an empty list area
    }

    // "Yours" is selected from the start, so clicking it must not reload. The later click on the
    // other tab shows that clicks do arrive, so the unchanged request count means something.
    void selectedTabSendsNothing()
    {
        Screen s;
        s.show();
        s.waitIdle();
        const auto before = s.listRequests().size();
        QTest::mouseClick(s.view->findChild<QAbstractButton *>("yoursTab"), Qt::LeftButton);
        QTest::qWait(200); // nothing may come: give it the chance
        QCOMPARE(s.listRequests().size(), before);
        QTest::mouseClick(s.view->findChild<QAbstractButton *>("sharedTab"), Qt::LeftButton);
        QTRY_COMPARE(s.listRequests().size(), before + 1);
        QVERIFY(ScreenFixture::queryOf(s.listRequests().back()).contains("scope=shared"));
    }

    void sortChoices()
    {
        Screen s;
        s.show();
        s.waitIdle();
        auto *sort = s.view->findChild<ui::SortMenuButton *>();
        QCOMPARE(sort->currentTitle(), QStringLiteral("Report Date"));
        // Triggers the menu's action without opening the menu, then waits for a new request and
        // for its load to end. On a timeout it returns an empty list, which makes the caller's
        // contains() checks fail.
        auto choose = [&](int option) -> QStringList {
            const auto before = s.listRequests().size();
            sort->optionAction(option)->trigger();
            if (!QTest::qWaitFor([&] { return s.listRequests().size() > before && !s.list()->isLoading(); }, 10000))
                return {};
            return ScreenFixture::queryOf(s.listRequests().back());
        };
        QStringList q = choose(1);
        // The direction belongs to the option and is not chosen by the user: names and tumor types
        // ascend, report dates descend.
        QVERIFY(q.contains("sort=sample_name") && q.contains("order=asc"));
        QCOMPARE(sort->currentTitle(), QStringLiteral("Sample Name"));
        // The icon marks the current choice, so it has to move from option 0 to option 1.
        QVERIFY(!sort->optionAction(1)->icon().isNull());
        QVERIFY(sort->optionAction(0)->icon().isNull());
        q = choose(1); // the same again: no toggling
        QVERIFY(q.contains("sort=sample_name") && q.contains("order=asc"));
        q = choose(2);
        QVERIFY(q.contains("sort=tumor_type") && q.contains("order=asc"));
        q = choose(0);
        QVERIFY(q.contains("sort=report_date") && q.contains("order=desc"));
    }

    void bannerShowsTheListError()
    {
        Screen s;
        // Set before show(), so that the very first load is the one that fails.
        s.faults->fail("/db/samples", {}, Reply::json(R"({"detail":"down"})", 503));
        s.show();
        auto *banner = s.view->findChild<ui::ErrorBanner *>();
        QTRY_VERIFY_WITH_TIMEOUT(!banner->isHidden(), 10000);
        QVERIFY(!banner->message().isEmpty());
        QCOMPARE(banner->message(), *s.list()->errorMessage());
        // With the fault gone the refresh succeeds, and that success has to take the banner away.
        s.faults->clear();
        QTest::mouseClick(s.view->findChild<QAbstractButton *>("refreshButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(banner->isHidden(), 10000);
    }

    void comingBackReloadsWithRowsInPlace()
    {
        Screen s;
        s.show();
        s.waitIdle();
        const QList<SampleRow> rows = s.list()->samples();
        QVERIFY(!rows.isEmpty());
        // Put in by hand, so that its removal on coming back can be observed.
        s.list()->setLoadErrorBySampleId({{rows[0].sampleId, QStringLiteral("Sample not available")}});
        s.window.hide();
        const auto before = s.listRequests().size();
        // Holds the reply back, so the checks after show() see the reload still under way with the
        // old rows in place.
        s.faults->delay("/db/samples", {}, std::chrono::milliseconds(400));
        s.window.show();
        // The errors go at once, the rows stay until the page arrives.
        QVERIFY(s.list()->loadErrorBySampleId().isEmpty());
        QCOMPARE(s.list()->samples().size(), rows.size());
        QVERIFY(s.list()->isLoading());
        // Exactly one request, and for the first page: coming back starts again at offset 0
        // instead of continuing where paging had stopped.
        QTRY_COMPARE(s.listRequests().size(), before + 1);
        QVERIFY(ScreenFixture::queryOf(s.listRequests().back()).contains("offset=0"));
        s.waitIdle();
    }

    void scrollingPagesThenStops()
    {
        Screen s;
        s.show();
        s.waitIdle();
        SampleListView *l = s.view->list();
        // Covers the requests since the start of the test, the first load included. A request
        // without an offset shows up as "?" instead of dropping out of the comparison.
        auto offsets = [&] {
            QStringList out;
            for (const auto &r : s.listRequests())
                out << r.queryValue("offset").value_or("?");
            return out;
        };
        // Two rounds would do for 120 rows: 50 loaded, then 100, then 120. The other rounds reach
        // the end again with everything loaded and must send nothing more.
        for (int round = 0; round < 6; ++round) {
            l->verticalScrollBar()->setValue(l->verticalScrollBar()->maximum());
            // Lets the request caused by the scrolling start; waitIdle() alone could return before
            // it has begun.
            QTest::qWait(50);
            s.waitIdle();
        }
        QTRY_COMPARE(s.list()->samples().size(), 120);
        QCOMPARE(offsets(), (QStringList{"0", "50", "100"}));
        // Going to the top first matters: setting a scroll bar to the value it already has emits
        // no signal, so the end would not be reached anew.
        l->verticalScrollBar()->setValue(0);
        l->verticalScrollBar()->setValue(l->verticalScrollBar()->maximum());
        QTest::qWait(100);
        QCOMPARE(offsets().size(), 3);
    }

    void deleteThroughTheDialog()
    {
        Screen s(5);
        s.show();
        s.waitIdle();
        const int row = s.rowOf("K562-deep");
        QVERIFY(row >= 0);
        // Taken now because the row, and the id with it, leaves the list before the server is
        // asked about it.
        const QUuid id = s.list()->samples()[row].sampleId;
        s.clickControl(row, SampleRowControl::remove);
        QMessageBox *box = s.dialog("deleteConfirmation");
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete this sample?"));
        QVERIFY(box->informativeText().contains('"' + core::isolatedName(u"K562-deep") + '"'));
        // Cancel leaves everything as it was.
        QTest::mouseClick(box->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("deleteConfirmation"));
        QCOMPARE(s.server.count("DELETE", "/db/sample/" + id.toString(QUuid::WithoutBraces)), 0);

        s.clickControl(s.rowOf("K562-deep"), SampleRowControl::remove);
        box = s.dialog("deleteConfirmation");
        QVERIFY(box);
        // Keeps the deletion running for half a second, so the check after the dialog closes shows
        // that the row goes at once and not on the server's answer.
        s.faults->delay("/db/sample/" + id.toString(QUuid::WithoutBraces), {}, std::chrono::milliseconds(500));
        QTest::mouseClick(box->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("deleteConfirmation")); // closes while the deletion runs
        QCOMPARE(s.rowOf("K562-deep"), -1);
        QTRY_COMPARE_WITH_TIMEOUT(s.server.count("DELETE", "/db/sample/" + id.toString(QUuid::WithoutBraces)), 1,
                                  10000);
        // Looks in the back end's own store, since the list dropping the row does not show that
        // the sample was deleted.
        QVERIFY(!s.samples.sample(id.toString(QUuid::WithoutBraces)));
    }

    void leaveThroughTheDialog()
    {
        Screen s(5);
        // Set before show(), so the first load already fetches the shared samples, the ones that
        // offer "leave".
        s.list()->setScope(SampleScope::shared);
        s.show();
        s.waitIdle();
        QVERIFY(s.list()->samples().size() > 0);
        // A sample shared with the user (a public one would stay listed).
        int index = 0;
        // A missing flag counts as not public. The loop has no end check and relies on the demo
        // data holding at least one sample that is not public.
        while (s.list()->samples()[index].isPublic.value_or(false))
            ++index;
        const SampleRow first = s.list()->samples()[index];
        s.clickControl(index, SampleRowControl::leave);
        QMessageBox *box = s.dialog("leaveConfirmation");
        QVERIFY(box);
        QCOMPARE(box->text(), "Remove your access to " + core::isolatedName(first.sampleName) + "?");
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // Leaving is the removal of one's own share, so the path ends in the user's own id.
        const QString path = "/samples/" + first.sampleId.toString(QUuid::WithoutBraces) + "/share/" + s.user.id;
        // Without a profile "Remove Access" does nothing.
        s.state->setUserProfile(std::nullopt);
        QTest::mouseClick(box->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("leaveConfirmation"));
        // Gives a wrongly sent request time to arrive before its absence is checked.
        QTest::qWait(100);
        QCOMPARE(s.server.count("DELETE", path), 0);

        // The user id is the only field filled in; the request path needs no more of the profile.
        // The row index is still valid, as the first attempt removed nothing.
        UserProfile p;
        p.userID = QUuid::fromString(s.user.id);
        s.state->setUserProfile(p);
        s.clickControl(index, SampleRowControl::leave);
        box = s.dialog("leaveConfirmation");
        QVERIFY(box);
        QTest::mouseClick(box->findChild<QPushButton *>("confirmButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(s.server.count("DELETE", path), 1, 10000);
        QTRY_COMPARE(s.rowOf(first.sampleName), -1);
    }

    void markupInANameStaysText()
    {
        Screen s(0);
        backend::DemoSample evil;
        // The user has to own the sample for it to appear under "Yours" with a delete control.
        evil.ownerId = s.user.id;
        evil.name = "<b>bold</b><a href='x'>link</a>";
        evil.reportDate = "2025-01-02";
        s.samples.add(evil);
        s.show();
        s.waitIdle();
        const int row = s.rowOf(evil.name);
        QVERIFY(row >= 0);
        s.clickControl(row, SampleRowControl::remove);
        QMessageBox *box = s.dialog("deleteConfirmation");
        QVERIFY(box);
        // Shown as the text it is, by a label that opens no link.
        QVERIFY(box->informativeText().contains(core::isolatedName(evil.name)));
        // QMessageBox has no accessor for this label, so it is found by the object name Qt itself
        // gives it.
        auto *label = box->findChild<QLabel *>("qt_msgbox_informativelabel");
        QVERIFY(label);
        // With Qt's automatic text format a label would take such a name for rich text and render
        // the tags.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->openExternalLinks());
        QTest::mouseClick(box->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QTRY_VERIFY(!s.dialog("deleteConfirmation"));
    }

    void clickOpensTheSample()
    {
        Screen s(5);
        s.show();
        s.waitIdle();
        const int row = s.rowOf("HL60-panel");
        SampleListView *l = s.view->list();
        const QRect r = l->visualRect(l->model()->index(row, 0));
        // Hits the body of the row, 30 right of and 20 below its top left corner, away from the
        // controls, which have actions of their own.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.topLeft() + QPoint(30, 20));
        // Opening is asynchronous, so the navigation is compared only once the sample's data has
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT(s.state->sampleInfo().has_value(), 20000);
        QCOMPARE(s.state->navigation(), AppNavigation::sample);
    }

    void shareOpensTheSheet()
    {
        Screen s(5);
        s.show();
        s.waitIdle();
        const int row = s.rowOf("K562-HiC");
        s.clickControl(row, SampleRowControl::share);
        QTRY_VERIFY(s.view->shareSheet());
        QCOMPARE(s.view->sharingTarget()->sampleName, QStringLiteral("K562-HiC"));
        QCOMPARE(s.view->shareSheet()->windowModality(), Qt::WindowModal);
        // Closing the sheet has to clear the sharing target as well.
        s.view->shareSheet()->findChild<QPushButton *>("doneButton")->click();
        QTRY_VERIFY(!s.view->sharingTarget());
    }
};

KESTRINE_TEST(DatabaseViewTest)
#include "tst_DatabaseView.moc"
