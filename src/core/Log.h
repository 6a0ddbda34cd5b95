#pragma once
// Diagnostic lines with a subsystem's tag ("[plexar] ", "SidecarManager: "),
// written through qInfo(). Never pass a secret, a token or a request body.

#include <QString>

namespace core {

namespace tag {
inline constexpr char plexar[] = "[plexar] ";
inline constexpr char linkageMap[] = "[LinkageMap] ";
inline constexpr char bootstrap[] = "[bootstrap] ";
inline constexpr char curation[] = "[curation] ";
inline constexpr char annotation[] = "[annotation] ";
inline constexpr char reportsApi[] = "[ReportsAPI] ";
inline constexpr char windowMin[] = "[WindowMin] ";
} // namespace tag

// Writes prefix followed by message, e.g. log(tag::plexar, "fetch failed").
void log(const char *prefix, const QString &message);

} // namespace core
