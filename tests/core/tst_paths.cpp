/*
 * Checks the creation of directories that belong to one user alone, and the choice of such a
 * directory for the program. Everything happens on real temporary directories, with modes set by
 * chmod and read back from the file system. The second test also swaps XDG_RUNTIME_DIR, as the
 * chosen directory depends on it.
 */
#include "TestMain.h"

#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat st {};
    // lstat describes a link itself, not its target. On failure the result is -1, which equals no
    // mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Sets XDG_RUNTIME_DIR for one scope.
struct RuntimeDir {
    // Read before the constructor's body overwrites the variable, so the destructor has the
    // earlier value.
    QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    explicit RuntimeDir(const QString &dir) { qputenv("XDG_RUNTIME_DIR", dir.toUtf8()); }
    ~RuntimeDir() { qputenv("XDG_RUNTIME_DIR", saved); }
};

} // namespace

class PathsTest : public QObject {
    Q_OBJECT
private slots:
    void makePrivateDirTightensAndRefuses()
    {
        QTemporaryDir root;
        const QString open = root.path() + "/a/b";
        QVERIFY(QDir().mkpath(open));
        ::chmod(QFile::encodeName(open).constData(), 0755);
        QVERIFY(core::makePrivateDir(open));
        QCOMPARE(modeOf(open), 0700);
        QVERIFY(core::isPrivateDir(open));

        const QString fresh = root.path() + "/c/d";
        QVERIFY(core::makePrivateDir(fresh));
        QCOMPARE(modeOf(fresh), 0700);

        const QString link = root.path() + "/link";
        // The target already has mode 0700 here, so the refusal can only come from the link.
        QVERIFY(QFile::link(open, link));
        QVERIFY(!core::makePrivateDir(link));
        QVERIFY(!core::isPrivateDir(link));
        QVERIFY(!core::makePrivateDir(QString()));
    }

    void userPrivateDirPrefersAPrivateRuntimeDir()
    {
        QTemporaryDir runtime;
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        {
            RuntimeDir env(runtime.path());
            QCOMPARE(core::userPrivateDir(), runtime.path());
        }
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
        for (const QString &value : {runtime.path(), QString("relative/dir"), QString()}) {
            RuntimeDir env(value);
            const QString dir = core::userPrivateDir();
            QVERIFY(dir != runtime.path());
            // An empty result is accepted, but a directory that is returned must be private.
            QVERIFY(dir.isEmpty() || core::isPrivateDir(dir));
        }
    }
};

KESTRINE_TEST(PathsTest)
#include "tst_paths.moc"
