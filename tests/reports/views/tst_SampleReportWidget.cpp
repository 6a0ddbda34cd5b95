/*
 * Tests the widget that shows the state of a sample's newest report and starts a new one. The
 * Widget fixture hosts it in a small window beside a signed-in state, and each test scripts the
 * server's replies before calling show(), because showing an administrator's widget sends the
 * first list request. Later replies play out the polling, while the tests read the pill, buttons,
 * error text and request counts.
 */
#include "TestMain.h"
#include "ViewsFixture.h"
#include "app/AppFixture.h"

#include "reports/views/ReportPreviewSheet.h"
#include "reports/views/SampleReportWidget.h"

#include "ui/Appearance.h"
#include "ui/HoverableIconButton.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using backend::Reply;
using Item = SampleReportWidget::StatusItem;
using namespace viewstest;

namespace {

// The two ids differ, so a widget that used one in place of the other would miss the expected
// query, path or body.
const QUuid sampleId("{6f9619ff-8b86-d011-b42d-00c04fc964ff}");
const QUuid reportId("{0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}");

// Without a report the reply is an empty list with total 0; with one, total is 1, taken from the
// array's size.
Reply listOf(std::optional<QJsonObject> report)
{
    QJsonArray reports;
    if (report)
        reports.append(*report);
    return Reply::json(compact(QJsonObject{{"total", reports.size()}, {"reports", reports}}));
}

// A missing message leaves the error_message key as reportJson() made it, while an empty string is
// written out, so the two cases reach the widget as different JSON.
QJsonObject newest(const QString &status, std::optional<QString> errorMessage = std::nullopt)
{
    QJsonObject o = reportJson(reportId, sampleId, status);
    if (errorMessage)
        o.insert("error_message", *errorMessage);
    return o;
}

UserProfile profile(UserProfile::Role role)
{
    UserProfile p;
    p.userID = QUuid::createUuid();
    p.email = "ada@lab.org";
    p.username = "ada";
    p.role = role;
    return p;
}

// Showing is apart from construction so that a test can script replies or change the role first.
// The window is declared after the state and so is destroyed before it, taking along the child
// widget, which is held here only as a plain pointer.
struct Widget {
    AppFixture f;
    std::unique_ptr<AppState> state = f.makeState();
    QWidget window;
    SampleReportWidget *widget = nullptr;
    explicit Widget(bool admin = true)
    {
        f.signIn();
        state->setUserProfile(profile(admin ? UserProfile::Role::admin : UserProfile::Role::user));
    }
    void show()
    {
        auto *column = new QVBoxLayout(&window);
        widget = new SampleReportWidget(sampleId, "K562", state.get(), &window);
        // Set before the window is shown, so that tests expecting several polls finish quickly.
        widget->setPollPeriod(150ms);
        column->addWidget(widget);
        window.resize(420, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    int lists() const { return f.server.count("GET", "/reports"); }
    int creates() const { return f.server.count("POST", "/reports"); }
};

} // namespace

class SampleReportWidgetTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test, so the dark appearance left by the last pass of screenshots() does not
    // leak into another test.
    void cleanup() { ui::applyAppearance(false); }

    void nonAdministratorSeesAndSendsNothing()
    {
        Widget w(false);
        w.f.server.script("GET", "/reports", {listOf(std::nullopt)});
        w.show();
        QVERIFY(!w.widget->isVisible());
        QVERIFY(!w.widget->isPolling());
        QCOMPARE(w.lists(), 0);
        // It follows the role: an administrator gets the control and one request.
        w.state->setUserProfile(profile(UserProfile::Role::admin));
        // Checked without waiting: the role change itself must show the control, while the request
        // it causes is waited for on the next line.
        QVERIFY(w.widget->isVisible());
        QTRY_COMPARE(w.lists(), 1);
    }

    void noReportAsksOnce()
    {
        Widget w;
        w.f.server.script("GET", "/reports", {listOf(std::nullopt)});
        w.show();
        // An empty list ends the polling, so the count of one below is final and not just an early
        // reading.
        QTRY_VERIFY(!w.widget->isPolling());
        QCOMPARE(w.lists(), 1);
        const auto query = w.f.server.requests("GET", "/reports")[0].query;
        QStringList names;
        for (const auto &item : query)
            names << item.name + "=" + item.value;
        QCOMPARE(names, QStringList({"limit=1", "offset=0", "sample_id=" + lower(sampleId), "sort=created_at",
                                     "order=desc"}));
        QCOMPARE(w.widget->statusItem(), Item::none);
        QCOMPARE(w.widget->generateButton()->text(), "Generate Report");
        QVERIFY(w.widget->generateButton()->isEnabled());
    }

