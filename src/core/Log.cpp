/*
 * Joins prefix and message into one unquoted line at info level.
 */
#include "core/Log.h"

#include <QDebug>

namespace core {

void log(const char *prefix, const QString &message)
{
    qInfo().noquote() << (QLatin1String(prefix) + message);
}

} // namespace core
