#pragma once
// Files the user saves: a name proposed from server or genome text, and an
// atomic write, so a failed save never leaves a truncated file or spoils the
// one it was to replace.

#include <QByteArray>
#include <QString>

#include <optional>

namespace core {

// The name with "/", NUL and control characters replaced by "_", so a
// proposed name cannot lead a save dialog into another folder.
QString safeFileName(QString name);

// Writes bytes to path through a temporary file in the same folder: the file
// is either complete or left as it was. The reason on failure.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace core
