// The kestrine-ui program: start-up in the order the application relies on,
// then the event loop. Nothing runs before main, and nothing but the sidecar's
// child process is stopped at quit.

#include "app/AppState.h"
#include "app/Updater.h"
#include "core/Signals.h"
#include "core/StallMonitor.h"
#include "dataservice/LocalFileServer.h"
#include "dataservice/SidecarManager.h"
#include "window/ContentView.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QStyleFactory>

#include <memory>

int main(int argc, char **argv)
{
    // SIGTERM and Ctrl-C end the event loop, so aboutToQuit runs and the
    // sidecar's child is stopped. Blocked before any thread starts, so every
    // thread inherits the mask.
    const int signalFd = core::blockTerminationSignals();

    // KESTRINE_STALL_MS=<ms> logs each pause of the window longer than that.
    core::StallMonitored<QApplication> app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrine"));
    QCoreApplication::setApplicationName(QStringLiteral("kestrine-ui"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kestrine UI"));
    QGuiApplication::setDesktopFileName(QStringLiteral(KESTRINE_APP_ID));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    core::quitOnTerminationSignals(signalFd, &app);

    // No update feed in this build: the updater only says so.
    NoFeedUpdater updater;

    // Queues the listener's set-up and returns; nothing waits for it.
    LocalFileServer::shared().start();

    // The two long-lived state objects, once for the process. The manager's
    // own task probes and launches the sidecar.
    const std::unique_ptr<SidecarManager> sidecar = SidecarManager::makeDefault();
    AppState appState;

    MainWindow window(&appState, sidecar.get(), &updater);
    window.show();

    return app.exec();
}
