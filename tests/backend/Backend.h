#pragma once
// The local back end: a real HTTP server on 127.0.0.1 that stands in for the
// cloud back end and the genome data service. Tests script its routes and read
// the log of what it received; the devcloud program serves demo data from it.
//
// It runs on threads of its own; every method may be called from the test's
// (GUI) thread at any time.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace backend {

struct QueryItem {
    QByteArray rawName;  // as it stood in the request target
    QByteArray rawValue; // still percent-encoded
    QString name;        // decoded ("+" stays "+")
    QString value;
};

struct Request {
    QByteArray method;
    QByteArray rawPath;  // the request target as sent: path and query
    QString path;        // the decoded path without the query
    QList<QueryItem> query; // in the order sent
    QList<std::pair<QByteArray, QByteArray>> headers; // by name (httplib keeps no order)
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const; // case-insensitive
    std::optional<QString> queryValue(const QString &name) const;   // first item of that name
};

struct Reply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0}; // before the reply is written

    static Reply json(const QByteArray &body, int status = 200);
    static Reply text(const QByteArray &body, int status);
    static Reply empty(int status);
    Reply &withHeader(const QByteArray &name, const QByteArray &value);
    Reply &after(std::chrono::milliseconds d);
};

using Handler = std::function<Reply(const Request &)>;

// The content coding of a reply body, as a production service would choose it:
// only text and JSON, only bodies large enough to gain, only where it pays
// (JSON records shrink to a seventh; base64 tile data by a quarter, which
// costs both ends more time than it saves) and at a fast level (brotli's
// default quality takes 40 s on the largest record).
struct ContentCoding {
    QByteArray name; // "br", "gzip"; empty: sent as it is
    int level = 0;   // brotli quality or zlib level
    bool operator==(const ContentCoding &) const = default;
};

// Bodies smaller than this go out uncompressed: the saving is a few packets.
inline constexpr qsizetype minCompressedBody = 64 * 1024;

ContentCoding chooseContentCoding(const QByteArray &acceptEncoding, const QByteArray &contentType,
                                  const QByteArray &body);
// The body in that coding; nothing when the coder fails.
std::optional<QByteArray> encodeBody(const QByteArray &body, const ContentCoding &coding);

class Server {
public:
    // Starts listening on 127.0.0.1: port 0 picks a free one.
    explicit Server(int port = 0);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    int port() const;
    QUrl baseUrl() const; // "http://127.0.0.1:<port>"

    // Scripted replies for one method and path: each request takes the next
    // reply of the sequence, and the last one repeats ("401, then 200").
    void script(const QByteArray &method, const QString &path, std::vector<Reply> sequence);
    // A computed reply for one method and path.
    void route(const QByteArray &method, const QString &path, Handler handler);
    // A computed reply for every path that matches pattern segment by segment,
    // "*" standing for any one non-empty segment ("/samples/*/shares"); tried
    // after exact routes and before prefixes.
    void routePattern(const QByteArray &method, const QString &pattern, Handler handler);
    // A computed reply for every path that begins with prefix (after exact routes).
    void routePrefix(const QByteArray &method, const QString &prefix, Handler handler);
    void clearRoutes();

    // Every request received, in arrival order.
    std::vector<Request> requests() const;
    std::vector<Request> requests(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    void clearLog();

    // Told of each request and its reply on the server's thread, once the
    // reply is made and before it is sent (devcloud saves its state there).
    void setObserver(std::function<void(const Request &, const Reply &)> observer);

    // Wakes every reply that is waiting out its delay, so shutdown is prompt.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The path's segments ("/a/b" gives "a", "b").
QStringList pathSegments(const QString &path);

// Parses the query part of a request target into items in order.
QList<QueryItem> parseQuery(const QByteArray &rawQuery);

} // namespace backend
