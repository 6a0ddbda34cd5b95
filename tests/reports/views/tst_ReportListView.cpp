/*
 * Drives the report list screen against a scripted server and checks what the user would see:
 * counts, empty states, banners, sorting, paging, polling and the sidebar's badge. A test scripts
 * or routes GET /reports first, then shows the view, then waits with the QTRY macros, because
 * replies arrive through the event loop. Apart from the count-word and badge tests, all of them
 * use the Screen fixture, which ties server, app state and view together. Many checks count
 * requests, so the fixture makes the poll periods far longer than a test should run.
 */
#include "Await.h"
#include "DemoReports.h"
#include "TestMain.h"
#include "ViewsFixture.h"
#include "app/AppFixture.h"

#include "reports/views/LabeledActionButton.h"
#include "reports/ReportsAPI.h"

#include "app/AppSidebar.h"
#include "reports/views/ReportPreviewSheet.h"
#include "reports/views/ReportListView.h"
#include "reports/views/ReportRow.h"
#include "reports/views/ReportSearchBar.h"

#include "ui/ActivitySpinner.h"
#include "ui/Appearance.h"
#include "ui/CapsuleTabBar.h"
#include "ui/EmptyStateView.h"
#include "ui/ErrorBanner.h"
#include "ui/SortMenuButton.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;
using backend::Reply;
using namespace viewstest;

