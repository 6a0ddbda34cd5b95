#pragma once
// The threads worker jobs run on (decodes, encodes, large frees), apart from
// Qt's global pool: a paint on the GUI thread hands the rows of a large fill
// to the global pool and waits for them, so no job of ours may hold its
// threads. Jobs must not wait for one another on this pool.

#include <chrono>
#include <functional>
#include <memory>

class QThreadPool;

namespace core {

// The pool of this application (one thread per core, idle ones expire),
// made on first use. It is drained when the application object goes away,
// before Qt's own pool is and before any global is destroyed. Null without
// an application object (before it exists, or once it is going away).
QThreadPool *workerPool();

// How long quitting waits for the pool's work: a job that has not ended by
// then (a write to a file the disk never answers for) is left to the process
// exit, with a log line, and the program ends without it.
inline constexpr std::chrono::milliseconds quitWaitLimit{5000};

// Runs job on the worker pool; without one, here and now (a free at the
// very end, say).
void startOnWorker(std::function<void()> job);

// Asks the allocator to give the memory it keeps after large frees back to
// the system, once the frees have paused for a moment (a worker does it).
// Without this the freed pages stay with the process: malloc keeps them in
// the arenas of the threads that allocated them, where a later allocation on
// another thread cannot use them, so each large decode grows the process.
// Call from any thread.
void returnFreedMemory();

// Jobs that must not overlap (writes to one file): they run on the worker
// pool one after another, in the order posted. No job waits on a thread for
// the one before it; the queue outlives its owner until its last job is done.
class SerialQueue {
public:
    // what names the queue's work in the log line of a quit that could not
    // wait for it ("writing the settings file").
    explicit SerialQueue(const char *what = nullptr);
    void post(std::function<void()> job);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace core
