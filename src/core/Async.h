#pragma once
// Cancellable asynchronous work on QCoro, all on the GUI thread.
//
// The one pattern every long-lived task follows:
//
//     QCoro::Task<> Model::reload()
//     {
//         const core::CancelToken token = m_reloadSlot.renew(); // cancels the old task
//         QPointer<Model> self(this);
//         try {
//             auto reply = co_await session.data(request, token); // aborted on cancel
//             if (token.isCancelled() || !self) co_return;        // after every co_await
//             publish(reply);
//         } catch (const core::Cancelled &) {
//             // a cancelled task publishes, logs and shows nothing
//         }
//     }
//
// Awaiting helpers that take a token throw core::Cancelled once it is cancelled,
// so the check after a co_await only matters where nothing in between threw.

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QNetworkReply;

namespace core {

// Thrown when awaited work ends because its token was cancelled.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

// Thrown by withTimeout and by a URL session's resource time-out.
class TimedOut : public std::runtime_error {
public:
    TimedOut() : std::runtime_error("The request timed out.") {}
};

class CancelToken {
public:
    // A token that can be cancelled; copies share the state.
    CancelToken();

    bool isCancelled() const { return m_state->cancelled; }
    void cancel() const;
    // Throws Cancelled when cancelled.
    void check() const;

    // Runs fn once, at cancellation (at once when already cancelled). The returned
    // id removes it again.
    quint64 onCancel(std::function<void()> fn) const;
    void removeOnCancel(quint64 id) const;

    // A token that is cancelled with this one, and may also be cancelled alone.
    CancelToken child() const;

    bool sameAs(const CancelToken &other) const { return m_state == other.m_state; }
    // Callbacks still waiting for cancellation (children included).
    size_t pendingCallbacks() const { return m_state->callbacks.size(); }

private:
    struct State {
        bool cancelled = false;
        quint64 nextId = 1;
        std::vector<std::pair<quint64, std::function<void()>>> callbacks;
        // A child's link back to its parent, cut when the child goes away.
        std::function<void()> detach;
        ~State()
        {
            if (detach)
                detach();
        }
    };
    std::shared_ptr<State> m_state;
};

// Holds the token of the task that currently occupies it: renew() cancels the
// previous task's token and hands out a fresh one.
class TaskSlot {
public:
    TaskSlot() = default;
    TaskSlot(const TaskSlot &) = delete;
    TaskSlot &operator=(const TaskSlot &) = delete;
    ~TaskSlot() { cancel(); }

    CancelToken renew();
    void cancel();
    // True while token is the slot's current token and not cancelled.
    bool isCurrent(const CancelToken &token) const;
    bool isActive() const { return m_token && !m_token->isCancelled(); }

private:
    std::optional<CancelToken> m_token;
};

// Removes a cancel callback when leaving scope.
class CancelRegistration {
public:
    CancelRegistration(const CancelToken &token, std::function<void()> fn)
        : m_token(token), m_id(token.onCancel(std::move(fn)))
    {
    }
    ~CancelRegistration() { m_token.removeOnCancel(m_id); }
    CancelRegistration(const CancelRegistration &) = delete;
    CancelRegistration &operator=(const CancelRegistration &) = delete;

private:
    CancelToken m_token;
    quint64 m_id;
};

// Waits for reply to finish; cancelling the token aborts it and throws Cancelled.
QCoro::Task<void> awaitFinished(QNetworkReply *reply, CancelToken token);

// Sleeps; cancelling the token ends the wait early with Cancelled.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken token);

// Races work against a timer. When the timer wins, the work's token is cancelled
// (which aborts its transfers) and TimedOut is thrown; cancelling `parent`
// cancels the work too, and Cancelled is thrown.
template <class T>
QCoro::Task<T> withTimeout(std::chrono::milliseconds limit,
                           std::function<QCoro::Task<T>(CancelToken)> work,
                           CancelToken parent = CancelToken())
{
    const CancelToken token = parent.child();
    auto timedOut = std::make_shared<bool>(false);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [token, timedOut] {
        *timedOut = true;
        token.cancel();
    });
    timer.start(limit);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work(token);
            co_return;
        } else {
            co_return co_await work(token);
        }
    } catch (const Cancelled &) {
        if (*timedOut && !parent.isCancelled())
            throw TimedOut();
        throw;
    }
}

} // namespace core
