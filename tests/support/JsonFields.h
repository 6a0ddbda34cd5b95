#pragma once
// Builds JSON test replies as a base object with some keys changed.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <utility>

namespace testsupport {

// A value that removes its key.
inline const QJsonValue missing(QJsonValue::Undefined);

using Fields = std::initializer_list<std::pair<QString, QJsonValue>>;

// base with changes applied; a `missing` value removes the key.
inline QJsonObject with(QJsonObject base, Fields changes)
{
    for (const auto &[key, value] : changes) {
        if (value.isUndefined())
            base.remove(key);
        else
            base.insert(key, value);
    }
    return base;
}

} // namespace testsupport
