/*
 * Checks how ChatAPI::send builds a request, decodes the reply and sorts failures into kinds of
 * SendError, over HTTP to a local server. Every test gets a new server, client and session from
 * init, and cleanup drops them in reverse order. Failure checks go in two steps: one helper
 * catches the SendError, another looks for a given exception type inside it. Scripted replies
 * cover the wire format, the status codes and the time limits, while the last two tests install
 * the demo chat routes and talk to those.
 */
#include "Await.h"
#include "Backend.h"
#include "DemoChat.h"
#include "DemoFaults.h"
#include "DemoReplies.h"
#include "DemoSamples.h"
#include "TestMain.h"

#include "assistant/ChatAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;
using backend::Reply;
using testsupport::await;
using Kind = ChatAPI::SendError::Kind;

// Test data columns store their values through the metatype system, and answers_data has a column
// of this type.
Q_DECLARE_METATYPE(ChatAPI::SendError::Kind)

namespace {

// Sends a fixed question with no sample, history or conversation. An exception of any other type
// is not caught here and fails the calling test.
ChatAPI::SendError sendExpectingError(CloudClient &client, core::UrlSession *session)
{
    try {
        await(ChatAPI::send("q", {}, {}, {}, client, session));
    } catch (const ChatAPI::SendError &e) {
        return e;
    }
    // Ends the whole run, because a function that returns a value cannot use QFAIL, which returns
    // without one.
    qFatal("send succeeded");
}

// Rethrowing is the way to learn the type of a stored exception. The match is returned as a copy,
// so it stays valid after the SendError is gone, and another type gives an empty result. The error
// must carry an underlying exception, since rethrowing a null pointer is undefined.
template <class E> std::optional<E> underlyingAs(const ChatAPI::SendError &e)
{
    try {
        std::rethrow_exception(e.underlying());
    } catch (const E &inner) {
        return inner;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

class ChatAPITest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    std::unique_ptr<CloudClient> client;
    // The tests' own, so no kept-alive connection outlives the server.
    std::unique_ptr<core::UrlSession> session;

private slots:
    void init()
    {
        server = std::make_unique<backend::Server>();
        client = std::make_unique<CloudClient>(server->baseUrl());
        client->setTokens("A1", "R1", 3600);
        // The same limits as the shared chat session, which sessionAndRequestLimits checks.
        session = std::make_unique<core::UrlSession>(core::UrlSession::Config{90s, 120s});
    }
    void cleanup()
    {
        // The session goes while the server is still running, and the server is stopped before it
        // is destroyed.
        session.reset();
        client.reset();
        server->stop();
        server.reset();
    }

    // An absent sample or conversation id must leave its key out of the body, not send it as null.
    // The history key is sent even when there are no turns, as an empty array.
    void bodies_data()
    {
        QTest::addColumn<std::optional<QString>>("sampleId");
        QTest::addColumn<QList<ChatAPI::HistoryTurn>>("history");
        QTest::addColumn<std::optional<QString>>("conversationId");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("first question, no id")
            << std::optional<QString>() << QList<ChatAPI::HistoryTurn>()
            << std::optional<QString>() << QByteArray(R"({"history":[],"message":"Hi?"})");
        QTest::newRow("cohort question")
            << std::optional<QString>()
            << QList<ChatAPI::HistoryTurn>{{"user", "a"}, {"assistant", "b"}}
            << std::optional<QString>("C1")
            << QByteArray(R"({"conversation_id":"C1","history":[{"content":"a","role":"user"},)"
                          R"({"content":"b","role":"assistant"}],"message":"Hi?"})");
        QTest::newRow("sample question")
            << std::optional<QString>("5A1B0C2D-0000-4000-8000-00000000000A")
            << QList<ChatAPI::HistoryTurn>() << std::optional<QString>("C1")
            << QByteArray(R"({"conversation_id":"C1","history":[],"message":"Hi?",)"
                          R"("sample_id":"5A1B0C2D-0000-4000-8000-00000000000A"})");
    }
    void bodies()
    {
        QFETCH(std::optional<QString>, sampleId);
        QFETCH(QList<ChatAPI::HistoryTurn>, history);
        QFETCH(std::optional<QString>, conversationId);
        QFETCH(QByteArray, expected);
        server->script("POST", "/chat",
                       {Reply::json(R"({"reply":"r","tokens_used":5,)"
                                    R"("tokens_remaining_today":95,"conversation_id":"c9"})")});
        const auto response =
            await(ChatAPI::send("Hi?", sampleId, history, conversationId, *client, session.get()));
        QCOMPARE(response.reply, QString("r"));
        QCOMPARE(response.tokensUsed, 5);
        QCOMPARE(response.tokensRemainingToday, 95);
        QCOMPARE(response.conversationId, QString("c9"));
        const auto sent = server->requests("POST", "/chat").at(0);
        // Comparing parsed documents makes the order of the keys and the spacing irrelevant.
        QCOMPARE(QJsonDocument::fromJson(sent.body), QJsonDocument::fromJson(expected));
        QCOMPARE(sent.header("Content-Type").value_or(""), QByteArray("application/json"));
        QCOMPARE(sent.header("Authorization").value_or(""), QByteArray("Bearer A1"));
    }

    void camelCaseRepliesDecodeToo()
    {
        server->script("POST", "/chat",
                       {Reply::json(R"({"reply":"r","tokensUsed":1,)"
                                    R"("tokensRemainingToday":2,"conversationId":"c"})")});
        // One field is enough to check: a missing key is a decoding error, so a normal return
        // already means that all four were found. The value 2 also differs from the 1 used for the
        // other token count.
        QCOMPARE(await(ChatAPI::send("q", {}, {}, {}, *client, session.get())).tokensRemainingToday, 2);
    }

    // The remaining and limit columns are 0 for kinds that carry no quota. An empty description
    // means the row fixes no text, and answers then checks the wrapped exception instead.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("description");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // The reply lacks tokens_used, so a success status alone does not make a send succeed.
        QTest::newRow("2xx missing a key")
            << 200 << QByteArray(R"({"reply":"r","tokens_remaining_today":1,"conversation_id":"c"})")
            << Kind::transport << qint64(0) << qint64(0) << QString();
        QTest::newRow("2xx not JSON") << 201 << QByteArray("ok") << Kind::transport << qint64(0)
                                      << qint64(0) << QString();
        // The remaining tokens are the limit minus the use: 1000 - 900 = 100.
        QTest::newRow("429 within limit")
            << 429 << QByteArray(R"({"error":"x","tokens_used_today":900,"limit":1000})")
            << Kind::quotaExhausted << qint64(100) << qint64(1000)
            << "Daily chat limit reached (1000 tokens).";
        // 100000 - 100001 would be -1, so the remainder is held at 0.
        QTest::newRow("429 more used than the limit")
            << 429 << QByteArray(R"({"error":"x","tokens_used_today":100001,"limit":100000})")
            << Kind::quotaExhausted << qint64(0) << qint64(100000)
            << "Daily chat limit reached (100000 tokens).";
        // The number is written without digit grouping, whatever its length.
        QTest::newRow("429 seven digits")
            << 429 << QByteArray(R"({"error":"x","tokens_used_today":0,"limit":1234567})")
            << Kind::quotaExhausted << qint64(1234567) << qint64(1234567)
            << "Daily chat limit reached (1234567 tokens).";
        // A 429 counts as an exhausted quota even when its body cannot be read; both numbers then
        // fall back to 0.
        QTest::newRow("429 empty") << 429 << QByteArray() << Kind::quotaExhausted << qint64(0)
                                   << qint64(0) << "Daily chat limit reached (0 tokens).";
        QTest::newRow("429 not JSON") << 429 << QByteArray("<html>") << Kind::quotaExhausted
                                      << qint64(0) << qint64(0)
                                      << "Daily chat limit reached (0 tokens).";
        // The error key is required. Without it the whole body is disregarded, so the result is 0
        // and 0, although limit 10 and use 1 would have given 9.
        QTest::newRow("429 without error")
            << 429 << QByteArray(R"({"tokens_used_today":1,"limit":10})") << Kind::quotaExhausted
            << qint64(0) << qint64(0) << "Daily chat limit reached (0 tokens).";
        // Subtracting the most negative use from the largest limit exceeds 64 bits, so the
        // remainder has to stop at the maximum instead of wrapping to a negative number.
        QTest::newRow("429 largest limit, most negative use")
            << 429
            << QJsonDocument(QJsonObject{{"error", "x"}, {"tokens_used_today", min}, {"limit", max}})
                   .toJson(QJsonDocument::Compact)
            << Kind::quotaExhausted << max << max
            << QString("Daily chat limit reached (%1 tokens).").arg(max);
        // The opposite extreme would overflow downwards. The remainder becomes 0, while the limit
        // itself is reported as received, negative or not.
        QTest::newRow("429 most negative limit, largest use")
            << 429
            << QJsonDocument(QJsonObject{{"error", "x"}, {"tokens_used_today", max}, {"limit", min}})
                   .toJson(QJsonDocument::Compact)
            << Kind::quotaExhausted << qint64(0) << min
            << QString("Daily chat limit reached (%1 tokens).").arg(min);
        QTest::newRow("502 no body") << 502 << QByteArray() << Kind::upstreamFailure << qint64(0)
                                     << qint64(0) << "Chat request failed.";
        // A null detail is treated like a missing body and gives the standard text; a string
        // detail, as in the next row, is shown as it came.
        QTest::newRow("502 null detail")
            << 502 << QByteArray(R"({"detail":null})") << Kind::upstreamFailure << qint64(0)
            << qint64(0) << "Chat request failed.";
        QTest::newRow("502 detail")
            << 502 << QByteArray(R"({"detail":"model overloaded"})") << Kind::upstreamFailure
            << qint64(0) << qint64(0) << "model overloaded";
        // For 503 the text is fixed and the server's detail is not used.
        QTest::newRow("503 with a body")
            << 503 << QByteArray(R"({"detail":"ignored"})") << Kind::notConfigured << qint64(0)
            << qint64(0) << "Chat is not available right now.";
        // A status without a kind of its own ends up as transport, with the HTTP error kept
        // inside.
        QTest::newRow("400") << 400 << QByteArray(R"({"detail":"bad"})") << Kind::transport
                             << qint64(0) << qint64(0) << QString();
        QTest::newRow("500") << 500 << QByteArray("boom") << Kind::transport << qint64(0)
                             << qint64(0) << QString();
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Kind, kind);
        QFETCH(qint64, remaining);
        QFETCH(qint64, limit);
        QFETCH(QString, description);
        server->script("POST", "/chat", {Reply::json(body, status)});
        const ChatAPI::SendError e = sendExpectingError(*client, session.get());
        QCOMPARE(e.kind(), kind);
        QCOMPARE(e.remainingTokens(), remaining);
        QCOMPARE(e.limit(), limit);
        if (!description.isEmpty()) {
            QCOMPARE(e.errorDescription(), description);
            QCOMPARE(QString::fromUtf8(e.what()), description);
        }
        // A transport error on a success status can only come from a reply that did not decode.
        if (kind == Kind::transport && status < 300)
            QVERIFY(underlyingAs<json::DecodingError>(e));
        // For the remaining statuses the original status and body must survive in the wrapped
        // error, and its text becomes the description. Rows that get here need a body in valid
        // UTF-8, because other bytes leave the body absent.
        if (kind == Kind::transport && status >= 300) {
            const auto http = underlyingAs<CloudClient::HTTPError>(e);
            QVERIFY(http);
            QCOMPARE(http->status, status);
            QCOMPARE(http->body, std::optional<QString>(QString::fromUtf8(body)));
            QCOMPARE(e.errorDescription(), QString::fromUtf8(http->what()));
        }
    }

