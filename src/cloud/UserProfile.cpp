/*
 * Derives the texts that stand for a user from the names, the user name and the e-mail. Names are
 * trimmed first, so a blank one counts as missing; displayName tries fullName before the other
 * fields, and initials falls back on displayName.
 */
#include "cloud/UserProfile.h"

#include "core/Graphemes.h"
#include "core/Text.h"

QString UserProfile::nameFromEmail(const QString &email)
{
    // Empty parts are skipped, so "@ann" gives "ann", while "@" leaves no part and comes back
    // unchanged.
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
    // Trimmed apart, since one character comes from each: "Ann" and "Lee" give "AL", "Ann" alone
    // gives "A".
    const QString first = core::trimSpacesTabs(firstName.value_or(QString()));
    const QString last = core::trimSpacesTabs(lastName.value_or(QString()));
    // QString::toUpper is the full, locale-independent mapping ("ß" becomes "SS").
    if (!first.isEmpty() || !last.isEmpty())
        return (core::leadingGraphemes(first, 1) + core::leadingGraphemes(last, 1)).toUpper();
    const QString name = displayName();
    if (!name.isEmpty())
        return core::leadingGraphemes(name, 2).toUpper();
    // Reached when the user name is empty too, even if there is an e-mail.
    return QStringLiteral("?");
}
