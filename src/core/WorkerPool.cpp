#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <deque>
#include <utility>

namespace core {

namespace {

QMutex poolLock;
QThreadPool *pool = nullptr;
// Set while the pool drains: a job that starts more work then runs it itself.
bool draining = false;

void drainPool()
{
    QThreadPool *gone = nullptr;
    {
        const QMutexLocker locker(&poolLock);
        gone = std::exchange(pool, nullptr);
        draining = true;
    }
    if (gone) {
        gone->waitForDone();
        delete gone;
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

SerialQueue::SerialQueue() : m_state(std::make_shared<State>()) {}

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
