/*
 * Runs AuthAPI calls through a CloudClient against a scripted server and checks both ends: the
 * requests the server logged, and the value or exception the caller gets. A typical test scripts a
 * reply for a method and path, sets tokens where the call needs them, awaits the call and then
 * reads the log. Reply bodies come from helpers that apply changes to a valid default, so a row
 * shows just what differs. Tests that cover several operations name them by string, which
 * callFor() turns into a call. The last test uses the demo back end instead and walks through a
 * whole sign-in.
 */
#include "Await.h"
#include "Backend.h"
#include "Demo.h"
#include "JsonFields.h"
#include "TestMain.h"

#include "cloud/AuthAPI.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

using testsupport::await;

using testsupport::Fields;
using testsupport::missing;
using testsupport::with;

namespace {

// Kept in lower case and without braces, because repliesDecodeStrictly_data() derives the
// upper-case and the braced forms from it.
const QString userId = "4f9a1c2e-8b7d-4e3f-a1b2-c3d4e5f60718";


// The compact form is also used as expected text in otherStatusesAreHTTPErrors_data(), where an
// error body must match what was served character by character.
QByteArray js(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A body that is not a JSON object comes back as an empty object, so a comparison with expected
// keys fails cleanly. It also means that an empty body and "{}" look the same here; a test that
// must tell them apart has to compare the raw bytes.
QJsonObject bodyOf(const backend::Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// Makes the comparison independent of key order, provided the expected list is itself written in
// sorted order.
QStringList sortedKeys(const QJsonObject &o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// The user object inside a verification reply. It has no username by default, and the "missing"
// row of the user name fallback test relies on that.
QJsonObject userJson(Fields changes = {})
{
    return with({{"id", userId}, {"email", "ada@lab.org"}, {"role", "user"}}, changes);
}

// The changes apply to the outer object only. To alter the user, pass the changes to userJson()
// and hand its result in as the first argument.
QByteArray verifyReply(const QJsonObject &user, Fields changes = {})
{
    return js(with({{"access_token", "acc"},
                    {"refresh_token", "ref"},
                    {"expires_in", 3600},
                    {"user", user}},
                   changes));
}

// The reply of the /auth/cognito/me route, flat where verifyReply() nests a user. The identifier
// is called user_id here and id there, and a username is part of the valid default.
QByteArray meReply(Fields changes = {})
{
    return js(with({{"user_id", userId}, {"email", "ada@lab.org"}, {"username", "ada"},
                    {"role", "user"}},
                   changes));
}

backend::Reply jsonReply(const QJsonObject &o, int status = 200)
{
    return backend::Reply::json(js(o), status);
}

// An error reply in the shape {"detail": text}. Tests that check just the exception type or the
// request count use the default text.
backend::Reply detail(int status, const QString &text = "no")
{
    return jsonReply({{"detail", text}}, status);
}

using Call = std::function<QCoro::Task<void>(CloudClient &)>;

// Each operation, reduced to "send and discard the result".
Call callFor(const QString &op)
{
    // The lambdas capture nothing on purpose: a coroutine lambda reads its captures from the
    // closure object, which may be gone when the coroutine resumes. The client comes in as a
    // reference parameter, so it must outlive the returned task.
    if (op == "checkEmail")
        return [](CloudClient &c) -> QCoro::Task<void> { co_await AuthAPI::checkEmail("a@b.c", c); };
    if (op == "requestMagicLink")
        return [](CloudClient &c) -> QCoro::Task<void> {
            co_await AuthAPI::requestMagicLink("a@b.c", c);
        };
    if (op == "verifyMagicLink")
        return [](CloudClient &c) -> QCoro::Task<void> {
            // The four empty arguments are the optional profile values of a new user, so this is
            // the sign-in of a known account.
            co_await AuthAPI::verifyMagicLink("a@b.c", "s", "123456", {}, {}, {}, {}, c);
        };
    if (op == "refresh")
        return [](CloudClient &c) -> QCoro::Task<void> { co_await AuthAPI::refresh("r", c); };
    if (op == "me")
        return [](CloudClient &c) -> QCoro::Task<void> { co_await AuthAPI::me(c); };
    if (op == "updateProfile")
        return [](CloudClient &c) -> QCoro::Task<void> {
            co_await AuthAPI::updateProfile("ada", {}, {}, {}, c);
        };
    // Names that match no branch above end up here, so a new operation needs its own branch before
    // this return, or its rows will exercise the logout.
    return [](CloudClient &c) -> QCoro::Task<void> { co_await AuthAPI::logout(c); };
}

} // namespace

// Each test builds its own server and client, so no tokens, scripted replies or logged requests
// pass from one to the next. Qt Test runs a slot ending in _data first and then calls the slot
// without that suffix once for every row.
class AuthAPITest : public QObject {
    Q_OBJECT
private slots:
    void signInRequestsSendTheirBodies()
    {
        backend::Server server;
        CloudClient client(server.baseUrl());
        server.script("POST", "/auth/check-email", {jsonReply({{"requires_profile_setup", true}})});
        server.script("POST", "/auth/magic-link/request", {jsonReply({{"session", "opaque-1"}})});
        server.script("POST", "/auth/refresh",
                      {jsonReply({{"access_token", "a2"}, {"expires_in", 60}})});

        // The client holds no tokens at this point, so these three calls also show that signing in
        // works without a bearer.
        QCOMPARE(await(AuthAPI::checkEmail("ada@lab.org", client)), true);
        QCOMPARE(await(AuthAPI::requestMagicLink(" Ada@Lab.org ", client)), QString("opaque-1"));
        const AuthAPI::RefreshResponse refreshed = await(AuthAPI::refresh("tok-r", client));
        QCOMPARE(refreshed.accessToken, QString("a2"));
        QCOMPARE(refreshed.expiresIn, 60);

        const auto check = server.requests("POST", "/auth/check-email");
        // The size is checked before the first element is read; a failed QCOMPARE leaves the
        // function, so the index below is valid.
        QCOMPARE(check.size(), 1u);
        QCOMPARE(bodyOf(check[0]), (QJsonObject{{"email", "ada@lab.org"}}));
        QCOMPARE(check[0].header("Content-Type"), QByteArray("application/json"));
        // Arguments go out unchanged: trimming is the caller's work.
        QCOMPARE(bodyOf(server.requests("POST", "/auth/magic-link/request")[0]),
                 (QJsonObject{{"email", " Ada@Lab.org "}}));
        QCOMPARE(bodyOf(server.requests("POST", "/auth/refresh")[0]),
                 (QJsonObject{{"refresh_token", "tok-r"}}));
        // No token held and isRetry: nothing else went out.
        QCOMPARE(server.requests().size(), 3u);
    }

    // Absent profile values must not appear as keys at all, not even as null. With four empty
    // optionals three keys remain; with all four given there are seven.
    void verificationSendsOnlyThePresentKeys_data()
    {
        QTest::addColumn<bool>("newUser");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("known account") << false << QStringList{"code", "email", "session"};
        QTest::newRow("new user") << true
                                  << QStringList{"affiliation", "code",       "email",
                                                 "eula_version", "first_name", "last_name",
                                                 "session"};
    }

    void verificationSendsOnlyThePresentKeys()
    {
        QFETCH(bool, newUser);
        QFETCH(QStringList, keys);
        backend::Server server;
        CloudClient client(server.baseUrl());
        server.script("POST", "/auth/magic-link/verify",
                      {backend::Reply::json(verifyReply(userJson()))});

        // Both calls carry the same address, session and code, so a difference in the body can
        // come only from the profile arguments.
        const auto reply =
            newUser ? await(AuthAPI::verifyMagicLink("ada@lab.org", "s-1", "123456", "Ada",
                                                     "Lovelace", "Analytical", "2024-01", client))
                    : await(AuthAPI::verifyMagicLink("ada@lab.org", "s-1", "123456", {}, {}, {},
                                                     {}, client));
        QCOMPARE(reply.accessToken, QString("acc"));
        QCOMPARE(reply.refreshToken, QString("ref"));
        QCOMPARE(reply.expiresIn, 3600);
        QCOMPARE(reply.user.id, QUuid::fromString(userId));

        const QJsonObject body = bodyOf(server.requests("POST", "/auth/magic-link/verify")[0]);
        // Comparing the complete key list catches unexpected keys as well as lost ones, which the
        // value checks below could not do.
        QCOMPARE(sortedKeys(body), keys);
        QCOMPARE(body["session"].toString(), QString("s-1"));
        QCOMPARE(body["code"].toString(), QString("123456"));
        // The known account needs no such check, since the key list has already shown that these
        // four are absent.
        if (newUser) {
            QCOMPARE(body["first_name"].toString(), QString("Ada"));
            QCOMPARE(body["last_name"].toString(), QString("Lovelace"));
            QCOMPARE(body["affiliation"].toString(), QString("Analytical"));
            QCOMPARE(body["eula_version"].toString(), QString("2024-01"));
        }
    }

    // Separates "no value" from "empty value". An optional without content is left out of the
    // body, while an optional holding "" is sent as an empty string. The first name is always
    // "Ada" and the last name is always absent, so last_name appears in neither expected object.
    void profileUpdateLeavesOutAbsentValues_data()
    {
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<std::optional<QString>>("affiliation");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("no affiliation")
            << std::optional<QString>("ada2") << std::optional<QString>()
            << QJsonObject{{"username", "ada2"}, {"first_name", "Ada"}};
        QTest::newRow("an empty affiliation is sent")
            << std::optional<QString>() << std::optional<QString>("")
            << QJsonObject{{"first_name", "Ada"}, {"affiliation", ""}};
    }

    void profileUpdateLeavesOutAbsentValues()
    {
        QFETCH(std::optional<QString>, username);
        QFETCH(std::optional<QString>, affiliation);
        QFETCH(QJsonObject, expected);
        backend::Server server;
        CloudClient client(server.baseUrl());
        // The profile update is sent with a bearer. A lifetime of 3600 seconds keeps the token
        // fresh, so no refresh comes first and the PATCH route is the only one that needs a
        // script.
        client.setTokens("acc", "ref", 3600);
        server.script("PATCH", "/auth/cognito/me", {backend::Reply::json(meReply())});

        const AuthAPI::MeResponse me =
            await(AuthAPI::updateProfile(username, "Ada", {}, affiliation, client));
        // The result is read from the reply, not from the argument: the first row sends "ada2" and
        // still gets "ada" back.
        QCOMPARE(me.username, QString("ada"));
        const auto sent = server.requests("PATCH", "/auth/cognito/me");
        QCOMPARE(sent.size(), 1u);
        QCOMPARE(bodyOf(sent[0]), expected);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer acc"));
    }

    void profileUpdateWithNothingSendsAnEmptyObject()
    {
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("acc", "ref", 3600);
        server.script("PATCH", "/auth/cognito/me", {backend::Reply::json(meReply())});
        await(AuthAPI::updateProfile({}, {}, {}, {}, client));
        // Compared as bytes, because bodyOf() would accept a completely empty body too. An update
        // without values must still send a valid JSON object.
        QCOMPARE(server.requests("PATCH", "/auth/cognito/me")[0].body, QByteArray("{}"));
    }

    void checkEmailCarriesTheBearerOnlyWhenHeld()
    {
        backend::Server server;
        CloudClient client(server.baseUrl());
        server.script("POST", "/auth/check-email",
                      {jsonReply({{"requires_profile_setup", false}})});
        QCOMPARE(await(AuthAPI::checkEmail("a@b.c", client)), false);
        // A stale token is sent as it is: the sign-in requests never refresh first.
        client.setTokens("old", "ref", 0);
        // With a lifetime of 0 the token is stale as soon as it is set. The script has one reply
        // for this route, and the server gives it again for this second request.
        await(AuthAPI::checkEmail("a@b.c", client));

        const auto sent = server.requests("POST", "/auth/check-email");
        QCOMPARE(sent.size(), 2u);
        // Tests that the header is absent altogether, not that it is empty.
        QVERIFY(!sent[0].header("Authorization"));
        QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer old"));
        QCOMPARE(server.count("POST", "/auth/refresh"), 0);
    }

    // A 401 to one of these requests is an answer about the address, the code or the refresh
    // token. It must reach the caller as Unauthorized and must not start the refresh and resend
    // that the bearer calls get.
    void unauthorizedSignInRequestsNeverRefresh_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("path");
        QTest::newRow("check-email") << "checkEmail" << "/auth/check-email";
        QTest::newRow("code request") << "requestMagicLink" << "/auth/magic-link/request";
        QTest::newRow("rejected code") << "verifyMagicLink" << "/auth/magic-link/verify";
        QTest::newRow("refresh") << "refresh" << "/auth/refresh";
    }

    void unauthorizedSignInRequestsNeverRefresh()
    {
        QFETCH(QString, op);
        QFETCH(QString, path);
        backend::Server server;
        CloudClient client(server.baseUrl());
        // Fresh tokens and a refresh token are held, so everything a refresh would need is there;
        // that none happens is then due to the kind of call.
        client.setTokens("acc", "ref", 3600);
        server.script("POST", path, {detail(401)});
        // A working refresh reply lets a wrongly started refresh run through, so that it shows in
        // the request count. In the refresh row this same route has to keep its 401.
        if (path != "/auth/refresh")
            server.script("POST", "/auth/refresh",
                          {jsonReply({{"access_token", "n"}, {"expires_in", 60}})});

        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized, await(callFor(op)(client)));
        // One request means neither a refresh nor a second attempt.
        QCOMPARE(server.requests().size(), 1u);
        // The client's tokens are left alone.
        QCOMPARE(client.accessToken, std::optional<QString>("acc"));
        QVERIFY(client.accessTokenExpiry);
    }

    // Follows one expired session through the client: the first GET gets a 401, the refresh brings
    // a new token, and the repeated GET succeeds without the caller noticing.
    void meRefreshesOnceAfterA401()
    {
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("old", "ref", 3600);
        // The replies are served in order, the 401 to the first GET and the profile to the second.
        // The null affiliation must decode to an absent value, just like a missing key.
        server.script("GET", "/auth/cognito/me",
                      {detail(401, "expired"),
                       backend::Reply::json(
                           meReply({{"first_name", "Ada"}, {"affiliation", QJsonValue::Null}}))});
        // This reply carries no refresh token, so the one already held has to stay in use; the
        // last check of the test depends on it.
        server.script("POST", "/auth/refresh",
                      {jsonReply({{"access_token", "new"}, {"expires_in", 3600}})});

        const AuthAPI::MeResponse me = await(AuthAPI::me(client));
        QCOMPARE(me.firstName, std::optional<QString>("Ada"));
        QCOMPARE(me.affiliation, std::nullopt);

        const auto log = server.requests();
        // Exactly three requests, in the order GET, refresh, GET. The checks below index into this
        // log, so the order is part of what is tested.
        QCOMPARE(log.size(), 3u);
        QCOMPARE(log[0].header("Authorization"), QByteArray("Bearer old"));
        QCOMPARE(log[1].path, QString("/auth/refresh"));
        QVERIFY(!log[1].header("Authorization")); // cleared by the 401
        QCOMPARE(bodyOf(log[1]), (QJsonObject{{"refresh_token", "ref"}}));
        QCOMPARE(log[2].header("Authorization"), QByteArray("Bearer new"));
        QCOMPARE(client.refreshToken, std::optional<QString>("ref"));
    }

    // These are the operations that do refresh after a 401, the counterpart to the rows of
    // unauthorizedSignInRequestsNeverRefresh_data().
    void aSecond401IsUnauthorized_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("me") << "me" << QByteArray("GET") << "/auth/cognito/me";
        QTest::newRow("profile update") << "updateProfile" << QByteArray("PATCH")
                                        << "/auth/cognito/me";
        QTest::newRow("logout") << "logout" << QByteArray("POST") << "/auth/logout/cognito";
    }

