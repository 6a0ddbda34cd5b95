/*
 * Carries a request from raw bytes to the head of its answer, without touching sockets or files.
 * HeadCollector gathers the head, parseRequestHead splits it into method, token and range,
 * planAnswer picks the status and file span, and responseHead writes the result as bytes. Only the
 * collector keeps state between calls; the rest work from their arguments alone.
 */
#include "dataservice/LocalFileRequest.h"

#include "core/Text.h"

#include <QRandomGenerator>

namespace localfile {

namespace {

constexpr QByteArrayView headEnd = "\r\n\r\n";

QByteArray decimal(qint64 n) { return QByteArray::number(n); }

Headers fileHeaders(qint64 length)
{
    return {{"Content-Length", decimal(length)},
            {"Accept-Ranges", "bytes"},
            {"Content-Type", "application/octet-stream"}};
}

// Expects lower-cased text. "bytes=0-99" splits into "0" and "99"; a list such as "bytes=0-1,5-9"
// makes three pieces and is dropped, so the request is treated as having no range.
std::optional<ByteRange> parseRangeValue(const QString &lowered)
{
    const QString value = core::trimSpacesTabs(lowered);
    if (!value.startsWith(u"bytes="))
        return std::nullopt;
    const QStringList pieces = QStringView(value).mid(6).toString().split(u'-', Qt::KeepEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto start = core::parseStrictInt64(pieces[0]);
    if (!start)
        return std::nullopt;
    ByteRange range{*start, std::nullopt};
    if (!pieces[1].isEmpty())
        range.end = core::parseStrictInt64(pieces[1]); // unreadable: to the end
    return range;
}

} // namespace

HeadCollector::Status HeadCollector::feed(QByteArrayView data)
{
    // The outcome is final: bytes fed after it are ignored.
    if (m_status != Status::needMore)
        return m_status;
    // A head that fits ends within the first maxHeadBytes + 4 bytes, so nothing
    // beyond them needs keeping.
    const qsizetype room = maxHeadBytes + headEnd.size() - m_buffer.size();
    // The blank line may be split between two feeds, so the search steps back three bytes: with 10
    // bytes held it starts at 7.
    const qsizetype searchFrom = qMax<qsizetype>(0, m_buffer.size() - (headEnd.size() - 1));
    m_buffer.append(data.first(qMin(room, data.size())));
    const qsizetype end = m_buffer.indexOf(headEnd, searchFrom);
    if (end >= 0 && end <= maxHeadBytes) {
        m_buffer.truncate(end);
        m_status = Status::complete;
    } else if (m_buffer.size() >= maxHeadBytes + headEnd.size()) {
        // A full buffer (65540 bytes) without a blank line can no longer become a valid head, so
        // its memory is released.
        m_buffer.clear();
        m_status = Status::tooLarge;
    }
    return m_status;
}

QByteArray HeadCollector::head() const
{
    return m_status == Status::complete ? m_buffer : QByteArray();
}

std::optional<RequestHead> parseRequestHead(QByteArrayView head)
{
    // Empty text still splits into one empty line with one piece, so first() has an element and
    // the size check below rejects the head.
    const QString text = core::utf8Text(head).value_or(QString()); // invalid: a 400
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    const QStringList pieces = lines.first().split(u' ', Qt::KeepEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;

    RequestHead request;
    request.method = pieces[0].toUpper();
    // "GET /abc?x=1 HTTP/1.1" gives the target "abc?x=1" and the token "abc".
    const QString target = pieces[1].mid(1);
    request.token = target.left(target.indexOf(u'?')); // whole target without a query

    // Only the first Range line counts, usable or not.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString lowered = lines[i].toLower();
        if (lowered.startsWith(u"range:")) {
            request.range = parseRangeValue(lowered.mid(6));
            break;
        }
    }
    return request;
}

Answer planAnswer(const RequestHead &request, qint64 fileSize)
{
    Answer answer;
    // A Range header does not change a HEAD answer.
    if (request.method == u"HEAD") {
        answer.status = 200;
        answer.headers = fileHeaders(fileSize);
        return answer;
    }
    if (request.method != u"GET") {
        answer.status = 405;
        return answer;
    }
    qint64 first = 0;
    // Both ends are inclusive. For 100 bytes, "bytes=90-" becomes 90 to 99, while "bytes=90-100"
    // is refused. An empty file gives last = -1, so even a plain GET gets 416.
    qint64 last = fileSize - 1;
    if (request.range) {
        first = request.range->start;
        if (request.range->end)
            last = *request.range->end;
    }
    // An end past the file is refused, not shortened; an empty file has no span.
    if (first < 0 || last >= fileSize || last < first) {
        answer.status = 416;
        answer.headers = {{"Content-Range", "bytes */" + decimal(fileSize)}};
        return answer;
    }
    // A usable range gets 206 even when it spans the whole file.
    answer.status = request.range ? 206 : 200;
    answer.hasBody = true;
    answer.first = first;
    answer.last = last;
    answer.headers = fileHeaders(last - first + 1);
    if (request.range)
        answer.headers.append({"Content-Range", "bytes " + decimal(first) + "-" + decimal(last) +
                                                    "/" + decimal(fileSize)});
    return answer;
}

// planAnswer itself yields only 200, 206, 405 and 416; the other codes come from callers. A new
// status needs a case here or it goes out as "Unknown".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    }
    return "Unknown";
}

QByteArray responseHead(int status, const Headers &headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // HTTP/1.1 keeps connections open by default, so the client must be told that this one ends
    // after the answer.
    out += "Connection: close\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    return out;
}

QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // The words are written out in memory order, so the digits depend on the machine's byte order;
    // that is harmless as the token is only compared as text.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

} // namespace localfile
