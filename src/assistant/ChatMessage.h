#pragma once
// One message of an assistant conversation, as kept in memory and in the
// conversation file.

#include "core/Json.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// Upper-case UUID text without braces: the form of ids in conversation files,
// their names and what the chat sends.
QString upperUuidText(const QUuid &id);

struct ChatMessage {
    enum class Role { user, assistant };

    QUuid id;
    Role role = Role::user;
    QString content;
    QDateTime timestamp;

    // A new message with a random id.
    static ChatMessage make(Role role, QString content, QDateTime timestamp);

    // The file form: "timestamp" in seconds since 2001-01-01 00:00:00 UTC.
    static ChatMessage fromJson(const json::Value &v);
    QJsonValue toJson() const;
    // The same object as compact JSON text appended to out, the keys in the
    // order Qt writes them.
    void appendJson(QByteArray &out) const;

    static QString roleText(Role role);

    bool operator==(const ChatMessage &) const = default;
};
