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
    // The window is a raster window: it comes up also where the display gives
    // no OpenGL at all (only the map then stays empty).
    void opensItsWindowAndEndsCleanlyOnSigterm_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("software OpenGL") << "LIBGL_ALWAYS_SOFTWARE" << "1";
        QTest::newRow("no OpenGL on the display") << "QT_XCB_GL_INTEGRATION" << "none";
    }
    void opensItsWindowAndEndsCleanlyOnSigterm()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        backend::Server server;
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QProcess app;
        QProcessEnvironment env = binary::environment(server, config);
        env.insert(variable, value);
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
};

KESTRINE_TEST(BinaryTest)
#include "tst_Binary.moc"
