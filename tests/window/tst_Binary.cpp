#include "Backend.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace binary {

// The program's environment: its settings and data in `config`, not the
// user's, and its cloud the test's server.
QProcessEnvironment environment(const backend::Server &server, const QTemporaryDir &config)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("XDG_DATA_HOME", config.path() + "/data");
    env.insert("KESTRINE_CLOUD_URL", server.baseUrl().toString());
    // In the sanitizer build the program's own leak check runs at exit,
    // after the GL driver is unloaded, whose caches then read as leaks; the
    // test executables check while it is still loaded.
    if (env.contains("ASAN_OPTIONS"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    return env;
}

// The program, by its place relative to this test's own.
QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/" KESTRINE_UI_BINARY);
}

} // namespace binary

// The kestrine-ui program itself, under the test's display.
class BinaryTest : public QObject {
    Q_OBJECT
private slots:
    void opensItsWindowAndEndsCleanlyOnSigterm()
    {
        backend::Server server;
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QProcess app;
        QProcessEnvironment env = binary::environment(server, config);
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(binary::program(), {});
        QVERIFY(app.waitForStarted(10000));

        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += app.readAll()).contains("[WindowMin] setting contentMinSize"), 60000);

        ::kill(app.processId(), SIGTERM);
        QVERIFY(app.waitForFinished(30000));
        output += app.readAll();
        if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
            qWarning().noquote() << output.right(8000); // the sanitizer's report, if any
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // Without a stored session, start-up asks the cloud nothing.
        QCOMPARE(int(server.requests().size()), 0);
        QVERIFY(QDir(config.path()).exists());
    }

    // Without OpenGL 3.3 (here: no GL at all on the display) the program says
    // so and stops, and a window manager's SIGTERM ends its message cleanly.
    void saysSoWithoutOpenGL33()
    {
        backend::Server server;
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QProcess app;
        QProcessEnvironment env = binary::environment(server, config);
        env.insert("QT_XCB_GL_INTEGRATION", "none");
        app.setProcessEnvironment(env);
        app.start(binary::program(), {});
        QVERIFY(app.waitForStarted(10000));

        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += app.readAllStandardError()).contains("No OpenGL 3.3 capable GPU found.\n"),
                                 60000);
        ::kill(app.processId(), SIGTERM);
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        QVERIFY(!app.readAllStandardOutput().contains("[WindowMin]")); // no window came up
        QCOMPARE(int(server.requests().size()), 0);
    }
};

KESTRINE_TEST(BinaryTest)
#include "tst_Binary.moc"
