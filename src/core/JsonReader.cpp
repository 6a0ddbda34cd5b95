#include "core/JsonReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <bit>
#include <cstring>

namespace json {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr quint64 ones = 0x0101010101010101ull;
constexpr quint64 highBits = ones * 0x80;

// The high bit of each byte of x below n (at most 0x80), exact up to the
// lowest such byte (a borrow can mark bytes above it).
constexpr quint64 bytesBelow(quint64 x, uchar n) { return (x - ones * n) & ~x & highBits; }
constexpr quint64 controlBytes(quint64 x) { return bytesBelow(x, 0x20); }
constexpr quint64 bytesEqual(quint64 x, char c) { return bytesBelow(x ^ (ones * uchar(c)), 1); }
static_assert(bytesEqual(0x4141224141414141ull, '"') == 0x0000800000000000ull);
static_assert(controlBytes(0x41414141410a4141ull) == 0x0000000000800000ull);
static_assert(controlBytes(0xc3a97f2041414141ull) == 0);

quint64 load8(const char *p)
{
    quint64 x;
    memcpy(&x, p, 8);
    return x;
}

constexpr bool littleEndian = std::endian::native == std::endian::little;

// Whether any of [from, to) is a control character (below 0x20), eight bytes
// at a time.
bool hasControl(const char *from, const char *to)
{
    for (; to - from >= 8; from += 8)
        if (controlBytes(load8(from)))
            return true;
    for (; from != to; ++from)
        if (uchar(*from) < 0x20)
            return true;
    return false;
}

// Whether [from, to) is printable ASCII without a backslash: text that is its
// own Latin-1 reading.
bool isPlainAscii(const char *from, const char *to)
{
    for (; to - from >= 8; from += 8) {
        const quint64 x = load8(from);
        if ((x & highBits) | controlBytes(x) | bytesEqual(x, '\\'))
            return false;
    }
    for (; from != to; ++from)
        if (uchar(*from) < 0x20 || uchar(*from) >= 0x80 || *from == '\\')
            return false;
    return true;
}

} // namespace

StrictScanner::StrictScanner(QByteArrayView bytes, ByteOrderMark bom)
    : p(bytes.data()), begin(bytes.data()), end(bytes.data() + bytes.size())
{
    if (bom == ByteOrderMark::Skipped && end - p >= 3 && uchar(p[0]) == 0xef && uchar(p[1]) == 0xbb &&
        uchar(p[2]) == 0xbf)
        p += 3;
}

void StrictScanner::failAt(const char *at, const char *what) const
{
    throw DecodingError(QString(), QStringLiteral("invalid JSON: %1 at offset %2")
                                       .arg(QLatin1String(what))
                                       .arg(qint64(at - begin)));
}

void StrictScanner::literal(std::string_view word)
{
    if (size_t(end - p) < word.size() || std::string_view(p, word.size()) != word)
        fail("invalid literal");
    p += word.size();
}

ScannedNumber StrictScanner::number()
{
    const auto n = scanNumber(p, end);
    if (!n)
        fail("invalid number");
    p = n->end;
    return *n;
}

std::string_view StrictScanner::rawString()
{
    const char *const open = p + 1;
    // Most strings hold no escape: their end is the first quote or backslash,
    // looked for eight bytes at a time.
    const char *q = open;
    if constexpr (littleEndian) {
        for (; end - q >= 8; q += 8) {
            const quint64 x = load8(q);
            if (const quint64 m = bytesEqual(x, '"') | bytesEqual(x, '\\')) {
                q += std::countr_zero(m) / 8;
                break;
            }
        }
    }
    while (q != end && *q != '"' && *q != '\\')
        ++q;
    if (q != end && *q == '"') {
        p = q + 1;
        return std::string_view(open, size_t(q - open));
    }
    // The closing quote: the first one after an even number of backslashes.
    const char *close = q;
    for (;;) {
        close = static_cast<const char *>(memchr(close, '"', end - close));
        if (!close)
            fail("unterminated string");
        const char *b = close;
        while (b != open && b[-1] == '\\')
            --b;
        if ((close - b) % 2 == 0)
            break;
        ++close;
    }
    p = close + 1;
    return std::string_view(open, size_t(close - open));
}

QString StrictScanner::text(std::string_view raw)
{
    const char *r = raw.data();
    const char *const close = r + raw.size();
    if (isPlainAscii(r, close))
        return QString::fromLatin1(r, qsizetype(raw.size()));
    // The text is at most as long in UTF-16 as in bytes: an escape or a
    // multi-byte character only shrinks it.
    QString out(qsizetype(raw.size()), Qt::Uninitialized);
    QChar *const start = out.data();
    QChar *w = start;
    while (r != close) {
        // A plain stretch, copied whole.
        const char *slash = static_cast<const char *>(memchr(r, '\\', close - r));
        const char *stop = slash ? slash : close;
        if (hasControl(r, stop))
            failAt(r, "control character in a string");
        if (stop != r) {
            w = m_utf8.appendToBuffer(w, QByteArrayView(r, stop - r));
            if (m_utf8.hasError()) {
                m_utf8.resetState();
                failAt(r, "invalid UTF-8 in a string");
            }
        }
        if (!slash)
            break;
        r = slash + 1; // before the closing quote: that one is not escaped
        switch (*r++) {
        case '"': *w++ = u'"'; break;
        case '\\': *w++ = u'\\'; break;
        case '/': *w++ = u'/'; break;
        case 'b': *w++ = u'\b'; break;
        case 'f': *w++ = u'\f'; break;
        case 'n': *w++ = u'\n'; break;
        case 'r': *w++ = u'\r'; break;
        case 't': *w++ = u'\t'; break;
        case 'u': {
            if (close - r < 4)
                failAt(r, "invalid \\u escape");
            int v = 0;
            for (int i = 0; i < 4; ++i) {
                const int d = hexDigit(r[i]);
                if (d < 0)
                    failAt(r, "invalid \\u escape");
                v = v * 16 + d;
            }
            r += 4;
            *w++ = QChar(char16_t(v));
            break;
        }
        default:
            failAt(r - 2, "invalid escape");
        }
    }
    out.truncate(w - start);
    return out;
}

namespace {

// Qt's own values, as QJsonDocument would build them.
struct QtValues {
    using Value = QJsonValue;
    using Object = QJsonObject;
    using Array = QJsonArray;
    using Key = QString;

    static Value null() { return QJsonValue::Null; }
    static Value boolean(bool v) { return v; }
    static Value number(const ScannedNumber &n)
    {
        if (const qint64 *i = std::get_if<qint64>(&n.value))
            return QJsonValue(*i);
        return std::get<double>(n.value);
    }
    static Value string(QString s) { return s; }
    static Object beginObject() { return {}; }
    static Key key(std::string_view, const auto &decode) { return decode(); }
    static void member(Object &o, Key &&k, Value &&v) { o.insert(k, v); }
    static Value endObject(Object &&o) { return std::move(o); }
    static Array beginArray() { return {}; }
    static void item(Array &a, Value &&v) { a.append(v); }
    static Value endArray(Array &&a) { return std::move(a); }
};

} // namespace

QJsonValue readStrict(QByteArrayView bytes, ByteOrderMark bom)
{
    QtValues values;
    return StrictReader<QtValues>(bytes, values, bom).document();
}

} // namespace json
