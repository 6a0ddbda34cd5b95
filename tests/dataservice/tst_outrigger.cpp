// The Outrigger launcher on its own: it becomes sidecar_bin of its directory.

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString testSidecar = QStringLiteral(KESTRINE_TEST_SIDECAR);
const QString outrigger = QStringLiteral(KESTRINE_OUTRIGGER);

// The test sidecar reports and exits at once.
QProcessEnvironment reportingEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTRINE_TEST_SIDECAR_HEALTH"), QStringLiteral("exit"));
    return env;
}

// Copies a file into the directory open at dirFd, keeping it executable.
bool copyInto(int dirFd, const QString &from, const char *name, mode_t mode = 0755)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

} // namespace

class TestOutrigger : public QObject {
    Q_OBJECT

private slots:
    // The launcher's process becomes the sidecar: same process id, the same
    // arguments in order (argument zero included) and the same environment.
    void becomesSidecar()
    {
        QTemporaryDir dir;
        const QString launcher = dir.filePath("Outrigger");
        QVERIFY(QFile::copy(outrigger, launcher));
        QVERIFY(QFile::copy(testSidecar, dir.filePath("sidecar_bin")));

        QProcess process;
        QProcessEnvironment env = reportingEnvironment();
        env.insert(QStringLiteral("AWS_DEFAULT_REGION"), QStringLiteral("eu-north-1"));
        process.setProcessEnvironment(env);
        const QStringList arguments = {"--flag", "two words", "", "last"};
        process.start(launcher, arguments);
        QVERIFY(process.waitForStarted());
        const qint64 pid = process.processId();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        const QJsonObject report =
            QJsonDocument::fromJson(process.readAllStandardOutput().split('\n').first()).object();
        QCOMPARE(report.value("pid").toInteger(), pid);
        QStringList argv;
        for (const QJsonValue &v : report.value("argv").toArray())
            argv << v.toString();
        QCOMPARE(argv, QStringList{launcher} + arguments);
        QCOMPARE(report.value("env").toObject().value("AWS_DEFAULT_REGION").toString(),
                 QStringLiteral("eu-north-1"));
    }

    // Anything but an executable sidecar_bin beside it: status 1 and no output.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not executable") << "plain";
        QTest::newRow("a directory") << "directory";
        QTest::newRow("not a program") << "garbage";
    }

    void failures()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString launcher = dir.filePath("Outrigger");
        QVERIFY(QFile::copy(outrigger, launcher));
        const QString target = dir.filePath("sidecar_bin");
        if (kind == "plain") {
            QVERIFY(QFile::copy(testSidecar, target));
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        } else if (kind == "directory") {
            QVERIFY(QDir().mkdir(target));
        } else if (kind == "garbage") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("\x7f" "ELF but not really");
            file.close();
            QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner));
        }

        QProcess process;
        process.setProcessEnvironment(reportingEnvironment());
        process.start(launcher, {"--port", "1"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(process.readAllStandardError().isEmpty());
    }

    // The joined path must fit in 4096 bytes with its terminating NUL: a
    // directory of 4083 characters works, one of 4084 gives status 1 without
    // running anything.
    void longDirectories_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        QTest::newRow("fits") << 4083 << 0;
        QTest::newRow("one too long") << 4084 << 1;
    }

    void longDirectories()
    {
        QFETCH(int, length);
        QFETCH(int, status);

        // Paths this long cannot be named whole, so walk there one directory
        // at a time and start the launcher from inside.
        QTemporaryDir base;
        QString path = base.path();
        std::vector<int> fds{::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY)};
        std::vector<QByteArray> names;
        while (path.size() < length) {
            int part = qMin(200, length - int(path.size()) - 1);
            if (length - int(path.size()) - 1 - part == 1) // leave room for one more
                --part;
            const QByteArray name(part, 'd');
            QVERIFY(::mkdirat(fds.back(), name.constData(), 0700) == 0);
            fds.push_back(::openat(fds.back(), name.constData(), O_RDONLY | O_DIRECTORY));
            QVERIFY(fds.back() >= 0);
            names.push_back(name);
            path += u'/' + QString::fromLatin1(name);
        }
        QCOMPARE(path.size(), length);
        const int deep = fds.back();
        QVERIFY(copyInto(deep, outrigger, "Outrigger"));
        QVERIFY(copyInto(deep, testSidecar, "sidecar_bin"));

        // Everything the child needs is made before fork: it may only make
        // async-signal-safe calls.
        char arg0[] = "./Outrigger";
        char *argv[] = {arg0, nullptr};
        char health[] = "KESTRINE_TEST_SIDECAR_HEALTH=exit";
        char *envp[] = {health, nullptr};
        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            if (::fchdir(deep) == 0)
                ::execve(arg0, argv, envp);
            ::_exit(99);
        }
        ::close(pipeFds[1]);
        QByteArray output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, n);
        ::close(pipeFds[0]);
        int waitStatus = 0;
        QCOMPARE(::waitpid(child, &waitStatus, 0), child);
        QVERIFY(WIFEXITED(waitStatus));
        QCOMPARE(WEXITSTATUS(waitStatus), status);
        QCOMPARE(output.startsWith("{\"pid\""), status == 0);

        // Clean up from the inside out.
        for (size_t i = names.size(); i-- > 0;) {
            ::unlinkat(fds[i + 1], "Outrigger", 0);
            ::unlinkat(fds[i + 1], "sidecar_bin", 0);
            ::close(fds[i + 1]);
            ::unlinkat(fds[i], names[i].constData(), AT_REMOVEDIR);
        }
        ::close(fds[0]);
    }
};

KESTRINE_TEST(TestOutrigger)
#include "tst_outrigger.moc"
