#pragma once
// Every thread of the worker pool held by a job that waits to be let go: work
// started meanwhile waits in the queue, so a test decides what happens
// before it runs. Let go at the latest when it goes away.

#include "core/WorkerPool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace testsupport {

class HeldWorkers {
public:
    HeldWorkers() = default;
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;
    ~HeldWorkers() { release(); }

    // False when not every thread was held within 30 s.
    [[nodiscard]] bool hold()
    {
        QThreadPool *pool = core::workerPool();
        const int threads = pool->maxThreadCount();
        auto started = std::make_shared<QSemaphore>();
        for (int i = 0; i < threads; ++i)
            pool->start([started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        m_held += threads;
        return started->tryAcquire(threads, 30000);
    }
    void release()
    {
        m_gate->release(m_held);
        m_held = 0;
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_held = 0;
};

} // namespace testsupport
