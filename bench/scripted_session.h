// What the scripted sessions against devcloud share: the clock and its step
// lines, waits that fail the run with what the window showed, a user's pace
// of input, the local back end as a child process and the e-mail sign-in.

#pragma once

#include "app/Updater.h"

#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class AppState;
class ContentView;
class MainWindow;
class QAbstractScrollArea;
class QWidget;
class SampleDashboardView;
class SampleListAdapter;
class SidecarManager;

namespace bench {

// Prints "[<name> <seconds> s] text" on standard output.
void step(const QString &text);
// Starts the clock of step and names the run in its lines.
void startClock(const QString &name);
// Prints the failure, stops devcloud and exits with 1.
[[noreturn]] void fail(const QString &text);
// The window whose state a timed-out wait reports.
void watch(ContentView *view, AppState *state);
void waitFor(const std::function<bool()> &done, const QString &what, int timeoutMs = 180000);

// A user's pace: one input every frame.
void frame();
void wheel(QWidget *target, int deltaY, QPoint at = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Drags the scroll bar from top to bottom in steps, as a user pulling it.
void dragThrough(QAbstractScrollArea *area, int steps = 24);
// The dashboard's body by wheel to its end (building each table on the way),
// then every table in it dragged through.
void scrollDashboard(SampleDashboardView *dashboard);

bool showingDashboard(ContentView &view, AppState &state, const QString &name);
QUuid sampleNamed(SampleListAdapter *adapter, const QString &name);

// devcloud (the build's own) on a free port, with the sign-in codes it prints.
struct Devcloud {
    QProcess process;
    QString url;
    QHash<QString, QString> codes;

    void start();
    ~Devcloud();
};

// The program as its main() makes it, against its own devcloud; the run's
// settings, sessions and conversations stay apart from the user's. Members go
// in reverse: the window before the state.
struct Program {
    Devcloud cloud;
    NoFeedUpdater updater;
    std::unique_ptr<SidecarManager> sidecar;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;

    // Once the application object exists: names the run (see startClock),
    // starts devcloud and shows the window.
    void start(const QString &runName);
    Program();
    ~Program();
};

// Signs in through the login screen with the code devcloud printed.
void signIn(ContentView &view, Devcloud &cloud, const QString &email);

} // namespace bench
