#pragma once
// Small reply and query helpers shared by the demo routes.

#include "Backend.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <optional>

namespace backend::demo {

inline Reply jsonReply(const QJsonObject &o, int status = 200)
{
    return Reply::json(QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

// The service's error form: {"detail": text}.
inline Reply detail(int status, const QString &text) { return jsonReply({{"detail", text}}, status); }

// A query item read as a decimal integer; nothing when absent or not a number.
inline std::optional<qint64> intParam(const Request &r, const QString &name)
{
    const auto text = r.queryValue(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 v = text->toLongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

// An id derived from what it names (a name-based UUID), so demo content keeps
// its ids from one run to the next and a saved state still points at it.
inline QString contentId(const QString &content)
{
    static const QUuid space = QUuid::createUuidV5(QUuid(), QStringLiteral("devcloud.kestrine.io"));
    return QUuid::createUuidV5(space, content).toString(QUuid::WithoutBraces);
}

} // namespace backend::demo
