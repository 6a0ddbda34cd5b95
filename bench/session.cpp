// A researcher's day against devcloud, in the real window, with the stall
// monitor on: sign in, the database, the three detailed samples' dashboards
// with their genome panels and every table scrolled through, a jump to the
// viewer with zooms, pans and every matrix mode, the reports and the
// assistant. Prints each pause of the window over KESTRINE_STALL_MS (50 unless
// set) as it happens, then the ten longest and the summary.
//
//     xvfb-run -a build-release/bench/bench_session

#include "app/AppState.h"
#include "app/Updater.h"
#include "core/StallMonitor.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/VariantTableView.h"
#include "dataservice/LocalFileServer.h"
#include "dataservice/SidecarManager.h"
#include "genomewide/views/KestrineIdeogramView.h"
#include "samples/views/DatabaseView.h"
#include "samples/views/SampleListAdapter.h"
#include "samples/views/SampleListView.h"
#include "viewer/map/ContactMapMetalView.h"
#include "viewer/map/MultiRegionRenderer.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QSurfaceFormat>
#include <QTest>
#include <QTextStream>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

QElapsedTimer sessionClock;

void step(const QString &text)
{
    QTextStream(stdout) << QStringLiteral("[session %1 s] ").arg(double(sessionClock.elapsed()) / 1000.0, 0, 'f', 1)
                        << text << Qt::endl;
}

QProcess *devcloudProcess = nullptr;

[[noreturn]] void fail(const QString &text)
{
    QTextStream(stderr) << "session failed: " << text << Qt::endl;
    if (devcloudProcess) {
        devcloudProcess->terminate();
        devcloudProcess->waitForFinished(5000);
    }
    std::exit(1);
}

ContentView *shownView = nullptr;
AppState *shownState = nullptr;

void waitFor(const std::function<bool()> &done, const QString &what, int timeoutMs = 180000)
{
    if (QTest::qWaitFor(done, timeoutMs))
        return;
    QString where;
    if (shownView && shownState)
        where = QStringLiteral(" (showing %1, navigation %2, load error \"%3\")")
                    .arg(int(shownView->content()))
                    .arg(int(shownState->navigation()))
                    .arg(shownState->loadError().value_or(QString()));
    fail(QStringLiteral("timed out waiting for ") + what + where);
}

// A user's pace: one input every frame.
void frame() { QTest::qWait(16); }

void wheel(QWidget *target, int deltaY, QPoint at = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (at.isNull())
        at = target->rect().center();
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Drags the scroll bar from top to bottom in steps, as a user pulling it.
void dragThrough(QAbstractScrollArea *area, int steps = 24)
{
    QScrollBar *bar = area->verticalScrollBar();
    if (!bar || bar->maximum() <= 0)
        return;
    for (int i = 1; i <= steps; ++i) {
        bar->setValue(bar->maximum() * i / steps);
        frame();
    }
    bar->setValue(0);
    frame();
}

// The dashboard's body by wheel to its end (building each table on the way),
// then every table in it dragged through.
void scrollDashboard(SampleDashboardView *dashboard)
{
    QScrollArea *body = dashboard->scrollArea();
    QScrollBar *bar = body->verticalScrollBar();
    for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i) {
        wheel(body->viewport(), -240);
        frame();
    }
    for (VariantTableView *table : {dashboard->svTable(), dashboard->cnvTable(), dashboard->snvTable()}) {
        if (!table)
            continue;
        for (QAbstractScrollArea *area : table->findChildren<QAbstractScrollArea *>())
            if (area->isVisible())
                dragThrough(area);
    }
    bar->setValue(0);
    frame();
}

struct Devcloud {
    QProcess process;
    QString url;
    QHash<QString, QString> codes;

    void start()
    {
        process.setProgram(QStringLiteral(KESTRINE_DEVCLOUD));
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                static const QString serving = QStringLiteral("devcloud: serving demo data on ");
                static const QString code = QStringLiteral("devcloud: sign-in code for ");
                if (line.startsWith(serving))
                    url = line.mid(serving.size());
                else if (line.startsWith(code)) {
                    const QStringList parts = line.mid(code.size()).split(QStringLiteral(": "));
                    if (parts.size() == 2)
                        codes[parts[0]] = parts[1];
                }
            }
        });
        process.start();
        devcloudProcess = &process;
        waitFor([this] { return !url.isEmpty(); }, QStringLiteral("devcloud"));
    }
    ~Devcloud()
    {
        devcloudProcess = nullptr;
        process.terminate();
        process.waitForFinished(5000);
    }
};

bool showing(ContentView &view, AppState &state, const QString &name)
{
    return view.content() == ContentView::Content::dashboard && state.sampleInfo()
           && state.sampleInfo()->sampleName == name && qobject_cast<SampleDashboardView *>(view.contentScreen());
}

