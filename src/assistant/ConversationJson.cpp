/*
 * Appends JSON strings and numbers to the end of a byte array the caller owns; brackets, commas
 * and colons are left to the caller.
 */
#include "assistant/ConversationJson.h"

#include <QLocale>
#include <QStringEncoder>

#include <cmath>

namespace conversationjson {

void appendString(QByteArray &out, QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Room for the worst case: every character a six-byte escape.
    const qsizetype at = out.size();
    // The array grows once, so the loop can write through a raw pointer without bounds checks; six
    // bytes per UTF-16 unit also covers plain text, which needs three at most.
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
    // Gives back the unused room: the letter a followed by a newline reserves 14 bytes and keeps
    // 5.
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
