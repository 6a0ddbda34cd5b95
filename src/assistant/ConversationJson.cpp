#include "assistant/ConversationJson.h"

#include "core/JsonNumber.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cmath>

#include <cstring>

namespace conversationjson {

namespace {

// Deeper than any conversation file; keeps the recursion off the stack's end.
constexpr int maxDepth = 512;

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : p(bytes.data()), begin(bytes.data()), end(bytes.data() + bytes.size())
    {
        if (end - p >= 3 && uchar(p[0]) == 0xef && uchar(p[1]) == 0xbb && uchar(p[2]) == 0xbf)
            p += 3;
    }

    QJsonValue document()
    {
        skipSpace();
        QJsonValue v = value(0);
        skipSpace();
        if (p != end)
            fail("garbage after the value");
        return v;
    }

private:
    const char *p;
    const char *begin;
    const char *end;
    QStringDecoder utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};

    [[noreturn]] void fail(const char *what) const
    {
        throw json::DecodingError(QString(), QStringLiteral("invalid JSON: %1 at offset %2")
                                                 .arg(QLatin1String(what))
                                                 .arg(p - begin));
    }

    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    void expect(char c, const char *what)
    {
        skipSpace();
        if (p == end || *p != c)
            fail(what);
        ++p;
    }

    QJsonValue value(int depth)
    {
        if (p == end)
            fail("unexpected end");
        switch (*p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string();
        case 't':
            literal("true");
            return true;
        case 'f':
            literal("false");
            return false;
        case 'n':
            literal("null");
            return QJsonValue::Null;
        default:
            return number();
        }
    }

    void literal(const char *word)
    {
        for (const char *w = word; *w; ++w, ++p)
            if (p == end || *p != *w)
                fail("unknown literal");
    }

    QJsonObject object(int depth)
    {
        if (depth > maxDepth)
            fail("nested too deeply");
        ++p;
        QJsonObject o;
        skipSpace();
        if (p != end && *p == '}') {
            ++p;
            return o;
        }
        for (;;) {
            skipSpace();
            if (p == end || *p != '"')
                fail("expected a key");
            const QString key = string();
            expect(':', "expected ':'");
            skipSpace();
            o.insert(key, value(depth));
            skipSpace();
            if (p != end && *p == ',') {
                ++p;
                continue;
            }
            expect('}', "expected ',' or '}'");
            return o;
        }
    }

    QJsonArray array(int depth)
    {
        if (depth > maxDepth)
            fail("nested too deeply");
        ++p;
        QJsonArray a;
        skipSpace();
        if (p != end && *p == ']') {
            ++p;
            return a;
        }
        for (;;) {
            skipSpace();
            a.append(value(depth));
            skipSpace();
            if (p != end && *p == ',') {
                ++p;
                continue;
            }
            expect(']', "expected ',' or ']'");
            return a;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Four hex digits at p, before limit.
    char16_t hex4(const char *limit)
    {
        if (limit - p < 4)
            fail("short \\u escape");
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(p[i]);
            if (d < 0)
                fail("bad \\u escape");
            v = v * 16 + d;
        }
        p += 4;
        return char16_t(v);
    }

    // Whether any of [from, to) is a control character (below 0x20), eight
    // bytes at a time.
    static bool hasControl(const char *from, const char *to)
    {
        constexpr quint64 ones = 0x0101010101010101ull;
        while (to - from >= 8) {
            quint64 x;
            memcpy(&x, from, 8);
            if ((x - ones * 0x20) & ~x & (ones * 0x80))
                return true;
            from += 8;
        }
        for (; from != to; ++from)
            if (uchar(*from) < 0x20)
                return true;
        return false;
    }

    QString string()
    {
        const char *const open = p + 1;
        // The closing quote: the first one after an even number of backslashes.
        const char *close = open;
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
        // The text is at most as long in UTF-16 as in bytes: an escape or a
        // multi-byte character only shrinks it.
        QString out(close - open, Qt::Uninitialized);
        QChar *const start = out.data();
        QChar *w = start;
        const char *r = open;
        while (r != close) {
            // A plain stretch, copied whole.
            const char *slash = static_cast<const char *>(memchr(r, '\\', close - r));
            const char *stop = slash ? slash : close;
            if (hasControl(r, stop)) {
                p = r;
                fail("control character in a string");
            }
            if (stop != r) {
                w = utf8.appendToBuffer(w, QByteArrayView(r, stop - r));
                if (utf8.hasError()) {
                    p = r;
                    fail("invalid UTF-8");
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
            case 'u':
                p = r;
                *w++ = QChar(hex4(close));
                r = p;
                break;
            default:
                p = r - 1;
                fail("unknown escape");
            }
        }
        p = close + 1;
        out.truncate(w - start);
        return out;
    }

    QJsonValue number()
    {
        const auto n = json::scanNumber(p, end);
        if (!n)
            fail("invalid number");
        p = n->end;
        if (const qint64 *i = std::get_if<qint64>(&n->value))
            return QJsonValue(*i);
        return std::get<double>(n->value);
    }
};

} // namespace

QJsonValue parse(QByteArrayView bytes)
{
    return Reader(bytes).document();
}

void appendString(QByteArray &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Room for the worst case: every character a six-byte escape.
    const qsizetype at = out.size();
    out.resize(at + 2 + 6 * text.size());
    char *w = out.data() + at;
    *w++ = '"';
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    while (p != end) {
        // A stretch that needs no escape, encoded whole.
        const QChar *run = p;
        for (; p != end; ++p) {
            const char16_t c = p->unicode();
            if (c < 0x20 || c == u'"' || c == u'\\')
                break;
            if (QChar::isSurrogate(c)) {
                if (QChar::isHighSurrogate(c) && p + 1 != end && p[1].isLowSurrogate()) {
                    ++p;
                    continue;
                }
                break;
            }
        }
        if (p != run)
            w = utf8.appendToBuffer(w, QStringView(run, p - run));
        if (p == end)
            break;
        const char16_t c = p->unicode();
        *w++ = '\\';
        switch (c) {
        case u'"': *w++ = '"'; break;
        case u'\\': *w++ = '\\'; break;
        case u'\b': *w++ = 'b'; break;
        case u'\f': *w++ = 'f'; break;
        case u'\n': *w++ = 'n'; break;
        case u'\r': *w++ = 'r'; break;
        case u'\t': *w++ = 't'; break;
        default:
            // Other control characters and lone surrogates.
            *w++ = 'u';
            *w++ = hex[c >> 12];
            *w++ = hex[(c >> 8) & 0xf];
            *w++ = hex[(c >> 4) & 0xf];
            *w++ = hex[c & 0xf];
        }
        ++p;
    }
    *w++ = '"';
    out.truncate(w - out.constData());
}

void appendNumber(QByteArray &out, double value)
{
    if (std::isfinite(value))
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    else
        out += "null";
}

} // namespace conversationjson
