#pragma once
// Serves files opened from disk to the genome data service: HTTP/1.1 on the
// loopback interface, GET and HEAD of registered files under random tokens,
// one byte range per request, one request per connection.
//
// The server has a thread of its own: the listener, the connections, request
// handling, file reads and the token tables all live there, and registering a
// file is a blocking call onto it, so the tables are touched only there.

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class QFile;
class QThread;
class QUrl;

class LocalFileServer {
public:
    static constexpr quint16 defaultPort = 56232;

    // A file that could not be opened for reading, with the system's reason.
    class OpenError : public std::runtime_error {
    public:
        explicit OpenError(const QString &reason);
        const QString &reason() const { return m_reason; }

    private:
        QString m_reason;
    };

    // The application's server on the default port, created on first use; it
    // serves until the application object goes away.
    static LocalFileServer &shared();

    // port 0 listens on a free port chosen by the system.
    explicit LocalFileServer(quint16 port = defaultPort);
    ~LocalFileServer();
    LocalFileServer(const LocalFileServer &) = delete;
    LocalFileServer &operator=(const LocalFileServer &) = delete;

    // Queues the listener's start and returns at once. The listener takes the
    // given port, else (another program holds it) a free port on 127.0.0.1.
    // One that cannot listen at all, or fails later, is started again 2 s later.
    void start();

    // Registers the file (once per standardized path) and returns its address,
    // "http://127.0.0.1:" + port + "/" + token, with the port the listener is
    // bound to. Nothing while no listener can be bound (one is tried at once),
    // so no address ever points at a port that another program holds. The
    // file is not checked.
    std::optional<QString> url(const QUrl &file);

    // Opens a local file for reading only, as a test that the application may
    // read it; the caller closes it. A folder, a missing or an unreadable file,
    // or a URL that names no local file throws OpenError.
    static std::unique_ptr<QFile> openFile(const QUrl &file);

    // The port the listener is bound to, that of the addresses; 0 while none is.
    quint16 port() const;

private:
    class Worker;

    // Runs fn on the server's thread and waits for its result.
    template <class F> std::invoke_result_t<F> onQueue(F fn) const;
    void stop();

    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr;
};
