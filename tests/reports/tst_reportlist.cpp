/*
 * Tests the view model behind the report list against a scripted HTTP server. A test queues
 * replies for a path, drives the model through loads, scope and sort changes, paging, deletion or
 * polling, then checks both the requests the server logged and the rows, error and loading state
 * the model holds. Replies carry delays so that answers can be made to overlap or arrive too late.
 * Replies are handed out in order of arrival and the last one is repeated, so tests wait for a
 * request to be logged before causing the next.
 */
#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "reports/ReportListViewModel.h"

#include "core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using backend::Reply;
using testsupport::await;

namespace {

// The default sample id is evaluated at each call, so rows belong to different samples unless a
// test passes one id to several of them.
QJsonObject reportJson(const QString &status, const QString &createdAt,
                       const QString &sampleId = QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    return {{"report_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"sample_id", sampleId},
            {"sample_name", "S"},
            {"status", status},
            {"template_version", "v3"},
            {"created_at", createdAt}};
}

// The total is given apart from the array, so a page can claim more rows than it carries, such as
// 50 of 120 for the paging tests.
QByteArray pageOf(const QJsonArray &reports, qint64 total)
{
    return QJsonDocument(QJsonObject{{"reports", reports}, {"total", total}}).toJson(QJsonDocument::Compact);
}

// Rows differ in their ids but share one creation time, 1762164000 in epoch seconds. Despite the
// name, the status can be any text.
QByteArray readyPage(int count, qint64 total, const QString &status = "READY")
{
    QJsonArray reports;
    for (int i = 0; i < count; ++i)
        reports.append(reportJson(status, "2025-11-03T10:00:00Z"));
    return pageOf(reports, total);
}

// Keeps the order of the parameters and their percent-encoding, so comparing with a list checks
// both.
QStringList queryOf(const backend::Request &r)
{
    QStringList out;
    for (const auto &item : r.query)
        out << QString::fromLatin1(item.rawName + '=' + item.rawValue);
    return out;
}

// Settings in memory, installed for one test.
struct MemorySettings {
    // Built before the constructor body installs it and destroyed after the destructor body
    // removes it, so the installed pointer does not outlive the object.
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    MemorySettings() { core::Settings::setInstance(&settings); }
    ~MemorySettings() { core::Settings::setInstance(nullptr); }
};

// The member order matters: settings are installed before the model is built, the server must
// exist to give the client its address, and the model refers to the client. Destruction runs the
// other way, the model going first.
struct Scripted {
    MemorySettings memory;
    backend::Server server;
    CloudClient client{server.baseUrl()};
    ReportListViewModel model{client};
    Scripted() { client.setTokens("acc", "ref", 3600); }
    std::vector<backend::Request> lists() const { return server.requests("GET", "/reports"); }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Fixtures are locals, so each row starts with a new server, log and
// settings.
class ReportListTest : public QObject {
    Q_OBJECT
private slots:
    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("seconds");
        QTest::newRow("Z") << "2025-11-03T10:00:00Z" << true << 1762164000.0;
        QTest::newRow("microseconds") << "2025-11-03T10:00:00.250000Z" << true << 1762164000.25;
        QTest::newRow("one fraction digit") << "2025-11-03T10:00:00.5Z" << true << 1762164000.5;
        // The offset is subtracted: 12:00 at +02:00 is 10:00 UTC, and 05:30 at -04:30 in the next
        // row is 10:00 UTC as well.
        QTest::newRow("offset") << "2025-11-03T12:00:00+02:00" << true << 1762164000.0;
        QTest::newRow("negative offset") << "2025-11-03T05:30:00-04:30" << true << 1762164000.0;
        // Zero is a valid time here, which is why the result is an optional and not a number with
        // zero meaning failure.
        QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << true << 0.0;
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << true << 1709164800.0;
        // From here on the text must be refused: a zone, seconds and the T are required, and a
        // fraction needs at least one digit. The seconds column is not read for these rows.
        QTest::newRow("no zone") << "2025-11-03T10:00:00" << false << 0.0;
        QTest::newRow("date alone") << "2025-11-03" << false << 0.0;
        QTest::newRow("no seconds") << "2025-11-03T10:00Z" << false << 0.0;
        QTest::newRow("empty fraction") << "2025-11-03T10:00:00.Z" << false << 0.0;
        QTest::newRow("space for T") << "2025-11-03 10:00:00Z" << false << 0.0;
        QTest::newRow("no leap day") << "2025-02-29T00:00:00Z" << false << 0.0;
        QTest::newRow("trailing") << "2025-11-03T10:00:00Zx" << false << 0.0;
        QTest::newRow("short offset") << "2025-11-03T10:00:00+02" << false << 0.0;
        QTest::newRow("not a date") << "yesterday" << false << 0.0;
    }

    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, seconds);
        const std::optional<double> parsed = reportTimestamp(text);
        QCOMPARE(parsed.has_value(), valid);
        // QCOMPARE on doubles allows a relative difference of about 1e-12, here some 2 ms, so the
        // quarter and half second rows still tell a lost fraction.
        if (valid)
            QCOMPARE(*parsed, seconds);
    }

