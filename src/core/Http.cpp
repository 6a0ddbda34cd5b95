#include "core/Http.h"

#include "core/ApplicationEnd.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <coroutine>
#include <memory>

namespace core {

namespace {

std::optional<QByteArray> findHeader(const QList<std::pair<QByteArray, QByteArray>> &headers,
                                     const QByteArray &name)
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

QNetworkRequest toQt(const HttpRequest &request, std::chrono::milliseconds sessionTimeout)
{
    QNetworkRequest qreq(request.url);
    for (const auto &[name, value] : request.headers)
        qreq.setRawHeader(name, value);
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const auto idle = request.timeout.value_or(sessionTimeout);
    if (idle.count() > 0)
        qreq.setTransferTimeout(int(idle.count()));
    return qreq;
}

QNetworkReply *send(QNetworkAccessManager *manager, const QNetworkRequest &qreq, const HttpRequest &request)
{
    QNetworkReply *reply = request.body.isEmpty() && request.method == "GET"
                               ? manager->get(qreq)
                               : manager->sendCustomRequest(qreq, request.method, request.body);
    // Named for the stall monitor, which lists a reply's work (and the
    // awaiting task's, see awaitFinished) under its receiver's name. The path
    // only: a query may carry what no log should hold.
    reply->setObjectName(QString::fromLatin1(request.method) + u' ' + request.url.path());
    return reply;
}

// How a finished transfer ended, read off its reply.
struct Outcome {
    bool totalTimedOut = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QVariant status;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QUrl url;
};

Outcome outcomeOf(QNetworkReply *reply, bool totalTimedOut)
{
    Outcome o;
    o.totalTimedOut = totalTimedOut;
    o.error = reply->error();
    o.errorString = reply->errorString();
    o.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->isOpen()) // an aborted reply is closed
        o.body = reply->readAll();
    o.headers = reply->rawHeaderPairs();
    o.url = reply->url();
    return o;
}

HttpReply replyOf(Outcome o)
{
    // An abort that we did not ask for is a time-out firing (the caller's
    // token.check() passed).
    if (o.totalTimedOut || o.error == QNetworkReply::OperationCanceledError ||
        o.error == QNetworkReply::TimeoutError)
        throw TimedOut();
    // Below 200 are connection and proxy failures, even after a status arrived
    // (a body cut off midway is no reply). Qt turns only statuses from 400 up
    // into errors: an error beside a lower status is a body that could not be
    // read (a broken compressed stream), not the server's answer.
    if (o.error != QNetworkReply::NoError &&
        (int(o.error) < 200 || !o.status.isValid() || o.status.toInt() < 400))
        throw TransferError(o.error, o.errorString);

    HttpReply out;
    out.status = o.status.toInt();
    out.body = std::move(o.body);
    out.headers = std::move(o.headers);
    out.url = std::move(o.url);
    return out;
}

// What the caller's thread keeps of a transfer on a session's own thread.
struct ThreadedTransfer {
    std::optional<Outcome> outcome;
    bool gone = false; // no outcome will come
    std::coroutine_handle<> waiter;

    void arrive(std::optional<Outcome> o)
    {
        if (o)
            outcome = std::move(o);
        else
            gone = true;
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};

// Awaited as a named value (GCC 12 copies temporaries made in a co_await).
class Arrival {
public:
    explicit Arrival(ThreadedTransfer *transfer) : m_transfer(transfer) {}
    bool await_ready() const { return m_transfer->outcome || m_transfer->gone; }
    void await_suspend(std::coroutine_handle<> handle) { m_transfer->waiter = handle; }
    void await_resume() const {}

private:
    ThreadedTransfer *m_transfer;
};

// The session thread's side of a transfer. It reports to the caller's thread
// once: the outcome, or, when it is dropped without one (its start never ran,
// its reply went with the manager), that the transfer is gone.
class TransferSide {
public:
    TransferSide(QObject *home, std::shared_ptr<ThreadedTransfer> transfer)
        : m_home(home), m_transfer(std::move(transfer))
    {
    }
    TransferSide(const TransferSide &) = delete;
    TransferSide &operator=(const TransferSide &) = delete;
    ~TransferSide() { report(std::nullopt); }

    void report(std::optional<Outcome> outcome)
    {
        if (std::exchange(m_reported, true))
            return;
        QMetaObject::invokeMethod(
            m_home, [transfer = m_transfer, outcome = std::move(outcome)]() mutable { transfer->arrive(std::move(outcome)); },
            Qt::QueuedConnection);
    }

