/*
 * Builds chat messages and converts them to and from their form in the conversation file. fromJson
 * reads what toJson and appendJson write, and both writers take the id, role and time from the
 * same helpers. A change to a key or a value's form has to be made in all three.
 */
#include "assistant/ChatMessage.h"

#include "assistant/ConversationJson.h"

#include <QTimeZone>

namespace {

// Seconds from 1970-01-01 to 2001-01-01, both UTC: the file's epoch.
constexpr double epoch2001 = 978307200.0;

// For 2001-01-01 00:00:01.500 UTC, 978307201500 ms becomes 978307201.5 s and then 1.5. Earlier
// times come out negative.
double fileSeconds(const QDateTime &when)
{
    return double(when.toMSecsSinceEpoch()) / 1000.0 - epoch2001;
}

} // namespace

QString upperUuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

ChatMessage ChatMessage::make(Role role, QString content, QDateTime timestamp)
{
    return {QUuid::createUuid(), role, std::move(content), std::move(timestamp)};
}

QString ChatMessage::roleText(Role role)
{
    return role == Role::assistant ? QStringLiteral("assistant") : QStringLiteral("user");
}

ChatMessage ChatMessage::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    ChatMessage m;
    m.id = o.get<QUuid>(u"id");
    // Kept beside its text so that an unknown role is reported against this very value.
    const json::Value role = o[u"role"];
    const QString roleText = o.get<QString>(u"role");
    if (roleText == u"user")
        m.role = Role::user;
    else if (roleText == u"assistant")
        m.role = Role::assistant;
    else
        role.fail(QStringLiteral("not a role"));
    m.content = o.get<QString>(u"content");
    const double seconds = o.get<double>(u"timestamp");
    // Undoes fileSeconds: 1.5 gives 978307201500. The range test below must come before the cast
    // to qint64, which is undefined for a double that does not fit, and its negated form also
    // rejects NaN.
    const double ms = (seconds + epoch2001) * 1000.0;
    // Beyond what a date can hold is no time at all.
    if (!(ms > -1e17 && ms < 1e17))
        o[u"timestamp"].fail(QStringLiteral("time out of range"));
    m.timestamp = QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
    return m;
}

QJsonValue ChatMessage::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("id"), upperUuidText(id))
        .put(QStringLiteral("role"), roleText(role))
        .put(QStringLiteral("content"), content)
        .put(QStringLiteral("timestamp"), fileSeconds(timestamp));
}

void ChatMessage::appendJson(QByteArray &out) const
{
    // The keys are in alphabetical order. The literals hold no quotes for the string values; those
    // are left to appendString.
    out += "{\"content\":";
    conversationjson::appendString(out, content);
    out += ",\"id\":";
    conversationjson::appendString(out, upperUuidText(id));
    out += ",\"role\":";
    conversationjson::appendString(out, roleText(role));
    out += ",\"timestamp\":";
    conversationjson::appendNumber(out, fileSeconds(timestamp));
    out += '}';
}
