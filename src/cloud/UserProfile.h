#pragma once
// The signed-in user as the whole application sees it. Built from the sign-in
// reply or the user record (AuthAPI), replaced whole by a profile update; never
// stored or sent.

#include "core/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

struct UserProfile {
    // Decoded strictly as a string: exactly "admin" is admin, every other string
    // (including "Admin" and "") is user; any other JSON type fails the record.
    enum class Role { user, admin };

    QUuid userID;
    QString email;
    QString username;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> affiliation;
    Role role = Role::user;

    // The trimmed first and last name joined by a space; without names, the
    // e-mail's local part when the user name is the e-mail itself, else the user name.
    QString displayName() const;
    // At most two user-perceived characters, fully upper-cased, or "?".
    QString initials() const;

    // The first non-empty run of characters of email that holds no "@" (the part
    // before the "@" of an ordinary address); email itself when it has none.
    static QString nameFromEmail(const QString &email);

    static QString roleText(Role role);

    // The trimmed first and last name joined by a space, the one of them that is
    // not blank, or absent when both are blank. Shared with the stored session.
    static std::optional<QString> fullName(const std::optional<QString> &firstName,
                                           const std::optional<QString> &lastName);

    bool operator==(const UserProfile &) const = default;
};

namespace json {
template <> struct Decode<UserProfile::Role> {
    static UserProfile::Role from(const Value &v)
    {
        return v.toString() == u"admin" ? UserProfile::Role::admin : UserProfile::Role::user;
    }
};
template <> struct Encode<UserProfile::Role> {
    static QJsonValue to(UserProfile::Role role) { return UserProfile::roleText(role); }
};
} // namespace json
