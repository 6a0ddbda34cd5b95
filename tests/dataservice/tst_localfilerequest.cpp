// The loopback file server's request rules on their own: heads, ranges, answers.

#include "TestMain.h"

#include "dataservice/LocalFileRequest.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace localfile;

namespace {

// Names are matched byte for byte, so a planner that wrote "content-range" would fail the tests. A
// missing header gives a null array, which compares equal to the empty contentRange of rows that
// expect none.
QByteArray header(const Answer &answer, const QByteArray &name)
{
    for (const auto &[k, v] : answer.headers)
        if (k == name)
            return v;
    return {};
}

} // namespace

// Each `_data` slot fills a table and the slot of the same name runs once per row. Nothing opens a
// socket or a file: heads are plain bytes, and the file is present only as a size. HeadCollector
// cuts a head out of the stream, parseRequestHead reads it, planAnswer turns it into status, byte
// range and headers, and responseHead writes these out. The tests take these steps apart, so a
// failure points at one of them.
class TestLocalFileRequest : public QObject {
    Q_OBJECT

private slots:
    // The heads lack the closing blank line, because that is how HeadCollector::head() hands them
    // over. Rows without a body carry 0 and -1 as filler for first and last, which answers() never
    // reads.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("head");
        // Qt Test wants each row value in exactly its column's type, so offsets and sizes are
        // written with LL and the status without.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QByteArray>("contentRange");

