#include "core/Async.h"

#include <QPointer>
#include <QCoroTimer>
#include <QNetworkReply>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace core {

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // Callbacks may remove or add callbacks; run a snapshot.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    for (auto &[id, fn] : callbacks)
        fn();
}

void CancelToken::check() const
{
    if (m_state->cancelled)
        throw Cancelled();
}

quint64 CancelToken::onCancel(std::function<void()> fn) const
{
    const quint64 id = m_state->nextId++;
    if (m_state->cancelled) {
        fn();
        return id;
    }
    m_state->callbacks.emplace_back(id, std::move(fn));
    return id;
}

void CancelToken::removeOnCancel(quint64 id) const
{
    auto &cbs = m_state->callbacks;
    cbs.erase(std::remove_if(cbs.begin(), cbs.end(), [id](const auto &p) { return p.first == id; }),
              cbs.end());
}

CancelToken CancelToken::child() const
{
    CancelToken child;
    // The parent holds the child weakly, and only until either is cancelled or
    // the child is gone, so short-lived children do not pile up on a long-lived
    // parent.
    std::weak_ptr<State> weakChild = child.m_state;
    const quint64 id = onCancel([weakChild] {
        if (auto s = weakChild.lock()) {
            CancelToken t;
            t.m_state = s;
            t.cancel();
        }
    });
    std::weak_ptr<State> weakParent = m_state;
    auto unlink = [weakParent, id] {
        if (auto s = weakParent.lock()) {
            CancelToken t;
            t.m_state = s;
            t.removeOnCancel(id);
        }
    };
    child.onCancel(unlink);
    child.m_state->detach = unlink;
    return child;
}

CancelToken TaskSlot::renew()
{
    cancel();
    m_token = CancelToken();
    return *m_token;
}

void TaskSlot::cancel()
{
    if (m_token)
        m_token->cancel();
}

bool TaskSlot::isCurrent(const CancelToken &token) const
{
    return m_token && !token.isCancelled() && m_token->sameAs(token);
}

namespace {

// Waits for a reply's finished signal, or for the reply to be deleted
// unfinished, and resumes on a later turn of the event loop. The resumption is
// queued on an object of the waiting coroutine, not on the reply: QCoro's
// awaiter queues it on the reply, and a reply deleted before the queued call
// runs (its session going away right after cancelling it) dropped the call and
// left the coroutine waiting for ever.
class ReplyDone {
public:
    explicit ReplyDone(QNetworkReply *reply) : m_reply(reply) {}

    bool await_ready() const { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_context = std::make_unique<QObject>();
        QObject *context = m_context.get();
        // The task resumes on this object: the stall monitor names what it
        // does then after the reply it waited for.
        if (const QString name = m_reply->objectName(); !name.isEmpty())
            context->setObjectName(QStringLiteral("after ") + name);
        // Both connections go at the first of the two signals.
        auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        const auto resume = [context, connections, handle] {
            QObject::disconnect(connections->first);
            QObject::disconnect(connections->second);
            QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        connections->first = QObject::connect(m_reply, &QNetworkReply::finished, context, resume);
        connections->second = QObject::connect(m_reply, &QObject::destroyed, context, resume);
    }
    void await_resume() const {}

private:
    QNetworkReply *m_reply;
    std::unique_ptr<QObject> m_context; // lives as long as the wait
};

} // namespace

QCoro::Task<void> awaitFinished(QNetworkReply *reply, CancelToken token)
{
    QPointer<QNetworkReply> guard(reply);
    CancelRegistration abortOnCancel(token, [guard] {
        if (guard && guard->isRunning())
            guard->abort();
    });
    if (!reply->isFinished())
        co_await ReplyDone(reply);
    token.check();
    if (!guard)
        throw Cancelled(); // deleted with its session: the work was given up
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancelToken token)
{
    token.check();
    QTimer timer;
    timer.setObjectName(QStringLiteral("sleepFor"));
    timer.setSingleShot(true);
    // Pauses are part of behaviour (repeat back-offs, debounces): no coarse early firing.
    timer.setTimerType(Qt::PreciseTimer);
    CancelRegistration stopOnCancel(token, [&timer] {
        // Fire at once so the await below resumes.
        timer.start(0);
    });
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
    token.check();
}

} // namespace core
