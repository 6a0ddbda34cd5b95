#pragma once
// A URL request value, its reply, and a "URL session": one QNetworkAccessManager
// with a per-request (idle) time-out and a total time-out of its own.
// Redirects are never followed: a 3xx reply reaches the caller as it is.

#include "core/Async.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QThread;

namespace core {

// Query items in the order they are sent.
using QueryItems = QList<std::pair<QString, QString>>;

// url with its query replaced by items, in order, every name and value fully
// percent-encoded: only unreserved characters stay as they are, so "+", "&",
// "=" and spaces are escaped too. An empty value is still sent; no items
// clears the query.
QUrl withQueryItems(QUrl url, const QueryItems &items);

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Idle time-out of this request; the session's when absent.
    std::optional<std::chrono::milliseconds> timeout;

    HttpRequest() = default;
    explicit HttpRequest(QUrl u, QByteArray m = "GET") : url(std::move(u)), method(std::move(m)) {}

    // Sets a header, replacing any value of the same name (case-insensitive).
    void setHeader(const QByteArray &name, const QByteArray &value);
    std::optional<QByteArray> header(const QByteArray &name) const;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QUrl url;

    // First value of a header, case-insensitive.
    std::optional<QByteArray> header(const QByteArray &name) const;
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

// A transfer that ended without an HTTP reply (no connection, reset, TLS...).
class TransferError : public std::runtime_error {
public:
    TransferError(QNetworkReply::NetworkError code, const QString &detail);
    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

// Called with the reply as soon as the transfer starts, so a caller can watch it
// (read a redirect's target, follow progress).
using TransferHook = std::function<void(QNetworkReply *)>;

class UrlSession : public QObject {
    Q_OBJECT
public:
    struct Config {
        std::chrono::milliseconds requestTimeout{60000};
        // Total time of one transfer; 0 means none.
        std::chrono::milliseconds resourceTimeout{0};
        // The transfers run on a thread of the session's own. Qt starts a
        // request with a body, and hands the body over, through its owner
        // thread's event loop: on the GUI thread that waits behind a paint.
        // Such a session takes no TransferHook.
        bool ownThread = false;
    };

    explicit UrlSession(Config config, QObject *parent = nullptr);
    ~UrlSession() override;

    const Config &config() const { return m_config; }
    // Lives on the session's own thread when it has one.
    QNetworkAccessManager *manager() const { return m_manager; }
    // Drops the kept-alive connections (on the manager's thread).
    void clearConnectionCache();

    // For the end of the program, when nothing waits on a transfer any more:
    // ends the session's threads as its destruction would, its own thread
    // (transfers still running there end as given up) and the transfer thread
    // Qt starts for its manager. A session with a thread of its own gives up
    // every later transfer; one on the caller's thread starts Qt's again.
    void end();
    // Ends every session there is. Runs as the application object goes, so
    // that the sessions kept for the whole process leave no thread running.
    static void endAll();

    // Sends request and returns its reply whatever the status. Throws TransferError,
    // TimedOut (idle or total time-out) and Cancelled.
    QCoro::Task<HttpReply> data(HttpRequest request, CancelToken token = CancelToken(),
                                TransferHook hook = {});

private:
    QCoro::Task<HttpReply> dataOnOwnThread(HttpRequest request, CancelToken token);

    Config m_config;
    QNetworkAccessManager *m_manager; // null once its own thread has ended
    QThread *m_thread = nullptr;
};

} // namespace core
