/*
 * Turns one line of text into a flat list of styled runs, and such runs into HTML. The free parse
 * function checks the whole line before a Parser walks it from left to right. For a link or
 * emphasis the Parser calls itself on the enclosed range with an extended style, so nesting ends
 * up as flags on runs and not as a tree. Ranges are half-open index pairs into one shared view,
 * and the search helpers look ahead without adding runs. Whatever does not complete a construct
 * stays in the text as written.
 */
#include "ui/InlineMarkdown.h"

namespace inlinemd {

namespace {

// Only these characters can be escaped; before a letter, a digit or anything beyond ASCII a
// backslash stays in the text.
bool isAsciiPunct(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) ||
           (u >= 0x7b && u <= 0x7e);
}

// Has to name each character that Parser::parse tests for, since its bulk step jumps over all
// others. A construct whose first character is missing here would go unnoticed in the middle of
// plain text.
bool mayStartMarkup(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'`':
    case u'[':
    case u'!':
    case u'<':
    case u'*':
    case u'_':
        return true;
    default:
        return false;
    }
}

// What the enclosing constructs impose on a range. It is copied before being changed, so the text
// after a construct keeps the outer style. A non-empty link also tells parse that it is already
// inside a link.
struct Style {
    bool strong = false;
    bool emphasis = false;
    QString link;
};

// Holds only a view, so the text must outlive the parser. Nested parse calls append to the same
// runs list, in text order.
class Parser {
public:
    explicit Parser(QStringView text) : s(text) {}

    QList<Run> runs;

    void parse(qsizetype from, qsizetype to, const Style &style)
    {
        QString pending;
        // Literal text gathers in pending and has to be flushed before a construct adds its own
        // runs, or it would land after them.
        auto flush = [&] {
            if (!pending.isEmpty())
                push(pending, style, false);
            pending.clear();
        };
        qsizetype i = from;
        while (i < to) {
            const QChar c = s[i];
            if (c == u'\\' && i + 1 < to && isAsciiPunct(s[i + 1])) {
                pending += s[i + 1];
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype n = runLength(i, to, u'`');
                const qsizetype close = findBackticks(i + n, to, n);
                if (close < 0) {
                    // The whole unmatched run becomes text at once, so its tail is not tried again
                    // as a shorter opener.
                    pending += s.mid(i, n);
                    i += n;
                    continue;
                }
                flush();
                QString code = s.mid(i + n, close - i - n).toString();
                // One space is dropped from each end, which lets a span begin or end with a
                // backtick: space, backtick, space gives just the backtick. A span of spaces alone
                // is kept.
                if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') &&
                    !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                push(code, style, true);
                i = close + n;
                continue;
            }
            // Links do not nest: inside a link these brackets fall through to the plain text step.
            if ((c == u'[' || (c == u'!' && i + 1 < to && s[i + 1] == u'[')) && style.link.isEmpty()) {
                const bool image = c == u'!';
                const qsizetype open = image ? i + 1 : i;
                qsizetype textEnd = 0, destStart = 0, destEnd = 0, end = 0;
                if (matchLink(open, to, textEnd, destStart, destEnd, end)) {
                    flush();
                    if (image) {
                        // The alt text only; nothing is fetched.
                        push(plainOf(open + 1, textEnd), style, false);
                    } else {
                        Style linked = style;
                        linked.link = s.mid(destStart, destEnd - destStart).toString();
                        if (linked.link.isEmpty())
                            linked.link = QStringLiteral("#");
                        parse(open + 1, textEnd, linked);
                    }
                    i = end;
                    continue;
                }
            }
            if (c == u'<' && style.link.isEmpty()) {
                const qsizetype close = autolinkEnd(i + 1, to);
                if (close > 0) {
                    flush();
                    Style linked = style;
                    linked.link = s.mid(i + 1, close - i - 1).toString();
                    // Pushed directly and not parsed, so underscores or asterisks in the address
                    // do not become emphasis.
                    push(linked.link, linked, false);
                    i = close + 1;
                    continue;
                }
            }
            if (c == u'*' || c == u'_') {
                const qsizetype n = runLength(i, to, c);
                // An opener must touch the text after it. An underscore following a letter or
                // digit does not open either, which keeps snake_case whole.
                const bool canOpen = i + n < to && !s[i + n].isSpace() &&
                                     !(c == u'_' && i > 0 && s[i - 1].isLetterOrNumber());
                bool matched = false;
                // Strong first, then emphasis.
                for (qsizetype want = 2; canOpen && !matched && want >= 1; --want) {
                    if (n < want)
                        continue;
                    // With three asterisks on each side of x, strong opens at 0 and finds its
                    // closer at 5. The inner range 2 to 5 is then asterisk, x, asterisk, which the
                    // nested call reads as emphasis, giving one run with both flags.
                    const qsizetype close = findCloser(i + want, to, c, want);
                    if (close < 0)
                        continue;
                    flush();
                    Style inner = style;
                    (want == 2 ? inner.strong : inner.emphasis) = true;
                    parse(i + want, close, inner);
                    i = close + want;
                    matched = true;
                }
                if (matched)
                    continue;
                pending += s.mid(i, n);
                i += n;
                continue;
            }
            // Up to the next character that may start mark-up, in one piece.
            qsizetype j = i + 1;
            // The character at i is taken whatever it is, so a bracket or backslash that began
            // nothing becomes text and the loop still advances.
            while (j < to && !mayStartMarkup(s[j]))
                ++j;
            pending += s.mid(i, j - i);
            i = j;
        }
        flush();
    }

private:
    QStringView s;

