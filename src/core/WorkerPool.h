#pragma once
// The threads worker jobs run on (decodes, encodes, large frees), apart from
// Qt's global pool: a paint on the GUI thread hands the rows of a large fill
// to the global pool and waits for them, so no job of ours may hold its
// threads. Jobs must not wait for one another on this pool.

#include <functional>

class QThreadPool;

namespace core {

// The pool of this application (one thread per core, idle ones expire),
// made on first use. It is drained when the application object goes away,
// before Qt's own pool is and before any global is destroyed. Null without
// an application object (before it exists, or once it is going away).
QThreadPool *workerPool();

// Runs job on the worker pool; without one, here and now (a free at the
// very end, say).
void startOnWorker(std::function<void()> job);

} // namespace core
