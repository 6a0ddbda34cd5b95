#include "dataservice/LocalFileServer.h"

#include "core/Log.h"
#include "dataservice/LocalFileRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char logPrefix[] = "LocalFileServer: ";
constexpr int retryMs = 2000;
// A client gets this long to send its whole request head.
constexpr int headTimeoutMs = 10000;
// After the answer, how long the peer gets to close its side.
constexpr int lingerMs = 5000;
// Bodies go from the file to the socket in the kernel (sendfile), at most this
// much per call and per turn of the event loop, so a whole-file GET never holds
// the file in memory and one client cannot starve the others.
constexpr qint64 sendfileBytes = 1 << 20;
constexpr qint64 turnBytes = 8 << 20;

using Tokens = QHash<QString, QUrl>;

// One accepted connection: collects the head, answers once, then closes. It
// works on the raw descriptor so bodies can be sent with sendfile.
class Connection : public QObject {
public:
    Connection(int fd, const Tokens &byToken, QObject *parent)
        : QObject(parent), m_fd(fd), m_byToken(byToken), m_read(fd, QSocketNotifier::Read),
          m_write(fd, QSocketNotifier::Write)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_write.setEnabled(false);
        connect(&m_read, &QSocketNotifier::activated, this, &Connection::onReadable);
        connect(&m_write, &QSocketNotifier::activated, this, &Connection::send);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Connection::close);
        m_timer.start(headTimeoutMs);
    }

    ~Connection() override
    {
        // Off before the descriptor closes: the number may be reused at once.
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        if (m_file >= 0)
            ::close(m_file);
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    enum class Phase { head, answering, lingering, closed };

    void onReadable()
    {
        char buffer[16 * 1024];
        // A bounded number of reads per turn, so a flooding client cannot hold
        // the server's thread.
        for (int reads = 0; reads < 16 && m_phase != Phase::closed; ++reads) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                // End of stream or an error: before a whole head there is
                // nothing to answer; while answering the client has only
                // stopped sending.
                if (m_phase == Phase::answering && n == 0)
                    m_read.setEnabled(false);
                else
                    close();
                return;
            }
            if (m_phase != Phase::head)
                continue; // whatever follows the head is ignored
            switch (m_head.feed(QByteArrayView(buffer, n))) {
            case localfile::HeadCollector::Status::needMore:
                break;
            case localfile::HeadCollector::Status::tooLarge:
                close();
                return;
            case localfile::HeadCollector::Status::complete:
                m_timer.stop();
                m_phase = Phase::answering;
                answer(m_head.head());
                break;
            }
        }
    }

    void answer(const QByteArray &head)
    {
        const auto request = localfile::parseRequestHead(head);
        if (!request)
            return respond(400);
        const auto file = m_byToken.constFind(request->token);
        if (file == m_byToken.constEnd())
            return respond(404);
        const QString path = file->toLocalFile();
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists())
            return respond(500);

        const localfile::Answer plan = localfile::planAnswer(*request, info.size());
        if (!plan.hasBody)
            return respond(plan.status, plan.headers);

        // Only a regular file is served: a pipe or a device could stall the
        // server's one thread.
        m_file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (m_file < 0 || ::fstat(m_file, &st) != 0 || !S_ISREG(st.st_mode))
            return respond(500);
        m_offset = plan.first;
        m_remaining = plan.bodyLength();
        respond(plan.status, plan.headers);
    }

    void respond(int status, const localfile::Headers &headers = {})
    {
        if (status != 200 && status != 206)
            m_remaining = 0;
        m_out = localfile::responseHead(status, headers);
        send();
    }

    // Sends what is left of the head, then of the body; waits for the socket
    // whenever it is full.
    void send()
    {
        m_write.setEnabled(false);
        while (m_sent < m_out.size()) {
            const int more = m_remaining > 0 ? MSG_MORE : 0;
            const ssize_t n = ::send(m_fd, m_out.constData() + m_sent, size_t(m_out.size() - m_sent),
                                     MSG_NOSIGNAL | more);
            if (n >= 0) {
                m_sent += n;
            } else if (errno != EINTR) {
                return waitOrClose();
            }
        }
        for (qint64 budget = turnBytes; m_remaining > 0; ) {
            if (budget <= 0) {
                m_write.setEnabled(true); // go on at the next turn
                return;
            }
            const ssize_t n = ::sendfile(m_fd, m_file, &m_offset, size_t(qMin(m_remaining, sendfileBytes)));
            if (n > 0) {
                m_remaining -= n;
                budget -= n;
            } else if (n == 0) {
                // The file shrank under us: cut the body short so the client
                // sees it is incomplete.
                return close();
            } else if (errno != EINTR) {
                return waitOrClose();
            }
        }
        finish();
    }

    void waitOrClose()
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            m_write.setEnabled(true);
        else
            close();
    }

    // The whole answer is out: close the sending side and give the peer a
    // moment to close its own, so no late byte of it turns the close into a reset.
    void finish()
    {
        if (m_file >= 0) {
            ::close(m_file);
            m_file = -1;
        }
        ::shutdown(m_fd, SHUT_WR);
        if (!m_read.isEnabled())
            return close();
        m_phase = Phase::lingering;
        m_timer.start(lingerMs);
    }

    void close()
    {
        if (m_phase == Phase::closed)
            return;
        m_phase = Phase::closed;
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        m_timer.stop();
        deleteLater();
    }

    int m_fd;
    const Tokens &m_byToken;
    QSocketNotifier m_read;
    QSocketNotifier m_write;
    QTimer m_timer;
    Phase m_phase = Phase::head;
    localfile::HeadCollector m_head;
    QByteArray m_out;
    qsizetype m_sent = 0;
    int m_file = -1;
    off_t m_offset = 0;
    qint64 m_remaining = 0;
};

