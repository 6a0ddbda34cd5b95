// A program with a known set of pauses for the stall monitor's test: one slow
// timer, one quick one, and a nested event loop that waits idle for longer than
// any threshold. Prints nothing of its own.

#include "core/StallMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

void busyFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    core::StallMonitored<QCoreApplication> app(argc, argv);

    QObject owner;
    owner.setObjectName(QStringLiteral("owner"));

    auto *slow = new QTimer(&owner);
    slow->setObjectName(QStringLiteral("slowTimer"));
    slow->setSingleShot(true);
    QObject::connect(slow, &QTimer::timeout, [] {
        core::StallLabel label("Test.slowWork");
        busyFor(120);
    });

    auto *quick = new QTimer(&owner);
    quick->setSingleShot(true);
    QObject::connect(quick, &QTimer::timeout, [] { busyFor(5); });

    // A modal wait: 300 ms in a nested loop, idle but for a few ms either side.
    auto *waiting = new QTimer(&owner);
    waiting->setSingleShot(true);
    QObject::connect(waiting, &QTimer::timeout, [] {
        busyFor(5);
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        busyFor(5);
    });

    QTimer::singleShot(0, slow, qOverload<>(&QTimer::start));
    QTimer::singleShot(200, quick, qOverload<>(&QTimer::start));
    QTimer::singleShot(250, waiting, qOverload<>(&QTimer::start));
    QTimer::singleShot(800, &app, &QCoreApplication::quit);
    return app.exec();
}