    void firstQuery()
    {
        Scripted s;
        s.server.script("GET", "/reports", {Reply::json(readyPage(2, 2))});
        await(s.model.load(0, false, false));
        QCOMPARE(s.lists().size(), size_t(1));
        // Pins the defaults of a new model: 50 rows from the start, newest first, owned reports.
        QCOMPARE(queryOf(s.lists()[0]),
                 QStringList({"limit=50", "offset=0", "sort=created_at", "order=desc", "scope=owned"}));
        QCOMPARE(s.model.reports().size(), 2);
        QCOMPARE(s.model.total(), 2);
        QVERIFY(!s.model.isLoading());
    }

    void scopeAndSort()
    {
        Scripted s;
        // The 300 ms delay leaves time to see isLoading() true before the answer comes.
        s.server.script("GET", "/reports", {Reply::json(readyPage(2, 2)).after(300ms)});
        s.model.setErrorMessage(QString("old"));
        QSignalSpy loading(&s.model, &ReportListViewModel::isLoadingChanged);
        s.model.setScope(ReportScope::shared);
        QVERIFY(!s.model.errorMessage());
        QVERIFY(s.model.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isLoading(), 10000);
        QCOMPARE(s.model.reports().size(), 2);
        QCOMPARE(s.lists().back().queryValue("scope"), std::optional<QString>("shared"));
        // Setting the scope it already has is no change: the log still holds one request after the
        // event loop has turned.
        s.model.setScope(ReportScope::shared);
        QTest::qWait(0);
        QCOMPARE(s.lists().size(), size_t(1));

        s.model.selectSort(ReportSortColumn::sampleName);
        // Both halves are needed: the request is logged before its answer is applied, and
        // isLoading() alone could be read before the load has begun.
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() == 2 && !s.model.isLoading(), 10000);
        // A newly chosen column brings its own direction: names ascending, and below, creation
        // dates descending. The scope chosen earlier is kept.
        QCOMPARE(queryOf(s.lists()[1]),
                 QStringList({"limit=50", "offset=0", "sort=sample_name", "order=asc", "scope=shared"}));
        s.model.selectSort(ReportSortColumn::createdAt);
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() == 3 && !s.model.isLoading(), 10000);
        QCOMPARE(queryOf(s.lists()[2]),
                 QStringList({"limit=50", "offset=0", "sort=created_at", "order=desc", "scope=shared"}));
        s.model.selectSort(ReportSortColumn::createdAt); // the same column reloads again
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() == 4 && !s.model.isLoading(), 10000);

        // The search text goes out untrimmed: two spaces before and one after become
        // %20%20K562%20, as the last parameter.
        s.model.setSearchQuery("  K562 ");
        await(s.model.refresh());
        QCOMPARE(s.lists().back().query.back().rawValue, QByteArray("%20%20K562%20"));
    }

    void paging()
    {
        Scripted s;
        s.server.script("GET", "/reports", {Reply::json(readyPage(50, 120))});
        await(s.model.load(0, false, false));
        // With 50 rows held, index 39 is still too far from the end to ask for more; index 40, the
        // tenth row from the end, is the first that does.
        await(s.model.loadMoreIfNeeded(s.model.reports()[39]));
        QCOMPARE(s.lists().size(), size_t(1));
        await(s.model.loadMoreIfNeeded(s.model.reports()[40]));
        QCOMPARE(s.lists().size(), size_t(2));
        // The next page starts at the number of rows held, 50, and is appended to them, giving
        // 100.
        QCOMPARE(s.lists()[1].queryValue("offset"), std::optional<QString>("50"));
        QCOMPARE(s.model.reports().size(), 100);
        // A poll turn reloads the first page only.
        await(s.model.refresh());
        QCOMPARE(s.model.reports().size(), 50);

        // New replies leave the log as it was: first load, second page and refresh made three
        // requests, and the load below is the fourth.
        s.server.script("GET", "/reports", {Reply::json(readyPage(50, 50))});
        await(s.model.load(0, false, false));
        await(s.model.loadMoreIfNeeded(s.model.reports()[49]));
        QCOMPARE(s.lists().size(), size_t(4)); // everything held: nothing more
    }

    void failures()
    {
        Scripted s;
        // The second reply is repeated, so the silent refresh and the load after it both meet the
        // 500 and differ only in how the model reports it.
        s.server.script("GET", "/reports", {Reply::json(readyPage(3, 3)), Reply::text("down", 500)});
        await(s.model.load(0, false, false));
        // The spies are made after the first load, so its signals are not counted.
        QSignalSpy anything(&s.model, &ReportListViewModel::reportsChanged);
        QSignalSpy loading(&s.model, &ReportListViewModel::isLoadingChanged);
        QSignalSpy error(&s.model, &ReportListViewModel::errorMessageChanged);
        await(s.model.refresh()); // silent: nothing changes
        // Counts cannot be negative, so a sum of zero means none of the three signals was sent,
        // not even for loading.
        QCOMPARE(anything.count() + loading.count() + error.count(), 0);
        QCOMPARE(s.model.reports().size(), 3);
        await(s.model.load(0, false, false));
        QCOMPARE(s.model.errorMessage(), std::optional<QString>("Server error 500."));
        // A failed load shows its error but keeps the rows already held.
        QCOMPARE(s.model.reports().size(), 3);
        QVERIFY(!s.model.isLoading());

        s.client.clearTokens();
        await(s.model.load(0, false, false));
        QCOMPARE(s.model.errorMessage(), std::optional<QString>("Session expired. Please log in again."));
    }

    void deleting_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // Rows left in the list afterwards, out of 2; the next column counts the list requests
        // made beyond the first load.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("reloads");
        QTest::newRow("204") << 204 << "" << 1 << 1;
        QTest::newRow("409") << 409
                             << QString::fromUtf8("Report is still being generated \u2014 try deleting again in a moment.")
                             << 2 << 0;
        // A report the server no longer knows counts as deleted: its row goes without an error,
        // and with no reload it is the model itself that removes it.
        QTest::newRow("404") << 404 << "" << 1 << 0;
        QTest::newRow("500") << 500 << "Failed to delete report (server error 500)." << 2 << 0;
    }

    void deleting()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, rows);
        QFETCH(int, reloads);
        Scripted s;
        s.server.script("GET", "/reports", {Reply::json(readyPage(2, 2)), Reply::json(readyPage(1, 1))});
        await(s.model.load(0, false, false));
        // A copy, since the list it comes from changes during the deletion.
        const Report doomed = s.model.reports()[0];
        const QString path = "/reports/" + doomed.reportId.toString(QUuid::WithoutBraces);
        s.server.script("DELETE", path, {status == 204 ? Reply::empty(204) : Reply::text("x", status)});
        await(s.model.deleteReport(doomed));
        // No message and an empty one compare alike here, so the empty text in the table stands
        // for no error.
        QCOMPARE(s.model.errorMessage().value_or(QString()), error);
        if (reloads)
            QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(2), 10000);
        // Gives an unwanted reload time to reach the log before the exact count is checked.
        QTest::qWait(50);
        QCOMPARE(s.lists().size(), size_t(1 + reloads));
        QCOMPARE(s.model.reports().size(), rows);
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isLoading(), 10000);
    }

    void leavingRemovesEveryRowOfTheSample()
    {
        Scripted s;
        // Two of the three rows share this sample, one READY and one FAILED, so leaving it must
        // take both whatever their status.
        const QString shared = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonArray reports{reportJson("READY", "2025-11-03T10:00:00Z", shared),
                                 reportJson("READY", "2025-11-03T10:00:00Z"),
                                 reportJson("FAILED", "2025-11-03T10:00:00Z", shared)};
        // The reload is held back 500 ms so that the row count checked right after leaving comes
        // from the model's own removal and not from the server's new list.
        s.server.script("GET", "/reports", {Reply::json(pageOf(reports, 3)), Reply::json(readyPage(1, 1)).after(500ms)});
        await(s.model.load(0, false, false));
        const QUuid me = QUuid::createUuid();
        const QString path = "/samples/" + shared + "/share/" + me.toString(QUuid::WithoutBraces);
        s.server.script("DELETE", path, {Reply::text("no", 403), Reply::empty(204)});
        await(s.model.leaveShare(QUuid(shared), me));
        QCOMPARE(s.model.errorMessage(), std::optional<QString>("Failed to leave share (server error 403)."));
        QCOMPARE(s.model.reports().size(), 3);
        await(s.model.leaveShare(QUuid(shared), me));
        QCOMPARE(s.model.reports().size(), 1); // before the reload
        QVERIFY(!s.model.errorMessage());
        // Two list requests in all, the first load and one reload: the refused attempt with 403
        // caused none.
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() == 2 && !s.model.isLoading(), 10000);
    }

    void unreadCount_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<double>("visited");
        QTest::addColumn<int>("unread");
        QTest::newRow("never visited") << "READY" << "2025-11-03T10:00:00Z" << 0.0 << 1;
        QTest::newRow("failed counts") << "FAILED" << "2025-11-03T10:00:00Z" << 0.0 << 1;
        // Only a creation time strictly later than the visit counts as unread, so an equal one
        // gives 0.
        QTest::newRow("created exactly at the visit") << "READY" << "2025-11-03T10:00:00Z" << 1762164000.0 << 0;
        // Doubles near 1.76e9 are about 0.24 microseconds apart, so one microsecond survives the
        // conversion and makes the report unread.
        QTest::newRow("a fraction after") << "READY" << "2025-11-03T10:00:00.000001Z" << 1762164000.0 << 1;
        QTest::newRow("a fraction before") << "READY" << "2025-11-03T09:59:59.5Z" << 1762164000.0 << 0;
        QTest::newRow("pending never") << "PENDING" << "2025-11-03T10:00:00Z" << 0.0 << 0;
        QTest::newRow("lower-case status") << "ready" << "2025-11-03T10:00:00Z" << 0.0 << 0;
        // A time that reportTimestamp() refuses is not unread, even when there has been no visit.
        QTest::newRow("no zone") << "READY" << "2025-11-03T10:00:00" << 0.0 << 0;
        QTest::newRow("date alone") << "READY" << "2025-11-03" << 0.0 << 0;
        // 12:00:01 at +02:00 is 10:00:01 UTC, one second after the visit.
        QTest::newRow("offset") << "READY" << "2025-11-03T12:00:01+02:00" << 1762164000.0 << 1;
    }

    void unreadCount()
    {
        QFETCH(QString, status);
        QFETCH(QString, createdAt);
        QFETCH(double, visited);
        QFETCH(int, unread);
        Scripted s;
        // For zero the key is left unset, so those rows test a user with no stored visit.
        if (visited != 0)
            s.memory.settings.setValue(ReportListViewModel::lastVisitedKey, visited);
        s.server.script("GET", "/reports", {Reply::json(pageOf({reportJson(status, createdAt)}, 1))});
        await(s.model.refresh());
        QCOMPARE(s.model.unreadCount(), unread);
    }

    void unreadSignal()
    {
        Scripted s;
        s.server.script("GET", "/reports", {Reply::json(readyPage(3, 3))});
        QSignalSpy unread(&s.model, &ReportListViewModel::unreadCountChanged);
        await(s.model.refresh());
        QCOMPARE(unread.count(), 1);
        QCOMPARE(s.model.unreadCount(), 3);
        // The model follows changes of the settings but answers only to its own key.
        s.memory.settings.setValue("something_else", 1);
        QCOMPARE(unread.count(), 1);
        // 1.0e10 lies far beyond the reports' 1762164000, so the count drops from 3 to 0 without a
        // new load.
        s.memory.settings.setValue(ReportListViewModel::lastVisitedKey, 1.0e10);
        QCOMPARE(unread.count(), 2);
        QCOMPARE(s.model.unreadCount(), 0); // read at each call
        QCOMPARE(s.model.lastVisitedTs(), 1.0e10);
    }

    void defaultPollPeriods()
    {
        MemorySettings memory;
        ReportListViewModel model;
        // Seconds are too long to wait for in a test, so the polling tests set periods of their
        // own.
        QCOMPARE(model.pollPeriods().fast, 5000ms);
        QCOMPARE(model.pollPeriods().slow, 30000ms);
        QVERIFY(!model.isPolling());
    }

    void slowPoll()
    {
        Scripted s;
        s.model.setPollPeriods({200ms, 200ms});
        // Settled at once: one load.
        s.server.script("GET", "/reports", {Reply::json(readyPage(2, 2))});
        s.model.startPolling(false);
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isPolling() || s.lists().size() == 1, 10000);
        // The request is logged before the answer is applied, so the rows are awaited as well as
        // the count.
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() == 1 && !s.model.reports().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isPolling(), 10000);
        // Three periods of 200 ms: a poll still running would have sent another request by then.
        QTest::qWait(600);
        QCOMPARE(s.lists().size(), size_t(1));

        // PENDING, then a status it does not know, then settled: three loads.
        s.server.clearLog();
        // An unknown status counts as unsettled, so ARCHIVED keeps the poll going just as PENDING
        // does; FAILED ends it.
        s.server.script("GET", "/reports", {Reply::json(readyPage(1, 1, "PENDING")),
                                            Reply::json(readyPage(1, 1, "ARCHIVED")),
                                            Reply::json(readyPage(1, 1, "FAILED"))});
        s.model.startPolling(false);
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(3), 10000);
        // The third request may be logged but not yet answered. Then the poll is still on; if it
        // has ended, its FAILED row must already be in the list.
        QVERIFY(s.model.isPolling() || s.model.reports()[0].status == "FAILED");
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isPolling(), 10000);
        QTest::qWait(600);
        QCOMPARE(s.lists().size(), size_t(3));
        QCOMPARE(s.model.reports()[0].status, "FAILED");

        // An empty list ends it too.
        s.server.clearLog();
        s.server.script("GET", "/reports", {Reply::json(readyPage(0, 0))});
        s.model.startPolling(false);
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        QTest::qWait(600);
        QCOMPARE(s.lists().size(), size_t(1));
    }

    void fastPollAndReplacement()
    {
        Scripted s;
        // The slow period is 30 s, so a load seen within 10 s of switching to the slow poll can
        // only be its immediate first one.
        s.model.setPollPeriods({400ms, 30000ms});
        s.server.script("GET", "/reports", {Reply::json(readyPage(2, 2))});
        QElapsedTimer clock;
        clock.start();
        s.model.startPolling(true);
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() >= 1, 15000);
        // The first load waits one period.
        QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
        // Unlike the slow poll, the fast one goes on although every report is READY.
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() >= 3, 15000);
        // The slow poll replaces it: one load, then it stops (all READY).
        const size_t before = s.lists().size();
        s.model.startPolling(false);
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() > before, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isPolling(), 10000);
        // Neither the fast loop (every 400 ms) nor the settled slow one goes on.
        const size_t settled = s.lists().size();
        QTest::qWait(1200);
        QCOMPARE(s.lists().size(), settled);
        // Cancelling a poll that has already ended by itself is allowed and changes nothing.
        s.model.cancelPolling();
        QVERIFY(!s.model.isPolling());
    }

    void replacingAPollDropsItsRequestInFlight()
    {
        Scripted s;
        s.model.setPollPeriods({10000ms, 10000ms});
        // The answer is due 1 s after the request, once the poll that asked for it has been
        // replaced.
        s.server.script("GET", "/reports", {Reply::json(readyPage(4, 4, "PENDING")).after(1000ms)});
        s.model.startPolling(false);
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        s.model.startPolling(true); // first turn in 10 s
        // Past the old answer's 1 s and well short of the new poll's first turn at 10 s, so any
        // row in the list could only come from the dropped request.
        QTest::qWait(1500);
        QVERIFY(s.model.reports().isEmpty());
        s.server.stop();
    }

    void staleAnswersAreDropped()
    {
        Scripted s;
        // An owned poll answer arriving after the switch to shared.
        const QString ownedName = "owned";
        QJsonObject owned = reportJson("READY", "2025-11-03T10:00:00Z");
        owned.insert("sample_name", ownedName);
        s.server.script("GET", "/reports", {Reply::json(pageOf({owned}, 1)).after(1200ms),
                                            Reply::json(readyPage(2, 2))});
        s.model.refresh();
        // The owned request must be logged before the scope changes, or the shared one could take
        // the delayed reply meant for it.
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        s.model.setScope(ReportScope::shared);
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isLoading() && s.model.reports().size() == 2, 10000);
        // Outlasts the 1200 ms of the owned answer, which would have left one row and a total of
        // 1.
        QTest::qWait(1500);
        QCOMPARE(s.model.reports().size(), 2);
        QCOMPARE(s.model.total(), 2);
    }

    void pageAnswerAfterASearchChange()
    {
        Scripted s;
        s.server.script("GET", "/reports", {Reply::json(readyPage(50, 120)), Reply::text("late", 500).after(1000ms)});
        await(s.model.load(0, false, false));
        // Not awaited, so the search text can change while the page is on its way. Index 45 is
        // near enough to the end of 50 rows to ask for it.
        s.model.loadMoreIfNeeded(s.model.reports()[45]);
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(2), 10000);
        QVERIFY(s.model.isLoading());
        s.model.setSearchQuery("K5"); // the search bar then refreshes, silently
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isLoading(), 10000);
        QVERIFY(!s.model.errorMessage()); // its error no longer holds either
        QCOMPARE(s.model.reports().size(), 50);
    }

    void quickScopeSwitches()
    {
        Scripted s;
        // Each answer holds one row, so the names are what tells them apart.
        QJsonObject a = reportJson("READY", "2025-11-03T10:00:00Z");
        a.insert("sample_name", "first owned");
        QJsonObject b = reportJson("READY", "2025-11-03T10:00:00Z");
        b.insert("sample_name", "shared");
        QJsonObject c = reportJson("READY", "2025-11-03T10:00:00Z");
        c.insert("sample_name", "second owned");
        // With the switches close together, the second owned answer shows first, the shared one is
        // due around 600 ms and is dropped, and the first owned one lands around 900 ms and stays.
        s.server.script("GET", "/reports", {Reply::json(pageOf({a}, 1)).after(900ms),
                                            Reply::json(pageOf({b}, 1)).after(600ms),
                                            Reply::json(pageOf({c}, 1)).after(50ms)});
        // A new model starts with owned, so this is a change and sends a request.
        s.model.setScope(ReportScope::all);
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        s.model.setScope(ReportScope::shared);
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(2), 10000);
        s.model.setScope(ReportScope::all);
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(3), 10000);
        // The first and the last asked for the same scope: both answers hold,
        // in the order they finish. The shared answer does not.
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isLoading() && s.model.reports().size() == 1 &&
                                     s.model.reports()[0].sampleName == std::optional<QString>("first owned"),
                                 30000);
        QTest::qWait(700); // the shared answer, if still on its way, comes meanwhile
        QVERIFY(!s.model.isLoading());
        QCOMPARE(s.model.reports().size(), 1);
        QCOMPARE(s.model.reports()[0].sampleName, std::optional<QString>("first owned"));
    }

    // The model is on the heap, apart from the fixture, so it can go while its client and server
    // live on to deliver the answers.
    void modelDeletedDuringALoad()
    {
        MemorySettings memory;
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("acc", "ref", 3600);
        server.script("GET", "/reports", {Reply::json(readyPage(2, 2, "PENDING")).after(500ms)});
        auto *model = new ReportListViewModel(client);
        model->setPollPeriods({100ms, 100ms});
        model->load(0, false, false);
        model->deleteReport(Report{});
        model->startPolling(false);
        // One request is the load's, the other the slow poll's immediate first turn; both wait 500
        // ms for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests("GET", "/reports").size() == 2, 10000);
        delete model;
        QTest::qWait(1000); // the answers arrive to nobody
        // A poll that outlived the model would get PENDING and ask again every 100 ms, taking the
        // count past 2.
        QCOMPARE(server.requests("GET", "/reports").size(), size_t(2));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below; Qt Test
// finds the slots through that meta-object.
KESTRINE_TEST(ReportListTest)
#include "tst_reportlist.moc"