// Hands each accepted descriptor over without wrapping it in a socket object.
class Listener : public QTcpServer {
public:
    Listener(std::function<void(int)> onAccepted, QObject *parent)
        : QTcpServer(parent), m_onAccepted(std::move(onAccepted))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_onAccepted(int(descriptor)); }

private:
    std::function<void(int)> m_onAccepted;
};

} // namespace

class LocalFileServer::Worker : public QObject {
public:
    explicit Worker(quint16 port) : m_port(port) {}

    // Listens on 127.0.0.1: the port of the addresses already handed out
    // first, so they stay valid, then the fixed port, then (another program
    // holds it) a free one, which the data service reaches as well. Failure
    // and recovery are logged once each, not at every retry.
    bool ensureListening()
    {
        if (m_listener && m_listener->isListening())
            return true;
        if (m_listener)
            m_listener->deleteLater();
        m_listener = new Listener([this](int fd) { new Connection(fd, m_byToken, this); }, this);
        connect(m_listener, &QTcpServer::acceptError, this, [this] { listenerFailed(m_listener->errorString()); });
        QList<quint16> ports;
        if (m_bound)
            ports << m_bound;
        if (m_port && m_port != m_bound)
            ports << m_port;
        ports << 0;
        QString firstError;
        for (const quint16 port : ports) {
            if (m_listener->listen(QHostAddress::LocalHost, port))
                break;
            if (firstError.isEmpty())
                firstError = m_listener->errorString();
        }
        if (!m_listener->isListening()) {
            listenerFailed(firstError);
            return false;
        }
        const quint16 bound = m_listener->serverPort();
        if (m_failed || bound != m_bound) {
            if (m_port && bound != m_port)
                core::log(logPrefix, QStringLiteral("port %1 is not available (%2); listening on 127.0.0.1:%3")
                                         .arg(m_port)
                                         .arg(firstError)
                                         .arg(bound));
            else
                core::log(logPrefix, QStringLiteral("listening on 127.0.0.1:%1").arg(bound));
        }
        m_failed = false;
        m_bound = bound;
        return true;
    }