    void nonUtf8BodyOfAnErrorIsAbsent()
    {
        // The bytes 0xff and 0xfe never occur in UTF-8. The body must then be absent, not filled
        // with replacement characters.
        server->script("POST", "/chat", {Reply::text("\xff\xfe", 418)});
        const auto http = underlyingAs<CloudClient::HTTPError>(sendExpectingError(*client, session.get()));
        QVERIFY(http);
        QCOMPARE(http->status, 418);
        QVERIFY(!http->body);
    }

    void unauthorizedTwiceIsTransport()
    {
        // This single reply serves both attempts. The first 401 leads to a token refresh, which
        // succeeds, and the repeated request is refused again.
        server->script("POST", "/chat", {Reply::json(R"({"detail":"no"})", 401)});
        server->script("POST", "/auth/refresh",
                       {Reply::json(R"({"access_token":"A2","expires_in":3600})")});
        const ChatAPI::SendError e = sendExpectingError(*client, session.get());
        QCOMPARE(e.kind(), Kind::transport);
        QVERIFY(underlyingAs<CloudClient::Unauthorized>(e));
        // Two requests mean one retry after the refresh and no further loop.
        QCOMPARE(server->count("POST", "/chat"), 2);
    }

    void noConnectionIsTransport()
    {
        // Nothing is expected to listen on port 1, so the connection is refused before there is
        // any HTTP status to report.
        CloudClient offline(QUrl("http://127.0.0.1:1"));
        offline.setTokens("A", "R", 3600);
        const ChatAPI::SendError e = sendExpectingError(offline, session.get());
        QCOMPARE(e.kind(), Kind::transport);
        QVERIFY(underlyingAs<core::TransferError>(e));
    }

