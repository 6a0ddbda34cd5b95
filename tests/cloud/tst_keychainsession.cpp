/*
 * These tests run KeychainSession and KeychainStore against an in-memory secret store that init()
 * installs as the shared SecretStore instance and cleanup() takes out again, so every test starts
 * with an empty store. They reach the same entry by two routes: through KeychainSession, and
 * directly through m_store with baseQuery(), which lets them plant raw bytes or inspect what a
 * save really wrote. LogCapture gathers the lines of the "keychain" category, and both text and
 * severity are compared, so rewording a message breaks these tests.
 */
#include "LogCapture.h"
#include "TestMain.h"

#include "cloud/AuthAPI.h"
#include "cloud/KeychainSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using Name = std::optional<QString>;

namespace {

// Lower case on purpose: a saved item holds the upper-case form, and reading has to accept both.
const QString sub = "4f9a1c2e-8b7d-4e3f-a1b2-c3d4e5f60718";
const QString secretToken = "rt-very-secret-0001";

// Passing {} for a name makes it absent, which is not the same as an empty name.
KeychainSession::Stored session(Name first = "Ada", Name last = "Lovelace")
{
    // Filled by position: refresh token, sub, e-mail, user name, first name, last name.
    // Neighbouring strings would still compile if swapped.
    return {secretToken, QUuid::fromString(sub), "ada@lab.org", "ada", first, last};
}

const QJsonValue missing(QJsonValue::Undefined);

// A stored item's JSON with changes applied; a `missing` value removes the key.
QByteArray item(std::initializer_list<std::pair<QString, QJsonValue>> changes)
{
    // The base item has the four required keys and no names, so item({}) stands for the smallest
    // item that decodes.
    QJsonObject o{{"refreshToken", secretToken},
                  {"cognitoSub", sub},
                  {"email", "e"},
                  {"username", "countess"}};
    // Changes apply in order, and inserting an existing key replaces its value: {"username", 1}
    // turns the text into a number, while {"username", missing} drops the key.
    for (const auto &[key, value] : changes) {
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// The session store's logic on the in-memory store.
class KeychainSessionTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The instance is set as a plain pointer, so ownership stays with m_store and the object
        // has to outlive its registration.
        m_store = std::make_unique<MemorySecretStore>();
        SecretStore::setInstance(m_store.get());
    }

    void cleanup()
    {
        // Unregister first: freeing the store while it is still the instance would leave a
        // dangling pointer behind.
        SecretStore::setInstance(nullptr);
        m_store.reset();
    }

    void theItemIsFoundByServiceAndAccount()
    {
        QCOMPARE(KeychainSession::service(), QString("io.kestrine.quillon"));
        QVERIFY(KeychainSession::baseQuery() ==
                (SecretStore::Item{"io.kestrine.quillon", "kestrine.session"}));
    }

    void saveThenReadRoundTrips()
    {
        LogCapture log("keychain");
        KeychainSession::save(session());
        const auto read = KeychainSession::read();
        QVERIFY(read);
        QVERIFY(*read == session());
        // One line per operation, in call order; the indexed severity checks below rely on that
        // order.
        QCOMPARE(log.text(), QString("save: ok\nread: ok"));
        QCOMPARE(log.lines()[0].type, QtInfoMsg);
        QCOMPARE(log.lines()[1].type, QtInfoMsg);
    }

    void theItemIsTheRecordsJson()
    {
        KeychainSession::save(session("Ada", {}));
        const SecretStore::Result r = m_store->read(KeychainSession::baseQuery());
        QVERIFY(r.ok());
        const QJsonObject o = QJsonDocument::fromJson(r.data).object();
        // The sub is written in upper case although it was given in lower case, and the absent
        // last name leaves no key at all rather than a null.
        QCOMPARE(o, (QJsonObject{{"refreshToken", secretToken},
                                 {"cognitoSub", sub.toUpper()},
                                 {"email", "ada@lab.org"},
                                 {"username", "ada"},
                                 {"firstName", "Ada"}}));
    }

    void aMissingItemReadsAsAbsent()
    {
        LogCapture log("keychain");
        // Having no entry is an ordinary state, logged as information; an entry that cannot be
        // decoded is logged as critical.
        QVERIFY(!KeychainSession::read());
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(log.lines()[0].type, QtInfoMsg);
        QCOMPARE(log.lines()[0].text, QString("read: no entry (errSecItemNotFound)"));
    }

    void itemsThatDecode_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Name>("first");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("lower-case sub, no names") << item({}) << Name() << "countess";
        // An explicit null counts as an absent name, and unknown keys are ignored rather than
        // making the item undecodable.
        QTest::newRow("null names, extra keys")
            << item({{"cognitoSub", sub.toUpper()},
                     {"firstName", QJsonValue::Null},
                     {"lastName", QJsonValue::Null},
                     {"affiliation", "x"},
                     {"role", "admin"}})
            << Name() << "countess";
        QTest::newRow("one name") << item({{"firstName", "Ada"}}) << Name("Ada") << "Ada";
    }

