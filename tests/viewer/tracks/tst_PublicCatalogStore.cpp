/*
 * Runs the catalog store through its states, idle, loading, then loaded or failed, with a real
 * CloudClient talking to a test server that answers from a script. Each test scripts the replies,
 * calls load() or reload(), waits for the state to settle, and then checks the state, the error
 * text or the number of requests. The fixture is built anew for each test and row in the order
 * server, client, store, and is taken down in reverse.
 */
#include "TestMain.h"

#include "Backend.h"
#include "Demo.h"

#include "cloud/CloudClient.h"
#include "viewer/tracks/PublicCatalogStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using backend::Reply;
using Kind = PublicCatalogStore::State::Kind;
using namespace std::chrono_literals;

namespace {

// A smallest valid catalog. The version acts as a marker that tells a test which of several
// replies ended up in the store.
Reply catalogReply(const QString &version)
{
    return Reply::json(R"({"version":")" + version.toUtf8() + R"(","assembly":"hg38","cell_lines":[]})");
}

} // namespace

class PublicCatalogStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<PublicCatalogStore> store;

    int requests() const { return server->count("GET", "/public_catalog"); }
    // True for either outcome, so a wait ends as soon as a load fails. The comparison that follows
    // then reports the actual state instead of a timeout.
    bool settled() const { return store->state().kind == Kind::loaded || store->state().kind == Kind::failed; }

