// The loopback file server over real sockets: what a client sees on the wire.

#include "TestMain.h"

#include "Await.h"
#include "LogCapture.h"
#include "dataservice/LocalFileServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <memory>
#include <optional>

namespace {

// What a client got before the connection closed. A status of 0 means that no complete response
// head arrived, or no connection was made.
struct Response {
    QByteArray raw;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Unlike the header list, which keeps the spelling sent, the lookup ignores case. A missing
    // header gives a null array, so tests can tell it from an empty one with isNull().
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

Response parse(const QByteArray &raw)
{
    Response r;
    r.raw = raw;
    // Without a blank line only `raw` is filled in, which is enough for tests that expect silence.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    // "HTTP/1.1 206 Partial Content" splits into words of which the second is the status. value()
    // gives an empty array when there is no second word, and that converts to 0.
    r.status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // The body is everything after the head, not cut to Content-Length, so surplus or missing
    // bytes stay visible to the caller.
    r.body = raw.mid(end + 4);
    return r;
}

// Sends the pieces (pausing between them) and reads until the server closes.
Response exchange(quint16 port, const QList<QByteArray> &pieces, int pauseMs = 0)
{
    // The waits below block this thread without running its event loop, so the server has to do
    // its work on another one.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        // Pushes each piece out before the pause; otherwise the socket could join several pieces
        // into one write and the server would not see them apart.
        socket.waitForBytesWritten(5000);
        if (pauseMs)
            QThread::msleep(pauseMs);
    }
    QByteArray raw;
    // The loop ends when the server closes the connection or stays silent for ten seconds. Every
    // response announces `Connection: close`, so the end of the stream marks the end of the
    // answer.
    while (socket.waitForReadyRead(10000))
        raw += socket.readAll();
    raw += socket.readAll();
    return parse(raw);
}

Response request(quint16 port, const QByteArray &head)
{
    // Adds the end of the last line and the blank line, so callers pass heads without either.
    return exchange(port, {head + "\r\n\r\n"});
}

QByteArray pattern(qsizetype size, int seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Within 1 KiB the bytes repeat every 256, and the shifted term moves each following KiB on by
    // one, so neighbouring blocks differ. With seed 7 the bytes start 7, 38, 69, 100. A byte
    // depends on its index and seed but not on the size, so a short pattern equals the start of a
    // longer one.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed + (i >> 10)) & 0xff);
    return bytes;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    // The file is closed when the function returns, so its bytes are written out before the caller
    // registers the path. An existing file of that name is replaced.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The URL's path is a slash followed by the token, so dropping one character leaves the token. No
// URL gives an empty string.
QString tokenOf(const std::optional<QString> &url) { return url ? QUrl(*url).path().mid(1) : QString(); }

// The server's own log lines, from whichever thread writes them.
struct ServerLog : LogCapture {
    // Keeps only messages with the server's prefix, so lines from Qt or other code do not upset
    // the counts.
    ServerLog() : LogCapture(startingWith(QStringLiteral("LocalFileServer: "))) {}
};

} // namespace

// One server, started in initTestCase() on a free port, serves most tests. Each test registers its
// file through url(), takes the token from the address and talks to the port over a plain socket.
// Tests about binding, a held port or destruction build their own server, since the shared one
// must stay up until cleanupTestCase().
class TestLocalFileServer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LocalFileServer> m_server;
    quint16 m_port = 0;
    // The exact bytes of a.mcool, from which the expected bodies are sliced; it must not change
    // after initTestCase().
    QByteArray m_content;
    QString m_token;