namespace {

// Keeps the order in which the request carried its items, so tests can match neighbours such as
// "sort=sample_name&order=asc" or a last item with endsWith.
QString itemsOf(const backend::Request &r)
{
    QStringList out;
    for (const auto &item : r.query)
        out << item.name + "=" + item.value;
    return out.join('&');
}

// The total is passed apart from the rows because a page may hold fewer than exist: the paging
// test sends 50 rows with a total of 120.
Reply pageOf(const QList<QJsonObject> &reports, qint64 total)
{
    QJsonArray array;
    for (const QJsonObject &o : reports)
        array.append(o);
    return Reply::json(compact({{"reports", array}, {"total", total}}));
}

// Ids are derived from the index, so the same index gives the same report in each call and
// different ranges never collide. With from = 50 and n = 50 the ids end in 000000000050 to
// 000000000099 and the names run from S50 to S99. The same id is passed twice, so one value
// identifies both the report and its sample.
QList<QJsonObject> reportsOf(int n, const QString &status = "READY", int from = 0)
{
    QList<QJsonObject> out;
    for (int i = from; i < from + n; ++i) {
        const QUuid id = QUuid::fromString(QString("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')));
        out << reportJson(id, id, status, QString("S%1").arg(i));
    }
    return out;
}

// The user id is random on each call; a test that needs a particular user overwrites it, as the
// badge test does.
UserProfile profile()
{
    UserProfile p;
    p.userID = QUuid::createUuid();
    p.email = "ada@lab.org";
    p.username = "ada";
    return p;
}

// Member order matters: the state is made from the fixture and the view points into the state, so
// destruction in reverse order takes the view first, then the state, then the server and client.
// The view isn't built in the constructor, which leaves a test room to script the server or change
// the profile before the first load.
struct Screen {
    AppFixture f;
    std::unique_ptr<AppState> state = f.makeState();
    std::unique_ptr<ReportListView> view;
    Screen()
    {
        f.signIn();
        state->setUserProfile(profile());
        state->setNavigation(AppNavigation::reports);
        // A minute for both periods keeps timed polls out of the request counts; reloads then come
        // from the actions of the test.
        model()->setPollPeriods({60s, 60s});
    }
    ReportListViewModel *model() const { return state->reportListVM(); }
    void show()
    {
        view = std::make_unique<ReportListView>(model(), state.get());
        view->resize(900, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    // Counts what the server has received, not what the view has already shown, so a check of the
    // rows still needs its own wait.
    int lists() const { return f.server.count("GET", "/reports"); }
    // Takes the last recorded request, so at least one list request must have reached the server;
    // callers wait on lists() or on loaded rows first.
    QString lastQuery() const { return itemsOf(f.server.requests("GET", "/reports").back()); }
};

} // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// "_data", and calls cleanup() after each run.
class ReportListViewTest : public QObject {
    Q_OBJECT
private slots:
    // The appearance outlives a single test, and screenshots() ends in dark mode, so light mode is
    // restored after each one.
    void cleanup() { ui::applyAppearance(false); }

    // Both word pairs are tried at 0, 1 and 2, since zero takes the plural: "0 reports", "0
    // matches".
    void countWords_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("word");
        QTest::newRow("0") << qint64(0) << false << "reports";
        QTest::newRow("1") << qint64(1) << false << "report";
        QTest::newRow("2") << qint64(2) << false << "reports";
        QTest::newRow("0 filtered") << qint64(0) << true << "matches";
        QTest::newRow("1 filtered") << qint64(1) << true << "match";
        QTest::newRow("2 filtered") << qint64(2) << true << "matches";
    }
    void countWords()
    {
        QFETCH(qint64, total);
        QFETCH(bool, filtered);
        QFETCH(QString, word);
        QCOMPARE(ReportListView::countWord(total, filtered), word);
    }

    void emptyStateByScope()
    {
        Screen s;
        // One scripted reply has to serve all three list requests of this test, so each scope
        // comes back empty.
        s.f.server.script("GET", "/reports", {pageOf({}, 0)});
        s.show();
        QTRY_VERIFY(s.view->showsEmptyState());
        QCOMPARE(s.view->emptyState()->message(), "No reports yet. Generate one from a sample view.");
        QCOMPARE(s.view->countText(), "0 reports");
        QCOMPARE(s.view->tabBar()->currentIndex(), 0);

        // A real click on the second tab checks the whole path: the model's scope changes at once,
        // the request follows, and then the text of the empty state.
        QTest::mouseClick(s.view->tabBar()->tab(1), Qt::LeftButton);
        QCOMPARE(s.model()->scope(), ReportScope::shared);
        QTRY_COMPARE(s.lists(), 2);
        QVERIFY(s.lastQuery().contains("scope=shared"));
        QTRY_VERIFY(s.view->showsEmptyState());
        QCOMPARE(s.view->emptyState()->message(), "No reports have been shared with you");
        QCOMPARE(s.view->tabBar()->currentIndex(), 1);
        // The selected tab again sends nothing.
        QTest::mouseClick(s.view->tabBar()->tab(1), Qt::LeftButton);
        // The count reaches 3 and not 4 here, which also shows that the repeated click above sent
        // no request.
        s.model()->setScope(ReportScope::all);
        QTRY_COMPARE(s.lists(), 3);
        // The scope "all" has no tab of its own, so none is selected, and the empty state uses the
        // same words as for shared reports.
        QCOMPARE(s.view->tabBar()->currentIndex(), -1);
        QTRY_VERIFY(s.view->showsEmptyState());
        QCOMPARE(s.view->emptyState()->message(), "No reports have been shared with you");
    }

    void firstLoadShowsTheListWithItsSpinner()
    {
        Screen s;
        // The delay holds the first load open long enough to look at the screen while it is still
        // loading; without it the rows could arrive before the checks.
        s.f.server.script("GET", "/reports", {pageOf(reportsOf(2), 2).after(800ms)});
        s.show();
        QVERIFY(s.model()->isLoading());
        // An empty list isn't yet a known result during the first load, so the list with its
        // spinner is shown and not the "No reports" text.
        QVERIFY(!s.view->showsEmptyState());
        QVERIFY(s.view->listSpinner()->isVisible());
        QTRY_COMPARE(s.view->rows().size(), 2);
        QVERIFY(!s.view->listSpinner()->isVisible());
        QCOMPARE(s.view->countText(), "2 reports");
    }

    // After a failed first load the list has no rows, but that must not read as "no reports": the
    // banner shows the error, and the empty list stays visible in place of the empty state.
    void errorOverNoRows()
    {
        Screen s;
        s.f.server.script("GET", "/reports", {Reply::text("down", 500)});
        s.show();
        QTRY_VERIFY(s.model()->errorMessage().has_value());
        QVERIFY(s.view->errorBanner()->isVisible());
        QCOMPARE(s.view->errorBanner()->message(), *s.model()->errorMessage());
        QVERIFY(!s.view->showsEmptyState());
        QVERIFY(s.view->scrollArea()->isVisible());
    }

    void countsFilteredOrNot()
    {
        Screen s;
        // One reply for the first load and one for the search; both hold one report, so the change
        // from "1 report" to "1 match" can come from the query alone.
        s.f.server.script("GET", "/reports", {pageOf(reportsOf(1), 1), pageOf(reportsOf(1), 1)});
        s.show();
        QTRY_COMPARE(s.view->countText(), "1 report");
        // A search of one space is a filter (untrimmed).
        QTest::keyClicks(s.view->searchBar()->lineEdit(), " ");
        QTRY_COMPARE(s.model()->searchQuery(), " ");
        // The word follows the query at once; the search's request reaches
        // the server a moment later.
        QTRY_COMPARE(s.lists(), 2);
        QTRY_COMPARE(s.view->countText(), "1 match");
        // endsWith checks two things: the space is sent untrimmed, and the search text is the last
        // item of the query.
        QVERIFY(s.lastQuery().endsWith("q= "));
    }

    void sortMenu()
    {
        Screen s;
        s.f.server.script("GET", "/reports", {pageOf(reportsOf(2), 2)});
        s.show();
        QTRY_COMPARE(s.lists(), 1);
        ui::SortMenuButton *menu = s.view->sortMenu();
        QCOMPARE(menu->currentTitle(), "Report Date");
        // The icon is what marks the chosen option, so a null icon means unchecked. Both options
        // are examined each time, to catch two marks at once.
        QVERIFY(!menu->optionAction(0)->icon().isNull()); // the checkmark
        QVERIFY(menu->optionAction(1)->icon().isNull());
        menu->optionAction(1)->trigger();
        QTRY_COMPARE(s.lists(), 2);
        // Choosing by name sorts ascending, while the date option further down sorts descending:
        // each option brings its own order.
        QVERIFY(s.lastQuery().contains("sort=sample_name&order=asc"));
        QCOMPARE(menu->currentTitle(), "Sample Name");
        QVERIFY(!menu->optionAction(1)->icon().isNull());
        QVERIFY(menu->optionAction(0)->icon().isNull());
        // The current option again reloads.
        menu->optionAction(1)->trigger();
        QTRY_COMPARE(s.lists(), 3);
        menu->optionAction(0)->trigger();
        QTRY_COMPARE(s.lists(), 4);
        QVERIFY(s.lastQuery().contains("sort=created_at&order=desc"));
    }

    void visitTimeIsStoredBeforeTheFirstReload()
    {
        Screen s;
        // The reply is held back so that the stored visit time can be read while the list is still
        // empty, which proves that it was written before any report arrived.
        s.f.server.script("GET", "/reports", {pageOf(reportsOf(1), 1).after(1s)});
        const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        s.show();
        QCOMPARE(s.model()->reports().size(), 0);
        const double stored = s.model()->lastVisitedTs();
        // The time is kept in seconds as a double, so a millisecond of slack on both sides absorbs
        // rounding.
        QVERIFY(stored >= before - 0.001);
        QVERIFY(stored <= QDateTime::currentMSecsSinceEpoch() / 1000.0 + 0.001);
        QTRY_COMPARE(s.model()->reports().size(), 1);
        QCOMPARE(s.model()->unreadCount(), 0); // created 2025: read
    }

    // Hiding the view and deleting it while visible are separate ways to leave, and both must end
    // the fast loop.
    void leavingReturnsToTheSlowPoll_data()
    {
        QTest::addColumn<bool>("hide");
        QTest::newRow("hidden") << true;
        QTest::newRow("deleted without a hide") << false;
    }
    void leavingReturnsToTheSlowPoll()
    {
        QFETCH(bool, hide);
        Screen s;
        s.f.server.script("GET", "/reports", {pageOf(reportsOf(2), 2)});
        s.show();
        QTRY_COMPARE(s.lists(), 1);
        QVERIFY(s.model()->isPolling()); // the fast loop never settles
        if (hide)
            s.view->hide();
        else
            s.view.reset();
        // The slow loop reloads at once and settles: every report is finished.
        QTRY_COMPARE(s.lists(), 2);
        // With all reports READY the slow loop has nothing left to follow, so it stops after its
        // one reload.
        QTRY_VERIFY(!s.model()->isPolling());
        if (hide) {
            s.view.reset(); // exactly once: no second slow start
            QCOMPARE(s.lists(), 2);
            QVERIFY(!s.model()->isPolling());
        }
    }

    // An empty banner text marks the row where opening succeeds; goToSample() branches on it.
    void goToSample_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("banner");
        QTest::newRow("404") << Reply::empty(404) << "Sample not available.";
        QTest::newRow("500") << Reply::text("x", 500)
                             << "Couldn't open sample: The operation couldn't be completed (server status 500).";
        QTest::newRow("opened") << Reply::json(compact({{"sample-name", "S0"}, {"report-id", "R"}, {"report-date", "2026-01-02"}, {"metadata", QJsonObject{}}, {"files", QJsonObject{}}, {"results", QJsonObject{}}})) << "";
    }
    void goToSample()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, banner);
        Screen s;
        const QList<QJsonObject> reports = reportsOf(1);
        s.f.server.script("GET", "/reports", {pageOf(reports, 1)});
        // The sample's path is built from the id in the scripted JSON, so the reply is found only
        // if the row asks for its own sample.
        s.f.server.script("GET", "/db/sample/" + reports[0].value("sample_id").toString(), {reply});
        s.show();
        QTRY_COMPARE(s.view->rows().size(), 1);
        QTest::mouseClick(s.view->rows()[0]->goToSampleButton(), Qt::LeftButton);
        if (banner.isEmpty()) {
            // Waits for either outcome, so that an unexpected error ends the wait at once and the
            // next comparison prints its text instead of a bare timeout.
            QTRY_VERIFY(s.state->navigation() == AppNavigation::sample || s.model()->errorMessage());
            QCOMPARE(s.model()->errorMessage().value_or(""), "");
            QCOMPARE(s.state->navigation(), AppNavigation::sample);
            QCOMPARE(s.model()->errorMessage(), std::nullopt);
        } else {
            QTRY_COMPARE(s.model()->errorMessage(), std::optional<QString>(banner));
            QTRY_COMPARE(s.view->errorBanner()->message(), banner);
            // A failed opening leaves the user where they were: same screen, with the list still
            // filled below the banner.
            QCOMPARE(s.state->navigation(), AppNavigation::reports);
            QCOMPARE(s.view->rows().size(), 1);
        }
    }

