#pragma once
// Work the GUI thread has to wait for, shared out among a few threads so the
// wait is short, and values freed on a worker so the GUI thread does not wait
// for that at all.

#include "core/WorkerPool.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace core {

// How many threads forBlocks may use at most.
inline int blockThreads(int maxThreads = 8) { return std::max(1, std::min(QThread::idealThreadCount(), maxThreads)); }

// Runs work(from, to) over [0, n) in blocks of `block`, each block once;
// with enough blocks (blocksPerThread per thread) they are shared out among
// up to maxThreads threads, the calling one included. Returns when all are
// done. Blocks run in no particular order: each must write only its own
// results.
template <typename Work>
void forBlocks(qsizetype n, qsizetype block, const Work &work, int maxThreads = 8, int blocksPerThread = 2)
{
    block = std::max<qsizetype>(block, 1);
    const qsizetype threads = std::min<qsizetype>(
        qsizetype(blockThreads(maxThreads)), n / (qsizetype(std::max(blocksPerThread, 1)) * block));
    if (threads <= 1) {
        if (n > 0)
            work(qsizetype(0), n);
        return;
    }
    std::atomic<qsizetype> next{0};
    const auto run = [&] {
        for (qsizetype from = next.fetch_add(block); from < n; from = next.fetch_add(block))
            work(from, std::min(n, from + block));
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (qsizetype i = 1; i < threads; ++i)
        helpers.emplace_back(run);
    run();
    for (std::thread &t : helpers)
        t.join();
}

// Frees value on a worker thread: large buffers take long to hand back. The
// memory then goes back to the system once such frees pause.
template <class T>
void releaseLater(T value)
{
    startOnWorker([v = std::move(value)]() mutable {
        v = T();
        returnFreedMemory();
    });
}

} // namespace core
