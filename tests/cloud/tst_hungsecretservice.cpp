#include "TestMain.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// A Secret Service that took its name on the bus but never answers: the
// keychain gives up after a few seconds, then answers at once while that job
// is outstanding, so the window is held up once and the session is simply not
// remembered. Run on a bus of its own, which a program of its own uses.
class HungSecretServiceTest : public QObject {
    Q_OBJECT

    QProcess m_bus;
    QProcess m_service;
    QString m_address;

    static QString program(const char *name) { return QCoreApplication::applicationDirPath() + '/' + name; }

private slots:
    void initTestCase()
    {
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_bus.waitForStarted(10000))
            QSKIP("No dbus-daemon to start a bus of its own");
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        m_service.setProcessEnvironment(env);
        m_service.start(program("hung_secret_service"), {});
        QVERIFY(m_service.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_service.canReadLine(), 10000);
        QCOMPARE(m_service.readLine(), QByteArray("ready\n"));
    }

    void cleanupTestCase()
    {
        for (QProcess *p : {&m_service, &m_bus}) {
            p->kill();
            p->waitForFinished();
        }
    }

    void callsGiveUpAndDoNotQueueBehindTheHungOne()
    {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        app.setProcessEnvironment(env);
        app.start(program("keychain_wait_app"), {});
        // Long enough for the bus's own 25 s time-outs, so a keychain that
        // waits for them fails here rather than by being killed.
        const bool ended = app.waitForFinished(120000);
        if (!ended) {
            app.kill();
            app.waitForFinished();
        }
        QVERIFY(ended);
        const QStringList lines = QString::fromUtf8(app.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Status 3: Unavailable, as with no Secret Service at all.
        QCOMPARE(lines, (QStringList{"read 3 The Secret Service did not answer in time.",
                                     "read 3 The Secret Service has not answered an earlier request.",
                                     "write 3 The Secret Service has not answered an earlier request."}));
        QCOMPARE(app.exitCode(), 0);
    }
};

KESTRINE_TEST(HungSecretServiceTest)
#include "tst_hungsecretservice.moc"