    void push(const QString &text, const Style &style, bool code)
    {
        if (text.isEmpty())
            return;
        Run r{text, style.strong, style.emphasis, code, style.link};
        if (!runs.isEmpty()) {
            Run &last = runs.last();
            // Compares every field of Run but the text; a field added to Run belongs here too, or
            // runs that differ in it would be merged.
            if (last.strong == r.strong && last.emphasis == r.emphasis && last.code == r.code &&
                last.link == r.link) {
                last.text += text;
                return;
            }
        }
        runs.append(std::move(r));
    }

    // Counting stops at the end of the range, so a nested call does not see delimiters that belong
    // to the enclosing construct.
    qsizetype runLength(qsizetype i, qsizetype to, QChar c) const
    {
        qsizetype j = i;
        while (j < to && s[j] == c)
            ++j;
        return j - i;
    }

    // The start of the next run of exactly n backticks, or -1.
    qsizetype findBackticks(qsizetype from, qsizetype to, qsizetype n) const
    {
        qsizetype j = from;
        while (j < to) {
            if (s[j] == u'`') {
                const qsizetype m = runLength(j, to, u'`');
                if (m == n)
                    return j;
                // A run of another length is passed whole, so three backticks are not taken for
                // two and one.
                j += m;
            } else {
                ++j;
            }
        }
        return -1;
    }

    // Skips an escape or a code span at j; returns the index after it, or j.
    qsizetype skipOpaque(qsizetype j, qsizetype to) const
    {
        if (s[j] == u'\\' && j + 1 < to && isAsciiPunct(s[j + 1]))
            return j + 2;
        if (s[j] == u'`') {
            const qsizetype n = runLength(j, to, u'`');
            const qsizetype close = findBackticks(j + n, to, n);
            // An unclosed run is skipped by itself, just as parse treats it. The two must agree,
            // or a closer could be found inside what parse reads as code.
            return close < 0 ? j + n : close + n;
        }
        return j;
    }

    // A closing run of want delimiters c, preceded by a non-space.
    qsizetype findCloser(qsizetype from, qsizetype to, QChar c, qsizetype want) const
    {
        qsizetype j = from;
        while (j < to) {
            const qsizetype skipped = skipOpaque(j, to);
            if (skipped != j) {
                j = skipped;
                continue;
            }
            if (s[j] == c) {
                const qsizetype n = runLength(j, to, c);
                // Requiring j > from rules out empty content, and an underscore with a letter or
                // digit after it does not close.
                const bool closes = j > from && !s[j - 1].isSpace() &&
                                    !(c == u'_' && j + n < to && s[j + n].isLetterOrNumber());
                if (closes && want == 2 && n >= 2)
                    return j + n - 2; // the last two of a longer run
                // A run of exactly two is left to a strong span nested in the emphasis, so a bold
                // word does not end the italics around it.
                if (closes && want == 1 && n != 2)
                    return j; // a run of three also ends an enclosing strong
                j += n;
                continue;
            }
            ++j;
        }
        return -1;
    }

