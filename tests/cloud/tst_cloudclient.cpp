/*
 * Tests how CloudClient manages tokens, errors and addresses, using a scripted server and a clock
 * that the tests set. Each test prepares replies and token state, sends through request() or
 * send(), and then checks the server's log and the client's token fields. Most of them turn on one
 * sequence: a stale token is refreshed before sending, a 401 clears the token, refreshes and sends
 * once more, and a second 401 ends in Unauthorized. The remaining tests cover error bodies,
 * cancellation, which origin gets the bearer, and how paths are encoded.
 */
#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "cloud/CloudClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

using namespace std::chrono_literals;
using backend::Reply;
using testsupport::await;

namespace {

// The smallest reply type for the typed form of request(), which decodes the body through
// fromJson().
struct Echo {
    QString value;
    static Echo fromJson(const json::Value &v) { return {v.toObject().get<QString>(u"value")}; }
};

// Has no refresh token in it, so every test that refreshes also relies on the client keeping the
// one it holds.
Reply refreshReply(const QString &token, qint64 expiresIn = 3600)
{
    return Reply::json(QJsonDocument(QJsonObject{{"access_token", token}, {"expires_in", expiresIn}})
                           .toJson(QJsonDocument::Compact));
}

QByteArray authOf(const backend::Request &r) { return r.header("Authorization").value_or("<none>"); }

} // namespace

class CloudClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    // The client's clock. The function passed in init() reads this member on every call, so a test
    // moves time forward by assigning to it, without waiting.
    QDateTime now;
    std::unique_ptr<CloudClient> client;

    core::HttpRequest get(const QString &path) const
    {
        return core::HttpRequest(client->urlFor(path));
    }

