#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "cloud/CloudClient.h"

#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using testsupport::await;

namespace {

// A JSON body of about n bytes that compresses as records do.
QByteArray jsonBody(int n)
{
    QByteArray body = "{\"rows\":[";
    for (int i = 0; body.size() < n; ++i)
        body += "{\"chrom\":\"chr" + QByteArray::number(1 + i % 22) + "\",\"pos\":" + QByteArray::number(i * 7919) +
                ",\"gene\":\"TP53\"},";
    body.chop(1);
    return body + "]}";
}

} // namespace

// How the local back end encodes its replies: as a service would, at a fast
// level, and only where compression gains something. Timing is the bench's.
class DevcloudRepliesTest : public QObject {
    Q_OBJECT

private slots:
    void codingChoice_data()
    {
        QTest::addColumn<QByteArray>("accept");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("level");
        const QByteArray record = jsonBody(1'000'000);
        // Tile data as the batch route sends it: base64 of floats.
        std::vector<float> floats(300'000);
        for (size_t i = 0; i < floats.size(); ++i)
            floats[i] = float(std::exp(std::sin(double(i)) * 3.0) * (1.0 + double(i % 97) / 97.0));
        const QByteArray tiles = "{\"results\":[{\"data\":\"" +
                                 QByteArray(reinterpret_cast<const char *>(floats.data()), qsizetype(floats.size() * 4))
                                     .toBase64() +
                                 "\"}]}";
        const QByteArray json = "application/json";
        QTest::newRow("large record, Qt's offer") << QByteArray("gzip, deflate, br") << json << record
                                                  << QByteArray("br") << 1;
        QTest::newRow("without br") << QByteArray("gzip, deflate") << json << record << QByteArray("gzip") << 1;
        QTest::newRow("br refused") << QByteArray("br;q=0, gzip") << json << record << QByteArray("gzip") << 1;
        QTest::newRow("nothing offered") << QByteArray() << json << record << QByteArray() << 0;
        QTest::newRow("identity") << QByteArray("identity") << json << record << QByteArray() << 0;
        QTest::newRow("text") << QByteArray("gzip, deflate, br") << QByteArray("text/plain; charset=utf-8") << record
                              << QByteArray("br") << 1;
        QTest::newRow("small reply") << QByteArray("gzip, deflate, br") << json
                                     << record.left(backend::minCompressedBody - 1) << QByteArray() << 0;
        QTest::newRow("tile data") << QByteArray("gzip, deflate, br") << json << tiles << QByteArray() << 0;
        QTest::newRow("raw floats") << QByteArray("gzip, deflate, br") << QByteArray("application/octet-stream")
                                    << record << QByteArray() << 0;
        QTest::newRow("a PDF") << QByteArray("gzip, deflate, br") << QByteArray("application/pdf") << record
                               << QByteArray() << 0;
    }

    void codingChoice()
    {
        QFETCH(QByteArray, accept);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, name);
        QFETCH(int, level);
        QCOMPARE(backend::chooseContentCoding(accept, type, body), (backend::ContentCoding{name, level}));
    }

    // On the wire: the chosen coding, once (not again by the HTTP library);
    // a client that lets Qt offer its codings reads the body back whole.
    void repliesOnTheWire()
    {
        backend::Server server;
        const QByteArray large = jsonBody(400'000);
        const QByteArray small = jsonBody(2'000);
        server.script("GET", "/large", {backend::Reply::json(large)});
        server.script("GET", "/small", {backend::Reply::json(small)});
        CloudClient client(server.baseUrl());

        auto fetch = [&](const QString &path, std::optional<QByteArray> accept) {
            core::HttpRequest request(client.urlFor(path));
            if (accept)
                request.setHeader("Accept-Encoding", *accept); // Qt leaves the body as sent
            return await(client.send(request, nullptr, true));
        };
        for (const QByteArray &accept : {QByteArray("gzip, deflate, br"), QByteArray("gzip")}) {
            const core::HttpReply raw = fetch("/large", accept);
            const backend::ContentCoding coding = backend::chooseContentCoding(accept, "application/json", large);
            QCOMPARE(raw.header("Content-Encoding"), std::optional<QByteArray>(coding.name));
            QCOMPARE(raw.body, *backend::encodeBody(large, coding));
            QVERIFY(raw.body.size() < large.size() / 4);
        }
        QCOMPARE(fetch("/large", std::nullopt).body, large);
        const core::HttpReply smallRaw = fetch("/small", QByteArray("gzip, deflate, br"));
        QCOMPARE(smallRaw.header("Content-Encoding"), std::nullopt);
        QCOMPARE(smallRaw.body, small);
    }

    // A client keeps its connections open between requests, and the program
    // has several network sessions, each with up to six: a request on any of
    // them is answered while the others stay open. (With the HTTP library's
    // eight workers, a ninth waited until a kept connection idled out, 5 s.)
    void keptConnectionsAreServedTogether()
    {
        constexpr int connections = 16;
        backend::Server server;
        std::atomic<int> inside{0};
        server.route("GET", "/together", [&inside](const backend::Request &) {
            ++inside;
            // Answered only once every connection's request is in a handler.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (inside.load() < connections && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return inside.load() >= connections ? backend::Reply::text("together", 200)
                                                : backend::Reply::text("alone", 503);
        });
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < connections; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
            QVERIFY(socket->waitForConnected(5000));
            socket->write("GET /together HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n");
            sockets.push_back(std::move(socket));
        }
        QByteArray answers[connections];
        auto answered = [&] {
            for (int i = 0; i < connections; ++i) {
                answers[i] += sockets[size_t(i)]->readAll();
                if (!answers[i].contains("\r\n\r\n"))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 30000);
        for (const QByteArray &answer : answers)
            QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        server.stop();
    }
};

KESTRINE_TEST(DevcloudRepliesTest)

#include "tst_devcloudreplies.moc"
