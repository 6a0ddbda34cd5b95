#pragma once
// A one-pass strict JSON reader (RFC 8259, UTF-8) that hands every value to a
// builder, so a caller reads straight into its own values without first
// building Qt's JSON tree. Qt's reader also builds every string that holds an
// escape one character at a time; this one copies a string's plain stretches
// whole. An escaped lone surrogate is kept as it is. Anything that is not
// JSON, invalid UTF-8 included, throws json::DecodingError with an empty path
// and the reason "invalid JSON: <what> at offset <n>".
//
// A builder B provides
//     using Value, Object, Array, Key;
//     Value null(); Value boolean(bool); Value number(const ScannedNumber &);
//     Value string(QString);
//     Object beginObject();
//     Key key(std::string_view raw, auto decode);   // decode() gives the text
//     void member(Object &, Key &&, Value &&);
//     Value endObject(Object &&);
//     Array beginArray(); void item(Array &, Value &&); Value endArray(Array &&);
// and is read with json::StrictReader<B>(bytes, builder).document().

#include "core/Json.h"
#include "core/JsonNumber.h"

#include <QByteArrayView>
#include <QJsonValue>
#include <QStringDecoder>

#include <string_view>

namespace json {

enum class ByteOrderMark { Refused, Skipped };

// The lexical half: white space, literals, numbers and strings, and the error.
class StrictScanner {
public:
    StrictScanner(QByteArrayView bytes, ByteOrderMark bom);

    // The text of a string's raw bytes (as rawString() gives them): escapes
    // decoded, control characters and invalid UTF-8 refused.
    QString text(std::string_view raw);

protected:
    // Deeper than any file read here; keeps the recursion off the stack's end.
    static constexpr int maxDepth = 512;

    [[noreturn]] void fail(const char *what) const { failAt(p, what); }
    [[noreturn]] void failAt(const char *at, const char *what) const;

    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool next(char c) const { return p != end && *p == c; }
    void expect(char c, const char *what)
    {
        if (!next(c))
            fail(what);
        ++p;
    }
    void literal(std::string_view word);
    ScannedNumber number();
    // At an opening quote: the bytes up to the closing one, which p is then past.
    std::string_view rawString();

    const char *p;
    const char *begin;
    const char *end;

private:
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

template <class Builder>
class StrictReader : public StrictScanner {
public:
    using Value = typename Builder::Value;

    StrictReader(QByteArrayView bytes, Builder &builder, ByteOrderMark bom = ByteOrderMark::Refused)
        : StrictScanner(bytes, bom), b(builder)
    {
    }

    Value document()
    {
        skipSpace();
        Value v = value(0);
        skipSpace();
        if (p != end)
            fail("unexpected text after the value");
        return v;
    }

private:
    Builder &b;

    Value value(int depth)
    {
        if (p == end)
            fail("unexpected end of input");
        switch (*p) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return b.string(text(rawString()));
        case 't': literal("true"); return b.boolean(true);
        case 'f': literal("false"); return b.boolean(false);
        case 'n': literal("null"); return b.null();
        default:
            if (*p == '-' || (*p >= '0' && *p <= '9'))
                return b.number(number());
            fail("unexpected character");
        }
    }

    Value object(int depth)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++p; // '{'
        typename Builder::Object o = b.beginObject();
        skipSpace();
        if (next('}')) {
            ++p;
            return b.endObject(std::move(o));
        }
        for (;;) {
            skipSpace();
            if (!next('"'))
                fail("expected a key");
            const std::string_view raw = rawString();
            typename Builder::Key key = b.key(raw, [this, raw] { return text(raw); });
            skipSpace();
            expect(':', "expected ':'");
            skipSpace();
            Value v = value(depth);
            b.member(o, std::move(key), std::move(v));
            skipSpace();
            if (next(',')) {
                ++p;
                continue;
            }
            expect('}', "expected ',' or '}'");
            return b.endObject(std::move(o));
        }
    }

    Value array(int depth)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++p; // '['
        typename Builder::Array a = b.beginArray();
        skipSpace();
        if (next(']')) {
            ++p;
            return b.endArray(std::move(a));
        }
        for (;;) {
            skipSpace();
            b.item(a, value(depth));
            skipSpace();
            if (next(',')) {
                ++p;
                continue;
            }
            expect(']', "expected ',' or ']'");
            return b.endArray(std::move(a));
        }
    }
};

// Reads bytes into Qt's JSON values, as json::parse does: integers that fit
// exactly as 64-bit values, a later duplicate key replacing an earlier one.
// With ByteOrderMark::Skipped a leading UTF-8 byte-order mark is passed over.
QJsonValue readStrict(QByteArrayView bytes, ByteOrderMark bom = ByteOrderMark::Refused);

} // namespace json
