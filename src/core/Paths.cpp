/*
 * Finds or makes a folder closed to other users, judged by lstat on the path itself, so a symbolic
 * link fails.
 */
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace core {

bool isPrivateDir(const QString &dir)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool makePrivateDir(const QString &dir)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    struct stat st {};
    const QByteArray native = QFile::encodeName(dir);
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700)
        ::chmod(native.constData(), 0700);
    // The result of chmod is not used: this second lstat decides, so a mode left at 0755 gives
    // false.
    return isPrivateDir(dir);
}

QString userPrivateDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as empty, which is not absolute, so the cache folder is tried.
    if (QDir::isAbsolutePath(runtime) && isPrivateDir(runtime))
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return makePrivateDir(cache) ? cache : QString();
}

} // namespace core
