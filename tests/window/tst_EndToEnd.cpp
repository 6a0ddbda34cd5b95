/*
 * Runs one long user journey through the main window against an in-process demo server, and checks
 * which screen is shown after each step. The demo world is seeded and its routes installed before
 * the window exists; login codes the server issues land in a map, from which the sign-in helper
 * reads them back. The steps build on each other: the sample opened from the database gives the
 * dashboard, whose table row gives the viewer, and the final sign-out must clear what those steps
 * left behind. Since server answers arrive asynchronously, most checks poll with a timeout instead
 * of comparing once.
 */
#include "../app/AppFixture.h"
#include "Demo.h"
#include "DemoChat.h"
#include "DemoCuration.h"
#include "DemoReports.h"
#include "DemoSamples.h"
#include "TestMain.h"

#include "app/Updater.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/VariantTableView.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "samples/views/DatabaseView.h"
#include "samples/views/SampleListView.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

// Does nothing unless the environment variable is set. Its value is used as the target directory,
// so "viewer" ends up there as journey-viewer.png.
void shot(QWidget &w, const QString &name)
{
    if (qEnvironmentVariableIsSet("KESTRINE_SCREENSHOTS"))
        w.grab().save(qEnvironmentVariable("KESTRINE_SCREENSHOTS") + "/journey-" + name + ".png");
}

// devcloud's demo world on the test's server.
struct DemoCloud {
    // Members are initialised in declaration order, and the later ones depend on the earlier:
    // admin is created through auth, samples takes auth, and curation and reports take samples.
    // Keep this order.
    backend::DemoAuth auth;
    backend::DemoUser admin = auth.addUser("demo@kestrine.io", "demo", "admin");
    backend::DemoSamples samples{auth};
    backend::DemoChatOptions chat;
    backend::DemoCuration curation{samples};
    backend::DemoReports reports{samples};
    QString sampleA;
    // Keyed by email, so a newer code for the same address replaces the older one.
    QHash<QString, QString> codes;

    // The code sink captures this and chat keeps a pointer to samples, so the object must stay at
    // its address while either is in use.
    explicit DemoCloud(backend::Server &server)
    {
        auth.setCodeSink([this](const QString &email, const QString &code) { codes[email] = code; });
        backend::seedDemoSamples(samples, admin, 12);
        chat.samples = &samples;
        backend::installDemo(server, auth, &chat);
        backend::installSampleRoutes(server, samples);
        backend::seedDemoCuration(curation, admin);
        // The returned id is needed twice: for the curation seeding below and by the test, which
        // opens this sample.
        sampleA = backend::seedDashboardSamples(samples, admin);
        backend::seedDashboardCuration(curation, admin, sampleA);
        backend::installCurationRoutes(server, curation);
        backend::seedDemoReports(reports, admin);
        backend::installReportRoutes(server, reports);
    }
};

// The login screen as a user goes through it: address, then the code sent.
void signInWithCode(ContentView &view, DemoCloud &cloud, const QString &email)
{
    QTRY_COMPARE(view.gate(), ContentView::Gate::login);
    auto *field = view.findChild<QLineEdit *>("emailField");
    QVERIFY(field);
    field->clear();
    field->insert(email);
    QTest::mouseClick(view.findChild<QPushButton *>("nextButton"), Qt::LeftButton);
    auto *code = view.findChild<QLineEdit *>("codeField");
    QVERIFY(code);
    // Waits for both the field and the code, since the code is read from the map right after;
    // typing earlier could enter an empty string.
    QTRY_VERIFY_WITH_TIMEOUT(code->isVisible() && cloud.codes.contains(email), 20000);
    QTest::keyClicks(code, cloud.codes.value(email));
    QTest::mouseClick(view.findChild<QPushButton *>("continueButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(view.gate(), ContentView::Gate::main, 20000);
}

} // namespace

// The program as a user meets it, against devcloud's demo data: every main
// screen in turn in one window, then out and in again.
class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    // Redirects standard paths to Qt's test locations, away from the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void userJourney()
    {
        // Destruction runs in reverse, so the window goes before the updater and state it points
        // to, and the fixture with its server goes last.
        AppFixture f;
        DemoCloud cloud(f.server);
        auto state = f.makeState();
        NoFeedUpdater updater;
        MainWindow window{state.get(), nullptr, &updater};
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ContentView &view = *window.contentView();

        signInWithCode(view, cloud, "demo@kestrine.io");
        // A failed QVERIFY or QTRY check inside the helper returns only from the helper, so the
        // journey has to stop itself here.
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(view.content(), ContentView::Content::database);
        auto *db = qobject_cast<DatabaseView *>(view.contentScreen());
        QVERIFY(db);
        QTRY_VERIFY_WITH_TIMEOUT(db->list()->adapter()->sampleCount() > 0, 20000);
        shot(window, "database");

        state->openSample(QUuid::fromString(cloud.sampleA));
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), ContentView::Content::dashboard, 20000);
        auto *dashboard = qobject_cast<SampleDashboardView *>(view.contentScreen());
        QVERIFY(dashboard);
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->svTable() && dashboard->cnvTable() && dashboard->snvTable(), 20000);
        // The genome panel: the ideogram over the sample's genome-wide data.
        auto *ideogram = qobject_cast<KestrineIdeogramView *>(dashboard->genomeView());
        QVERIFY(ideogram && ideogram->isVisible());
        // The loaded state alone is not enough: the linkage data must also be non-empty.
        QTRY_VERIFY_WITH_TIMEOUT(ideogram->model()->loadState().is(IdeogramViewModel::LoadState::Case::loaded)
                                     && !ideogram->model()->avgLinkage().isEmpty(),
                                 30000);
        QVERIFY(!ideogram->findChild<QPushButton *>("connectMcoolButton")->isVisible());
        auto *sparkles = dashboard->findChild<QToolButton *>("assistantButton");
        QVERIFY(sparkles);
        QTest::mouseClick(sparkles, Qt::LeftButton);
        QTRY_VERIFY(dashboard->chatPanel() && dashboard->chatPanel()->isVisible());
        shot(window, "dashboard");

        // A structural variant's row opens its breakpoints in the viewer.
        dashboard->svTable()->rowTap(0);
        QTRY_COMPARE_WITH_TIMEOUT(view.content(), ContentView::Content::viewer, 20000);
        QVERIFY(state->vm());
        QTRY_VERIFY(view.mapWidth() > 0);
        shot(window, "viewer");

        state->setNavigation(AppNavigation::reports);
        QTRY_COMPARE(view.content(), ContentView::Content::reports);
        QVERIFY(view.contentScreen()->isVisible());
        shot(window, "reports");
        state->setNavigation(AppNavigation::chat);
        QTRY_COMPARE(view.content(), ContentView::Content::chat);
        QVERIFY(view.contentScreen()->isVisible());
        shot(window, "chat");

        // Out, and in again as someone else: nothing of the first session stays.
        state->signOut();
        QTRY_COMPARE_WITH_TIMEOUT(view.gate(), ContentView::Gate::login, 20000);
        QVERIFY(!f.hasStoredSession());
        signInWithCode(view, cloud, "newcomer@lab.org");
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(view.content(), ContentView::Content::database);
        // The viewer opened earlier created a vm; a leftover one, or its column, would mean
        // session state survived the sign-out.
        QVERIFY(!state->vm());
        QVERIFY(!view.findChild<QWidget *>("viewerColumn"));
        QVERIFY(!state->isAdmin());
        shot(window, "second-user");
    }
};

KESTRINE_TEST(EndToEndTest)
#include "tst_EndToEnd.moc"