    void pendingIsPolledUntilItChanges()
    {
        Widget w;
        // One reply per poll: PENDING and RENDERING keep the polling alive, READY ends it. That
        // makes exactly three list requests, which is checked once polling has stopped.
        w.f.server.script("GET", "/reports",
                          {listOf(newest("PENDING")), listOf(newest("RENDERING")), listOf(newest("READY"))});
        w.show();
        QTRY_COMPARE(w.widget->pillText(), "Pending");
        QVERIFY(!w.widget->generateButton()->isEnabled());
        QTRY_COMPARE(w.widget->pillText(), "Rendering\u2026");
        QTRY_COMPARE_WITH_TIMEOUT(w.widget->statusItem(), Item::previewButton, 10000);
        QTRY_VERIFY(!w.widget->isPolling());
        QCOMPARE(w.lists(), 3);
        QVERIFY(w.widget->previewButton()->isVisible());
        QCOMPARE(w.widget->previewButton()->toolTip(), "Preview report");
        QCOMPARE(w.widget->generateButton()->text(), "Regenerate Report");
        QVERIFY(w.widget->generateButton()->isEnabled());
    }

    void failedTooltips_data()
    {
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("tooltip");
        // No message and an empty message both fall back to the same general text; only a
        // non-empty message replaces it.
        QTest::newRow("no message") << std::optional<QString>() << "Report generation failed.";
        QTest::newRow("empty message") << std::optional<QString>("") << "Report generation failed.";
        QTest::newRow("message") << std::optional<QString>("No SV table") << "No SV table";
        // Qt shows a tooltip as rich text when it looks like markup, so this row checks that a
        // message with a tag appears literally.
        QTest::newRow("markup") << std::optional<QString>("<img src=\"file:///etc/passwd\">")
                                << "<img src=\"file:///etc/passwd\">";
    }
    void failedTooltips()
    {
        QFETCH(std::optional<QString>, message);
        QFETCH(QString, tooltip);
        Widget w;
        w.f.server.script("GET", "/reports", {listOf(newest("FAILED", message))});
        w.show();
        QTRY_COMPARE(w.widget->statusItem(), Item::failedPill);
        QCOMPARE(w.widget->pillText(), "Failed");
        // pillToolTip() gives the unescaped message, whereas the pill widget's own tooltip,
        // checked next, holds the escaped form.
        QCOMPARE(w.widget->pillToolTip(), tooltip);
        // The tooltip is escaped plain text.
        QCOMPARE(w.widget->findChild<QWidget *>("statusPill")->toolTip(), Qt::convertFromPlainText(tooltip));
        QCOMPARE(w.widget->generateButton()->text(), "Regenerate Report");
        QTRY_VERIFY(!w.widget->isPolling());
    }

    void unknownStatusShowsNothing()
    {
        Widget w;
        // A status the widget does not know ends the polling and leaves the button as if there
        // were no report: enabled and reading Generate, not Regenerate.
        w.f.server.script("GET", "/reports", {listOf(newest("ARCHIVED"))});
        w.show();
        QTRY_VERIFY(!w.widget->isPolling());
        QCOMPARE(w.widget->statusItem(), Item::none);
        QVERIFY(w.widget->generateButton()->isEnabled());
        QCOMPARE(w.widget->generateButton()->text(), "Generate Report");
    }

    void readyOpensThePreview()
    {
        Widget w;
        w.f.server.script("GET", "/reports", {listOf(newest("READY"))});
        // The download succeeds with status 200, but its body is no PDF, so the sheet ends in its
        // failed state and the test needs no real document.
        w.f.server.script("GET", "/reports/" + lower(reportId) + "/download", {Reply::text("not a pdf", 200)});
        w.show();
        QTRY_VERIFY(w.widget->previewButton()->isVisible());
        QTest::mouseClick(w.widget->previewButton(), Qt::LeftButton);
        // A QPointer turns null when its object is deleted, which lets the last line of this test
        // check that closing the sheet also destroys it.
        QPointer<ReportPreviewSheet> sheet = w.widget->previewSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->report().reportId, reportId);
        QTRY_VERIFY(sheet->isVisible());
        QTRY_COMPARE(sheet->loadState(), ReportPreviewSheet::LoadState::failed);
        sheet->closeButton()->click();
        QTRY_VERIFY(!sheet);
    }