QUuid sampleNamed(SampleListAdapter *adapter, const QString &name)
{
    for (int i = 0; i < adapter->sampleCount(); ++i)
        if (adapter->row(i).sample.sampleName == name)
            return adapter->row(i).sample.sampleId;
    return {};
}

void runSession(MainWindow &window, AppState &state, Devcloud &cloud)
{
    ContentView &view = *window.contentView();
    shownView = &view;
    shownState = &state;

    step(QStringLiteral("sign in"));
    waitFor([&] { return view.gate() == ContentView::Gate::login; }, QStringLiteral("the login screen"));
    const QString email = QStringLiteral("demo@kestrine.io");
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("emailField"));
    if (!field)
        fail(QStringLiteral("no e-mail field"));
    field->clear();
    QTest::keyClicks(field, email);
    QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("nextButton")), Qt::LeftButton);
    auto *codeField = view.findChild<QLineEdit *>(QStringLiteral("codeField"));
    waitFor([&] { return codeField && codeField->isVisible() && cloud.codes.contains(email); },
            QStringLiteral("the code"));
    QTest::keyClicks(codeField, cloud.codes.value(email));
    QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("continueButton")), Qt::LeftButton);
    waitFor([&] { return view.gate() == ContentView::Gate::main; }, QStringLiteral("the main window"));

    step(QStringLiteral("database"));
    waitFor([&] { return view.content() == ContentView::Content::database; }, QStringLiteral("the database"));
    auto *db = qobject_cast<DatabaseView *>(view.contentScreen());
    if (!db)
        fail(QStringLiteral("no database screen"));
    SampleListAdapter *adapter = db->list()->adapter();
    waitFor([&] { return adapter->sampleCount() > 0; }, QStringLiteral("the sample list"));
    for (int i = 0; i < 60; ++i) {
        wheel(db->list()->viewport(), -240);
        frame();
    }
    for (int i = 0; i < 60; ++i) {
        wheel(db->list()->viewport(), 240);
        frame();
    }

    const QString detailed[] = {QStringLiteral("K562-HiC"), QStringLiteral("K562-deep"), QStringLiteral("HL60-panel")};
    for (const QString &name : detailed) {
        waitFor([&] { return !sampleNamed(adapter, name).isNull(); }, name + QStringLiteral(" in the list"));
        const QUuid id = sampleNamed(adapter, name);
        step(QStringLiteral("dashboard of ") + name);
        const QString unavailable = QStringLiteral("Sample not available");
        bool opened = false;
        // devcloud makes the large record on its first request, which may
        // take longer than the client waits on a busy machine: once more then.
        for (int attempt = 0; attempt < 2 && !opened; ++attempt) {
            state.setLoadError(std::nullopt);
            state.openSample(id);
            waitFor([&] { return showing(view, state, name) || state.loadError() == unavailable; },
                    name + QStringLiteral("'s dashboard"));
            opened = showing(view, state, name);
        }
        if (!opened) {
            step(name + QStringLiteral(" did not open"));
            continue;
        }
        auto *dashboard = qobject_cast<SampleDashboardView *>(view.contentScreen());
        if (!dashboard)
            fail(QStringLiteral("no dashboard"));
        auto *ideogram = qobject_cast<KestrineIdeogramView *>(dashboard->genomeView());
        // A sample without a contact map has no genome-wide data to wait for.
        if (ideogram && ideogram->isVisible() && state.sampleInfo()->files.mcool)
            waitFor([&] { return ideogram->model()->loadState().is(IdeogramViewModel::LoadState::Case::loaded); },
                    name + QStringLiteral("'s genome panel"));
        QTest::qWait(500); // the linkage tiers and curation answers land
        step(QStringLiteral("scroll ") + name);
        scrollDashboard(dashboard);
        state.setNavigation(AppNavigation::database);
        waitFor([&] { return view.content() == ContentView::Content::database; }, QStringLiteral("the database"));
        db = qobject_cast<DatabaseView *>(view.contentScreen());
        adapter = db->list()->adapter();
    }

    step(QStringLiteral("jump to the viewer"));
    state.openSample(sampleNamed(adapter, QStringLiteral("K562-HiC")));
    waitFor([&] { return showing(view, state, QStringLiteral("K562-HiC")); }, QStringLiteral("the dashboard"));
    auto *dashboard = qobject_cast<SampleDashboardView *>(view.contentScreen());
    waitFor([&] { return dashboard->svTable() != nullptr; }, QStringLiteral("the SV table"));
    dashboard->svTable()->rowTap(0);
    waitFor([&] { return view.content() == ContentView::Content::viewer && state.vm(); }, QStringLiteral("the viewer"));
    MultiRegionViewModel *vm = state.vm();
    waitFor([&] { return !vm->isLoading() && view.mapWidth() > 0; }, QStringLiteral("the map"));
    // The map itself: the window's first GL widget is a hidden one that takes
    // no gestures.
    auto *map = window.findChild<ContactMapMetalView *>();
    if (!map)
        fail(QStringLiteral("no map"));

    step(QStringLiteral("zoom and pan"));
    const RegionSpec shownFirst = vm->regionA();
    for (int i = 0; i < 8; ++i) {
        wheel(map, i < 4 ? 120 : -120);
        frame();
        QTest::qWait(150);
    }
    waitFor([&] { return !vm->isLoading(); }, QStringLiteral("the zoomed map"));
    for (int pass = 0; pass < 3; ++pass) {
        const QPoint from = map->rect().center();
        QTest::mousePress(map, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 20; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(i * 8 * (pass % 2 ? -1 : 1), i * 3)),
                             QPointF(map->mapToGlobal(from + QPoint(i * 8 * (pass % 2 ? -1 : 1), i * 3))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(map, &move);
            frame();
        }
        QTest::mouseRelease(map, Qt::LeftButton, Qt::NoModifier, from + QPoint(160 * (pass % 2 ? -1 : 1), 60));
        waitFor([&] { return !vm->isLoading(); }, QStringLiteral("the panned map"));
    }
    if (vm->regionA() == shownFirst)
        fail(QStringLiteral("the map did not follow the zooms and pans"));

    step(QStringLiteral("matrix modes"));
    for (MatrixMode mode : {MatrixMode::ice, MatrixMode::oeSnr, MatrixMode::raw}) {
        vm->setMatrixMode(mode);
        QTest::qWait(100);
        waitFor([&] { return !vm->isLoading(); }, QStringLiteral("the map in ") + rawValue(mode));
    }

    step(QStringLiteral("reports"));
    state.setNavigation(AppNavigation::reports);
    waitFor([&] { return view.content() == ContentView::Content::reports; }, QStringLiteral("the reports"));
    QTest::qWait(1000);
    for (QAbstractScrollArea *area : view.contentScreen()->findChildren<QAbstractScrollArea *>())
        if (area->isVisible())
            dragThrough(area);

    step(QStringLiteral("chat"));
    state.setNavigation(AppNavigation::chat);
    waitFor([&] {
        return view.content() == ContentView::Content::chat || view.content() == ContentView::Content::chatEmpty;
    }, QStringLiteral("the chat"));
    auto *composer = view.contentScreen()->findChild<QPlainTextEdit *>(QStringLiteral("composer"));
    auto *send = view.contentScreen()->findChild<QWidget *>(QStringLiteral("sendButton"));
    if (composer && send) {
        for (const QString &question : {QStringLiteral("Which samples carry the BCR::ABL1 fusion?"),
                                        QStringLiteral("Summarise the structural variants of K562-HiC.")}) {
            QTest::keyClicks(composer, question);
            QTest::mouseClick(send, Qt::LeftButton);
            QTest::qWait(3000); // the assistant answers after about 1.5 s
        }
        for (QAbstractScrollArea *area : view.contentScreen()->findChildren<QAbstractScrollArea *>())
            if (area->isVisible())
                dragThrough(area);
    } else {
        step(QStringLiteral("no composer on the chat screen"));
    }
    step(QStringLiteral("done"));
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("KESTRINE_STALL_MS"))
        qputenv("KESTRINE_STALL_MS", "50");
    // The program's GL 3.3 core contexts, shared between widgets.
    QSurfaceFormat::setDefaultFormat(MultiRegionRenderer::requiredFormat());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    core::StallMonitored<QApplication> app(argc, argv);
    // Settings, sessions and conversations of the run stay apart from the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrine"));
    QCoreApplication::setApplicationName(QStringLiteral("kestrine-ui-session"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    sessionClock.start();

    Devcloud cloud;
    cloud.start();
    qputenv("KESTRINE_CLOUD_URL", cloud.url.toUtf8());
    step(QStringLiteral("devcloud on ") + cloud.url);

    NoFeedUpdater updater;
    LocalFileServer::shared().start();
    const std::unique_ptr<SidecarManager> sidecar = SidecarManager::makeDefault();
    auto state = std::make_unique<AppState>();
    auto window = std::make_unique<MainWindow>(state.get(), sidecar.get(), &updater);
    window->resize(1400, 900);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        fail(QStringLiteral("the window was not shown"));

    runSession(*window, *state, cloud);

    core::StallMonitor *monitor = app.monitor();
    if (!monitor)
        fail(QStringLiteral("KESTRINE_STALL_MS is not a number of milliseconds"));
    QTextStream out(stdout);
    out << "\nThe ten longest pauses:\n";
    for (const QString &line : monitor->longest(10))
        out << "  " << line << "\n";
    out << monitor->summary() << Qt::endl;
    window.reset();
    state.reset();
    return 0;
}
