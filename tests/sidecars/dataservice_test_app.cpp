// A minimal application around a SidecarManager in bundled mode, for the tests
// of what happens to the sidecar when the application ends.
//   dataservice_test_app <launcher> <port> <log dir> quit|crash
// Once the sidecar is ready it prints "child <pid>". With quit it leaves its
// event loop (the manager is never destroyed, so only the quit signal can stop
// the child) and prints "child stopped" or "child running" afterwards; with
// crash it aborts.

#include "dataservice/SidecarManager.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5)
        return 2;
    SidecarOptions options;
    options.localPort = quint16(std::atoi(argv[2]));
    options.logDir = QString::fromLocal8Bit(argv[3]);
    options.localProbeInterval = std::chrono::milliseconds(20);
    options.secret = {};
    const bool crash = qstrcmp(argv[4], "crash") == 0;

    // Never destroyed, and held where a leak check still finds it at exit.
    static SidecarManager *manager = nullptr;
    manager = new SidecarManager(SidecarManager::Mode::bundled(QString::fromLocal8Bit(argv[1])), options);
    QObject::connect(manager, &SidecarManager::stateChanged, [&] {
        const auto &state = manager->state();
        if (state.kind == SidecarManager::State::Kind::failed) {
            std::printf("failed: %s\n", qPrintable(state.message));
            std::exit(3);
        }
        if (state.kind != SidecarManager::State::Kind::ready)
            return;
        std::printf("child %lld\n", manager->process()->processId());
        std::fflush(stdout);
        if (crash) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::abort();
        }
        app.quit();
    });
    app.exec();
    const bool stopped = manager->process()->state() == QProcess::NotRunning;
    std::printf(stopped ? "child stopped\n" : "child running\n");
    std::fflush(stdout);
    return 0;
}
