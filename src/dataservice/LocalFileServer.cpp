#include "dataservice/LocalFileServer.h"

#include "core/Log.h"
#include "dataservice/LocalFileRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

constexpr char logPrefix[] = "LocalFileServer: ";
constexpr int retryMs = 2000;
// A client gets this long to send its whole request head.
constexpr int headTimeoutMs = 10000;
// Bodies are read and sent in chunks of this size, with at most about two of
// them waiting in the socket, so a whole-file GET never holds the file.
constexpr qint64 chunkBytes = 512 * 1024;

using Tokens = QHash<QString, QUrl>;

// One accepted connection: collects the head, answers once, then closes.
class Connection : public QObject {
public:
    Connection(QTcpSocket *socket, const Tokens &byToken, QObject *parent)
        : QObject(parent), m_socket(socket), m_byToken(byToken)
    {
        m_socket->setParent(this);
        m_socket->setReadBufferSize(localfile::maxHeadBytes);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_headTimer.setSingleShot(true);
        connect(&m_headTimer, &QTimer::timeout, this, &Connection::drop);
        m_headTimer.start(headTimeoutMs);
        onReadyRead();
    }

    void drop()
    {
        m_socket->abort();
        deleteLater();
    }

private:
    void onReadyRead()
    {
        const QByteArray data = m_socket->read(m_socket->bytesAvailable());
        if (m_answered || data.isEmpty())
            return; // whatever follows the head is ignored
        switch (m_head.feed(data)) {
        case localfile::HeadCollector::Status::needMore:
            return;
        case localfile::HeadCollector::Status::tooLarge:
            drop();
            return;
        case localfile::HeadCollector::Status::complete:
            m_headTimer.stop();
            m_answered = true;
            answer(m_head.head());
            return;
        }
    }

    void answer(const QByteArray &head)
    {
        const auto request = localfile::parseRequestHead(head);
        if (!request)
            return sendHeadOnly(400);
        const auto file = m_byToken.constFind(request->token);
        if (file == m_byToken.constEnd())
            return sendHeadOnly(404);
        const QString path = file->toLocalFile();
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists())
            return sendHeadOnly(500);

        const localfile::Answer plan = localfile::planAnswer(*request, info.size());
        if (!plan.hasBody)
            return sendHeadOnly(plan.status, plan.headers);

        // Only regular files are opened: a pipe or device could stall the
        // server's one thread.
        m_file.setFileName(path);
        if (!info.isFile() || !m_file.open(QIODevice::ReadOnly))
            return sendHeadOnly(500);
        if (!m_file.seek(plan.first)) {
            m_file.close();
            return sendHeadOnly(500);
        }
        m_remaining = plan.bodyLength();
        m_socket->write(localfile::responseHead(plan.status, plan.headers));
        pump();
    }

    void sendHeadOnly(int status, const localfile::Headers &headers = {})
    {
        m_socket->write(localfile::responseHead(status, headers));
        m_socket->disconnectFromHost();
    }

    // Tops the socket's buffer up from the file until the span is sent.
    void pump()
    {
        if (!m_file.isOpen())
            return;
        while (m_remaining > 0 && m_socket->bytesToWrite() < chunkBytes) {
            const qint64 want = qMin(m_remaining, chunkBytes);
            m_chunk.resize(want);
            const qint64 got = m_file.read(m_chunk.data(), want);
            if (got <= 0) {
                // The file shrank or failed under us: cut the body short so the
                // client sees it is incomplete.
                m_file.close();
                drop();
                return;
            }
            m_socket->write(m_chunk.constData(), got);
            m_remaining -= got;
        }
        // No flush here: the socket writes as the peer takes the data and
        // reports each write through bytesWritten, which calls this again.
        if (m_remaining == 0) {
            m_file.close();
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket *m_socket;
    const Tokens &m_byToken;
    localfile::HeadCollector m_head;
    QTimer m_headTimer;
    bool m_answered = false;
    QFile m_file;
    QByteArray m_chunk;
    qint64 m_remaining = 0;
};

} // namespace

class LocalFileServer::Worker : public QObject {
public:
    explicit Worker(quint16 port) : m_port(port) {}

    void startListener()
    {
        if (m_listener)
            m_listener->deleteLater();
        m_listener = new QTcpServer(this);
        connect(m_listener, &QTcpServer::newConnection, this, &Worker::acceptConnections);
        connect(m_listener, &QTcpServer::acceptError, this,
                [this] { listenerFailed(m_listener->errorString()); });
        // With port 0, a restart asks for the port the addresses already carry.
        if (!m_listener->listen(QHostAddress::LocalHost, port()))
            return listenerFailed(m_listener->errorString());
        m_bound = m_listener->serverPort();
        core::log(logPrefix, QStringLiteral("listening on 127.0.0.1:%1").arg(m_bound));
    }

    QString registerFile(const QUrl &file)
    {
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
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(token);
    }

    quint16 port() const { return m_bound ? m_bound : m_port; }

    // Closes the listener and every connection.
    void shutdown()
    {
        delete m_listener;
        m_listener = nullptr;
        qDeleteAll(findChildren<Connection *>(Qt::FindDirectChildrenOnly));
    }

private:
    void listenerFailed(const QString &error)
    {
        core::log(logPrefix, QStringLiteral("listener failed: %1 \u2014 retrying in 2 s").arg(error));
        m_listener->close();
        QTimer::singleShot(retryMs, this, &Worker::startListener);
    }

    void acceptConnections()
    {
        while (QTcpSocket *socket = m_listener->nextPendingConnection())
            new Connection(socket, m_byToken, this);
    }

    const quint16 m_port;
    quint16 m_bound = 0;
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
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

LocalFileServer::~LocalFileServer() { stop(); }

void LocalFileServer::stop()
{
    if (!m_thread->isRunning())
        return;
    onQueue([w = m_worker] { w->shutdown(); });
    m_thread->quit();
    m_thread->wait();
}

template <class F> std::invoke_result_t<F> LocalFileServer::onQueue(F fn) const
{
    // Once the thread has ended, nothing else touches the worker.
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
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->startListener(); }, Qt::QueuedConnection);
}

QString LocalFileServer::url(const QUrl &file)
{
    return onQueue([w = m_worker, file] { return w->registerFile(file); });
}

quint16 LocalFileServer::port() const
{
    return onQueue([w = m_worker] { return w->port(); });
}
