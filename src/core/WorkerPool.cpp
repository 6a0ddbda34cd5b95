#include "core/WorkerPool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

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

} // namespace core
