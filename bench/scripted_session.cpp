/*
 * Drives the real application window with a user's input and ends the process as soon as an
 * expected state does not arrive. Program::start brings up devcloud, learns its address from what
 * it prints, and only then makes the application's state and window; signIn follows, with a code
 * taken from the same output. Waiting goes through waitFor, which keeps the event loop running and
 * hands a timeout to fail. The clock, the run's name, the devcloud process and the watched window
 * are shared by these functions as variables of this file, so one run per process is assumed.
 */
#include "scripted_session.h"

#include "app/AppState.h"
#include "dashboard/SampleDashboardView.h"
#include "dashboard/VariantTableView.h"
#include "dataservice/LocalFileServer.h"
#include "dataservice/SidecarManager.h"
#include "samples/views/SampleListAdapter.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTest>
#include <QTextStream>
#include <QWheelEvent>

#include <cstdlib>

namespace bench {

namespace {

// Has to be started by startClock before step reads it, since the elapsed time of a timer never
// started is undefined.
QElapsedTimer clock;
QString runName = QStringLiteral("session");
// Not owned: set by Devcloud::start and cleared by its destructor, so that fail can reach the
// child process from anywhere.
QProcess *devcloudProcess = nullptr;
// Neither pointer is owned. Until watch sets both, a timeout reports only what was awaited.
ContentView *shownView = nullptr;
AppState *shownState = nullptr;

} // namespace

void startClock(const QString &name)
{
    runName = name;
    clock.start();
}

void step(const QString &text)
{
    QTextStream(stdout) << QStringLiteral("[%1 %2 s] ").arg(runName).arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
                        << text << Qt::endl;
}

void fail(const QString &text)
{
    QTextStream(stderr) << runName << " failed: " << text << Qt::endl;
    // std::exit destroys no objects on the stack, so the destructor of a Devcloud held there would
    // not run and the child has to be stopped here.
    if (devcloudProcess) {
        devcloudProcess->terminate();
        devcloudProcess->waitForFinished(5000);
    }
    std::exit(1);
}

void watch(ContentView *view, AppState *state)
{
    shownView = view;
    shownState = state;
}

void waitFor(const std::function<bool()> &done, const QString &what, int timeoutMs)
{
    // Events are processed between the checks, so replies, timers and paints go on; a plain sleep
    // would keep the awaited state from ever arriving.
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

// About one frame at 60 Hz, spent processing events so that the input just sent can be painted.
void frame() { QTest::qWait(16); }

void wheel(QWidget *target, int deltaY, QPoint at, Qt::KeyboardModifiers modifiers)
{
    // A default QPoint is (0, 0), so passing the top left corner explicitly also means the centre.
    if (at.isNull())
        at = target->rect().center();
    // The angle is in eighths of a degree, 120 to a usual wheel notch: -240 is two notches down.
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, deltaY), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void dragThrough(QAbstractScrollArea *area, int steps)
{
    QScrollBar *bar = area->verticalScrollBar();
    if (!bar || bar->maximum() <= 0)
        return;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying first keeps the integer division exact at the end: with a maximum of 1000
        // and 24 steps, the first stop is 41 and the last is 1000.
        bar->setValue(bar->maximum() * i / steps);
        frame();
    }
    bar->setValue(0);
    frame();
}

void scrollDashboard(SampleDashboardView *dashboard)
{
    QScrollArea *body = dashboard->scrollArea();
    QScrollBar *bar = body->verticalScrollBar();
    // The maximum is read again on each turn because the body can grow while it is scrolled; the
    // limit of 400 turns ends the loop if the end is never reached.
    for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i) {
        wheel(body->viewport(), -240);
        frame();
    }
    // Asked for after the body was scrolled, since the tables are built on the way; one that is
    // still null is skipped.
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

bool showingDashboard(ContentView &view, AppState &state, const QString &name)
{
    // The sample's name is compared because the previous sample's dashboard may still be on
    // screen. The record is tested for presence before it is read.
    return view.content() == ContentView::Content::dashboard && state.sampleInfo()
           && state.sampleInfo()->sampleName == name && qobject_cast<SampleDashboardView *>(view.contentScreen());
}

// The first row with the name wins; a null id means that no loaded row has it.
QUuid sampleNamed(SampleListAdapter *adapter, const QString &name)
{
    for (int i = 0; i < adapter->sampleCount(); ++i)
        if (adapter->row(i).sample.sampleName == name)
            return adapter->row(i).sample.sampleId;
    return {};
}

void Devcloud::start()
{
    process.setProgram(QStringLiteral(KESTRINE_DEVCLOUD));
    process.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
        // One signal can bring several lines or part of one; an incomplete line stays buffered
        // until its end arrives.
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            static const QString serving = QStringLiteral("devcloud: serving demo data on ");
            static const QString code = QStringLiteral("devcloud: sign-in code for ");
            if (line.startsWith(serving))
                url = line.mid(serving.size());
            else if (line.startsWith(code)) {
                // What remains is the address and the code, parted by a colon and a space. Any
                // other number of parts is ignored, and a later code for the same address replaces
                // the earlier one.
                const QStringList parts = line.mid(code.size()).split(QStringLiteral(": "));
                if (parts.size() == 2)
                    codes[parts[0]] = parts[1];
            }
        }
    });
    process.start();
    // Registered before the wait below, so that a timeout there also stops the child.
    devcloudProcess = &process;
    waitFor([this] { return !url.isEmpty(); }, QStringLiteral("devcloud"));
}

Devcloud::~Devcloud()
{
    // Cleared first, so that fail cannot reach a process object that is being destroyed.
    devcloudProcess = nullptr;
    process.terminate();
    process.waitForFinished(5000);
}

void Program::start(const QString &runName)
{
    // Test mode and the names decide where standard paths and default settings lie, so they come
    // before anything that may open them.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrine"));
    QCoreApplication::setApplicationName(QStringLiteral("kestrine-ui-session"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    startClock(runName);

    cloud.start();
    // The address is known only after devcloud has printed it, and it has to be in the environment
    // before the objects below are made.
    qputenv("KESTRINE_CLOUD_URL", cloud.url.toUtf8());
    step(QStringLiteral("devcloud on ") + cloud.url);

    LocalFileServer::shared().start();
    sidecar = SidecarManager::makeDefault();
    state = std::make_unique<AppState>();
    window = std::make_unique<MainWindow>(state.get(), sidecar.get(), &updater);
    window->resize(1400, 900);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        fail(QStringLiteral("the window was not shown"));
}

// Defined here, where the classes behind the unique pointers are complete; the header only
// declares them and could not delete them.
Program::Program() = default;
Program::~Program() = default;

void signIn(ContentView &view, Devcloud &cloud, const QString &email)
{
    waitFor([&] { return view.gate() == ContentView::Gate::login; }, QStringLiteral("the login screen"));
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("emailField"));
    if (!field)
        fail(QStringLiteral("no e-mail field"));
    field->clear();
    QTest::keyClicks(field, email);
    QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("nextButton")), Qt::LeftButton);
    auto *codeField = view.findChild<QLineEdit *>(QStringLiteral("codeField"));
    // The code arrives through the event loop during this wait. A missing code field is not
    // dereferenced and ends as a timeout.
    waitFor([&] { return codeField && codeField->isVisible() && cloud.codes.contains(email); },
            QStringLiteral("the code"));
    QTest::keyClicks(codeField, cloud.codes.value(email));
    QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("continueButton")), Qt::LeftButton);
    waitFor([&] { return view.gate() == ContentView::Gate::main; }, QStringLiteral("the main window"));
}

} // namespace bench
