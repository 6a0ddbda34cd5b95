/*
 * Drives the report search bar against a scripted server and checks when typed text reaches the
 * view model and goes out as a GET /reports request. Each test builds a Bar, which signs in,
 * scripts an empty report list and shows the widget; the test then acts on the widget or model and
 * compares the request count and the last q parameter. The model belongs to the AppState, so a
 * test can destroy the bar and show another over the same query.
 */
#include "TestMain.h"
#include "ViewsFixture.h"
#include "app/AppFixture.h"

#include "reports/views/ReportSearchBar.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using backend::Reply;

namespace {

// Members are destroyed in reverse order: the bar goes before the state whose model it holds, and
// the state before the fixture that made it.
struct Bar {
    AppFixture f;
    std::unique_ptr<AppState> state = f.makeState();
    std::unique_ptr<ReportSearchBar> bar;
    Bar()
    {
        f.signIn();
        f.server.script("GET", "/reports", {Reply::json(R"({"reports":[],"total":0})")});
        show();
    }
    void show()
    {
        bar = std::make_unique<ReportSearchBar>(model());
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    }
    ReportListViewModel *model() const { return state->reportListVM(); }
    int reloads() const { return f.server.count("GET", "/reports"); }
    // Needs at least one request to have arrived, because back() on an empty list is undefined;
    // wait on reloads() first.
    std::optional<QString> lastQ() const { return f.server.requests("GET", "/reports").back().queryValue("q"); }
};

} // namespace

class ReportSearchBarTest : public QObject {
    Q_OBJECT
private slots:
    void burstSendsOneReload()
    {
        Bar b;
        QCOMPARE(b.bar->lineEdit()->placeholderText(), "Search reports by name\u2026");
        QTest::keyClicks(b.bar->lineEdit(), "abc");
        QElapsedTimer sinceLast;
        sinceLast.start();
        QCOMPARE(b.model()->searchQuery(), "");
        QTRY_COMPARE(b.reloads(), 1);
        QVERIFY(sinceLast.elapsed() >= 290);
        QCOMPARE(b.model()->searchQuery(), "abc");
        QCOMPARE(b.lastQ(), std::optional<QString>("abc"));
    }

    void typedThenDeleted()
    {
        Bar b;
        QTest::keyClicks(b.bar->lineEdit(), "ab");
        QTest::keyClick(b.bar->lineEdit(), Qt::Key_Backspace);
        QTest::keyClick(b.bar->lineEdit(), Qt::Key_Backspace);
        // The text ends as it began, yet one reload is still expected, and it carries no q at all.
        QTRY_COMPARE(b.reloads(), 1);
        QCOMPARE(b.model()->searchQuery(), "");
        QCOMPARE(b.lastQ(), std::nullopt);
        QVERIFY(!b.bar->isUpdatePending());
        QCOMPARE(b.reloads(), 1);
    }

    void clearReloadsAtOnceAndAgain()
    {
        Bar b;
        QVERIFY(!b.bar->clearButton()->isVisible());
        QTest::keyClicks(b.bar->lineEdit(), "k5");
        QTRY_COMPARE(b.reloads(), 1);
        QVERIFY(b.bar->clearButton()->isVisible());
        QTest::mouseClick(b.bar->clearButton(), Qt::LeftButton);
        QCOMPARE(b.bar->text(), "");
        QCOMPARE(b.model()->searchQuery(), "");
        // Clearing counts twice: reload 2 comes at once, and reload 3 when the pause that is still
        // pending runs out.
        QTRY_COMPARE(b.reloads(), 2);
        QVERIFY(b.bar->isUpdatePending());
        QTRY_COMPARE(b.reloads(), 3);
        QCOMPARE(b.lastQ(), std::nullopt);
        QVERIFY(!b.bar->clearButton()->isVisible());
    }

    void leavingWithinThePauseStillApplies()
    {
        Bar b;
        QTest::keyClicks(b.bar->lineEdit(), "x");
        b.bar.reset();
        QTRY_COMPARE(b.reloads(), 1);
        QCOMPARE(b.model()->searchQuery(), "x");
    }

    void comingBackShowsTheQueryAndReloadsOnce()
    {
        Bar b;
        b.model()->setSearchQuery("K562");
        b.bar.reset();
        b.show();
        QCOMPARE(b.bar->text(), "K562");
        QCOMPARE(b.reloads(), 0);
        QTRY_COMPARE(b.reloads(), 1);
        QCOMPARE(b.lastQ(), std::optional<QString>("K562"));
        QVERIFY(!b.bar->isUpdatePending());

        // An empty query sends nothing when shown.
        b.model()->setSearchQuery("");
        b.bar.reset();
        b.show();
        QVERIFY(!b.bar->isUpdatePending());
        QCOMPARE(b.reloads(), 1);
    }
};

KESTRINE_TEST(ReportSearchBarTest)
#include "tst_ReportSearchBar.moc"