    void itemsThatDecode()
    {
        QFETCH(QByteArray, data);
        QFETCH(Name, first);
        QFETCH(QString, displayName);
        // Written straight to the store, so decoding is tested on shapes that save() itself would
        // not produce.
        m_store->write(KeychainSession::baseQuery(), data);
        const auto read = KeychainSession::read();
        QVERIFY(read);
        // Compared as UUIDs, so the rows with a lower-case and an upper-case sub expect the same
        // value.
        QCOMPARE(read->cognitoSub, QUuid::fromString(sub));
        QCOMPARE(read->firstName, first);
        QCOMPARE(read->displayName(), displayName);
    }

    void undecodableItemsStayInPlace_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("old shape without username") << item({{"username", missing}});
        QTest::newRow("old shape without cognitoSub") << item({{"cognitoSub", missing}});
        QTest::newRow("snake-case keys")
            << item({{"refreshToken", missing}, {"refresh_token", "r"}});
        QTest::newRow("not a UUID") << item({{"cognitoSub", "abc"}});
        // A JSON number is not converted to text: 1 is refused, not read as "1".
        QTest::newRow("numeric user name") << item({{"username", 1}});
        QTest::newRow("not JSON") << QByteArray("\x01\x02 not json");
        // The entry exists but has no bytes, so it has to be reported as a decode failure and not
        // as a missing entry.
        QTest::newRow("empty") << QByteArray();
    }

    void undecodableItemsStayInPlace()
    {
        QFETCH(QByteArray, data);
        m_store->write(KeychainSession::baseQuery(), data);
        LogCapture log("keychain");
        QVERIFY(!KeychainSession::read());
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(log.lines()[0].type, QtCriticalMsg);
        QCOMPARE(log.lines()[0].text, QString("read: decode failed (likely old shape)"));
        // A failed read must neither delete nor rewrite the entry; the stored bytes are compared
        // with those planted.
        QCOMPARE(m_store->read(KeychainSession::baseQuery()).data, data);
    }

    void saveReplacesTheItem()
    {
        KeychainSession::save(session());
        // The second session has no first name while the first has "Ada". If saving merged the
        // records instead of replacing them, "Ada" would survive and the final comparison would
        // fail.
        KeychainSession::Stored second = session({}, "Byron");
        second.refreshToken = "rt-2";
        KeychainSession::save(second);
        QCOMPARE(m_store->size(), 1);
        const auto read = KeychainSession::read();
        QVERIFY(read);
        QVERIFY(*read == second);
    }

    void clearDeletesSilently()
    {
        KeychainSession::save(session());
        LogCapture log("keychain");
        KeychainSession::clear();
        KeychainSession::clear(); // nothing left: no failure either
        QCOMPARE(log.lines().size(), 0);
        QCOMPARE(m_store->size(), 0);
    }

    void storeFailuresAreLoggedAndSwallowed()
    {
        // From here on the store's operations report this status, whose number is the 3 in the
        // expected log lines.
        m_store->setFailure(SecretStore::Status::Unavailable);
        LogCapture log("keychain");
        QVERIFY(!KeychainSession::read());
        KeychainSession::save(session());
        KeychainSession::clear();
        // Three calls fail but only two lines appear: clear() stays silent even when the store is
        // unavailable.
        QCOMPARE(log.text(), QString("SecItemCopyMatching failed: status=3\n"
                                     "SecItemAdd failed: status=3"));
        QCOMPARE(log.lines()[0].type, QtCriticalMsg);
        QCOMPARE(log.lines()[1].type, QtCriticalMsg);
        // With the failure lifted the store is still empty, so the failed save left nothing
        // behind.
        m_store->setFailure(SecretStore::Status::Ok);
        QCOMPARE(m_store->size(), 0);
    }

    void noLogLineCarriesTheToken()
    {
        LogCapture log("keychain");
        KeychainSession::save(session());
        KeychainSession::read();
        // This item lacks its user name but still holds the token, so the decode-failure path is
        // also checked for leaking the content it could not decode.
        m_store->write(KeychainSession::baseQuery(), item({{"username", missing}}));
        KeychainSession::read();
        // The save, the good read and the failed read give one line each. Without this count, an
        // empty log would pass the token check.
        QCOMPARE(log.lines().size(), 3);
        QVERIFY(!log.text().contains(secretToken));
    }

    void theSessionComesFromTheVerification()
    {
        AuthAPI::MagicLinkVerifyResponse reply;
        reply.accessToken = "acc";
        reply.refreshToken = secretToken;
        reply.expiresIn = 3600;
        // Filled by position as well: id, e-mail, user name, first name, last name, affiliation,
        // role.
        reply.user = {QUuid::fromString(sub), "ada@lab.org", "ada", {}, "Lovelace", "Lab",
                      UserProfile::Role::admin};
        // The expected session is built without access token, lifetime, affiliation or role, so
        // none of these may make the result differ.
        QVERIFY(KeychainSession::Stored::from(reply) == session({}, "Lovelace"));
    }

    void displayName_data()
    {
        QTest::addColumn<Name>("first");
        QTest::addColumn<Name>("last");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("padded first name") << Name(" Ada\t") << Name() << "Ada";
        QTest::newRow("both") << Name("Ada") << Name(" Lovelace") << "Ada Lovelace";
        // Names of only spaces or tabs count as absent, so the user name is shown.
        QTest::newRow("blank names") << Name("  ") << Name("\t") << "ada";
        // Only blanks such as spaces and tabs are stripped. QString::trimmed() would remove the
        // line break too and fail this row.
        QTest::newRow("a line break is shown") << Name("\n") << Name() << "\n";
    }

    void displayName()
    {
        QFETCH(Name, first);
        QFETCH(Name, last);
        QFETCH(QString, displayName);
        // Unlike the profile, no e-mail rule: the user name "ada" stands as it is.
        KeychainSession::Stored s = session(first, last);
        s.username = "ada";
        QCOMPARE(s.displayName(), displayName);
    }

    void readStringReadsTheApplicationsEntries_data()
    {
        // An absent value in this column means that no entry is planted; an absent text means that
        // readString() finds nothing usable.
        QTest::addColumn<std::optional<QByteArray>>("data");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("text") << std::optional<QByteArray>("wJalr/K7MDENG+bPx\u00e9")
                              << std::optional<QString>("wJalr/K7MDENG+bPx\u00e9");
        // An empty entry reads as present but empty, distinct from the missing one below.
        QTest::newRow("empty") << std::optional<QByteArray>("") << std::optional<QString>("");
        // 0xC3 opens a two-byte sequence but 0x28 cannot continue it. The whole value is refused
        // instead of being returned with a replacement character.
        QTest::newRow("not UTF-8") << std::optional<QByteArray>("ab\xc3\x28")
                                   << std::optional<QString>();
        QTest::newRow("missing") << std::optional<QByteArray>() << std::optional<QString>();
    }

    void readStringReadsTheApplicationsEntries()
    {
        QFETCH(std::optional<QByteArray>, data);
        QFETCH(std::optional<QString>, text);
        // In the "missing" row only the other service's entry exists, so a lookup by account alone
        // would return "other" and fail.
        if (data)
            m_store->write({KeychainStore::service(), "awsSecretAccessKey"}, *data);
        // Another service's entry of the same account is not read.
        m_store->write({"other.app", "awsSecretAccessKey"}, "other");
        LogCapture log("keychain");
        QCOMPARE(KeychainStore::readString("awsSecretAccessKey"), text);
        QCOMPARE(KeychainSession::readCloudStorageSecret(), text);
        // Unlike KeychainSession::read(), these reads log nothing, even for a missing or malformed
        // entry.
        QCOMPARE(log.lines().size(), 0);
    }

private:
    std::unique_ptr<MemorySecretStore> m_store;
};

KESTRINE_TEST(KeychainSessionTest)
#include "tst_keychainsession.moc"
