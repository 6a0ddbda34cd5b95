#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

namespace core {

namespace {

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The code point that ends just before pos (0 when none).
char32_t codePointBefore(QStringView text, qsizetype pos)
{
    if (pos <= 0)
        return 0;
    const QChar last = text[pos - 1];
    if (last.isLowSurrogate() && pos >= 2 && text[pos - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[pos - 2], last);
    return last.unicode();
}

char32_t codePointAt(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return 0;
    const QChar first = text[pos];
    if (first.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[pos + 1]);
    return first.unicode();
}

// Qt 6.4 breaks between the two regional indicators of a flag; a flag is one
// character: no break after an odd run of regional indicators.
bool splitsAFlag(QStringView text, qsizetype pos)
{
    if (!isRegionalIndicator(codePointAt(text, pos)))
        return false;
    int run = 0;
    for (qsizetype p = pos; isRegionalIndicator(codePointBefore(text, p)); p -= 2)
        ++run;
    return run % 2 == 1;
}

bool splitsAPair(QStringView text, qsizetype pos)
{
    return pos > 0 && pos < text.size() && text[pos].isLowSurrogate() && text[pos - 1].isHighSurrogate();
}

// Walks the character boundaries after 0; `visit` answers whether to go on.
template<typename Visit>
void forEachBoundary(QStringView text, Visit visit)
{
    if (text.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (;;) {
        qsizetype next = finder.toNextBoundary();
        while (next > 0 && (splitsAFlag(text, next) || splitsAPair(text, next)))
            next = finder.toNextBoundary();
        if (next <= 0 || !visit(next))
            return;
    }
}

} // namespace

qsizetype graphemeCount(QStringView text)
{
    qsizetype count = 0;
    forEachBoundary(text, [&](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

qsizetype graphemeBoundary(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    qsizetype end = text.size();
    qsizetype seen = 0;
    forEachBoundary(text, [&](qsizetype pos) {
        if (++seen < count)
            return true;
        end = pos;
        return false;
    });
    return end;
}

QString leadingGraphemes(QStringView text, qsizetype count)
{
    return text.left(graphemeBoundary(text, count)).toString();
}

} // namespace core
