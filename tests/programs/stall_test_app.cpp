// A program with a known set of pauses for the stall monitor's test: one slow
// timer, one quick one, a nested event loop that waits idle for longer than
// any threshold, a timer whose time goes mostly to an event it sends (with
// a brief one beside it), and a task slow once its worker is done. Prints
// nothing of its own.

#include "core/OffThread.h"
#include "core/StallMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <memory>
#include <QTimer>

namespace {

void busyFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
    }
}

// Busy for its object name's number of milliseconds on every event (a plain
// QObject to the monitor: no meta-object of its own).
class BusyReceiver : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        busyFor(objectName().section(QLatin1Char('-'), 1).toInt());
        return true;
    }
};

QCoro::Task<void> slowAfterWorker()
{
    // The work ends only once this has suspended (a queued call runs after
    // the event that called it), so what follows runs in an event of its
    // own however quickly a worker takes it.
    auto suspended = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [suspended] { suspended->release(); },
                              Qt::QueuedConnection);
    auto work = [suspended] {
        suspended->acquire();
        return 1;
    };
    co_await core::offThread(std::move(work));
    busyFor(100);
    // The last of the pauses, however late a loaded machine runs it.
    QCoreApplication::quit();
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
        busyFor(200); // well over every other pause: the summary's longest
    });

    auto *quick = new QTimer(&owner);
    quick->setSingleShot(true);
    QObject::connect(quick, &QTimer::timeout, [] { busyFor(5); });

    // A modal wait: 300 ms in a nested loop, idle but for a few ms either side.
    auto *waiting = new QTimer(&owner);
    waiting->setObjectName(QStringLiteral("waitingTimer"));
    waiting->setSingleShot(true);
    QObject::connect(waiting, &QTimer::timeout, [] {
        busyFor(5);
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        busyFor(5);
    });

    auto *sending = new QTimer(&owner);
    sending->setObjectName(QStringLiteral("sendingTimer"));
    sending->setSingleShot(true);
    auto *slowReceiver = new BusyReceiver(&owner);
    slowReceiver->setObjectName(QStringLiteral("busy-70"));
    auto *briefReceiver = new BusyReceiver(&owner);
    briefReceiver->setObjectName(QStringLiteral("busy-1"));
    QObject::connect(sending, &QTimer::timeout, [=] {
        QEvent brief(QEvent::User);
        QCoreApplication::sendEvent(briefReceiver, &brief);
        QEvent slowEvent(QEvent::User);
        QCoreApplication::sendEvent(slowReceiver, &slowEvent);
    });

    QTimer::singleShot(0, slow, qOverload<>(&QTimer::start));
    QTimer::singleShot(650, sending, qOverload<>(&QTimer::start));
    QTimer::singleShot(200, quick, qOverload<>(&QTimer::start));
    QTimer::singleShot(250, waiting, qOverload<>(&QTimer::start));
    QTimer::singleShot(800, &app, [] { slowAfterWorker(); });
    return app.exec();
}
