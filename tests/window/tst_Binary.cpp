#include "Backend.h"
#include "TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Its settings must not land in the user's.
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_DATA_HOME", config.path() + "/data");
        env.insert("KESTRINE_CLOUD_URL", server.baseUrl().toString());
        env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        // In the sanitizer build the program's own leak check runs at exit,
        // after the GL driver is unloaded, whose caches then read as leaks; the
        // test executables check while it is still loaded.
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(KESTRINE_UI_BINARY), {});
        QVERIFY(app.waitForStarted(10000));

        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += app.readAll()).contains("[WindowMin] setting contentMinSize"), 60000);

        ::kill(app.processId(), SIGTERM);
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // Without a stored session, start-up asks the cloud nothing.
        QCOMPARE(int(server.requests().size()), 0);
        QVERIFY(QDir(config.path()).exists());
    }
};

KESTRINE_TEST(BinaryTest)
#include "tst_Binary.moc"