    // The file's address, only while the listener is bound: an address whose
    // port no one of ours holds would send the data service's requests to
    // whoever does.
    std::optional<QString> registerFile(const QUrl &file)
    {
        if (!ensureListening())
            return std::nullopt;
        const QString key = QDir::cleanPath(file.toLocalFile());
        auto found = m_byPath.constFind(key);
        QString token;
        if (found != m_byPath.constEnd()) {
            token = *found;
        } else {
            token = localfile::newToken();
            m_byToken.insert(token, file);
            m_byPath.insert(key, token);
        }
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_bound).arg(token);
    }

    quint16 port() const { return m_listener && m_listener->isListening() ? m_bound : 0; }

    // Closes the listener and every connection.
    void shutdown()
    {
        const QObjectList listenersAndConnections = children();
        qDeleteAll(listenersAndConnections);
    }

private:
    void listenerFailed(const QString &error)
    {
        if (!m_failed)
            core::log(logPrefix, QStringLiteral("listener failed: %1 \u2014 retrying in 2 s").arg(error));
        m_failed = true;
        if (m_listener)
            m_listener->close();
        if (m_retryPending)
            return;
        m_retryPending = true;
        QTimer::singleShot(retryMs, this, [this] {
            m_retryPending = false;
            ensureListening();
        });
    }

    const quint16 m_port;
    quint16 m_bound = 0; // the port of the addresses handed out
    bool m_failed = false;
    bool m_retryPending = false;
    QPointer<QTcpServer> m_listener;
    Tokens m_byToken;
    QHash<QString, QString> m_byPath; // standardized path -> token
};

LocalFileServer &LocalFileServer::shared()
{
    static LocalFileServer *instance = [] {
        auto *server = new LocalFileServer(defaultPort);
        // Never released, but its thread must not outlive the application object.
        qAddPostRoutine([] { shared().stop(); });
        return server;
    }();
    return *instance;
}

LocalFileServer::LocalFileServer(quint16 port)
    : m_thread(std::make_unique<QThread>()), m_worker(new Worker(port))
{
    m_thread->setObjectName(QStringLiteral("LocalFileServer"));
    m_worker->moveToThread(m_thread.get());
    // sendfile to a peer that has gone raises SIGPIPE in the sending thread;
    // blocked there, the call just fails with EPIPE.
    QObject::connect(m_thread.get(), &QThread::started, m_worker, [] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    }, Qt::DirectConnection);
    m_thread->start();
}

LocalFileServer::~LocalFileServer()
{
    stop();
    delete m_worker;
}

void LocalFileServer::stop()
{
    if (!m_thread->isRunning())
        return;
    // The worker comes over to this thread, so a late registration still works.
    onQueue([w = m_worker, here = QThread::currentThread()] {
        w->shutdown();
        w->moveToThread(here);
    });
    m_thread->quit();
    m_thread->wait();
}

template <class F> std::invoke_result_t<F> LocalFileServer::onQueue(F fn) const
{
    // Once the thread has ended, the worker lives on the stopping thread.
    if (!m_thread->isRunning() || QThread::currentThread() == m_thread.get())
        return fn();
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        QMetaObject::invokeMethod(m_worker, std::move(fn), Qt::BlockingQueuedConnection);
    } else {
        std::invoke_result_t<F> result{};
        QMetaObject::invokeMethod(m_worker, std::move(fn), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

void LocalFileServer::start()
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->ensureListening(); }, Qt::QueuedConnection);
}

std::optional<QString> LocalFileServer::url(const QUrl &file)
{
    return onQueue([w = m_worker, file] { return w->registerFile(file); });
}

LocalFileServer::OpenError::OpenError(const QString &reason)
    : std::runtime_error(reason.toStdString()), m_reason(reason)
{
}

std::unique_ptr<QFile> LocalFileServer::openFile(const QUrl &file)
{
    if (!file.isLocalFile())
        throw OpenError(QStringLiteral("Not a local file."));
    const QString path = file.toLocalFile();
    // QFile would open a folder on some systems; a folder is never a source.
    if (QFileInfo(path).isDir())
        throw OpenError(QStringLiteral("Is a directory."));
    auto handle = std::make_unique<QFile>(path);
    if (!handle->open(QIODevice::ReadOnly))
        throw OpenError(handle->errorString());
    return handle;
}

quint16 LocalFileServer::port() const
{
    return onQueue([w = m_worker] { return w->port(); });
}
