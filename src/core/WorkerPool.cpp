#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <deque>
#include <utility>
#include <vector>

namespace core {

namespace {

QMutex poolLock;
QThreadPool *pool = nullptr;
// Set while the pool drains: a job that starts more work then runs it itself.
bool draining = false;

// What the named serial queues are busy with, for the log line of a quit
// that could not wait.
QStringList busyQueues();

void drainPool()
{
    QThreadPool *gone = nullptr;
    {
        const QMutexLocker locker(&poolLock);
        gone = std::exchange(pool, nullptr);
        draining = true;
    }
    if (gone) {
        if (gone->waitForDone(int(quitWaitLimit.count()))) {
            delete gone;
        } else {
            // Deleting the pool would wait for the stuck job again: it and
            // its threads are left to the process exit.
            const QStringList busy = busyQueues();
            qWarning().noquote() << QStringLiteral("Quitting without waiting further: %1 %2 not finished after %3 s")
                                        .arg(busy.isEmpty() ? QStringLiteral("the worker pool's work")
                                                            : busy.join(QStringLiteral(" and ")),
                                             busy.size() > 1 ? QStringLiteral("have") : QStringLiteral("has"))
                                        .arg(quitWaitLimit.count() / 1000.0);
        }
    }
    const QMutexLocker locker(&poolLock);
    draining = false;
}

// With poolLock held.
QThreadPool *poolLocked()
{
    // instance() is null again from the moment the application's destructor
    // has run its post routines.
    if (pool || draining || !QCoreApplication::instance())
        return pool;
    pool = new QThreadPool;
    pool->setObjectName(QStringLiteral("core::workerPool"));
    pool->setMaxThreadCount(QThread::idealThreadCount());
    pool->setExpiryTimeout(30'000);
    qAddPostRoutine(drainPool);
    return pool;
}

#if defined(__GLIBC__)
// How long the frees must pause before the memory is given back: a closed
// sample's frees come in a burst, a pan's tile frees one after another.
constexpr int returnAfterQuietMs = 1000;

// On the GUI thread; a child of the application object, so it goes with it.
QTimer *returnTimer()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(returnAfterQuietMs);
        QObject::connect(timer, &QTimer::timeout, [] { startOnWorker([] { malloc_trim(0); }); });
    }
    return timer;
}
#endif

} // namespace

QThreadPool *workerPool()
{
    const QMutexLocker locker(&poolLock);
    return poolLocked();
}

void startOnWorker(std::function<void()> job)
{
    {
        // Held while starting, so the pool cannot be drained in between.
        const QMutexLocker locker(&poolLock);
        if (QThreadPool *p = poolLocked()) {
            p->start(std::move(job));
            return;
        }
    }
    job();
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { returnTimer()->start(); }, Qt::QueuedConnection);
#endif
}

struct SerialQueue::State {
    QMutex lock;
    std::deque<std::function<void()>> jobs;
    bool running = false;

    // Runs the jobs posted until none is left, on one worker.
    static void drain(const std::shared_ptr<State> &state)
    {
        for (;;) {
            std::function<void()> job;
            {
                const QMutexLocker locker(&state->lock);
                if (state->jobs.empty()) {
                    state->running = false;
                    return;
                }
                job = std::move(state->jobs.front());
                state->jobs.pop_front();
            }
            job();
        }
    }
};

namespace {

// The named queues, each with whether it has work queued or running now.
QMutex namedQueuesLock;
std::vector<std::pair<const char *, std::function<bool()>>> namedQueues;

QStringList busyQueues()
{
    QStringList out;
    const QMutexLocker locker(&namedQueuesLock);
    for (const auto &[what, isBusy] : namedQueues)
        if (isBusy())
            out << QString::fromUtf8(what);
    return out;
}

} // namespace

SerialQueue::SerialQueue(const char *what) : m_state(std::make_shared<State>())
{
    if (!what)
        return;
    const QMutexLocker locker(&namedQueuesLock);
    namedQueues.emplace_back(what, [weak = std::weak_ptr<State>(m_state)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return false;
        const QMutexLocker busy(&state->lock);
        return state->running;
    });
}

void SerialQueue::post(std::function<void()> job)
{
    {
        const QMutexLocker locker(&m_state->lock);
        m_state->jobs.push_back(std::move(job));
        if (std::exchange(m_state->running, true))
            return;
    }
    startOnWorker([state = m_state] { State::drain(state); });
}

} // namespace core