    void sessionAndRequestLimits()
    {
        const auto &config = ChatAPI::session().config();
        QCOMPARE(config.requestTimeout, 90s);
        QCOMPARE(config.resourceTimeout, 120s);
        // Equal addresses show that the session is shared between calls and not built for each
        // send.
        QVERIFY(&ChatAPI::session() == &ChatAPI::session());
        QCOMPARE(ChatAPI::requestTimeout, 60s);
    }

    // A short session's limits apply: the stricter idle limit, then the total one.
    void timeOuts_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("totalMs");
        QTest::newRow("idle") << 300 << 0;
        // The idle limit of 60 seconds is far off, so only the total of 300 ms can end this
        // request before the reply comes.
        QTest::newRow("total") << 60000 << 300;
    }
    void timeOuts()
    {
        QFETCH(int, idleMs);
        QFETCH(int, totalMs);
        // A local session is destroyed when the test function returns, which is before cleanup
        // stops the server.
        core::UrlSession shortSession({std::chrono::milliseconds(idleMs),
                                       std::chrono::milliseconds(totalMs)});
        // The reply comes long after the 300 ms limits. Had it been waited for, the empty object
        // would have failed to decode, so the check for TimedOut tells the two cases apart.
        server->script("POST", "/chat", {Reply::json("{}").after(5s)});
        const ChatAPI::SendError e = sendExpectingError(*client, &shortSession);
        QCOMPARE(e.kind(), Kind::transport);
        QVERIFY(underlyingAs<core::TimedOut>(e));
        QCOMPARE(e.errorDescription(), QString("The request timed out."));
    }

    // The demo assistant: a signed-in user's conversation, its quota and faults.
    void demoAssistant()
    {
        backend::DemoAuth auth;
        const backend::DemoUser ada = auth.addUser("ada@lab.org", "ada");
        const backend::DemoUser bob = auth.addUser("bob@lab.org", "bob");
        backend::DemoSamples samples(auth);
        backend::DemoSample k562;
        k562.ownerId = ada.id;
        k562.name = "K562";
        k562.highlights = {"BCR::ABL1 t(9;22)(q34;q11)"};
        const QString k562Id = samples.add(k562);
        // A copy with the same highlight matches the fusion question just as well, which leaves
        // the owner as the reason for it to be kept out of the reply.
        backend::DemoSample others = k562;
        others.ownerId = bob.id;
        others.name = "Bob's K562";
        samples.add(others);
        backend::DemoChatOptions options;
        options.replyDelay = 0ms;
        // Small enough to be used up within the loop of at most 20 questions further down.
        options.dailyLimit = 400;
        options.samples = &samples;
        // Shared between the routes and the test, so faults can be switched on and off while the
        // server is running.
        auto faults = std::make_shared<backend::DemoFaults>();
        backend::installAuthRoutes(*server, auth);
        backend::installChatRoutes(*server, auth, options, faults);
        const auto [access, refresh] = auth.signIn("ada@lab.org");
        client->setTokens(access, refresh, 3600);

        const auto first = await(ChatAPI::send("Hello", {}, {}, "CLIENT-ID", *client, session.get()));
        QVERIFY(first.reply.contains("Hello"));
        // An id the server does not know is not adopted: the reply carries a new one, in lower
        // case, and later questions have to use that.
        QVERIFY(first.conversationId != "CLIENT-ID");
        QCOMPARE(first.conversationId, first.conversationId.toLower());
        QCOMPARE(first.tokensRemainingToday, 400 - first.tokensUsed);
        const auto second = await(ChatAPI::send(
            "More", {}, {{"user", "Hello"}, {"assistant", first.reply}}, first.conversationId,
            *client, session.get()));
        QCOMPARE(second.conversationId, first.conversationId);
        QVERIFY(second.tokensUsed > first.tokensUsed); // the history counts

        // Links go to the user's own samples only.
        const QString fusion =
            await(ChatAPI::send("Which have BCR-ABL1?", {}, {}, {}, *client, session.get())).reply;
        // The question writes BCR-ABL1 while the sample has BCR::ABL1, so the match must not
        // depend on the separator.
        QVERIFY(fusion.contains("[K562](sample://" + k562Id + ")"));
        QVERIFY(!fusion.contains("Bob"));
        // The id is sent in upper case and still has to find the sample.
        QVERIFY(await(ChatAPI::send("Tell me", k562Id.toUpper(), {}, {}, *client, session.get()))
                    .reply.contains("K562"));

        faults->fail("/chat", {}, backend::demo::detail(502, "upstream down"));
        QCOMPARE(sendExpectingError(*client, session.get()).errorDescription(), QString("upstream down"));
        // Without this the loop below would end on the 502 and not on the quota.
        faults->clear();

        // Spend the rest of the day's quota.
        try {
            // The loop is meant to be left by an exception. The bound of 20 keeps a quota that is
            // never enforced from running forever and leads to the failure below.
            for (int i = 0; i < 20; ++i)
                await(ChatAPI::send(QString(200, u'x'), {}, {}, {}, *client, session.get()));
            QFAIL("the quota never ran out");
        } catch (const ChatAPI::SendError &e) {
            QCOMPARE(e.kind(), Kind::quotaExhausted);
            QCOMPARE(e.limit(), 400);
            QCOMPARE(e.remainingTokens(), 0);
        }

        // Neither token was issued by the demo sign-in, so the failure is one of authorization and
        // is reported as transport, not as a spent quota.
        client->setTokens("not-a-token", "nor-this", 3600);
        QCOMPARE(sendExpectingError(*client, session.get()).kind(), Kind::transport);
    }

    void demoRejectsMalformedBodies()
    {
        backend::DemoAuth auth;
        auth.addUser("ada@lab.org", "ada");
        backend::installChatRoutes(*server, auth);
        const auto [access, refresh] = auth.signIn("ada@lab.org");
        client->setTokens(access, refresh, 3600);
        // Each body breaks a different rule: the first has no message, the second no history, and
        // the third has a turn without content.
        for (const QByteArray &body :
             {QByteArray(R"({"history":[]})"), QByteArray(R"({"message":"x"})"),
              QByteArray(R"({"message":"x","history":[{"role":"user"}]})")}) {
            // Built by hand because ChatAPI::send always writes a message and a history and so
            // could not produce these bodies. The client returns the 400 as a normal reply, which
            // lets the status be compared directly.
            core::HttpRequest request(client->urlFor("/chat"), "POST");
            request.body = body;
            const auto reply = await(client->send(request));
            QCOMPARE(reply.status, 400);
            QVERIFY(QJsonDocument::fromJson(reply.body).object().value("detail").isString());
        }
    }
};

KESTRINE_TEST(ChatAPITest)
#include "tst_chatapi.moc"