private slots:
    void init()
    {
        server = std::make_unique<backend::Server>();
        client = std::make_unique<CloudClient>(server->baseUrl());
        // "A1" is the token the bearer header check expects. The refresh token "R1" lets the
        // client try again after a 401.
        client->setTokens("A1", "R1", 3600);
        store = std::make_unique<PublicCatalogStore>(*client);
    }
    void cleanup()
    {
        // The store goes first because it was built on the client, and the client goes before the
        // server it talks to.
        store.reset();
        client.reset();
        server->stop();
        server.reset();
    }

    void loadsTheDemoCatalogWithTheBearerToken()
    {
        backend::installCatalogRoute(*server, nullptr);
        // The spy is in place before load(), so the switch to loading is counted as well. Together
        // with the switch to loaded that makes the two signals checked below.
        QSignalSpy changed(store.get(), &PublicCatalogStore::stateChanged);
        QCOMPARE(store->state(), PublicCatalogStore::State::idle());
        store->load();
        // The state is loading as soon as load() returns, before any reply can have been handled.
        QCOMPARE(store->state().kind, Kind::loading);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        QCOMPARE(store->state(), PublicCatalogStore::State::loaded(
                                     json::decode<PublicCatalog>(backend::demoPublicCatalog())));
        QCOMPARE(changed.count(), 2);
        const auto sent = server->requests("GET", "/public_catalog");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].header("Authorization").value_or(""), QByteArray("Bearer A1"));
    }

    void noRequestWhileLoadingOrLoaded()
    {
        // The delay keeps the first request open, so the second load() is sure to arrive while the
        // state is still loading.
        server->script("GET", "/public_catalog", {catalogReply("1").after(300ms)});
        store->load();
        store->load();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        QCOMPARE(store->state().kind, Kind::loaded);
        // Loading again after success keeps the catalog and the state. Fetching it anew takes
        // reload().
        store->load();
        QCOMPARE(store->state().kind, Kind::loaded);
        QTest::qWait(100); // nothing may go out; a request would be logged by now
        QCOMPARE(requests(), 1);
    }

    void failedStatuses_data()
    {
        QTest::addColumn<int>("status");
        // 201 is a success code with a readable catalog in the body, yet it has to fail: only 200
        // is accepted.
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void failedStatuses()
    {
        QFETCH(int, status);
        // Except for 204, which has no body, the body would decode without error, so the status
        // alone must cause the failure.
        server->script("GET", "/public_catalog",
                       {status == 204 ? Reply::empty(204) : Reply::json(R"({"version":"1","assembly":"a","cell_lines":[]})", status)});
        store->load();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        QCOMPARE(store->state(),
                 PublicCatalogStore::State::failed("sidecar /public_catalog returned status " + QString::number(status)));
    }

    void failureTextsAreSentences_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        // The text stops after "invalid JSON" because the check compares only the beginning. What
        // follows in the message is left open.
        QTest::newRow("empty 200 body") << 200 << QByteArray() << "The data couldn't be read because it isn't in the correct format (invalid JSON";
        QTest::newRow("missing required key") << 200 << QByteArray(R"({"version":"1","cell_lines":[]})")
                                              << "The data couldn't be read because it isn't in the correct format "
                                                 "(assembly: required key is missing).";
        QTest::newRow("401 on both tries") << 401 << QByteArray("{}")
                                           << "Your session has expired. Please sign in again.";
    }
    void failureTextsAreSentences()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        server->script("GET", "/public_catalog", {Reply::json(body, status)});
        // Serves the 401 row: the refresh succeeds and hands out a new token, so the session
        // counts as expired only once the second try is refused as well.
        server->script("POST", "/auth/refresh",
                       {Reply::json(R"({"access_token":"A2","expires_in":3600})")});
        store->load();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        QCOMPARE(store->state().kind, Kind::failed);
        QVERIFY2(store->state().error.startsWith(sentence), qPrintable(store->state().error));
    }

    void transportErrorFails()
    {
        // The address is saved before the server stops, so nothing listens there when the request
        // goes out.
        const QUrl dead = server->baseUrl();
        server->stop();
        server.reset();
        // cleanup() calls server->stop() without a null check, so the pointer must not stay empty.
        server = std::make_unique<backend::Server>(); // keeps cleanup() simple
        CloudClient offline(dead);
        offline.setTokens("A1", "R1", 3600);
        // Uses its own client and store for the dead address. Being declared after the client, the
        // store is destroyed first.
        PublicCatalogStore s(offline);
        s.load();
        QTRY_VERIFY_WITH_TIMEOUT(s.state().kind == Kind::failed, 20000);
        QCOMPARE(s.state().error, "Could not connect to the server.");
    }

    void loadAfterFailureSendsAgain()
    {
        // The replies are used in order: the first load gets the 500, the second the catalog with
        // version "2".
        server->script("GET", "/public_catalog", {Reply::json("{}", 500), catalogReply("2")});
        store->load();
        QTRY_COMPARE_WITH_TIMEOUT(store->state().kind, Kind::failed, 10000);
        store->load();
        QCOMPARE(store->state().kind, Kind::loading);
        QTRY_COMPARE_WITH_TIMEOUT(store->state().kind, Kind::loaded, 10000);
        QCOMPARE(store->state().catalog->version, "2");
        QCOMPARE(requests(), 2);
    }

    void reloadDropsTheLateReply()
    {
        server->script("GET", "/public_catalog", {catalogReply("slow").after(800ms), catalogReply("fresh")});
        store->load();
        // Waits until the first request has reached the server and taken the slow reply. If
        // reload() came sooner, its own request could be the one to get it.
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 1, 10000);
        store->reload();
        QCOMPARE(store->state().kind, Kind::loading);
        QTRY_COMPARE_WITH_TIMEOUT(store->state().kind, Kind::loaded, 10000);
        QCOMPARE(store->state().catalog->version, "fresh");
        // Created only after the fresh catalog has arrived, so any signal it counts would come
        // from the late reply.
        QSignalSpy changed(store.get(), &PublicCatalogStore::stateChanged);
        QTest::qWait(1000); // past the slow reply's delay: the cancelled fetch must write nothing
        QCOMPARE(changed.count(), 0);
        QCOMPARE(store->state().catalog->version, "fresh");
    }
};

KESTRINE_TEST(PublicCatalogStoreTest)
#include "tst_PublicCatalogStore.moc"