    void shareWithoutAName()
    {
        Screen s;
        QJsonObject unnamed = reportsOf(1)[0];
        unnamed.remove("sample_name");
        s.f.server.script("GET", "/reports", {pageOf({unnamed}, 1)});
        s.show();
        QTRY_COMPARE(s.view->rows().size(), 1);
        QSignalSpy share(s.view.get(), &ReportListView::shareRequested);
        // The row's signal is emitted directly, so the test covers just the view's part: adding
        // the sample id and the fallback name "Sample" when the report has none.
        emit s.view->rows()[0]->shareRequested();
        QCOMPARE(share.count(), 1);
        QCOMPARE(share[0][0].toUuid(), QUuid::fromString(unnamed.value("sample_id").toString()));
        QCOMPARE(share[0][1].toString(), "Sample");
    }

    void leaveShareNeedsAProfile()
    {
        Screen s;
        // The profile is removed before the view is shown, so leaving a share has no user to act
        // for.
        s.state->setUserProfile(std::nullopt);
        s.f.server.script("GET", "/reports", {pageOf(reportsOf(1), 1)});
        s.show();
        QTRY_COMPARE(s.view->rows().size(), 1);
        s.view->leaveShare(s.view->rows()[0]->report());
        QTest::qWait(0);
        // The one request counted is the list itself, so leaving sent nothing at all.
        QCOMPARE(s.f.server.requests().size(), size_t(1));
    }