    std::atomic<bool> cancelled{false};
    QPointer<QNetworkReply> reply; // the session's thread only

private:
    QObject *m_home; // on the caller's thread; outlives the session's thread
    std::shared_ptr<ThreadedTransfer> m_transfer;
    bool m_reported = false; // the session's thread only
};

// Every session that exists, for endAll().
struct Sessions {
    QMutex mutex;
    QList<UrlSession *> all;
};

Sessions &sessions()
{
    static Sessions *s = new Sessions; // never destroyed: sessions may outlive statics
    return *s;
}

} // namespace

QUrl withQueryItems(QUrl url, const QueryItems &items)
{
    if (items.isEmpty()) {
        url.setQuery(QString());
        return url;
    }
    QByteArray encoded;
    for (const auto &[name, value] : items) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

std::optional<QByteArray> HttpReply::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

TransferError::TransferError(QNetworkReply::NetworkError code, const QString &detail)
    : std::runtime_error(detail.toStdString()), m_code(code)
{
}

UrlSession::UrlSession(Config config, QObject *parent)
    : QObject(parent), m_config(config), m_manager(new QNetworkAccessManager(config.ownThread ? nullptr : this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    if (config.ownThread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("UrlSession"));
        m_manager->moveToThread(m_thread);
        // Deleted on its thread as that ends, with the replies still running.
        connect(m_thread, &QThread::finished, m_manager, &QObject::deleteLater);
        m_thread->start();
    }
    Sessions &s = sessions();
    const QMutexLocker locker(&s.mutex);
    // Most sessions live as long as the process and are never destroyed:
    // their threads are ended while the application object still exists.
    core::endWithApplication(&UrlSession::endAll);
    s.all.append(this);
}

UrlSession::~UrlSession()
{
    {
        Sessions &s = sessions();
        const QMutexLocker locker(&s.mutex);
        s.all.removeOne(this);
    }
    // The manager, and Qt's transfer thread with it, goes with this object.
    if (m_thread)
        end();
}

void UrlSession::end()
{
    if (!m_thread) {
        // Qt's transfer thread of the manager ends with its connections.
        m_manager->clearConnectionCache();
        return;
    }
    if (!m_manager)
        return;
    // The replies go with the manager, on its thread; each tells its waiting
    // task it is gone, which the posted events below deliver.
    m_thread->quit();
    m_thread->wait();
    m_manager = nullptr;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void UrlSession::endAll()
{
    QList<UrlSession *> all;
    {
        Sessions &s = sessions();
        const QMutexLocker locker(&s.mutex);
        all = s.all;
    }
    for (UrlSession *session : all)
        if (session->thread() == QThread::currentThread())
            session->end();
}

void UrlSession::clearConnectionCache()
{
    if (!m_manager)
        return;
    QMetaObject::invokeMethod(m_manager, &QNetworkAccessManager::clearConnectionCache,
                              m_thread ? Qt::BlockingQueuedConnection : Qt::DirectConnection);
}

QCoro::Task<HttpReply> UrlSession::data(HttpRequest request, CancelToken token, TransferHook hook)
{
    token.check();
    if (m_thread && !m_manager)
        throw Cancelled(); // its thread has ended: nothing is sent any more
    if (m_thread) {
        Q_ASSERT(!hook);
        co_return co_await dataOnOwnThread(std::move(request), std::move(token));
    }

    QNetworkReply *reply = send(m_manager, toQt(request, m_config.requestTimeout), request);
    // Deleted when this ends, unless its session deleted it already.
    const auto owner = qScopeGuard([guard = QPointer<QNetworkReply>(reply)] {
        if (guard)
            guard->deleteLater();
    });
    if (hook)
        hook(reply);

    bool totalTimedOut = false;
    QTimer total;
    total.setObjectName(QStringLiteral("transferTimeout"));
    if (m_config.resourceTimeout.count() > 0) {
        total.setSingleShot(true);
        connect(&total, &QTimer::timeout, reply, [&totalTimedOut, reply] {
            totalTimedOut = true;
            reply->abort();
        });
        total.start(m_config.resourceTimeout);
    }

    co_await awaitFinished(reply, token);
    total.stop();
    co_return replyOf(outcomeOf(reply, totalTimedOut));
}

QCoro::Task<HttpReply> UrlSession::dataOnOwnThread(HttpRequest request, CancelToken token)
{
    auto transfer = std::make_shared<ThreadedTransfer>();
    auto side = std::make_shared<TransferSide>(this, transfer);
    const std::weak_ptr<TransferSide> weakSide = side;
    // Runs on the session's thread: sends, and reports once the reply finishes.
    auto start = [manager = m_manager, side, qreq = toQt(request, m_config.requestTimeout), request,
                  total = m_config.resourceTimeout] {
        if (side->cancelled)
            return; // reported as gone when dropped
        QNetworkReply *reply = send(manager, qreq, request);
        side->reply = reply;
        auto totalTimedOut = std::make_shared<bool>(false);
        if (total.count() > 0) {
            auto *timer = new QTimer(reply);
            timer->setObjectName(QStringLiteral("transferTimeout"));
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, reply, [reply, totalTimedOut] {
                *totalTimedOut = true;
                reply->abort();
            });
            timer->start(total);
        }
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, side, totalTimedOut] {
            side->report(outcomeOf(reply, *totalTimedOut));
            reply->deleteLater();
        });
    };
    side.reset();
    QMetaObject::invokeMethod(m_manager, std::move(start), Qt::QueuedConnection);

    {
        CancelRegistration abortOnCancel(token, [manager = m_manager, weakSide] {
            const std::shared_ptr<TransferSide> side = weakSide.lock();
            if (!side)
                return;
            side->cancelled = true;
            QMetaObject::invokeMethod(
                manager,
                [weakSide] {
                    const std::shared_ptr<TransferSide> s = weakSide.lock();
                    if (s && s->reply && s->reply->isRunning())
                        s->reply->abort();
                },
                Qt::QueuedConnection);
        });
        Arrival arrival(transfer.get());
        co_await arrival;
    }
    token.check();
    if (transfer->gone)
        throw Cancelled(); // gone with its session: the work was given up
    co_return replyOf(std::move(*transfer->outcome));
}

} // namespace core
