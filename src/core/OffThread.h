#pragma once
// Pure computations on a worker thread for coroutines of the GUI thread: the
// result comes back to the awaiting thread, where models are touched, and the
// rules of Async.h hold (cancellation resumes at once with Cancelled, and
// nothing is published after it).

#include "core/Async.h"
#include "core/StallMonitor.h"
#include "core/WorkerPool.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QScopeGuard>

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace core {

namespace detail {

// Resumes the awaiting coroutine on its own thread, on a later turn of its
// event loop, once future has finished or token is cancelled.
template <class T>
class FutureDone {
public:
    // work: the type of the work waited for, which names the task resuming
    // in the stall monitor's lines.
    FutureDone(QFuture<T> future, CancelToken token, const std::type_info *work = nullptr)
        : m_future(std::move(future)), m_token(std::move(token)), m_work(work)
    {
    }

    bool await_ready() const { return m_future.isFinished() || m_token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_watcher = std::make_unique<QFutureWatcher<T>>();
        QObject *context = m_watcher.get();
        if (m_work && StallMonitor::active())
            context->setObjectName(StallMonitor::afterWork(*m_work));
        auto resumed = std::make_shared<bool>(false);
        // Queued, so the watcher and the registration are never deleted from
        // inside their own callbacks.
        const auto resume = [context, resumed, handle] {
            if (std::exchange(*resumed, true))
                return;
            QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_watcher.get(), &QFutureWatcherBase::finished, context, resume);
        m_cancel = std::make_unique<CancelRegistration>(m_token, resume);
        m_watcher->setFuture(m_future);
    }
    void await_resume()
    {
        m_cancel.reset();
        m_watcher.reset();
    }

private:
    QFuture<T> m_future;
    CancelToken m_token;
    const std::type_info *m_work;
    std::unique_ptr<QFutureWatcher<T>> m_watcher;
    std::unique_ptr<CancelRegistration> m_cancel;
};

} // namespace detail

// Runs work (a pure computation: it touches no model and no widget) on a
// thread of workerPool() and resumes on the awaiting thread with its result,
// or with the exception it threw. Cancelling token resumes at once with
// Cancelled: work still waiting for a thread never starts, work already
// running runs to its end and its result is dropped (on the worker, where a
// large one is also freed).
//
// With a queue, work runs in its turn among that queue's jobs.
//
// Pass work as a named value (auto work = [..] {..}; co_await
// offThread(std::move(work))), never as a lambda written inside the co_await:
// GCC 12 destroys such a temporary's captures twice.
template <class F, class T = std::invoke_result_t<F &>>
QCoro::Task<T> offThread(F work, CancelToken token = CancelToken(), SerialQueue *queue = nullptr)
{
    token.check();
    // The result travels in a state of its own; the future only says when it
    // is there. (QFuture::takeResult resets the future, and a promise then
    // dropped on the worker would finish it a second time.)
    struct State {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    // Set once the awaiting side has left (cancelled, or its frame gone).
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    auto job = [state, abandoned, promise, work = std::move(work)]() mutable {
        // Queued work nobody waits for any more (a sample switched again, a
        // window closed, the program quitting) is not worth a thread.
        if (!abandoned->load()) {
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                    state->value.emplace(true);
                } else {
                    state->value.emplace(work());
                }
            } catch (...) {
                state->error = std::current_exception();
            }
        }
        promise->finish();
    };
    if (queue)
        queue->post(std::move(job));
    else
        startOnWorker(std::move(job));
    promise.reset();
    // Abandoned at cancellation itself, not at the resumption it queues: at
    // quit the event loop never gets to that, while the pool is drained.
    const CancelRegistration abandonOnCancel(token, [abandoned] { abandoned->store(true); });
    // A result not taken is freed on a worker, also when the work ended just
    // before a cancellation and only this frame still holds it.
    const auto leave = qScopeGuard([abandoned, &state] {
        abandoned->store(true);
        if (state)
            startOnWorker([left = std::move(state)] {});
    });
    co_await detail::FutureDone<void>(done, token, &typeid(F));
    token.check();
    // Finished is read without ordering by await_ready; the future's lock
    // orders the worker's writes to state before the reads below.
    done.waitForFinished();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) {
        T result = std::move(*state->value);
        state.reset(); // nothing left in it to free elsewhere
        co_return std::move(result);
    } else {
        state.reset();
    }
}

} // namespace core