    void scrollingPages()
    {
        Screen s;
        // The page is computed from the offset asked for: offset 0 gives S0 to S49, offset 50
        // gives S50 to S99. A wrong offset would therefore repeat rows.
        s.f.server.route("GET", "/reports", [](const backend::Request &r) {
            const int offset = r.queryValue("offset")->toInt();
            return pageOf(reportsOf(50, "READY", offset), 120);
        });
        s.show();
        QTRY_COMPARE(s.view->rows().size(), 50);
        QCOMPARE(s.lists(), 1);
        QScrollBar *bar = s.view->scrollArea()->verticalScrollBar();
        // The bar has no range until the rows are laid out; setting its value before that would
        // not scroll and would load nothing.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_COMPARE(s.view->rows().size(), 100);
        QVERIFY(s.lastQuery().startsWith("limit=50&offset=50"));
        // With 100 of 120 loaded there is more to fetch, yet one scroll to the end costs one
        // request.
        QCOMPARE(s.lists(), 2);
    }

    // A poll turns a report READY: its row widget stays, with its open
    // confirmation and its download in flight.
    void pollKeepsRowState()
    {
        Screen s;
        SavePanelStub panel;
        const QList<QJsonObject> rendering = reportsOf(2, "RENDERING");
        const QList<QJsonObject> ready = reportsOf(2, "READY");
        // The handler holds its own reference to this counter, and the value is atomic, so the
        // test can switch the served state from RENDERING to READY between two requests.
        auto turn = std::make_shared<std::atomic<int>>(0);
        s.f.server.route("GET", "/reports", [rendering, ready, turn](const backend::Request &) {
            return turn->load() == 0 ? pageOf(rendering, 2) : pageOf(ready, 2);
        });
        const QString id0 = rendering[0].value("report_id").toString();
        // Two seconds keep the download running while the next poll comes in, which is the
        // situation under test.
        s.f.server.script("GET", "/reports/" + id0 + "/download", {Reply::text("%PDF", 200).after(2s)});
        s.show();
        QTRY_COMPARE(s.view->rows().size(), 2);
        // A QPointer turns null when its widget is deleted, so a row that was rebuilt rather than
        // updated shows up as a failed comparison.
        QPointer<ReportRow> first = s.view->rows()[0];
        QPointer<ReportRow> second = s.view->rows()[1];
        QVERIFY(!first->downloadButton()->isEnabled());
        // A confirmation on the second row.
        QTest::mouseClick(second->removeButton(), Qt::LeftButton);
        // A report still rendering can't be deleted by its owner, so this click may find a
        // disabled button; the confirmation used below is opened after the change to READY.
        QVERIFY(!second->removeButton()->isEnabled() || second->confirmation());

        *turn = 1;
        s.model()->refresh();
        QTRY_VERIFY(first->downloadButton()->isEnabled());
        QCOMPARE(s.view->rows()[0], first.data());
        QCOMPARE(s.view->rows()[1], second.data());
        first->downloadReport();
        QVERIFY(first->isSaving());
        QTest::mouseClick(second->removeButton(), Qt::LeftButton);
        QPointer<QMessageBox> box = second->confirmation();
        QVERIFY(box);

        // Another poll changes nothing visible and keeps everything.
        s.model()->refresh();
        // Three list requests: the first load and the two refreshes of this test.
        QTRY_COMPARE(s.lists(), 3);
        QCOMPARE(s.view->rows()[0], first.data());
        QVERIFY(first->isSaving());
        QVERIFY(box);
        QCOMPARE(second->confirmation(), box.data());
        box->button(QMessageBox::Cancel)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!first->isSaving(), 15000);
        // The save panel is reached although polls ran during the download, and the proposed name
        // still comes from sample S0.
        QCOMPARE(panel.proposed, QStringList({"S0-report.pdf"}));
    }

    // The sidebar's badge: 0 after a visit, then 1 once a report created
    // afterwards turns READY on the demo back end's short timeline.
    void badgeAfterAVisit()
    {
        AppFixture f;
        backend::DemoAuth auth;
        backend::DemoSamples samples(auth);
        // Each store refers to the one before it, so they are declared in this order and destroyed
        // in reverse.
        backend::DemoReports reports(samples);
        const backend::DemoUser demo = auth.addUser("demo@kestrine.io", "demo");
        backend::installAuthRoutes(f.server, auth);
        backend::installSampleRoutes(f.server, samples);
        backend::installReportRoutes(f.server, reports);
        backend::seedDemoSamples(samples, demo, 3);
        backend::seedDemoReports(reports, demo);
        reports.setTimeline(300ms, 900ms);
        const auto [access, refresh] = auth.signIn(demo.email);
        f.client.setTokens(access, refresh, 3600);
        auto state = f.makeState();
        UserProfile me = profile();
        // Tokens and profile must belong to the same demo user, so the random id is replaced by
        // the one that signed in.
        me.userID = QUuid::fromString(demo.id);
        state->setUserProfile(me);
        // Both loops poll quickly here, since the test waits for a poll to notice the change of
        // status.
        state->reportListVM()->setPollPeriods({300ms, 300ms});

        AppSidebar sidebar(state.get());
        sidebar.show();
        QTRY_VERIFY(!sidebar.badge().isEmpty()); // finished reports, never visited

        ReportListView view(state->reportListVM(), state.get());
        view.show();
        QTRY_COMPARE(sidebar.badge(), QString());
        QTRY_VERIFY(!state->reportListVM()->reports().isEmpty());
        // Checked again once the list is loaded: reports finished before the visit must not bring
        // the badge back.
        QCOMPARE(sidebar.badge(), QString());

        const QUuid sampleId = QUuid::fromString(samples.all().front().id);
        const ReportsAPI::CreateResult made = testsupport::await(ReportsAPI::create(sampleId, f.client));
        QCOMPARE(made.status, "PENDING");
        view.hide(); // the slow poll follows the new report while it is produced
        QTRY_COMPARE_WITH_TIMEOUT(sidebar.badge(), QString("1"), 15000);
        QCOMPARE(state->reportListVM()->unreadCount(), 1);
    }

    void screenshots()
    {
        Screen s;
        QList<QJsonObject> reports = reportsOf(3);
        // One row for each look: READY, RENDERING and FAILED with its error line. The images go to
        // the temporary directory for viewing; nothing compares them.
        reports[1].insert("status", "RENDERING");
        reports[2].insert("status", "FAILED");
        reports[2].insert("error_message", "Template rendering failed: no SV table");
        s.f.server.script("GET", "/reports", {pageOf(reports, 3)});
        s.show();
        QTRY_COMPARE(s.view->rows().size(), 3);
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Lets pending style and paint events run before the grab.
            QCoreApplication::processEvents();
            s.view->grab().save(QDir::temp().filePath(dark ? "reports-dark.png" : "reports-light.png"));
        }
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the matching .moc has to be included after it.
KESTRINE_TEST(ReportListViewTest)
#include "tst_ReportListView.moc"