    static std::unique_ptr<LocalFileServer> startedServer()
    {
        // Port 0 lets the system choose a free port, so test runs side by side do not collide.
        auto server = std::make_unique<LocalFileServer>(0);
        server->start();
        // start() may return before the port is bound, and port() stays 0 until then. QVERIFY
        // cannot be used in a function that returns a value, so the callers find out about a
        // timeout.
        testsupport::spinUntil([&] { return server->port() != 0; });
        return server;
    }

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so they may rely on
    // a bound port and a registered file.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_content = pattern(1000);
        m_server = startedServer();
        m_port = m_server->port();
        QVERIFY(m_port != 0);
        m_token = tokenOf(m_server->url(QUrl::fromLocalFile(writeFile(m_dir, "a.mcool", m_content))));
    }

    // Stops the server while m_dir still exists, before the directory is removed along with the
    // files it serves.
    void cleanupTestCase() { m_server.reset(); }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("head"); // "%t" stands for the token
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QByteArray>("contentRange");

        QTest::newRow("whole file") << QByteArray("GET /%t HTTP/1.1\r\nHost: x") << 200 << 0LL
                                    << 999LL << QByteArray();
        QTest::newRow("first byte") << QByteArray("GET /%t HTTP/1.1\r\nRange: bytes=0-0") << 206
                                    << 0LL << 0LL << QByteArray("bytes 0-0/1000");
        QTest::newRow("tail") << QByteArray("GET /%t HTTP/1.1\r\nRange: bytes=990-") << 206 << 990LL
                              << 999LL << QByteArray("bytes 990-999/1000");
        QTest::newRow("past end") << QByteArray("GET /%t HTTP/1.1\r\nRange: bytes=0-1000") << 416
                                  << 0LL << -1LL << QByteArray("bytes */1000");
        QTest::newRow("suffix form") << QByteArray("GET /%t HTTP/1.1\r\nRange: bytes=-100") << 200
                                     << 0LL << 999LL << QByteArray();
        QTest::newRow("query") << QByteArray("GET /%t?name=a.mcool HTTP/1.1") << 200 << 0LL << 999LL
                               << QByteArray();
        QTest::newRow("lower-case method") << QByteArray("get /%t HTTP/1.1") << 200 << 0LL << 999LL
                                           << QByteArray();
        // The whole path after the slash is the lookup key, so a known token with "/x" behind it
        // is unknown.
        QTest::newRow("further segment") << QByteArray("GET /%t/x HTTP/1.1") << 404 << 0LL << -1LL
                                         << QByteArray();
        QTest::newRow("unknown token") << QByteArray("GET /0123456789abcdef0123456789abcdef HTTP/1.1")
                                       << 404 << 0LL << -1LL << QByteArray();
        QTest::newRow("token in upper case") << QByteArray("GET /%T HTTP/1.1") << 404 << 0LL << -1LL
                                             << QByteArray();
        QTest::newRow("post") << QByteArray("POST /%t HTTP/1.1\r\nContent-Length: 0") << 405 << 0LL
                              << -1LL << QByteArray();
        // The token is looked up before the method is judged: an unknown token gives 404 even for
        // a POST, while the row above gets 405 for a known one.
        QTest::newRow("post unknown token") << QByteArray("POST /nope HTTP/1.1") << 404 << 0LL
                                            << -1LL << QByteArray();
        QTest::newRow("one word") << QByteArray("GET") << 400 << 0LL << -1LL << QByteArray();
        QTest::newRow("invalid utf-8") << QByteArray("GET /%t\xfe HTTP/1.1") << 400 << 0LL << -1LL
                                       << QByteArray();
    }

    void answers()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(QByteArray, contentRange);

        // The replacement is case-sensitive, so `%t` leaves `%T` alone. An inserted token is hex
        // only and cannot bring in a new placeholder.
        head.replace("%t", m_token.toLatin1()).replace("%T", m_token.toUpper().toLatin1());
        const Response r = request(m_port, head);
        QCOMPARE(r.status, status);
        QCOMPARE(r.headers.value(0), std::make_pair(QByteArray("Connection"), QByteArray("close")));
        QCOMPARE(r.header("Content-Range"), contentRange);
        if (status == 200 || status == 206) {
            QCOMPARE(r.header("Content-Length"), QByteArray::number(last - first + 1));
            QCOMPARE(r.header("Accept-Ranges"), QByteArray("bytes"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
            // Checks the content as well as the length: 990-999 must be the last ten bytes of the
            // file, not just any ten.
            QCOMPARE(r.body, m_content.mid(first, last - first + 1));
        } else {
            // Error answers announce no length; the client learns from the closed connection that
            // nothing follows.
            QVERIFY(r.header("Content-Length").isNull());
            QVERIFY(r.body.isEmpty());
        }
    }

    void headRequests_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::newRow("plain") << QByteArray();
        QTest::newRow("ranged") << QByteArray("\r\nRange: bytes=0-9");
    }

    void headRequests()
    {
        QFETCH(QByteArray, range);
        // The row's text is appended straight to the request line, so it brings its own leading
        // line break.
        const Response r = request(m_port, "HEAD /" + m_token.toLatin1() + " HTTP/1.1" + range);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Length"), QByteArray("1000"));
        QVERIFY(r.header("Content-Range").isNull());
        // A length of 1000 is announced, yet no bytes follow. exchange() reads until the close, so
        // a body sent by mistake would show up.
        QVERIFY(r.body.isEmpty());
    }

    void emptyAndMissingFiles()
    {
        QTemporaryDir dir;
        const QString empty = writeFile(dir, "empty", {});
        const QString gone = writeFile(dir, "gone", "abc");
        const QByteArray emptyToken = tokenOf(m_server->url(QUrl::fromLocalFile(empty))).toLatin1();
        const QByteArray goneToken = tokenOf(m_server->url(QUrl::fromLocalFile(gone))).toLatin1();
        // Removed only after registration, so the token is known and the failure comes when the
        // request opens the file: 500, not 404.
        QVERIFY(QFile::remove(gone));

        Response r = request(m_port, "GET /" + emptyToken + " HTTP/1.1");
        QCOMPARE(r.status, 416);
        QCOMPARE(r.header("Content-Range"), QByteArray("bytes */0"));
        r = request(m_port, "HEAD /" + emptyToken + " HTTP/1.1");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Length"), QByteArray("0"));

        QCOMPARE(request(m_port, "GET /" + goneToken + " HTTP/1.1").status, 500);
        // The file is opened before the method is judged, so a missing file gives 500 where a
        // DELETE of a readable one would give 405. With the 404 rows above, the order is token,
        // file, method.
        QCOMPARE(request(m_port, "DELETE /" + goneToken + " HTTP/1.1").status, 500);
        // A directory is no file to stream.
        const QByteArray dirToken = tokenOf(m_server->url(QUrl::fromLocalFile(dir.path()))).toLatin1();
        QCOMPARE(request(m_port, "GET /" + dirToken + " HTTP/1.1").status, 500);
    }

    void openFileReadsOnly()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "a.mcool", "HDF");
        auto file = LocalFileServer::openFile(QUrl::fromLocalFile(path));
        QVERIFY(file->isOpen());
        // Exact equality also rules out extra flags such as Text, which would alter bytes on some
        // platforms.
        QCOMPARE(file->openMode(), QIODevice::ReadOnly);
        QCOMPARE(file->readAll(), QByteArray("HDF"));
    }

    void openFileFailures_data()
    {
        // The rows hold only a label, because the temporary folder their paths need is created in
        // the test itself, anew for each row.
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("not a local file") << "remote";
    }
    void openFileFailures()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QUrl url = what == "missing"  ? QUrl::fromLocalFile(dir.filePath("none.mcool"))
                         : what == "folder" ? QUrl::fromLocalFile(dir.path())
                                            : QUrl("https://example.org/a.mcool");
        // All three cases must raise the same exception type, so a caller needs only one handler.
        QVERIFY_THROWS_EXCEPTION(LocalFileServer::OpenError, LocalFileServer::openFile(url));
    }

    void headInPieces()
    {
        const QByteArray head = "GET /" + m_token.toLatin1() + " HTTP/1.1\r\nRange: bytes=10-19\r\n\r\n";
        // The pieces are 3, 20, 10, 35 and 2 bytes long. The last break falls inside the
        // terminator, so the server has to recognise a blank line that is spread over two reads.
        const Response r = exchange(m_port, {head.left(3), head.mid(3, 20), head.mid(23, 10),
                                             head.mid(33, head.size() - 35), head.right(2)},
                                    50);
        QCOMPARE(r.status, 206);
        QCOMPARE(r.body, m_content.mid(10, 10));

        // Nothing is answered before the blank line.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(5000));
        // Leaves off the final line break, so the head lacks only its blank line. Silence for 300
        // ms and an answer right after the last two bytes show that the blank line sets it off.
        socket.write(head.chopped(2));
        QVERIFY(socket.waitForBytesWritten(5000));
        QVERIFY(!socket.waitForReadyRead(300));
        socket.write("\r\n");
        QVERIFY(socket.waitForReadyRead(5000));
    }

    // One request per connection: a body or a second request is not read as one.
    void oneRequestPerConnection()
    {
        const QByteArray get = "GET /" + m_token.toLatin1() + " HTTP/1.1\r\n";
        // Both requests go out in one write, so the second already lies in the server's buffer
        // when the first is answered.
        const Response r = exchange(m_port, {get + "Range: bytes=0-4\r\n\r\n" + get + "\r\n\r\n"});
        QCOMPARE(r.status, 206);
        QCOMPARE(r.body, m_content.left(5));
        // The version text appears once per status line, and the five body bytes cannot contain
        // it, so a count of 1 means a single response.
        QCOMPARE(r.raw.count("HTTP/1.1"), 1);
    }

    void overlongHeadIsDropped()
    {
        // 80 KiB of one header line without a blank line. The server gives up on the head and
        // closes without sending anything, not even a 400.
        const Response r = exchange(m_port, {"GET /" + m_token.toLatin1() + " HTTP/1.1\r\nX: " +
                                             QByteArray(80 * 1024, 'a')});
        QVERIFY(r.raw.isEmpty());
    }

    void registration()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "b.mcool", "b");
        writeFile(dir, "c.mcool", "c");
        const std::optional<QString> url = m_server->url(QUrl::fromLocalFile(path));
        QVERIFY(url);
        static const QRegularExpression shape(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/[0-9a-f]{32}$"));
        const auto match = shape.match(*url);
        QVERIFY2(match.hasMatch(), qPrintable(*url));
        QCOMPARE(match.captured(1).toInt(), int(m_port));

        // Asking again for the same file must not issue a new token, or addresses handed out
        // earlier would differ from later ones.
        QCOMPARE(m_server->url(QUrl::fromLocalFile(path)), url);
        // There is no folder "x", so the path can only be brought to its plain form as text, not
        // by following it on disk.
        QCOMPARE(m_server->url(QUrl::fromLocalFile(dir.path() + "/./x/../b.mcool")), url);
        QCOMPARE(m_server->url(QUrl::fromLocalFile(dir.path() + "//b.mcool")), url);
        QVERIFY(m_server->url(QUrl::fromLocalFile(dir.filePath("c.mcool"))) != url);
    }

    // Before start() nothing listens: asking for an address binds first, and
    // the address it gives serves at once.
    void addressBeforeStartBindsFirst()
    {
        // Borrows a free port from the system to learn its number, then closes, because the server
        // below has to bind that same port.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        LocalFileServer server(port);
        // Constructing the server binds nothing. start() is not called in this test, so the url()
        // call alone has to bring it up.
        QCOMPARE(server.port(), quint16(0));
        const std::optional<QString> url = server.url(QUrl::fromLocalFile(writeFile(m_dir, "early", "early")));
        QVERIFY(url);
        QVERIFY(url->startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        // No waiting is needed: by the time url() has returned an address, its port is bound.
        QCOMPARE(server.port(), port);
        const Response r = request(port, "GET /" + tokenOf(url).toLatin1() + " HTTP/1.1");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("early"));
    }

    // Another program holds the fixed port: the server takes a free port on
    // 127.0.0.1 instead, hands out addresses of that port only (never of the
    // held one, whose holder would get the data service's requests) and says
    // so in one log line.
    void heldPortGivesAFreeOne()
    {
        // Has to exist before the server does, or the message about the held port could be missed.
        ServerLog log;
        QTcpServer holder;
        // Keeps listening until the test ends, so the port stays taken throughout.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        const quint16 held = holder.serverPort();
        LocalFileServer server(held);
        server.start();
        QVERIFY(testsupport::spinUntil([&] { return server.port() != 0; }));
        const quint16 bound = server.port();
        QVERIFY(bound != held);
        const std::optional<QString> url = server.url(QUrl::fromLocalFile(writeFile(m_dir, "held", "held")));
        QVERIFY(url);
        QVERIFY2(url->startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(bound)), qPrintable(*url));
        const Response r = request(bound, "GET /" + tokenOf(url).toLatin1() + " HTTP/1.1");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("held"));
        // No client was led to the held port, so its holder has no connection waiting.
        QVERIFY(!holder.hasPendingConnections());
        QCOMPARE(log.texts().size(), 1);
        // The line is checked from both ends because the reason in the brackets comes from the
        // system and differs between platforms.
        QVERIFY2(log.texts().first().startsWith(QStringLiteral("LocalFileServer: port %1 is not available (").arg(held)),
                 qPrintable(log.texts().first()));
        QVERIFY(log.texts().first().endsWith(QStringLiteral("); listening on 127.0.0.1:%1").arg(bound)));
        // Further addresses keep the port and log nothing more.
        QVERIFY(server.url(QUrl::fromLocalFile(writeFile(m_dir, "held2", "2")))->contains(QString::number(bound)));
        QCOMPARE(log.texts().size(), 1);
    }

    // Bodies larger than the server's chunks arrive whole, also to several
    // clients at once and to ranges that straddle chunk edges.
    void largeBodies()
    {
        // 9 MiB and 123 bytes, 9437307 in all, so the last chunk is an uneven remainder. Seed 3
        // makes the content differ from the shared file's.
        const QByteArray big = pattern(9 * 1024 * 1024 + 123, 3);
        const QByteArray token =
            tokenOf(m_server->url(QUrl::fromLocalFile(writeFile(m_dir, "big", big)))).toLatin1();

        struct Case {
            QByteArray range;
            qint64 first;
            qint64 last;
        };
        // The first range starts one byte before 512 KiB and ends one byte past the 1 MiB mark,
        // 524291 bytes in all. The second starts exactly at 4 MiB and runs to the end. The two
        // whole-file requests surround them.
        const QList<Case> cases = {{{}, 0, big.size() - 1},
                                   {"bytes=524287-1048577", 524287, 1048577},
                                   {"bytes=4194304-", 4194304, big.size() - 1},
                                   {{}, 0, big.size() - 1}};
        QList<QTcpSocket *> sockets;
        // Every request is sent before any answer is read, so the server has four transfers open
        // at the same time.
        for (const Case &c : cases) {
            auto *socket = new QTcpSocket(this);
            socket->connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(socket->waitForConnected(5000));
            QByteArray head = "GET /" + token + " HTTP/1.1\r\n";
            if (!c.range.isEmpty())
                head += "Range: " + c.range + "\r\n";
            socket->write(head + "\r\n");
            sockets << socket;
        }
        QList<QByteArray> received(cases.size());
        QVERIFY(testsupport::spinUntil(
            [&] {
                // Each round drains all sockets, so no client holds up its own transfer with a
                // full buffer. The wait ends when the server has closed every connection.
                bool open = false;
                for (qsizetype i = 0; i < sockets.size(); ++i) {
                    received[i] += sockets[i]->readAll();
                    open |= sockets[i]->state() != QAbstractSocket::UnconnectedState;
                }
                return !open;
            },
            20000));
        for (qsizetype i = 0; i < cases.size(); ++i) {
            // Picks up bytes that came in between a socket's last read and the moment it was seen
            // as closed.
            received[i] += sockets[i]->readAll();
            const Response r = parse(received[i]);
            QCOMPARE(r.status, cases[i].range.isEmpty() ? 200 : 206);
            // The sizes are compared first, so a body cut short is reported with both lengths and
            // not just as unequal.
            QCOMPARE(r.body.size(), cases[i].last - cases[i].first + 1);
            QVERIFY(r.body == big.mid(cases[i].first, cases[i].last - cases[i].first + 1));
        }
        qDeleteAll(sockets);
    }

    // A client that leaves in the middle of a body does not disturb the next one.
    void clientLeavesMidBody()
    {
        const QByteArray token = tokenOf(m_server->url(QUrl::fromLocalFile(
                                             writeFile(m_dir, "leave", pattern(8 << 20)))))
                                     .toLatin1();
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            QVERIFY(socket.waitForConnected(5000));
            socket.write("GET /" + token + " HTTP/1.1\r\n\r\n");
            // Once the first bytes are here the server has begun its answer, and 8 MiB are far too
            // many to have arrived with them.
            QVERIFY(socket.waitForReadyRead(5000));
            // Drops the connection at once, leaving the server with a body it can no longer
            // deliver.
            socket.abort();
        }
        const Response r = request(m_port, "GET /" + token + " HTTP/1.1\r\nRange: bytes=0-3");
        QCOMPARE(r.status, 206);
        // The first four bytes of the 8 MiB pattern are the same as a pattern of four.
        QCOMPARE(r.body, pattern(4));
    }

    // A file that shrinks while it is sent ends the body early and closes the
    // connection, so the client sees fewer bytes than announced.
    void fileShrinksMidBody()
    {
        const QString path = writeFile(m_dir, "shrinks", QByteArray(64 << 20, 'x'));
        const QByteArray token = tokenOf(m_server->url(QUrl::fromLocalFile(path))).toLatin1();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /" + token + " HTTP/1.1\r\n\r\n");
        // The response must have begun before the file is cut, so that the head still announces
        // the full 64 MiB.
        QVERIFY(socket.waitForReadyRead(5000));
        QVERIFY(QFile::resize(path, 16 << 20)); // the socket buffers hold far less
        QByteArray raw = socket.readAll();
        while (socket.waitForReadyRead(10000))
            raw += socket.readAll();
        raw += socket.readAll();
        // The read loop also ends after ten silent seconds; this tells a real close by the server
        // from such a timeout.
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        const Response r = parse(raw);
        QCOMPARE(r.header("Content-Length"), QByteArray::number(64 << 20));
        QVERIFY(r.body.size() < (64 << 20));
        // Past the new end at 16 MiB there is nothing left to read, so the body cannot be longer
        // than that, and the server must not fill the gap with other bytes.
        QVERIFY(r.body.size() <= (16 << 20));
    }

    // Destroying a server with clients still connected closes them.
    void destroyWithOpenConnections()
    {
        // A server of its own, as the shared one is still needed by other tests.
        auto server = startedServer();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(5000));
        // The blank line is missing, so the server keeps the connection open and waits for the
        // rest of the head.
        socket.write("GET /x HTTP/1.1\r\n");
        QVERIFY(socket.waitForBytesWritten(5000));
        // Gives the server time to accept the client and read its bytes, so that the reset meets a
        // live connection.
        QTest::qWait(50);
        server.reset();
        // The close may already have been noticed, or it shows up as a wait that ends without
        // data. Either way no bytes may have arrived, which the last check confirms.
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState ||
                !socket.waitForReadyRead(5000));
        QVERIFY(socket.readAll().isEmpty());
    }
};

KESTRINE_TEST(TestLocalFileServer)
#include "tst_localfileserver.moc"