    void aSecond401IsUnauthorized()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("old", "ref", 3600);
        // The single 401 answers both attempts. Since the refresh below succeeds, the second 401
        // comes in spite of a new token and has to end the call.
        server.script(method, path, {detail(401)});
        server.script("POST", "/auth/refresh",
                      {jsonReply({{"access_token", "new"}, {"expires_in", 3600}})});

        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized, await(callFor(op)(client)));
        // Two attempts and one refresh: a client that kept trying would raise both counts.
        QCOMPARE(server.count(method, path), 2);
        QCOMPARE(server.count("POST", "/auth/refresh"), 1);
    }

    // Each row serves a status and a body and names the body text the exception must carry. An
    // expected value without content means that the exception has no body, which is different from
    // an empty one.
    void otherStatusesAreHTTPErrors_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("expectedBody");
        const QByteArray notInvited = js({{"detail", "not invited"}});
        const QByteArray taken = js({{"detail", "taken"}});
        QTest::newRow("check-email 403") << "checkEmail" << QByteArray("POST")
                                         << "/auth/check-email" << 403 << notInvited
                                         << std::optional<QString>(notInvited);
        QTest::newRow("code request 403") << "requestMagicLink" << QByteArray("POST")
                                          << "/auth/magic-link/request" << 403 << notInvited
                                          << std::optional<QString>(notInvited);
        QTest::newRow("verify 429") << "verifyMagicLink" << QByteArray("POST")
                                    << "/auth/magic-link/verify" << 429 << QByteArray("slow down")
                                    << std::optional<QString>("slow down");
        // The bytes 0xff and 0xfe never occur in valid UTF-8, so there is no text to report. The
        // status must still arrive, with the body left absent.
        QTest::newRow("refresh 500, not UTF-8")
            << "refresh" << QByteArray("POST") << "/auth/refresh" << 500
            << QByteArray("\xff\xfe") << std::optional<QString>();
        QTest::newRow("user name taken") << "updateProfile" << QByteArray("PATCH")
                                         << "/auth/cognito/me" << 409 << taken
                                         << std::optional<QString>(taken);
        QTest::newRow("me 404") << "me" << QByteArray("GET") << "/auth/cognito/me" << 404
                                << QByteArray("gone") << std::optional<QString>("gone");
        // The server does send a detail here, yet the exception is expected without it.
        QTest::newRow("logout 500 has no body") << "logout" << QByteArray("POST")
                                                << "/auth/logout/cognito" << 500
                                                << js({{"detail", "boom"}})
                                                << std::optional<QString>();
    }

    void otherStatusesAreHTTPErrors()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, expectedBody);
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("acc", "ref", 3600);
        server.script(method, path, {backend::Reply::json(body, status)});

        // A try block is used because the status and the body of the exception are checked, not
        // just its type. QFAIL returns from the test, so a call that succeeds cannot slip past the
        // checks in the handler.
        try {
            await(callFor(op)(client));
            QFAIL("no error");
        } catch (const CloudClient::HTTPError &e) {
            QCOMPARE(e.status, status);
            QCOMPARE(e.body, expectedBody);
        }
        QCOMPARE(server.requests().size(), 1u); // no retry on other statuses
    }

    void logoutAcceptsAny2xxBody()
    {
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("acc", "ref", 3600);
        // The body is not JSON, so the call would fail if it tried to decode it. That the await
        // below returns without an exception is the main check of this test.
        server.script("POST", "/auth/logout/cognito", {backend::Reply::text("not json", 200)});
        await(AuthAPI::logout(client));
        const auto sent = server.requests("POST", "/auth/logout/cognito");
        QCOMPARE(sent.size(), 1u);
        // No body at all is expected, unlike the empty profile update, which sends "{}".
        QVERIFY(sent[0].body.isEmpty());
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer acc"));
    }

    void userShapeFallsBackToTheEmailsName_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("username");
        QTest::newRow("missing") << userJson() << "ada";
        QTest::newRow("null") << userJson({{"username", QJsonValue::Null}}) << "ada";
        QTest::newRow("empty") << userJson({{"username", ""}}) << "ada";
        QTest::newRow("no @") << userJson({{"email", "ada"}}) << "ada";
        QTest::newRow("leading @") << userJson({{"email", "@lab@org"}}) << "lab";
        QTest::newRow("only @") << userJson({{"email", "@@"}}) << "@@";
        QTest::newRow("empty e-mail") << userJson({{"email", ""}}) << "";
        QTest::newRow("given, untrimmed") << userJson({{"username", " ada "}}) << " ada ";
    }

    void userShapeFallsBackToTheEmailsName()
    {
        QFETCH(QJsonObject, user);
        QFETCH(QString, username);
        backend::Server server;
        CloudClient client(server.baseUrl());
        server.script("POST", "/auth/magic-link/verify", {backend::Reply::json(verifyReply(user))});
        // The address passed in is "e", which matches no row, so the expected name can come only
        // from the user object in the reply.
        const auto reply = await(AuthAPI::verifyMagicLink("e", "s", "c", {}, {}, {}, {}, client));
        QCOMPARE(reply.user.username, username);
        // The profile must carry the same name as the decoded user, not work out one of its own.
        QCOMPARE(reply.user.profile().username, username);
    }

    // Each row feeds one reply to one operation and says whether it decodes. Required keys must be
    // present with the right type, optional ones may be null, and unknown keys do no harm.
    void repliesDecodeStrictly_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("decodes");
        // An unknown role is accepted as long as it is a string; a missing or a numeric one is an
        // error, as the next two rows show.
        QTest::newRow("role owner is user")
            << "verifyMagicLink" << verifyReply(userJson({{"role", "owner"}})) << true;
        QTest::newRow("role missing")
            << "verifyMagicLink" << verifyReply(userJson({{"role", missing}})) << false;
        QTest::newRow("role numeric")
            << "verifyMagicLink" << verifyReply(userJson({{"role", 1}})) << false;
        QTest::newRow("upper-case UUID")
            << "verifyMagicLink" << verifyReply(userJson({{"id", userId.toUpper()}})) << true;
        // QUuid::fromString() accepts the braced form, so this row asks for more than Qt's own
        // parser does. The upper-case form above is valid.
        QTest::newRow("braced UUID")
            << "verifyMagicLink" << verifyReply(userJson({{"id", "{" + userId + "}"}})) << false;
        // The empty user object is only a filler for the first parameter, since the change acts on
        // the outer key.
        QTest::newRow("user missing")
            << "verifyMagicLink" << verifyReply({}, {{"user", missing}}) << false;
        // A whole number of seconds is required; 1.5 must be refused, not rounded or cut.
        QTest::newRow("expires_in fractional")
            << "verifyMagicLink" << verifyReply(userJson(), {{"expires_in", 1.5}}) << false;
        QTest::newRow("me without username") << "me" << meReply({{"username", missing}}) << false;
        QTest::newRow("me with a null optional")
            << "me" << meReply({{"last_name", QJsonValue::Null}}) << true;
        // Optional covers null, as in the row above, but not a value of the wrong type.
        QTest::newRow("me with a numeric name") << "me" << meReply({{"last_name", 7}}) << false;
        QTest::newRow("refresh with an extra refresh_token")
            << "refresh"
            << js({{"access_token", "a"}, {"expires_in", 60}, {"refresh_token", "x"}}) << true;
        QTest::newRow("refresh without expiry")
            << "refresh" << js({{"access_token", "a"}}) << false;
        // The camel-case spelling is accepted beside requires_profile_setup, the spelling used
        // elsewhere in these tests.
        QTest::newRow("camel-case key")
            << "checkEmail" << js({{"requiresProfileSetup", true}}) << true;
        QTest::newRow("check-email string flag")
            << "checkEmail" << js({{"requires_profile_setup", "true"}}) << false;
        QTest::newRow("code request without session") << "requestMagicLink" << js({}) << false;
        // A success status with an empty body must raise a decoding error, not yield a default of
        // false.
        QTest::newRow("empty 200") << "checkEmail" << QByteArray() << false;
    }

    void repliesDecodeStrictly()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, reply);
        QFETCH(bool, decodes);
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("acc", "ref", 3600);
        // The same reply is put on every route that a row can reach, so the rows need not name a
        // method and path. An operation outside these five needs its route added here before a row
        // can use it.
        for (const auto &[method, path] : std::initializer_list<std::pair<QByteArray, QString>>{
                 {"POST", "/auth/check-email"},
                 {"POST", "/auth/magic-link/request"},
                 {"POST", "/auth/magic-link/verify"},
                 {"POST", "/auth/refresh"},
                 {"GET", "/auth/cognito/me"}})
            server.script(method, path, {backend::Reply::json(reply)});
        // A row that should decode passes if no exception is thrown; the decoded values are
        // checked in other tests.
        if (decodes)
            await(callFor(op)(client));
        else
            QVERIFY_THROWS_EXCEPTION(json::DecodingError, await(callFor(op)(client)));
    }

    // Both replies lead to a UserProfile by different ways: the nested user with id and no
    // username, and the flat reply with user_id and a username. The first takes its name from the
    // e-mail address, so both end up with "ada".
    void profilesAreBuiltFromTheReplies()
    {
        backend::Server server;
        CloudClient client(server.baseUrl());
        client.setTokens("acc", "ref", 3600);
        server.script("POST", "/auth/magic-link/verify",
                      {backend::Reply::json(
                          verifyReply(userJson({{"first_name", "Ada"}, {"role", "admin"}})))});
        server.script("GET", "/auth/cognito/me",
                      {backend::Reply::json(meReply({{"affiliation", "Lab"}}))});

        const UserProfile fromSignIn =
            await(AuthAPI::verifyMagicLink("e", "s", "c", {}, {}, {}, {}, client)).user.profile();
        const UserProfile fromMe = await(AuthAPI::me(client)).profile();
        // The one name served is the first name and the role is admin, so the last name and the
        // affiliation must be absent, not empty.
        const UserProfile expectedSignIn{QUuid::fromString(userId), "ada@lab.org", "ada", "Ada",
                                         std::nullopt, std::nullopt, UserProfile::Role::admin};
        // Here only the affiliation is added to the default reply, so both name parts stay absent.
        const UserProfile expectedMe{QUuid::fromString(userId), "ada@lab.org", "ada",
                                     std::nullopt, std::nullopt, "Lab", UserProfile::Role::user};
        QVERIFY(fromSignIn == expectedSignIn);
        QVERIFY(fromMe == expectedMe);
    }

    // The whole sign-in against the demo back end: a new user with his
    // profile, a taken user name, the silent refresh after a restart, the logout.
    void signInWithTheDemoBackEnd()
    {
        backend::Server server;
        backend::DemoAuth auth;
        backend::installAuthRoutes(server, auth);
        // Takes the user name "grace", so that the rename further down meets a conflict.
        auth.addUser("grace@lab.org", "grace");
        QString mailedCode;
        // Stands in for the mailbox: the code is written into the local variable while the link is
        // being requested. It must be set before requestMagicLink(), or the code would be lost.
        auth.setCodeSink([&mailedCode](const QString &, const QString &code) { mailedCode = code; });
        CloudClient client(server.baseUrl());

        // Every address may sign in; the reserved ones show the other answers.
        QCOMPARE(await(AuthAPI::checkEmail("ada@lab.org", client)), false);
        // This reserved address gets the answer of an account that still needs its profile, so the
        // result is true where the ordinary address gives false.
        QCOMPARE(await(AuthAPI::checkEmail(backend::DemoAuth::notFoundEmail, client)), true);
        QVERIFY_THROWS_EXCEPTION(CloudClient::HTTPError,
                                 await(AuthAPI::checkEmail(backend::DemoAuth::notInvitedEmail, client)));
        const QString session = await(AuthAPI::requestMagicLink("ada@lab.org", client));
        QVERIFY(!mailedCode.isEmpty());
        // A wrong code is refused with a 401. The same session is used again below with the right
        // code, so one failed attempt must not end it.
        QVERIFY_THROWS_EXCEPTION(
            CloudClient::Unauthorized,
            await(AuthAPI::verifyMagicLink("ada@lab.org", session, "wrong", {}, {}, {}, {},
                                           client)));
        const auto verified = await(AuthAPI::verifyMagicLink(
            "ada@lab.org", session, mailedCode, "Ada", "Lovelace", "Analytical", "1", client));
        QCOMPARE(verified.user.profile().displayName(), QString("Ada Lovelace"));
        // The test stores the tokens itself, and the bearer calls that follow depend on it.
        client.setTokens(verified.accessToken, verified.refreshToken, verified.expiresIn);

        // The affiliation was given during verification, so reading it back shows that the back
        // end kept the new user's profile.
        QCOMPARE(await(AuthAPI::me(client)).affiliation, std::optional<QString>("Analytical"));
        try {
            await(AuthAPI::updateProfile("grace", {}, {}, {}, client));
            QFAIL("a taken user name was accepted");
        } catch (const CloudClient::HTTPError &e) {
            // A taken name is reported as a conflict, and the session stays usable: the next call
            // renames the same user successfully.
            QCOMPARE(e.status, 409);
        }
        QCOMPARE(await(AuthAPI::updateProfile("ada.l", {}, {}, {}, client)).username,
                 QString("ada.l"));

        // Start-up: only the refresh token survives a restart.
        CloudClient restarted(server.baseUrl());
        // Set directly, not through setTokens(), which would also need an access token and a
        // lifetime that do not exist yet at this point.
        restarted.refreshToken = verified.refreshToken;
        const auto refreshed = await(AuthAPI::refresh(*restarted.refreshToken, restarted));
        // The refresh result is used for the access token and its lifetime alone; the refresh
        // token already held is passed in again.
        restarted.setTokens(refreshed.accessToken, *restarted.refreshToken, refreshed.expiresIn);
        // The new client sees the name set by the first one, so the refreshed token belongs to the
        // same user.
        QCOMPARE(await(AuthAPI::me(restarted)).username, QString("ada.l"));
        await(AuthAPI::logout(restarted));
    }
};

// The test class is defined in this source file and uses Q_OBJECT, so its moc file has to be
// included after it.
KESTRINE_TEST(AuthAPITest)
#include "tst_authapi.moc"
