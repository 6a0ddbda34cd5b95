#include "samples/RecordJson.h"

#include "core/JsonNumber.h"
#include "core/Text.h"

#include <QHash>
#include <QMutex>

#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace recordjson {

namespace {

constexpr int maxDepth = 512;

class Parser {
public:
    explicit Parser(const QByteArray &bytes)
        : m_begin(bytes.constData()), m_p(m_begin), m_end(m_begin + bytes.size())
    {
    }

    AnyCodable document()
    {
        skipSpace();
        AnyCodable value = parseValue(0);
        skipSpace();
        if (m_p != m_end)
            fail("unexpected text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const char *reason) const
    {
        throw json::DecodingError(QString(), QStringLiteral("invalid JSON: %1 at offset %2")
                                                 .arg(QLatin1String(reason))
                                                 .arg(qint64(m_p - m_begin)));
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    void expect(char c, const char *reason)
    {
        if (m_p == m_end || *m_p != c)
            fail(reason);
        ++m_p;
    }

    AnyCodable parseValue(int depth)
    {
        if (m_p == m_end)
            fail("unexpected end of input");
        switch (*m_p) {
        case '{': return parseObject(depth + 1);
        case '[': return parseArray(depth + 1);
        case '"': return AnyCodable(parseString());
        case 't': literal("true"); return AnyCodable(true);
        case 'f': literal("false"); return AnyCodable(false);
        case 'n': literal("null"); return AnyCodable();
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return parseNumber();
            fail("unexpected character");
        }
    }

    void literal(std::string_view word)
    {
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            fail("invalid literal");
        m_p += word.size();
    }

    AnyCodable parseObject(int depth)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++m_p; // '{'
        std::vector<std::pair<QString, AnyCodable>> members;
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return AnyCodable(AnyCodable::Map());
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                fail("expected a key");
            QString key = parseKey();
            skipSpace();
            expect(':', "expected ':'");
            skipSpace();
            members.emplace_back(std::move(key), parseValue(depth));
            skipSpace();
            if (m_p != m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            expect('}', "expected ',' or '}'");
            break;
        }
        // Members in key order, the last of equal keys kept: the map is then
        // filled at its end without searching.
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::map<QString, AnyCodable> map;
        for (size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i].first == members[i + 1].first)
                continue;
            map.emplace_hint(map.end(), std::move(members[i].first), std::move(members[i].second));
        }
        return AnyCodable(AnyCodable::Map(std::move(map)));
    }

    AnyCodable parseArray(int depth)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++m_p; // '['
        AnyCodable::Array items;
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return AnyCodable(std::move(items));
        }
        for (;;) {
            skipSpace();
            items.append(parseValue(depth));
            skipSpace();
            if (m_p != m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            expect(']', "expected ',' or ']'");
            break;
        }
        return AnyCodable(std::move(items));
    }

    // Scans a string's raw bytes up to its closing quote. Returns false when
    // it holds an escape (the caller then decodes it the slow way).
    bool scanPlain(std::string_view &raw, bool &ascii)
    {
        const char *start = ++m_p; // after '"'
        ascii = true;
        while (m_p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                raw = std::string_view(start, size_t(m_p - start));
                ++m_p;
                return true;
            }
            if (c == '\\') {
                m_p = start - 1;
                return false;
            }
            if (c < 0x20)
                fail("control character in a string");
            if (c >= 0x80)
                ascii = false;
            ++m_p;
        }
        fail("unterminated string");
    }

    QString textOf(std::string_view raw, bool ascii)
    {
        if (ascii)
            return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
        std::optional<QString> text = core::utf8Text(QByteArrayView(raw.data(), qsizetype(raw.size())));
        if (!text)
            fail("invalid UTF-8 in a string");
        return *text;
    }

    QString parseString()
    {
        std::string_view raw;
        bool ascii = true;
        if (scanPlain(raw, ascii))
            return textOf(raw, ascii);
        return parseEscaped();
    }

    // Keys are interned: a table's column names are read once, into the
    // strings every record and every lookup share.
    QString parseKey()
    {
        std::string_view raw;
        bool ascii = true;
        if (!scanPlain(raw, ascii)) {
            const QString key = parseEscaped();
            auto it = m_escapedKeys.find(key);
            if (it == m_escapedKeys.end())
                it = m_escapedKeys.emplace(key, sharedKey(key)).first;
            return it->second;
        }
        auto it = m_keys.find(raw);
        if (it == m_keys.end())
            it = m_keys.emplace(raw, sharedKey(textOf(raw, ascii))).first;
        return it->second;
    }

    int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        fail("invalid \\u escape");
    }

    char16_t readHex4()
    {
        if (m_end - m_p < 4)
            fail("invalid \\u escape");
        int v = 0;
        for (int i = 0; i < 4; ++i)
            v = v * 16 + hexDigit(m_p[i]);
        m_p += 4;
        return char16_t(v);
    }

    QString parseEscaped()
    {
        ++m_p; // '"'
        QByteArray utf8;
        QString out;
        auto flush = [&] {
            if (utf8.isEmpty())
                return;
            std::optional<QString> text = core::utf8Text(utf8);
            if (!text)
                fail("invalid UTF-8 in a string");
            out += *text;
            utf8.clear();
        };
        while (m_p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                flush();
                return out;
            }
            if (c < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                utf8 += char(c);
                ++m_p;
                continue;
            }
            ++m_p;
            if (m_p == m_end)
                fail("unterminated string");
            const char e = *m_p++;
            char16_t decoded = 0;
            switch (e) {
            case '"': decoded = u'"'; break;
            case '\\': decoded = u'\\'; break;
            case '/': decoded = u'/'; break;
            case 'b': decoded = u'\b'; break;
            case 'f': decoded = u'\f'; break;
            case 'n': decoded = u'\n'; break;
            case 'r': decoded = u'\r'; break;
            case 't': decoded = u'\t'; break;
            case 'u': decoded = readHex4(); break;
            default: fail("invalid escape");
            }
            flush();
            out += QChar(decoded);
        }
        fail("unterminated string");
    }

    AnyCodable parseNumber()
    {
        const auto n = json::scanNumber(m_p, m_end);
        if (!n)
            fail("invalid number");
        m_p = n->end;
        if (const qint64 *i = std::get_if<qint64>(&n->value))
            return AnyCodable(*i);
        const double d = std::get<double>(n->value);
        // A whole number within 64 bits is an integer however written (3e1).
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return AnyCodable(qint64(d));
        return AnyCodable(d);
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    std::unordered_map<std::string_view, QString> m_keys;
    std::map<QString, QString> m_escapedKeys;
};

} // namespace

AnyCodable parse(const QByteArray &bytes) { return Parser(bytes).document(); }

} // namespace recordjson

QString sharedKey(QStringView key)
{
    // Bounded: keys come from outside, and the pool lives as long as the process.
    constexpr qsizetype maxLength = 64;
    constexpr qsizetype maxKeys = 4096;
    if (key.size() > maxLength)
        return key.toString();
    QString s = key.toString();
    static QMutex mutex;
    static QHash<QString, QString> pool;
    const QMutexLocker lock(&mutex);
    if (const auto it = pool.constFind(s); it != pool.cend())
        return *it;
    if (pool.size() < maxKeys)
        pool.insert(s, s);
    return s;
}

