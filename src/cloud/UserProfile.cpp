#include "cloud/UserProfile.h"

#include "core/Text.h"

#include <QTextBoundaryFinder>

namespace {

bool isRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The code point that ends just before pos (0 when none).
char32_t codePointBefore(const QString &text, qsizetype pos)
{
    if (pos <= 0)
        return 0;
    const QChar last = text[pos - 1];
    if (last.isLowSurrogate() && pos >= 2 && text[pos - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[pos - 2], last);
    return last.unicode();
}

char32_t codePointAt(const QString &text, qsizetype pos)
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
bool splitsAFlag(const QString &text, qsizetype pos)
{
    if (!isRegionalIndicator(codePointAt(text, pos)))
        return false;
    int run = 0;
    for (qsizetype p = pos; isRegionalIndicator(codePointBefore(text, p)); p -= 2)
        ++run;
    return run % 2 == 1;
}

// The first `count` user-perceived characters (extended grapheme clusters).
QString leadingGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        qsizetype next = finder.toNextBoundary();
        while (next > 0 && splitsAFlag(text, next))
            next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

} // namespace

QString UserProfile::nameFromEmail(const QString &email)
{
    const QStringList runs = email.split(u'@', Qt::SkipEmptyParts);
    return runs.isEmpty() ? email : runs.first();
}

QString UserProfile::roleText(Role role)
{
    return role == Role::admin ? QStringLiteral("admin") : QStringLiteral("user");
}

std::optional<QString> UserProfile::fullName(const std::optional<QString> &firstName,
                                             const std::optional<QString> &lastName)
{
    const QString first = core::trimSpacesTabs(firstName.value_or(QString()));
    const QString last = core::trimSpacesTabs(lastName.value_or(QString()));
    if (!first.isEmpty() && !last.isEmpty())
        return first + u' ' + last;
    if (!first.isEmpty())
        return first;
    if (!last.isEmpty())
        return last;
    return std::nullopt;
}

QString UserProfile::displayName() const
{
    if (auto name = fullName(firstName, lastName))
        return *name;
    if (username == email)
        return nameFromEmail(email);
    return username;
}

QString UserProfile::initials() const
{
    const QString first = core::trimSpacesTabs(firstName.value_or(QString()));
    const QString last = core::trimSpacesTabs(lastName.value_or(QString()));
    // QString::toUpper is the full, locale-independent mapping ("ß" becomes "SS").
    if (!first.isEmpty() || !last.isEmpty())
        return (leadingGraphemes(first, 1) + leadingGraphemes(last, 1)).toUpper();
    const QString name = displayName();
    if (!name.isEmpty())
        return leadingGraphemes(name, 2).toUpper();
    return QStringLiteral("?");
}