    // "[text](destination)" at open: the bracket's end, the destination's
    // range and the index after ")".
    bool matchLink(qsizetype open, qsizetype to, qsizetype &textEnd, qsizetype &destStart,
                   qsizetype &destEnd, qsizetype &end) const
    {
        // Counts nested brackets, so that the text ends at the bracket matching the opener. With
        // open at 0, one letter of text and one of destination, textEnd is 2, destStart 4, destEnd
        // 5 and end 6. The outputs have meaning only when the result is true.
        int depth = 0;
        qsizetype j = open + 1;
        for (; j < to; ++j) {
            const qsizetype skipped = skipOpaque(j, to);
            if (skipped != j) {
                // One less, because the loop's own increment follows.
                j = skipped - 1;
                continue;
            }
            if (s[j] == u'[')
                ++depth;
            else if (s[j] == u']') {
                if (depth == 0)
                    break;
                --depth;
            }
        }
        if (j >= to || j + 1 >= to || s[j + 1] != u'(')
            return false;
        textEnd = j;
        qsizetype k = j + 2;
        while (k < to && s[k] == u' ')
            ++k;
        destStart = k;
        // Balanced parentheses belong to the destination: in a(b) followed by another closing one,
        // the first closes the inner pair and the second ends the link.
        int parens = 0;
        while (k < to && !s[k].isSpace()) {
            if (s[k] == u'\\' && k + 1 < to) {
                k += 2;
                continue;
            }
            if (s[k] == u'(')
                ++parens;
            else if (s[k] == u')') {
                if (parens == 0)
                    break;
                --parens;
            }
            ++k;
        }
        destEnd = k;
        while (k < to && s[k] == u' ')
            ++k;
        // An optional title in double quotes.
        if (k < to && s[k] == u'"') {
            // The search runs over the whole view, so a quote found beyond this range has to be
            // refused. The title itself is dropped.
            const qsizetype close = s.indexOf(u'"', k + 1);
            if (close < 0 || close >= to)
                return false;
            k = close + 1;
            while (k < to && s[k] == u' ')
                ++k;
        }
        if (k >= to || s[k] != u')')
            return false;
        end = k + 1;
        return true;
    }

    // "<scheme:...>" from just after "<": the index of ">", or -1.
    qsizetype autolinkEnd(qsizetype from, qsizetype to) const
    {
        qsizetype j = from;
        while (j < to && (s[j].isLetterOrNumber() || s[j] == u'+' || s[j] == u'.' || s[j] == u'-') &&
               s[j].unicode() < 0x80)
            ++j;
        const qsizetype schemeLength = j - from;
        // The length test comes first, so s[from] is read only when it lies in the range. A single
        // letter before the colon, as in a drive path, is not a scheme.
        if (schemeLength < 2 || schemeLength > 32 || !s[from].isLetter() || j >= to || s[j] != u':')
            return -1;
        for (++j; j < to; ++j) {
            if (s[j] == u'>')
                return j;
            if (s[j].isSpace() || s[j] == u'<')
                return -1;
        }
        return -1;
    }

    // The text of a range with escapes resolved and no formatting.
    QString plainOf(qsizetype from, qsizetype to) const
    {
        // A second parser on the same view keeps the indices valid and leaves this one's runs
        // untouched.
        Parser inner(s);
        inner.parse(from, to, {});
        QString out;
        for (const Run &r : inner.runs)
            out += r.text;
        return out;
    }
};

} // namespace

std::optional<QList<Run>> parse(QStringView line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // The control characters (category Cc), a tab apart.
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f))
            return std::nullopt;
        if (c.isHighSurrogate()) {
            if (i + 1 >= line.size() || !line[i + 1].isLowSurrogate())
                return std::nullopt;
            // Steps over the low half, so a low surrogate that the loop itself meets has no
            // partner.
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    Parser p(line);
    p.parse(0, line.size(), {});
    return p.runs;
}

QString toHtml(const QList<Run> &runs)
{
    QString html;
    for (const Run &r : runs) {
        // Escaping comes before the tags are added, or they would be escaped as well. Each run
        // closes its own tags, so a link with differently styled parts becomes several adjacent
        // anchors.
        QString piece = r.text.toHtmlEscaped();
        if (r.code)
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        if (r.emphasis)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (r.strong)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        if (!r.link.isEmpty())
            piece = QStringLiteral("<a href=\"") + r.link.toHtmlEscaped() + QStringLiteral("\">") + piece +
                    QStringLiteral("</a>");
        html += piece;
    }
    return html;
}

QStringView schemeOf(QStringView link)
{
    const qsizetype colon = link.indexOf(u':');
    // No colon, or one at the very start, gives an empty view. The result points into link's own
    // characters and must not outlive them.
    return colon > 0 ? link.left(colon) : QStringView();
}

} // namespace inlinemd