private slots:
    // Runs before every test and every data row. The server must exist before the client, which
    // takes its address, and the fixed UTC time makes expiry sums exact.
    void init()
    {
        server = std::make_unique<backend::Server>();
        now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        client = std::make_unique<CloudClient>(server->baseUrl(), [this] { return now; });
    }
    void cleanup()
    {
        // The client goes first, so that it is gone before the server it talks to stops.
        client.reset();
        server->stop();
        server.reset();
    }

    void freshTokenSendsAtOnceWithTheBearer()
    {
        server->script("GET", "/x", {Reply::json(R"({"value":"ok"})")});
        client->setTokens("A1", "R1", 3600);
        QCOMPARE(await(client->request<Echo>("GET", "/x", {}, client->decoder)).value, "ok");
        const auto log = server->requests();
        QCOMPARE(log.size(), size_t(1));
        QCOMPARE(authOf(log[0]), QByteArray("Bearer A1"));
        // The content type is set even though this GET has no body.
        QCOMPARE(log[0].header("Content-Type").value_or(""), QByteArray("application/json"));
    }

    // A token counts as expired 30 seconds before its real end. With a lifetime of 3600 it is good
    // until second 3570: at 3569 it is still sent, at 3570 exactly it is refreshed. A lifetime of
    // 31 leaves one second, and 30 or less is stale at once.
    void expiryIsThirtySecondsEarly_data()
    {
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("well before") << qint64(3600) << 3569 << false;
        QTest::newRow("exact instant is stale") << qint64(3600) << 3570 << true;
        QTest::newRow("lifetime 30") << qint64(30) << 0 << true;
        QTest::newRow("lifetime 10") << qint64(10) << 0 << true;
        QTest::newRow("lifetime 31") << qint64(31) << 0 << false;
        // The extreme values guard the arithmetic: taking 30 from the smallest qint64 would
        // overflow, and so would adding the largest to the current time in milliseconds. The first
        // must count as fresh and the second as stale.
        QTest::newRow("largest lifetime") << std::numeric_limits<qint64>::max() << 0 << false;
        QTest::newRow("most negative lifetime") << std::numeric_limits<qint64>::min() << 0 << true;
    }
    void expiryIsThirtySecondsEarly()
    {
        QFETCH(qint64, lifetime);
        QFETCH(int, elapsed);
        QFETCH(bool, refreshes);
        server->script("POST", "/auth/refresh", {refreshReply("A2")});
        server->script("GET", "/x", {Reply::json(R"({"value":"ok"})")});
        // Must come before the clock is moved, since the expiry is worked out from the time at
        // which the tokens are set.
        client->setTokens("A1", "R1", lifetime);
        now = now.addSecs(elapsed);
        await(client->request<Echo>("GET", "/x", {}, client->decoder));
        QCOMPARE(server->count("POST", "/auth/refresh"), refreshes ? 1 : 0);
        QCOMPARE(authOf(server->requests("GET", "/x").at(0)),
                 refreshes ? QByteArray("Bearer A2") : QByteArray("Bearer A1"));
    }

    void refreshAfterExpiryCarriesTheExpiredToken()
    {
        server->script("POST", "/auth/refresh", {refreshReply("A2", 100)});
        server->script("GET", "/x", {Reply::json(R"({"value":"ok"})")});
        client->setTokens("A1", "R1", 60);
        // A lifetime of 60 ends at second 30 after the margin, so 31 seconds later the token is
        // stale.
        now = now.addSecs(31);
        await(client->request<Echo>("GET", "/x", {}, client->decoder));
        const auto refresh = server->requests("POST", "/auth/refresh").at(0);
        // The expired token still goes along on this path. After a 401 it does not, because the
        // client has cleared it by then.
        QCOMPARE(authOf(refresh), QByteArray("Bearer A1"));
        QCOMPARE(refresh.body, QByteArray(R"({"refresh_token":"R1"})"));
        QCOMPARE(client->accessToken.value_or(""), QStringLiteral("A2"));
        QCOMPARE(client->refreshToken.value_or(""), QStringLiteral("R1"));
        // The new lifetime of 100 less the 30 seconds margin gives 70, counted from the moved
        // clock and not from the first sign-in.
        QCOMPARE(*client->accessTokenExpiry, now.addSecs(70));
    }

    // An access token is usable only together with its expiry. If either is missing, the client
    // refreshes first, even when the half that is held looks valid.
    void halfHeldTokensRefreshFirst_data()
    {
        QTest::addColumn<bool>("withAccess");
        QTest::addColumn<bool>("withExpiry");
        QTest::newRow("token without expiry") << true << false;
        QTest::newRow("expiry without token") << false << true;
        QTest::newRow("start-up bootstrap fields") << false << false;
    }
    void halfHeldTokensRefreshFirst()
    {
        QFETCH(bool, withAccess);
        QFETCH(bool, withExpiry);
        server->script("POST", "/auth/refresh", {refreshReply("A2")});
        server->script("GET", "/x", {Reply::json(R"({"value":"ok"})")});
        // The fields are set one by one because setTokens() would fill all of them and hide the
        // case under test.
        client->refreshToken = "R1";
        if (withAccess)
            client->accessToken = "A1";
        if (withExpiry)
            client->accessTokenExpiry = now.addSecs(600);
        await(client->request<Echo>("GET", "/x", {}, client->decoder));
        QCOMPARE(server->count("POST", "/auth/refresh"), 1);
        // The refresh carries whatever token is held; at start-up that is none.
        QCOMPARE(authOf(server->requests("POST", "/auth/refresh").at(0)),
                 withAccess ? QByteArray("Bearer A1") : QByteArray("<none>"));
        QCOMPARE(authOf(server->requests("GET", "/x").at(0)), QByteArray("Bearer A2"));
    }

    // With neither an access nor a refresh token there is nothing to send and nothing to refresh
    // with, so both forms fail before any request reaches the server.
    void signedOutFailsWithoutSending()
    {
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized,
                                 await(client->request<Echo>("GET", "/x", {}, client->decoder)));
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized, await(client->send(get("/x"))));
        QCOMPARE(server->requests().size(), size_t(0));
    }

    void a401RefreshesOnceAndResends()
    {
        server->script("GET", "/x", {Reply::json("{}", 401), Reply::json(R"({"value":"second"})")});
        server->script("POST", "/auth/refresh", {refreshReply("A2")});
        client->setTokens("A1", "R1", 3600);
        QCOMPARE(await(client->request<Echo>("GET", "/x", {}, client->decoder)).value, "second");
        const auto log = server->requests();
        QCOMPARE(log.size(), size_t(3));
        QCOMPARE(authOf(log[0]), QByteArray("Bearer A1"));
        QCOMPARE(log[1].path, QStringLiteral("/auth/refresh"));
        QCOMPARE(authOf(log[1]), QByteArray("<none>")); // cleared by the 401
        QCOMPARE(authOf(log[2]), QByteArray("Bearer A2"));
    }

    // The one scripted 401 answers both attempts. The first clears A1, but the second must leave
    // A2 in place, so a single refused route does not sign the user out.
    void a401AfterTheRetryIsUnauthorizedAndKeepsTheNewToken()
    {
        server->script("GET", "/x", {Reply::json("{}", 401)});
        server->script("POST", "/auth/refresh", {refreshReply("A2")});
        client->setTokens("A1", "R1", 3600);
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized,
                                 await(client->request<Echo>("GET", "/x", {}, client->decoder)));
        QCOMPARE(server->count("GET", "/x"), 2);
        QCOMPARE(server->count("POST", "/auth/refresh"), 1);
        QCOMPARE(client->accessToken.value_or(""), QStringLiteral("A2"));
        QVERIFY(client->accessTokenExpiry.has_value());
    }

    void a401WithoutRefreshTokenClearsTheAccessToken()
    {
        server->script("GET", "/x", {Reply::json("{}", 401)});
        client->accessToken = "A1";
        // An expiry in the future lets the request go out; without it the client would fail
        // earlier, as there is no refresh token.
        client->accessTokenExpiry = now.addSecs(600);
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized, await(client->send(get("/x"))));
        QVERIFY(!client->accessToken);
        QVERIFY(!client->accessTokenExpiry);
        QCOMPARE(server->count("POST", "/auth/refresh"), 0);
    }

    // The last argument marks the call as already being a retry. It then goes out even though no
    // token is held, and a 401 is passed on at once. Both the typed form and send() are checked,
    // one request each.
    void retryFlagMakesA401FinalAndSkipsTheRefresh()
    {
        server->script("POST", "/auth/check", {Reply::json("{}", 401)});
        QVERIFY_THROWS_EXCEPTION(
            CloudClient::Unauthorized,
            await(client->request<Echo>("POST", "/auth/check", QJsonObject{}, client->decoder, true)));
        core::HttpRequest post(client->urlFor("/auth/check"), "POST");
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized, await(client->send(post, nullptr, true)));
        QCOMPARE(server->count("POST", "/auth/check"), 2);
        QCOMPARE(server->count("POST", "/auth/refresh"), 0);
    }

    // A refresh that fails must not cost the user the session, since it may work later. The
    // refresh token, the old access token and its expiry all stay.
    void failedRefreshLeavesTheTokensAsTheyWere_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("500") << 500;
    }
    void failedRefreshLeavesTheTokensAsTheyWere()
    {
        QFETCH(int, status);
        server->script("POST", "/auth/refresh", {Reply::json(R"({"detail":"nope"})", status)});
        client->setTokens("A1", "R1", 60);
        now = now.addSecs(60);
        // Copied before the call, so the comparison at the end would notice a changed expiry.
        const QDateTime expiry = *client->accessTokenExpiry;
        try {
            await(client->ensureFreshToken());
            QFAIL("refreshed");
        } catch (const CloudClient::Unauthorized &) {
            // Ties the exception type to the row: the 401 must come as Unauthorized and the 500 as
            // an HTTPError with its body.
            QCOMPARE(status, 401);
        } catch (const CloudClient::HTTPError &e) {
            QCOMPARE(e.status, 500);
            QCOMPARE(e.body.value_or(""), QStringLiteral(R"({"detail":"nope"})"));
        }
        QCOMPARE(client->accessToken.value_or(""), QStringLiteral("A1"));
        QCOMPARE(client->refreshToken.value_or(""), QStringLiteral("R1"));
        QCOMPARE(*client->accessTokenExpiry, expiry);
    }

    // Unlike request(), send() leaves the judgement of a status to the caller. The redirect is
    // also handed back as it is, and the count for /elsewhere shows that it was not followed.
    void sendHandsBackEveryStatusButA401_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("302 not followed") << 302;
    }
    void sendHandsBackEveryStatusButA401()
    {
        QFETCH(int, status);
        server->script("GET", "/x", {Reply::text("body", status).withHeader("Location", "/elsewhere")});
        client->setTokens("A1", "R1", 3600);
        const auto reply = await(client->send(get("/x")));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, QByteArray("body"));
        QCOMPARE(server->count("GET", "/elsewhere"), 0);
    }

    // Success is the range from 200 to 299; 300 is already an error although its body would
    // decode.
    void statusBoundaries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("300") << 300 << false;
    }
    void statusBoundaries()
    {
        QFETCH(int, status);
        QFETCH(bool, success);
        server->script("GET", "/x", {Reply::json(R"({"value":"v"})", status)});
        client->setTokens("A1", "R1", 3600);
        try {
            await(client->request<Echo>("GET", "/x", {}, client->decoder));
            // Reached only if nothing was thrown, so it fails the row that expects an error.
            QVERIFY(success);
        } catch (const CloudClient::HTTPError &e) {
            QVERIFY(!success);
            QCOMPARE(e.status, status);
        }
    }

    void errorBodies()
    {
        client->setTokens("A1", "R1", 3600);
        // These bytes are not valid UTF-8, so the body is absent from the exception while the
        // status stays.
        server->script("GET", "/bad-utf8", {Reply::text("\xff\xfe oops", 500)});
        try {
            await(client->request<Echo>("GET", "/bad-utf8", {}, client->decoder));
            QFAIL("no error");
        } catch (const CloudClient::HTTPError &e) {
            QCOMPARE(e.status, 500);
            QVERIFY(!e.body);
        }
        server->script("GET", "/json-error", {Reply::json(R"({"code":"E1"})", 500)});
        try {
            await(client->request<Echo>("GET", "/json-error", {}, client->decoder));
            QFAIL("no error");
        } catch (const CloudClient::HTTPError &e) {
            // A JSON error body is passed on as plain text, without being interpreted.
            QCOMPARE(e.body.value_or(""), QStringLiteral(R"({"code":"E1"})"));
        }
        server->script("POST", "/no-reply", {Reply::json(R"({"code":"E2"})", 400)});
        try {
            // The form without a reply type drops the error body even if it is readable, so
            // callers of it can go by the status alone.
            await(client->request("POST", "/no-reply", {}));
            QFAIL("no error");
        } catch (const CloudClient::HTTPError &e) {
            QCOMPARE(e.status, 400);
            QVERIFY(!e.body);
        }
    }

    // The same empty answer is judged by what the caller asked for: a typed request needs a value
    // to decode, the other form does not.
    void typedRequestAnswered204IsADecodingError()
    {
        server->script("GET", "/x", {Reply::empty(204)});
        client->setTokens("A1", "R1", 3600);
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 await(client->request<Echo>("GET", "/x", {}, client->decoder)));
        await(client->request("GET", "/x", {})); // the no-reply form is content with it
    }

    void twoRequestsWithAStaleTokenSendTwoRefreshes()
    {
        // The delay keeps the first refresh open while the second request starts, so both find the
        // token stale.
        server->script("POST", "/auth/refresh", {refreshReply("A2").after(100ms)});
        server->script("GET", "/x", {Reply::json(R"({"value":"ok"})")});
        client->refreshToken = "R1";
        // Both tasks are started before either is awaited; a QCoro task begins to run when it is
        // called. Awaiting the first at once would give the second a fresh token and just one
        // refresh.
        auto first = client->request<Echo>("GET", "/x", {}, client->decoder);
        auto second = client->request<Echo>("GET", "/x", {}, client->decoder);
        await(std::move(first));
        await(std::move(second));
        // Simultaneous refreshes are not shared, so each request brings its own.
        QCOMPARE(server->count("POST", "/auth/refresh"), 2);
        QCOMPARE(server->count("GET", "/x"), 2);
    }

    void bearerReplacesTheCallersHeaderOnlyOnTheCloudOrigin()
    {
        server->script("GET", "/x", {Reply::json("{}")});
        client->setTokens("A1", "R1", 3600);
        core::HttpRequest mine = get("/x");
        mine.setHeader("Authorization", "Basic abc");
        await(client->send(mine));
        QCOMPARE(authOf(server->requests().back()), QByteArray("Bearer A1"));

        // Another origin (same host, other port) never sees the token.
        backend::Server other;
        other.script("GET", "/x", {Reply::json("{}")});
        // The client holds a fresh token here, so its absence at the other server is due to the
        // origin check alone.
        await(client->send(core::HttpRequest(other.baseUrl().resolved(QUrl("/x")))));
        QCOMPARE(authOf(other.requests().back()), QByteArray("<none>"));
        other.stop();
    }

    void withoutATokenTheCallersHeadersGoOutUnchanged()
    {
        server->script("GET", "/x", {Reply::json("{}")});
        core::HttpRequest mine = get("/x");
        mine.setHeader("Authorization", "Basic abc");
        // The retry flag is what lets this go out without a token; with the default it would fail
        // as in signedOutFailsWithoutSending().
        await(client->send(mine, nullptr, true));
        QCOMPARE(authOf(server->requests().back()), QByteArray("Basic abc"));
    }

    void delegateSeesBothAttempts()
    {
        server->script("GET", "/x", {Reply::json("{}", 401), Reply::empty(303).withHeader("Location", "https://storage.example/report.pdf")});
        server->script("POST", "/auth/refresh", {refreshReply("A2")});
        client->setTokens("A1", "R1", 3600);
        QList<QByteArray> seen;
        // Called once for each attempt with a new reply object, so a delegate has to connect its
        // signals every time. Using the reply as the context ends the connection together with it.
        const auto reply = await(client->send(get("/x"), [&](QNetworkReply *r) {
            QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&seen, r] {
                seen.append(r->rawHeader("Location"));
            });
        }));
        QCOMPARE(reply.status, 303);
        QCOMPARE(reply.header("Location").value_or(""), QByteArray("https://storage.example/report.pdf"));
        // One entry for each attempt: an empty one from the 401, which has no Location, and then
        // the address from the 303.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), QByteArray("https://storage.example/report.pdf"));
    }

    // The tokens are cleared after 50 ms and the refresh answers after 200 ms. The late answer
    // must not bring the session back, and the request that waited for it must fail without being
    // sent.
    void refreshCompletingAfterSignOutStoresNothing()
    {
        server->script("POST", "/auth/refresh", {refreshReply("A2").after(200ms)});
        server->script("GET", "/x", {Reply::json("{}")});
        client->refreshToken = "R1";
        auto pending = client->send(get("/x"));
        QTimer::singleShot(50, client.get(), [this] { client->clearTokens(); });
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized, await(std::move(pending)));
        QVERIFY(!client->accessToken);
        QVERIFY(!client->accessTokenExpiry);
        QVERIFY(!client->refreshToken);
        QCOMPARE(server->count("GET", "/x"), 0);
    }

    void cancellingTheCallerEndsTheTransfer()
    {
        server->script("GET", "/slow", {Reply::json("{}").after(5000ms)});
        client->setTokens("A1", "R1", 3600);
        core::CancelToken token;
        // The lambda holds a copy of the token, and cancelling the copy ends the call, so copies
        // share one state. The reply would come after 5 seconds, far behind the cancellation.
        QTimer::singleShot(50, [token] { token.cancel(); });
        QVERIFY_THROWS_EXCEPTION(core::Cancelled, await(client->send(get("/slow"), nullptr, false, token)));
        server->stop();
    }

    // In the list form each entry is exactly one segment. A slash inside an entry becomes %2F and
    // does not split the path, while the colon stays as it is. The é becomes the two bytes of its
    // UTF-8 form.
    void pathSegmentsAreEncodedOneByOne()
    {
        CloudClient withPath(QUrl("https://cloud.example/api/"));
        QCOMPARE(withPath.urlFor(QStringList{"samples", "abc", "edits", "svs", "svs:12"})
                     .toString(QUrl::FullyEncoded),
                 QStringLiteral("https://cloud.example/api/samples/abc/edits/svs/svs:12"));
        QCOMPARE(withPath.urlFor(QStringList{"x", "a/b%c", "d?e#f g", QString::fromUtf8("é")})
                     .toString(QUrl::FullyEncoded),
                 QStringLiteral("https://cloud.example/api/x/a%2Fb%25c/d%3Fe%23f%20g/%C3%A9"));
        // An empty segment or a dot segment would change the path when it is resolved, so these
        // are refused, not encoded.
        for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral("..")})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     withPath.urlFor(QStringList{"samples", bad}));
    }

    void segmentsArriveAsSent()
    {
        // The script matches the decoded path, whereas the last check uses the raw one. Only there
        // can the slash inside "a/b%c" be told from a separator.
        server->script("GET", "/x/a/b%c/svs:1", {Reply::json("{}")});
        client->setTokens("A1", "R1", 3600);
        const auto reply = await(client->send(
            core::HttpRequest(client->urlFor(QStringList{"x", "a/b%c", "svs:1"}))));
        QCOMPARE(reply.status, 200);
        QCOMPARE(server->requests().back().rawPath, QByteArray("/x/a%2Fb%25c/svs:1"));
    }

    // The string form keeps its slashes as separators but still encodes a question mark, so "a?b"
    // cannot start a query. The slash at the end of the base path is not doubled.
    void pathsAppendToTheBasePath()
    {
        CloudClient withPath(QUrl("https://cloud.example/api/"));
        QCOMPARE(withPath.urlFor("/auth/refresh").toString(),
                 QStringLiteral("https://cloud.example/api/auth/refresh"));
        QCOMPARE(withPath.urlFor("/db/sample/a?b").toString(QUrl::FullyEncoded),
                 QStringLiteral("https://cloud.example/api/db/sample/a%3Fb"));
        // Host names ignore case and 443 is the default port of https, so this is the same origin.
        // The next two lines differ in the scheme and in the host, where a common beginning is not
        // enough.
        QVERIFY(withPath.isCloudOrigin(QUrl("https://CLOUD.example:443/x")));
        QVERIFY(!withPath.isCloudOrigin(QUrl("http://cloud.example/x")));
        QVERIFY(!withPath.isCloudOrigin(QUrl("https://cloud.example.evil/x")));
    }
};

KESTRINE_TEST(CloudClientTest)
#include "tst_cloudclient.moc"
