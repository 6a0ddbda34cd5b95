#pragma once
// The request rules of the loopback file server: collecting a request head,
// reading its method, token and byte range, and choosing the answer. Kept apart
// from the sockets so they can be tested and fuzzed on their own.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace localfile {

// A request head longer than this is never answered.
inline constexpr qsizetype maxHeadBytes = 64 * 1024;

// Gathers the bytes of one connection until the blank line that ends the head.
class HeadCollector {
public:
    enum class Status { needMore, complete, tooLarge };

    Status feed(QByteArrayView data);
    Status status() const { return m_status; }
    // The bytes before the first CR LF CR LF, once complete.
    QByteArray head() const;

private:
    QByteArray m_buffer;
    Status m_status = Status::needMore;
};

// "bytes=" start "-" [end]; an absent end means the last byte of the file.
struct ByteRange {
    qint64 start = 0;
    std::optional<qint64> end;

    friend bool operator==(const ByteRange &, const ByteRange &) = default;
};

struct RequestHead {
    QString method; // upper-cased
    QString token;  // the target without its first character and without the query
    // The first Range header, when it names one usable byte range; any other
    // form leaves the request unranged.
    std::optional<ByteRange> range;
};

// Reads a request head (the bytes before the blank line). Absent when the head
// is not UTF-8 or its first line has fewer than two pieces (a 400).
std::optional<RequestHead> parseRequestHead(QByteArrayView head);

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// What to answer a request for a registered file of `fileSize` bytes.
struct Answer {
    int status = 0;
    Headers headers;
    // The span of the file sent as the body (first and last byte); only for 200
    // and 206 answers to GET.
    bool hasBody = false;
    qint64 first = 0;
    qint64 last = -1;

    qint64 bodyLength() const { return hasBody ? last - first + 1 : 0; }
};

// The answer once the token is known and the file's size read: 200 for HEAD,
// 405 for other methods than GET and HEAD, 416 for a span outside the file, else
// 200 or 206 with the span.
Answer planAnswer(const RequestHead &request, qint64 fileSize);

// The status line, "Connection: close" and the headers, ending in the blank line.
QByteArray responseHead(int status, const Headers &headers = {});
QByteArray reasonPhrase(int status);

// 32 lower-case hex digits: 128 bits from the system's secure generator.
QString newToken();

} // namespace localfile