    void generateFailures_data()
    {
        QTest::addColumn<std::vector<Reply>>("create");
        QTest::addColumn<std::vector<Reply>>("get");
        QTest::addColumn<QString>("error");
        // The create call succeeds here with 202, so in the row that uses this reply the failure
        // can only come from reading the report back.
        const Reply created = Reply::json(compact({{"report_id", lower(reportId)}, {"status", "PENDING"}}), 202);
        // The single scripted 401 has to serve both attempts, the first one and the repeat after
        // the token refresh, which is why two POSTs are counted for this row.
        QTest::newRow("401 twice") << std::vector<Reply>{Reply::empty(401)} << std::vector<Reply>{}
                                   << "Session expired. Retry";
        QTest::newRow("500") << std::vector<Reply>{Reply::text("boom", 500)} << std::vector<Reply>{}
                             << "Failed to start report. Retry";
        QTest::newRow("read-back fails") << std::vector<Reply>{created}
                                         << std::vector<Reply>{Reply::text("gone", 500)}
                                         << "Failed to start report. Retry";
    }
    void generateFailures()
    {
        QFETCH(std::vector<Reply>, create);
        QFETCH(std::vector<Reply>, get);
        QFETCH(QString, error);
        Widget w;
        w.f.server.script("POST", "/auth/refresh", {refreshOk()});
        w.f.server.script("GET", "/reports", {listOf(std::nullopt)});
        auto delayed = create;
        // The delay holds the request in flight long enough to check the pending pill and the
        // disabled button. front() needs at least one reply, which each row supplies.
        delayed.front().after(300ms);
        w.f.server.script("POST", "/reports", delayed);
        // Rows that fail at the POST leave this list empty, as they never get as far as the
        // read-back.
        if (!get.empty())
            w.f.server.script("GET", "/reports/" + lower(reportId), get);
        w.show();
        QTRY_VERIFY(!w.widget->isPolling());

        // A double click sends one request.
        QTest::mouseClick(w.widget->generateButton(), Qt::LeftButton);
        QVERIFY(w.widget->isGenerating());
        QCOMPARE(w.widget->pillText(), "Pending");
        QVERIFY(!w.widget->generateButton()->isEnabled());
        // Both a double click on the disabled button and a direct call to generate() must be
        // ignored while a request is in flight; otherwise the count of creates below would be
        // higher.
        QTest::mouseDClick(w.widget->generateButton(), Qt::LeftButton);
        w.widget->generate();
        QTRY_VERIFY_WITH_TIMEOUT(!w.widget->isGenerating(), 15000);
        // The expired session row sends the POST again after refreshing, hence 2; the other rows
        // send it once.
        QCOMPARE(w.creates(), error.startsWith("Session") ? 2 : 1);
        QCOMPARE(w.widget->generateError(), std::optional<QString>(error));
        auto *label = w.widget->findChild<QLabel *>("generateError");
        QCOMPARE(label->text(), error);
        QVERIFY(label->isVisible());
        QVERIFY(w.widget->generateButton()->isEnabled());
        QCOMPARE(w.widget->statusItem(), Item::none);

        // The next attempt clears the text.
        w.f.server.script("POST", "/reports", {Reply::text("boom", 500).after(300ms)});
        w.widget->generate();
        QCOMPARE(w.widget->generateError(), std::nullopt);
        // Waits for the second attempt to end, so that no request is outstanding when the fixture
        // is torn down.
        QTRY_VERIFY_WITH_TIMEOUT(!w.widget->isGenerating(), 15000);
    }

    void generateReadsBackAndPolls()
    {
        Widget w;
        // The empty list answers the first request on showing. After the create, the read-back
        // supplies PENDING and two more polls bring RENDERING and READY, so the lists add up to 3.
        w.f.server.script("GET", "/reports", {listOf(std::nullopt), listOf(newest("RENDERING")), listOf(newest("READY"))});
        w.f.server.script("POST", "/reports", {Reply::json(compact({{"report_id", lower(reportId)}, {"status", "PENDING"}}), 202)});
        w.f.server.script("GET", "/reports/" + lower(reportId), {Reply::json(compact(newest("PENDING")))});
        w.show();
        QTRY_VERIFY(!w.widget->isPolling());
        w.widget->generate();
        QTRY_VERIFY(!w.widget->isGenerating());
        QCOMPARE(w.widget->latestReport()->reportId, reportId);
        QTRY_COMPARE_WITH_TIMEOUT(w.widget->statusItem(), Item::previewButton, 10000);
        QCOMPARE(w.lists(), 3);
        const QJsonObject body = QJsonDocument::fromJson(w.f.server.requests("POST", "/reports")[0].body).object();
        // The body carries the sample id in upper case without braces, unlike the query string,
        // where the same id is expected in lower case.
        QCOMPARE(body.value("sample_id").toString(), sampleId.toString(QUuid::WithoutBraces).toUpper());
    }

    void hideStopsAndShowAsksAtOnce()
    {
        Widget w;
        w.f.server.script("GET", "/reports", {listOf(newest("RENDERING"))});
        w.show();
        // With a period of 60 seconds, far beyond the 5 seconds that QTRY_COMPARE waits by
        // default, a second list request can only come from showing the window again.
        w.widget->setPollPeriod(60s);
        QTRY_COMPARE(w.lists(), 1);
        QVERIFY(w.widget->isPolling());
        w.window.hide();
        QVERIFY(!w.widget->isPolling());
        w.window.show();
        QVERIFY(w.widget->isPolling());
        QTRY_COMPARE(w.lists(), 2);
    }

    void screenshots()
    {
        Widget w;
        w.f.server.script("GET", "/reports", {listOf(newest("RENDERING"))});
        w.show();
        QTRY_COMPARE(w.widget->pillText(), "Rendering\u2026");
        for (bool dark : {false, true}) {
            ui::applyAppearance(dark);
            // Lets events queued by the appearance change be delivered before the window is
            // grabbed.
            QCoreApplication::processEvents();
            w.window.grab().save(QDir::temp().filePath(dark ? "widget-dark.png" : "widget-light.png"));
        }
    }
};

KESTRINE_TEST(SampleReportWidgetTest)
#include "tst_SampleReportWidget.moc"
