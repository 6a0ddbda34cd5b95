/*
 * Answers HTTP requests on the loopback interface from route tables that can be changed while the
 * server runs. For each request a worker thread converts httplib's request, logs it, picks a reply
 * from the tables, shows that reply to the observer, waits out its delay and compresses the body
 * where that pays. The tables, the log, the observer and the stopping flag share one mutex.
 * Handlers and the observer are called with it released, so they may call back into the server,
 * but several workers can run them at the same time.
 */
#include "Backend.h"

#include <httplib.h>

#include <brotli/encode.h>
#include <zlib.h>

#include <QUrl>

#include <condition_variable>
#include <thread>

namespace backend {

namespace {

// Connections served at once: Qt keeps up to six per host for each of the
// program's network sessions, and a test may run several clients.
constexpr size_t maxConnections = 64;

// The first match wins. A header present with an empty value gives an empty array, not nullopt.
std::optional<QByteArray> findHeader(const QList<std::pair<QByteArray, QByteArray>> &headers,
                                     const QByteArray &name)
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

QString decodeComponent(const QByteArray &raw)
{
    // Query values are percent-decoded only: "+" stays "+".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

// Whether an Accept-Encoding value allows a coding ("br;q=0" refuses it).
bool offers(const QByteArray &acceptEncoding, const QByteArray &coding)
{
    for (const QByteArray &item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        if (parts.first().trimmed().toLower() != coding)
            continue;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray p = parts[i].trimmed().toLower();
            bool ok = false;
            if (p.startsWith("q=") && p.mid(2).toDouble(&ok) <= 0 && ok)
                return false;
        }
        return true;
    }
    return false;
}

bool compressible(const QByteArray &contentType)
{
    // Parameters are cut off first, so "application/json; charset=utf-8" counts as JSON. An empty
    // type still splits into one part, which keeps first() valid.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type.startsWith("text/") || type == "application/json";
}

// next counts the replies handed out and may run past the end of sequence; dispatch clamps it when
// it reads.
struct ScriptedRoute {
    std::vector<Reply> sequence;
    size_t next = 0;
};

} // namespace

std::optional<QByteArray> Request::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

// A name sent without a value ("?a") gives an empty string; nullopt means the name is absent.
std::optional<QString> Request::queryValue(const QString &name) const
{
    for (const QueryItem &item : query)
        if (item.name == name)
            return item.value;
    return std::nullopt;
}

Reply Reply::json(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return r;
}

Reply Reply::text(const QByteArray &body, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append({QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")});
    return r;
}

Reply Reply::empty(int status)
{
    Reply r;
    r.status = status;
    return r;
}

// Appends without replacing: a second Content-Type on a json() reply leaves both in the list, and
// findHeader sees the first. The result refers to this reply, so a chain begun on a temporary must
// be copied within the same expression.
Reply &Reply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

Reply &Reply::after(std::chrono::milliseconds d)
{
    delay = d;
    return *this;
}

// Brotli goes before gzip whenever both are allowed, whatever their q values. An empty name in the
// result means no compression.
ContentCoding chooseContentCoding(const QByteArray &acceptEncoding, const QByteArray &contentType,
                                  const QByteArray &body)
{
    if (body.size() < minCompressedBody || !compressible(contentType))
        return {};
    // The fastest level of each: within a few percent of the slow ones' size.
    ContentCoding coding;
    if (offers(acceptEncoding, "br"))
        coding = {"br", 1};
    else if (offers(acceptEncoding, "gzip"))
        coding = {"gzip", 1};
    else
        return {};
    // Worth it when a sample of the body shrinks to half or less.
    const QByteArray sample = QByteArray::fromRawData(body.constData(), std::min(body.size(), minCompressedBody));
    // The sample is a view of the first 64 KiB without a copy, valid only while body lives. The
    // size check above makes it exactly 65536 bytes, so a result of 32768 bytes passes and 32769
    // does not.
    const std::optional<QByteArray> encoded = encodeBody(sample, coding);
    if (!encoded || encoded->size() * 2 > sample.size())
        return {};
    return coding;
}

std::optional<QByteArray> encodeBody(const QByteArray &body, const ContentCoding &coding)
{
    const auto *in = reinterpret_cast<const uint8_t *>(body.constData());
    if (coding.name == "br") {
        // size is first the capacity of the buffer, then the length the encoder wrote. Zero means
        // that no bound can be given for this input.
        size_t size = BrotliEncoderMaxCompressedSize(size_t(body.size()));
        if (size == 0)
            return std::nullopt;
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        if (!BrotliEncoderCompress(coding.level, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, size_t(body.size()), in,
                                   &size, reinterpret_cast<uint8_t *>(out.data())))
            return std::nullopt;
        out.truncate(qsizetype(size));
        return out;
    }
    if (coding.name == "gzip") {
        // Zeroed because null allocator fields make zlib use its own allocation functions.
        z_stream z{};
        // 16 + 15: a gzip wrapper around the widest window.
        if (deflateInit2(&z, coding.level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return std::nullopt;
        // The bound depends on the wrapper and level, so it is asked for after deflateInit2. With
        // that much room a single deflate call with Z_FINISH can complete the stream.
        QByteArray out(qsizetype(deflateBound(&z, uLong(body.size()))), Qt::Uninitialized);
        z.next_in = const_cast<Bytef *>(in);
        z.avail_in = uInt(body.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        const int rc = deflate(&z, Z_FINISH);
        const uLong written = z.total_out;
        // Ends the stream before the result is checked, so the failure path frees zlib's state
        // too.
        deflateEnd(&z);
        if (rc != Z_STREAM_END)
            return std::nullopt;
        out.truncate(qsizetype(written));
        return out;
    }
    // An empty or unknown coding name returns the body unchanged.
    return body;
}

QList<QueryItem> parseQuery(const QByteArray &rawQuery)
{
    QList<QueryItem> items;
    if (rawQuery.isEmpty())
        return items;
    // Splits before decoding, so an encoded "%26" or "%3D" stays inside its name or value.
    for (const QByteArray &part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        QueryItem item;
        // Only the first "=" separates: "c=x=y" gives the value "x=y", and "b" alone gives an
        // empty value.
        const qsizetype eq = part.indexOf('=');
        item.rawName = eq < 0 ? part : part.left(eq);
        item.rawValue = eq < 0 ? QByteArray() : part.mid(eq + 1);
        item.name = decodeComponent(item.rawName);
        item.value = decodeComponent(item.rawValue);
        items.append(item);
    }
    return items;
}

struct Server::Impl {
    httplib::Server http;
    std::thread thread;
    int port = 0;

    // Guards all the fields below it. port needs no lock, as it is set before the listening thread
    // starts and not changed afterwards.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::pair<QByteArray, QString>, ScriptedRoute> scripted;
    std::map<std::pair<QByteArray, QString>, Handler> handlers;
    // Searched in the order of registration and the first match wins, while registering again in
    // the maps above replaces the entry.
    std::vector<std::tuple<QByteArray, QStringList, Handler>> patternHandlers;
    std::vector<std::tuple<QByteArray, QString, Handler>> prefixHandlers;
    std::vector<Request> log;
    std::function<void(const Request &, const Reply &)> observer;

    Request toRequest(const httplib::Request &req) const
    {
        Request r;
        r.method = QByteArray::fromStdString(req.method);
        r.rawPath = QByteArray::fromStdString(req.target);
        // The query is cut off before decoding: "/a%3Fb?x=1" gives the path "/a?b" and the query
        // "x=1".
        const qsizetype q = r.rawPath.indexOf('?');
        const QByteArray rawPathOnly = q < 0 ? r.rawPath : r.rawPath.left(q);
        r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPathOnly));
        r.query = parseQuery(q < 0 ? QByteArray() : r.rawPath.mid(q + 1));
        for (const auto &[k, v] : req.headers) {
            // httplib adds these for its own bookkeeping; they were not sent.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
                continue;
            r.headers.append({QByteArray::fromStdString(k), QByteArray::fromStdString(v)});
        }
        r.body = QByteArray::fromStdString(req.body);
        return r;
    }

    Reply dispatch(const Request &r)
    {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // Logged before the lookup, so requests that end in 404 are recorded, and a test can
            // see a request whose reply is still delayed.
            log.push_back(r);
            // HEAD falls back to the GET route, as servers do.
            for (const QByteArray &method :
                 {r.method, r.method == "HEAD" ? QByteArray("GET") : QByteArray()}) {
                // Every table is tried for HEAD before any is tried for GET, so a HEAD prefix
                // beats an exact GET route. The handler still sees "HEAD" as the method.
                if (method.isEmpty())
                    continue;
                auto s = scripted.find({method, r.path});
                // An empty sequence falls through to the handlers, which also keeps size() - 1
                // below from wrapping around.
                if (s != scripted.end() && !s->second.sequence.empty()) {
                    ScriptedRoute &route = s->second;
                    // With two replies, next values 0, 1, 2 read entries 0, 1, 1. The reply is
                    // copied under the lock because script() or clearRoutes() may replace the
                    // sequence at any time.
                    const Reply reply = route.sequence[std::min(route.next, route.sequence.size() - 1)];
                    ++route.next;
                    return reply;
                }
                auto h = handlers.find({method, r.path});
                if (h != handlers.end()) {
                    // Copied so that it can be called after the lock is released, even if the
                    // route has been removed by then.
                    handler = h->second;
                    break;
                }
                const QStringList segments = pathSegments(r.path);
                for (const auto &[m, pattern, fn] : patternHandlers) {
                    if (m != method || pattern.size() != segments.size())
                        continue;
                    bool match = true;
                    for (qsizetype i = 0; i < pattern.size() && match; ++i)
                        match = pattern[i] == u"*" ? !segments[i].isEmpty() : pattern[i] == segments[i];
                    if (match) {
                        handler = fn;
                        break;
                    }
                }
                if (handler)
                    break;
                // The first registered prefix wins, not the longest. It is compared as plain text,
                // so "/a" also matches "/ab".
                for (const auto &[m, prefix, fn] : prefixHandlers)
                    if (m == method && r.path.startsWith(prefix)) {
                        handler = fn;
                        break;
                    }
                if (handler)
                    break;
            }
        }
        // The mutex is not recursive: a handler that calls script() or requests() would deadlock
        // if this ran under the lock.
        if (handler)
            return handler(r);
        return Reply::text("no route for " + r.method + ' ' + r.path.toUtf8(), 404);
    }

    void waitOut(std::chrono::milliseconds delay)
    {
        if (delay.count() <= 0)
            return;
        std::unique_lock lock(mutex);
        // The mutex is released during the wait, so other requests proceed. The predicate covers
        // spurious wakeups and a stop() that came before the wait began.
        wake.wait_for(lock, delay, [this] { return stopping; });
    }
};

Server::Server(int port) : d(std::make_unique<Impl>())
{
    d->http.set_keep_alive_max_count(100);
    // A kept-alive connection holds its worker until it has been idle for
    // five seconds, and a client opens several per host and session: with
    // httplib's eight workers, the next new connection waited that long.
    d->http.new_task_queue = [] { return new httplib::ThreadPool(maxConnections); };
    d->http.set_payload_max_length(size_t(1) << 30);
    // One catch-all handler per method; httplib reads the body before calling it
    // (a pre-routing handler would run before the body is read).
    auto handle = [this](const httplib::Request &req, httplib::Response &res) {
        const Request r = d->toRequest(req);
        Reply reply = d->dispatch(r);
        std::function<void(const Request &, const Reply &)> observer;
        {
            // Only the copy is made under the lock. An observer that has just been replaced may
            // therefore still be called once.
            std::lock_guard lock(d->mutex);
            observer = d->observer;
        }
        // The observer gets the reply before compression: the plain body, without the
        // Content-Encoding added below.
        if (observer)
            observer(r, reply);
        d->waitOut(reply.delay);
        // httplib would compress JSON and text itself, at brotli's slowest
        // quality; the coding is chosen here alone. (The request is httplib's
        // own mutable object, handed over as const.)
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        const QByteArray contentType = findHeader(reply.headers, "Content-Type").value_or(QByteArray());
        if (!findHeader(reply.headers, "Content-Encoding")) {
            // Reads r, which was copied before the header was erased from req. A reply that
            // already names its Content-Encoding skips this block and keeps its body.
            const ContentCoding coding = chooseContentCoding(r.header("Accept-Encoding").value_or(QByteArray()),
                                                             contentType, reply.body);
            // The body and its header change together: if encoding fails, the plain body goes out
            // without a Content-Encoding.
            if (!coding.name.isEmpty())
                if (std::optional<QByteArray> encoded = encodeBody(reply.body, coding)) {
                    reply.body = std::move(*encoded);
                    reply.headers.append({QByteArray("Content-Encoding"), coding.name});
                }
        }
        res.status = reply.status;
        for (const auto &[k, v] : reply.headers)
            res.set_header(k.toStdString(), v.toStdString());
        // One copy of what may be megabytes (set_content would make two).
        res.body.assign(reply.body.constData(), size_t(reply.body.size()));
    };
    const std::string any = ".*";
    // httplib also sends HEAD requests to the Get handlers, which is how dispatch comes to see
    // that method.
    d->http.Get(any, handle);
    d->http.Post(any, handle);
    d->http.Put(any, handle);
    d->http.Patch(any, handle);
    d->http.Delete(any, handle);
    d->http.Options(any, handle);
    if (port == 0) {
        d->port = d->http.bind_to_any_port("127.0.0.1");
    } else {
        d->port = d->http.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    // Both ways of binding report failure as a value of zero or less. qFatal ends the process, so
    // a constructed Server has its port bound.
    if (d->port <= 0)
        qFatal("backend: cannot listen on 127.0.0.1");
    d->thread = std::thread([this] { d->http.listen_after_bind(); });
    // Waits until the listener runs, because httplib's stop() has no effect before that and the
    // destructor's join could then hang.
    while (!d->http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Server::~Server()
{
    // Delayed replies are woken first: the join waits for the workers to finish, and would
    // otherwise last as long as the longest delay.
    stop();
    d->http.stop();
    if (d->thread.joinable())
        d->thread.join();
}

void Server::setObserver(std::function<void(const Request &, const Reply &)> observer)
{
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}

// Ends delays only; the server goes on answering until it is destroyed. The flag is never reset,
// so later replies are not delayed either.
void Server::stop()
{
    std::lock_guard lock(d->mutex);
    d->stopping = true;
    d->wake.notify_all();
}

int Server::port() const { return d->port; }

QUrl Server::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->port)); }

void Server::script(const QByteArray &method, const QString &path, std::vector<Reply> sequence)
{
    std::lock_guard lock(d->mutex);
    // Scripting the same route again starts over at the first reply. The path is compared with the
    // decoded path, without its query.
    d->scripted[{method, path}] = ScriptedRoute{std::move(sequence), 0};
}

void Server::route(const QByteArray &method, const QString &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->handlers[{method, path}] = std::move(handler);
}

void Server::routePattern(const QByteArray &method, const QString &pattern, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // Split once here by the function dispatch uses on request paths, so both treat slashes alike.
    d->patternHandlers.emplace_back(method, pathSegments(pattern), std::move(handler));
}

QStringList pathSegments(const QString &path)
{
    // Only a leading empty segment is dropped. "/a/b/" gives "a", "b" and "", so it does not match
    // the pattern "/a/b".
    QStringList segments = path.split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    return segments;
}

void Server::routePrefix(const QByteArray &method, const QString &prefix, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->prefixHandlers.emplace_back(method, prefix, std::move(handler));
}

// The log and the observer stay. A handler that dispatch has already copied may still run after
// this returns.
void Server::clearRoutes()
{
    std::lock_guard lock(d->mutex);
    d->scripted.clear();
    d->handlers.clear();
    d->patternHandlers.clear();
    d->prefixHandlers.clear();
}

std::vector<Request> Server::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy, since workers may append to the log as soon as the lock is released.
    return d->log;
}

std::vector<Request> Server::requests(const QByteArray &method, const QString &path) const
{
    std::lock_guard lock(d->mutex);
    std::vector<Request> out;
    // The method is compared as received: a HEAD request answered by a GET route is not found
    // under GET.
    for (const Request &r : d->log)
        if (r.method == method && r.path == path)
            out.push_back(r);
    return out;
}

int Server::count(const QByteArray &method, const QString &path) const
{
    return int(requests(method, path).size());
}

void Server::clearLog()
{
    std::lock_guard lock(d->mutex);
    // Routes stay, and scripted sequences keep their position.
    d->log.clear();
}

} // namespace backend
