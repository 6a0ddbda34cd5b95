#include "TestMain.h"

#include "cloud/SecretStore.h"

#include <QTest>
#include <QTimer>
#include <QUuid>

// The QtKeychain store against a real Secret Service (the throw-away
// gnome-keyring of scripts/in-test-session). Its entries live under a service of
// their own, so a developer's real session is never touched.
class SecretServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Whether a Secret Service answers and has a keyring to write to. Under
        // CI a missing keyring is a failure, elsewhere a skip.
        const SecretStore::Result probe = m_store.write(item("probe"), "probe");
        if (!probe.ok()) {
            const QByteArray reason = "No usable Secret Service (status " +
                                      QByteArray::number(int(probe.status)) + ": " +
                                      probe.error.toUtf8() + ")";
            if (qgetenv("CI") == "true")
                QFAIL(reason.constData());
            QSKIP(reason.constData());
        }
    }

    void cleanupTestCase()
    {
        for (const char *account : {"probe", "session", "binary", "blocking"})
            m_store.remove(item(account));
    }

    void writeReadOverwriteDelete()
    {
        const SecretStore::Item session = item("session");
        QCOMPARE(m_store.read(session).status, SecretStore::Status::NotFound);

        QVERIFY(m_store.write(session, "first").ok());
        SecretStore::Result r = m_store.read(session);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.data, QByteArray("first"));

        QVERIFY(m_store.write(session, "second").ok());
        QCOMPARE(m_store.read(session).data, QByteArray("second"));
        // The same account under another service is another entry.
        QCOMPARE(m_store.read({m_service + ".other", "session"}).status,
                 SecretStore::Status::NotFound);

        QVERIFY(m_store.remove(session).ok());
        QCOMPARE(m_store.read(session).status, SecretStore::Status::NotFound);
        QVERIFY(m_store.remove(session).ok()); // nothing left to delete
    }

    void bytesSurviveUnchanged()
    {
        const SecretStore::Item binary = item("binary");
        const char raw[] = "\xff\x00\xfe not UTF-8, with a NUL";
        const QByteArray data(raw, sizeof raw - 1);
        QVERIFY(m_store.write(binary, data).ok());
        QCOMPARE(m_store.read(binary).data, data);
    }

    // The caller blocks without running its event loop: a timer due long before
    // the answer arrives has not fired when the read returns.
    void aReadRunsNoEventHandlersWhileItWaits()
    {
        const SecretStore::Item blocking = item("blocking");
        QVERIFY(m_store.write(blocking, "x").ok());
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QCOMPARE(m_store.read(blocking).data, QByteArray("x"));
        QVERIFY(!fired);
        QTRY_VERIFY(fired);
    }

private:
    SecretStore::Item item(const char *account) const
    {
        return {m_service, QString::fromLatin1(account)};
    }

    const QString m_service =
        "io.kestrine.quillon.test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainSecretStore m_store;
};

KESTRINE_TEST(SecretServiceTest)
#include "tst_secretservice.moc"
