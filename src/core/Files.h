#pragma once
// Files the user saves: a name proposed from server or genome text, and an
// atomic write, so a failed save never leaves a truncated file or spoils the
// one it was to replace.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace core {

// The one rule for a file name proposed from outside text (a sample name, a
// chromosome), followed by "." and extension (given without its dot). A save
// dialog reads double quotes as a list of files, so they go, as do "\", "/",
// ":", "*", "?", "<", ">", "|", control and bidi-format characters (each
// becomes "_"); leading dots and spaces are dropped (no hidden file), trailing
// ones trimmed; the name is cut at a character boundary so that the whole
// stays within safeFileNameMaxBytes of UTF-8. Nothing left (an empty stem, or
// one of dots and spaces) gives whenEmpty in its place. Letters, digits,
// spaces, "(", ")", ";", ",", "-", "_" and "." stay as they are.
QString safeFileName(QStringView stem, QStringView extension, QStringView whenEmpty = u"untitled");
// Leaves room for the temporary suffix of an atomic write under the usual
// 255-byte limit of a file name.
inline constexpr qsizetype safeFileNameMaxBytes = 200;

// path as chosen in a save dialog, with "." + extension appended unless it
// already ends with it (in any case).
QString withExtension(const QString &path, QStringView extension);

// Writes bytes to path through a temporary file in the same folder: the file
// is either complete or left as it was. The reason on failure.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace core
