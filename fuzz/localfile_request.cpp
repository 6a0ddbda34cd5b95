// libFuzzer target for the loopback file server's request rules: collecting a
// head from pieces, reading it, and choosing the answer for a few file sizes.
// The first input byte decides how the rest is cut into pieces; the rest is
// what a client sent. Built and run by fuzz/run-localfile-request.sh.

#include "dataservice/LocalFileRequest.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace localfile;

namespace {

// Aborts in every build type, unlike assert, which NDEBUG removes; libFuzzer reports the abort as
// a crash and keeps the input.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Names are compared byte for byte and the first match wins. A missing header gives an empty
// value, which fails the comparisons below.
QByteArray header(const Answer &answer, const QByteArray &name)
{
    for (const auto &[k, v] : answer.headers)
        if (k == name)
            return v;
    return {};
}

// Checks one planned answer against the request and file size. A status outside the four cases
// aborts.
void checkAnswer(const RequestHead &request, qint64 size)
{
    const Answer answer = planAnswer(request, size);
    switch (answer.status) {
    case 200:
    case 206:
        // HEAD must get 200 even when a range was asked for, with the full size as its length and
        // no body.
        if (request.method == u"HEAD") {
            check(answer.status == 200 && !answer.hasBody);
            check(header(answer, "Content-Length") == QByteArray::number(size));
            break;
        }
        check(request.method == u"GET" && answer.hasBody);
        // Size 0 can't satisfy this, so a GET of an empty file has to come back as 416.
        check(0 <= answer.first && answer.first <= answer.last && answer.last < size);
        // Both ends are inclusive: first 0 and last 999 make 1000 bytes.
        check(answer.bodyLength() == answer.last - answer.first + 1);
        check(header(answer, "Content-Length") == QByteArray::number(answer.bodyLength()));
        check((answer.status == 206) == request.range.has_value());
        if (answer.status == 206) {
            check(answer.first == request.range->start);
            check(header(answer, "Content-Range") ==
                  "bytes " + QByteArray::number(answer.first) + '-' +
                      QByteArray::number(answer.last) + '/' + QByteArray::number(size));
        } else {
            check(answer.first == 0 && answer.last == size - 1);
        }
        break;
    case 405:
        check(request.method != u"GET" && request.method != u"HEAD" && !answer.hasBody);
        break;
    case 416:
        check(request.method == u"GET" && !answer.hasBody);
        check(header(answer, "Content-Range") == "bytes */" + QByteArray::number(size));
        break;
    default:
        check(false);
    }
    const QByteArray head = responseHead(answer.status, answer.headers);
    check(head.startsWith("HTTP/1.1 ") && head.endsWith("\r\n\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView wire(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    // The same bytes at once and in pieces give the same head.
    HeadCollector whole;
    const HeadCollector::Status wholeStatus = whole.feed(wire);
    HeadCollector pieces;
    unsigned state = data[0];
    // Stops once the collector has decided, so bytes after the head may stay unfed.
    for (qsizetype at = 0; at < wire.size() && pieces.status() == HeadCollector::Status::needMore;) {
        state = state * 1103515245u + 12345u;
        // Pieces are 1 to 97 bytes, cut to what is left; the minimum of 1 keeps the loop moving.
        const qsizetype piece = qMin<qsizetype>(1 + (state >> 16) % 97, wire.size() - at);
        pieces.feed(wire.sliced(at, piece));
        at += piece;
    }
    check(pieces.status() == wholeStatus);
    check(pieces.head() == whole.head());

    // A plain search serves as the reference: the collector must report complete exactly when the
    // first blank line starts at or before maxHeadBytes.
    const qsizetype end = wire.indexOf(QByteArrayView("\r\n\r\n"));
    if (wholeStatus == HeadCollector::Status::complete) {
        check(end >= 0 && end <= maxHeadBytes && whole.head() == wire.first(end));
    } else {
        check(end < 0 || end > maxHeadBytes);
        // Needing more is allowed only below the longest head plus its four-byte ending.
        check(wholeStatus == HeadCollector::Status::tooLarge ||
              wire.size() < maxHeadBytes + 4);
    }

    // Any bytes, complete head or not, must read safely.
    const auto request = parseRequestHead(wholeStatus == HeadCollector::Status::complete
                                              ? QByteArrayView(whole.head())
                                              : wire);
    if (!request)
        return 0;
    check(request->method == request->method.toUpper());
    check(!request->token.contains(u'?'));
    // The sizes cover an empty file, one past 32 bits, and the largest, where adding 1 would
    // overflow.
    for (const qint64 fileSize : {qint64(0), qint64(1), qint64(1000), qint64(1) << 40,
                                  std::numeric_limits<qint64>::max()})
        checkAnswer(*request, fileSize);
    return 0;
}