        const QByteArray get = "GET /tok HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("whole file") << get << 1000LL << 200 << 0LL << 999LL << QByteArray();
        QTest::newRow("first byte") << get + "Range: bytes=0-0" << 1000LL << 206 << 0LL << 0LL
                                    << QByteArray("bytes 0-0/1000");
        QTest::newRow("open end") << get + "Range: bytes=990-" << 1000LL << 206 << 990LL << 999LL
                                  << QByteArray("bytes 990-999/1000");
        QTest::newRow("last byte") << get + "Range: bytes=999-999" << 1000LL << 206 << 999LL
                                   << 999LL << QByteArray("bytes 999-999/1000");
        // The last byte of 1000 has index 999, so an end of 1000 is already outside. The planner
        // refuses such a range and does not shorten it to 0-999.
        QTest::newRow("end past file") << get + "Range: bytes=0-1000" << 1000LL << 416 << 0LL
                                       << -1LL << QByteArray("bytes */1000");
        QTest::newRow("start past file") << get + "Range: bytes=1000-" << 1000LL << 416 << 0LL
                                         << -1LL << QByteArray("bytes */1000");
        QTest::newRow("end before start") << get + "Range: bytes=10-5" << 1000LL << 416 << 0LL
                                          << -1LL << QByteArray("bytes */1000");
        // This form, like the two-range and other-unit rows below, counts as no range at all: the
        // answer is the whole file with 200, not an error.
        QTest::newRow("suffix form") << get + "Range: bytes=-100" << 1000LL << 200 << 0LL << 999LL
                                     << QByteArray();
        QTest::newRow("two ranges") << get + "Range: bytes=0-1,5-9" << 1000LL << 200 << 0LL << 999LL
                                    << QByteArray();
        QTest::newRow("other unit") << get + "Range: items=0-5" << 1000LL << 200 << 0LL << 999LL
                                    << QByteArray();
        // An end that is no number is treated like a missing one, so 5-x reads as 5- and runs to
        // 999.
        QTest::newRow("unreadable end") << get + "Range: bytes=5-x" << 1000LL << 206 << 5LL << 999LL
                                        << QByteArray("bytes 5-999/1000");
        QTest::newRow("signed numbers") << get + "Range: bytes=+5-+9" << 1000LL << 206 << 5LL << 9LL
                                        << QByteArray("bytes 5-9/1000");
        // A blank after the equals sign spoils the start, and without a readable start the header
        // is ignored. Blanks around the whole value are harmless, as the "tabs trimmed" row shows.
        QTest::newRow("blank inside") << get + "Range: bytes= 5-9" << 1000LL << 200 << 0LL << 999LL
                                      << QByteArray();
        // Twenty digits do not fit a qint64, so the start counts as unreadable and the range is
        // dropped. A start that fits but lies past the file, such as 1000, gives 416 instead.
        QTest::newRow("start overflows") << get + "Range: bytes=99999999999999999999-" << 1000LL
                                         << 200 << 0LL << 999LL << QByteArray();
        QTest::newRow("upper case") << get + "RANGE: BYTES=0-9" << 1000LL << 206 << 0LL << 9LL
                                    << QByteArray("bytes 0-9/1000");
        QTest::newRow("no blank") << get + "Range:bytes=0-9" << 1000LL << 206 << 0LL << 9LL
                                  << QByteArray("bytes 0-9/1000");
        QTest::newRow("tabs trimmed") << get + "Range:\t bytes=2-3 \t" << 1000LL << 206 << 2LL << 3LL
                                      << QByteArray("bytes 2-3/1000");
        // With its leading blank the line does not count as a Range header, so the file is sent
        // whole.
        QTest::newRow("indented line") << get + " Range: bytes=0-9" << 1000LL << 200 << 0LL << 999LL
                                       << QByteArray();
        // The search stops at the first Range header even when that one is unusable; the valid
        // second one is not tried.
        QTest::newRow("first of two wins") << get + "Range: items=1-2\r\nRange: bytes=0-9" << 1000LL
                                           << 200 << 0LL << 999LL << QByteArray();
        // The request line itself is not searched for headers, though its path contains "range:".
        QTest::newRow("range in request line") << QByteArray("GET /range: HTTP/1.1") << 1000LL
                                               << 200 << 0LL << 999LL << QByteArray();
        QTest::newRow("lower-case method") << QByteArray("get /tok HTTP/1.1") << 1000LL << 200
                                           << 0LL << 999LL << QByteArray();
        // An empty file has no byte 0, so even a plain GET cannot be met and gets 416 with a total
        // of 0.
        QTest::newRow("empty file") << get << 0LL << 416 << 0LL << -1LL << QByteArray("bytes */0");
        QTest::newRow("post") << QByteArray("POST /tok HTTP/1.1\r\nRange: bytes=0-0") << 1000LL
                              << 405 << 0LL << -1LL << QByteArray();
        QTest::newRow("delete") << QByteArray("DELETE /tok HTTP/1.1") << 1000LL << 405 << 0LL
                                << -1LL << QByteArray();
    }

    void answers()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(QByteArray, contentRange);

        const auto request = parseRequestHead(head);
        // Must come before `*request` below, which needs a parsed head.
        QVERIFY(request);
        const Answer answer = planAnswer(*request, size);
        QCOMPARE(answer.status, status);
        QCOMPARE(header(answer, "Content-Range"), contentRange);
        QCOMPARE(answer.hasBody, status == 200 || status == 206);
        if (answer.hasBody) {
            QCOMPARE(answer.first, first);
            QCOMPARE(answer.last, last);
            // Both ends are inclusive, hence the + 1: bytes 5-9 are 9 - 5 + 1 = 5 bytes.
            QCOMPARE(header(answer, "Content-Length"), QByteArray::number(last - first + 1));
            QCOMPARE(header(answer, "Accept-Ranges"), QByteArray("bytes"));
            QCOMPARE(header(answer, "Content-Type"), QByteArray("application/octet-stream"));
        } else if (status != 416) {
            // Only the 405 rows get this far. A 416 is left out because it does carry a header,
            // the Content-Range with the file's size.
            QVERIFY(answer.headers.isEmpty());
        }
    }

    // HEAD reports the whole file whatever range is asked for. The third row would be a 416 as a
    // GET, and so would the empty file; both are 200 here.
    void headIgnoresRange_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size");
        QTest::newRow("plain") << QByteArray("HEAD /tok HTTP/1.1") << 1000LL;
        QTest::newRow("ranged") << QByteArray("HEAD /tok HTTP/1.1\r\nRange: bytes=0-9") << 1000LL;
        QTest::newRow("range past end") << QByteArray("head /tok\r\nRange: bytes=0-5000") << 1000LL;
        QTest::newRow("empty file") << QByteArray("HEAD /tok HTTP/1.1") << 0LL;
    }

    void headIgnoresRange()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        // The parse result is used unchecked, so every row needs a request line of at least two
        // words.
        const Answer answer = planAnswer(*parseRequestHead(head), size);
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.hasBody);
        const Headers expected = {{"Content-Length", QByteArray::number(size)},
                                  {"Accept-Ranges", "bytes"},
                                  {"Content-Type", "application/octet-stream"}};
        // Comparing the full list fixes the order of the headers and also proves that no
        // Content-Range slipped in.
        QCOMPARE(answer.headers, expected);
    }

    void requestLines_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("valid");
        // Qt Test stores a bare string literal as a QString, which suits these two columns. The
        // head column needs the explicit QByteArray.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("token");

        QTest::newRow("plain") << QByteArray("GET /abc HTTP/1.1") << true << "GET" << "abc";
        QTest::newRow("query dropped") << QByteArray("GET /abc?x=1&y=2 HTTP/1.1") << true << "GET"
                                       << "abc";
        QTest::newRow("further segment") << QByteArray("GET /abc/def HTTP/1.1") << true << "GET"
                                         << "abc/def";
        QTest::newRow("no version") << QByteArray("head /abc") << true << "HEAD" << "abc";
        // The line is split at every single blank, so two in a row leave an empty second word. The
        // request still counts as valid, with an empty token.
        QTest::newRow("double blank") << QByteArray("GET  /abc") << true << "GET" << "";
        QTest::newRow("one word") << QByteArray("GET") << false << "" << "";
        QTest::newRow("empty") << QByteArray() << false << "" << "";
        // The byte 0xff occurs nowhere in UTF-8, and 0xc3 in the next row opens a two-byte
        // character that never ends. Either makes the whole head invalid. The blank after `\xff`
        // also ends the escape, which would otherwise swallow following hex digits.
        QTest::newRow("invalid utf-8") << QByteArray("GET /abc\xff HTTP/1.1") << false << "" << "";
        QTest::newRow("cut utf-8") << QByteArray("GET /abc\xc3") << false << "" << "";
    }

    void requestLines()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, valid);
        QFETCH(QString, method);
        QFETCH(QString, token);
        const auto request = parseRequestHead(head);
        QCOMPARE(bool(request), valid);
        if (request) {
            QCOMPARE(request->method, method);
            QCOMPARE(request->token, token);
        }
    }

    // However the head is cut into pieces, it is complete once its blank line
    // has arrived, and equal to the head read at once.
    void headInPieces()
    {
        const QByteArray head = "GET /tok HTTP/1.1\r\nRange: bytes=1-2";
        const QByteArray wire = head + "\r\n\r\nbody that follows";
        // The head is 35 bytes and its terminator 4, so it is complete from byte 39 on. Cuts at 36
        // to 38 fall inside the terminator, where a search of the newest piece alone would miss
        // it.
        const qsizetype end = head.size() + 4;
        for (qsizetype cut1 = 0; cut1 <= wire.size(); ++cut1) {
            for (qsizetype cut2 = cut1; cut2 <= wire.size(); ++cut2) {
                HeadCollector collector;
                // Equal cuts, and cuts at either end, yield empty pieces. Feeding one must repeat
                // the current status, and feeding more after completion must leave both status and
                // head as they are.
                const QList<QByteArray> pieces = {wire.left(cut1), wire.mid(cut1, cut2 - cut1),
                                                  wire.mid(cut2)};
                qsizetype fed = 0;
                for (const QByteArray &piece : pieces) {
                    const auto status = collector.feed(piece);
                    fed += piece.size();
                    const auto expected = fed >= end ? HeadCollector::Status::complete
                                                     : HeadCollector::Status::needMore;
                    if (status != expected)
                        QFAIL(qPrintable(QStringLiteral("cuts %1/%2").arg(cut1).arg(cut2)));
                }
                QCOMPARE(collector.head(), head);
            }
        }
    }

    void headSizeBound()
    {
        const QByteArray line = "GET /tok HTTP/1.1\r\nX: ";
        // Builds a head of exactly `size` bytes, terminator not included; `size` must not be below
        // the length of `line`.
        const auto padded = [&](qsizetype size) {
            return line + QByteArray(size - line.size(), 'a');
        };

        HeadCollector fits;
        // The limit counts the head without its terminator, so maxHeadBytes + 4 bytes in one piece
        // are still accepted.
        QCOMPARE(fits.feed(padded(maxHeadBytes) + "\r\n\r\n"), HeadCollector::Status::complete);
        QCOMPARE(fits.head().size(), maxHeadBytes);

        HeadCollector tooLong;
        // One byte over the limit is not refused while the head is unfinished; the verdict falls
        // when the blank line arrives.
        QCOMPARE(tooLong.feed(padded(maxHeadBytes + 1)), HeadCollector::Status::needMore);
        QCOMPARE(tooLong.feed("\r\n\r\n"), HeadCollector::Status::tooLarge);
        QVERIFY(tooLong.head().isEmpty());

        // A client that never ends its head is cut off, in small pieces or one big one.
        HeadCollector trickle;
        HeadCollector::Status status = HeadCollector::Status::needMore;
        // The loop count caps the input at 1.2 million bytes, so a collector without a limit fails
        // the comparison below instead of running forever.
        for (int i = 0; i < 100000 && status == HeadCollector::Status::needMore; ++i)
            status = trickle.feed("aaaaaaaaaa\r\n");
        QCOMPARE(status, HeadCollector::Status::tooLarge);
        HeadCollector flood;
        QCOMPARE(flood.feed(QByteArray(10 * maxHeadBytes, 'a')), HeadCollector::Status::tooLarge);
    }

    void responseHeads()
    {
        // `Connection: close` comes first, then the given headers in their order, then the blank
        // line. The server tests rely on that first place.
        QCOMPARE(responseHead(206, {{"Content-Length", "1"},
                                    {"Accept-Ranges", "bytes"},
                                    {"Content-Type", "application/octet-stream"},
                                    {"Content-Range", "bytes 0-0/1000"}}),
                 QByteArray("HTTP/1.1 206 Partial Content\r\nConnection: close\r\n"
                            "Content-Length: 1\r\nAccept-Ranges: bytes\r\n"
                            "Content-Type: application/octet-stream\r\n"
                            "Content-Range: bytes 0-0/1000\r\n\r\n"));
        QCOMPARE(responseHead(404), QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n"));
        QCOMPARE(reasonPhrase(400), QByteArray("Bad Request"));
        QCOMPARE(reasonPhrase(405), QByteArray("Method Not Allowed"));
        QCOMPARE(reasonPhrase(416), QByteArray("Range Not Satisfiable"));
        QCOMPARE(reasonPhrase(500), QByteArray("Internal Server Error"));
    }

    void tokens()
    {
        // Thirty-two hex digits hold 128 bits, so a repeat among 1000 tokens would mean a broken
        // generator, not bad luck. The set drops duplicates, and its final size reveals them.
        static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
        QSet<QString> seen;
        for (int i = 0; i < 1000; ++i) {
            const QString token = newToken();
            QVERIFY2(shape.match(token).hasMatch(), qPrintable(token));
            seen.insert(token);
        }
        QCOMPARE(seen.size(), 1000);
    }
};

KESTRINE_TEST(TestLocalFileRequest)
#include "tst_localfilerequest.moc"
