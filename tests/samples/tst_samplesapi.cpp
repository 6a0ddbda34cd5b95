/*
 * Drives the sample update, delete and sharing calls against a scripted local HTTP server,
 * checking the requests that leave the client and the errors that come back. A network test builds
 * a fresh Fixture, queues replies per method and path, awaits the calls, then reads the recorded
 * requests or the thrown error. Queued replies are used up in order, so the calls in a test must
 * follow the order of its script. The errorCodes test needs no server, since it works on body text
 * alone.
 */
#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "samples/SamplesAPI.h"
#include "samples/SharingAPI.h"

#include <QJsonDocument>
#include <QTest>

using testsupport::await;
using backend::Reply;

namespace {

// Written in upper case with braces, while the request paths spell it in lower case without them.
// A call that formatted the UUID in another way would miss its scripted path.
const QUuid sampleId("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
const QString samplePath = "/db/sample/6f9619ff-8b86-d011-b42d-00c04fc964ff";
const QUuid userId("{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}");
const QString sharePath = "/samples/6f9619ff-8b86-d011-b42d-00c04fc964ff";

// The server must stay declared before the client: members are built in declaration order, and the
// client's initializer reads the server's base URL. In reverse order the client is destroyed
// first, while the server still exists.
struct Fixture {
    backend::Server server;
    CloudClient client{server.baseUrl()};
    Fixture() { client.setTokens("acc", "ref", 3600); }
};

// Takes a callable, not a call already started, so that an exception thrown at either the call or
// the await is caught here. An empty result means the call succeeded; an exception that is not an
// HTTPError passes through and fails the test.
template <class F> std::optional<CloudClient::HTTPError> httpErrorOf(F &&call)
{
    try {
        await(call());
    } catch (const CloudClient::HTTPError &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

class SamplesAPITest : public QObject {
    Q_OBJECT
private slots:
    void updateBodies_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        // Two layers of optional give three outcomes: an empty outer value leaves the key out,
        // cleared() sends null, and set() sends the text.
        QTest::addColumn<std::optional<ExplicitOptional<QString>>>("tumorType");
        QTest::addColumn<QByteArray>("body");
        using E = ExplicitOptional<QString>;
        QTest::newRow("rename only") << std::optional<QString>("New name")
                                     << std::optional<E>() << QByteArray(R"({"sample_name":"New name"})");
        QTest::newRow("clear as null") << std::optional<QString>() << std::optional<E>(E::cleared())
                                       << QByteArray(R"({"tumor_type":null})");
        // An empty string is a value, not a way of clearing: it must go out as "" and not turn
        // into null.
        QTest::newRow("empty text set") << std::optional<QString>() << std::optional<E>(E::set(""))
                                        << QByteArray(R"({"tumor_type":""})");
        QTest::newRow("both") << std::optional<QString>("N") << std::optional<E>(E::set("AML"))
                              << QByteArray(R"({"sample_name":"N","tumor_type":"AML"})");
        // With nothing to change a request is still sent, with an empty object as its body.
        QTest::newRow("nothing") << std::optional<QString>() << std::optional<E>()
                                 << QByteArray("{}");
    }

    void updateBodies()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<ExplicitOptional<QString>>, tumorType);
        QFETCH(QByteArray, body);
        Fixture f;
        f.server.script("PATCH", samplePath, {Reply::empty(204)});
        await(SamplesAPI::update(sampleId, name, tumorType, f.client));
        const auto sent = f.server.requests("PATCH", samplePath);
        QCOMPARE(sent.size(), size_t(1));
        // Compared as bytes, so spacing and key order count too: sample_name comes before
        // tumor_type.
        QCOMPARE(sent[0].body, body);
        QCOMPARE(sent[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(sent[0].header("Authorization"), std::optional<QByteArray>("Bearer acc"));
    }

    void onlyNoContentSucceeds()
    {
        Fixture f;
        // A 200 with a plausible JSON body still counts as a failure for update, and the error
        // keeps both status and body.
        f.server.script("PATCH", samplePath, {Reply::json(R"({"ok":true})", 200)});
        // Used by the three deletes below in turn: the 204 passes, the 200 is an error despite
        // being a 2xx, and the 404 hands over its plain text.
        f.server.script("DELETE", samplePath, {Reply::empty(204), Reply::json(R"({"ok":1})", 200),
                                               Reply::text("gone", 404)});
        auto error = httpErrorOf([&] { return SamplesAPI::update(sampleId, "x", std::nullopt, f.client); });
        QVERIFY(error);
        QCOMPARE(error->status, 200);
        QCOMPARE(error->body, std::optional<QString>(R"({"ok":true})"));

        await(SamplesAPI::deleteSample(sampleId, f.client));
        error = httpErrorOf([&] { return SamplesAPI::deleteSample(sampleId, f.client); });
        QCOMPARE(error->status, 200);
        error = httpErrorOf([&] { return SamplesAPI::deleteSample(sampleId, f.client); });
        QCOMPARE(error->status, 404);
        QCOMPARE(error->body, std::optional<QString>("gone"));

        const auto deletes = f.server.requests("DELETE", samplePath);
        // A delete has no payload, so it must not announce a content type either.
        QVERIFY(deletes[0].body.isEmpty());
        QVERIFY(!deletes[0].header("Content-Type"));
    }

    void nonUtf8BodyIsAbsent()
    {
        Fixture f;
        // The bytes 0xff and 0xfe never occur in valid UTF-8, so the error reports its body as
        // absent instead of filling it with replacement characters; the status survives. The space
        // after \xfe also ends the escape, which would otherwise swallow the hex digits of "bad".
        f.server.script("DELETE", samplePath, {Reply::text(QByteArray("\xff\xfe bad", 6), 500)});
        const auto error = httpErrorOf([&] { return SamplesAPI::deleteSample(sampleId, f.client); });
        QCOMPARE(error->status, 500);
        QVERIFY(!error->body);
    }

    void sessionExpiryComesThrough()
    {
        Fixture f;
        // The refresh itself succeeds, so what is tested is a DELETE still refused with a new
        // token. That must end in Unauthorized and not in another round of refreshing.
        f.server.script("POST", "/auth/refresh", {Reply::json(R"({"access_token":"a2","expires_in":3600})")});
        f.server.script("DELETE", samplePath, {Reply::empty(401)});
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized,
                                 await(SamplesAPI::deleteSample(sampleId, f.client)));
        QCOMPARE(f.server.count("DELETE", samplePath), 2); // one refresh, one resend
    }

    void sharingRequests()
    {
        Fixture f;
        // Three replies for three list calls: one grant, an empty list under 201, and a 204.
        // Listing takes the 2xx status and then decodes, whereas grant and revoke below accept 204
        // and report a 200 as an error.
        f.server.script("GET", sharePath + "/shares",
                        {Reply::json(R"({"shares":[{"user_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",)"
                                     R"("email":"ana@kestrine.io","granted_at":"2025-11-04T09:12:44.123456Z"}]})"),
                         Reply::json(R"({"shares":[]})", 201), Reply::empty(204)});
        f.server.script("POST", sharePath + "/share", {Reply::empty(204), Reply::empty(200)});
        f.server.script("DELETE", sharePath + "/share/0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
                        {Reply::empty(204), Reply::empty(200)});

        const QList<ShareGrant> grants = await(SharingAPI::list(sampleId, f.client));
        QCOMPARE(grants.size(), 1);
        QCOMPARE(grants[0].userId, userId);
        // Kept as the server's text, so all six fractional digits survive; a QDateTime would cut
        // them to milliseconds.
        QCOMPARE(grants[0].grantedAt, "2025-11-04T09:12:44.123456Z");
        QVERIFY(await(SharingAPI::list(sampleId, f.client)).isEmpty()); // any 2xx
        // A 204 has no body to decode: a decoding error, not an HTTP error.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, await(SharingAPI::list(sampleId, f.client)));

        // The address goes out exactly as typed, with outer spaces and capitals; the call does no
        // trimming or case folding.
        await(SharingAPI::grant(sampleId, " Ana@Kestrine.io ", f.client));
        QCOMPARE(f.server.requests("POST", sharePath + "/share")[0].body,
                 QByteArray(R"({"email":" Ana@Kestrine.io "})"));
        auto error = httpErrorOf([&] { return SharingAPI::grant(sampleId, "a@b.c", f.client); });
        QCOMPARE(error->status, 200);

        await(SharingAPI::revoke(sampleId, userId, f.client));
        error = httpErrorOf([&] { return SharingAPI::revoke(sampleId, userId, f.client); });
        QCOMPARE(error->status, 200);
    }

    void listFailsWhole_data()
    {
        QTest::addColumn<QByteArray>("body");
        // One unusable entry, or a missing list, fails the whole call, so a caller never mistakes
        // a partial result for the full set of shares.
        QTest::newRow("no shares key") << QByteArray("{}");
        QTest::newRow("grant without email")
            << QByteArray(R"({"shares":[{"user_id":"0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3","granted_at":"t"}]})");
        QTest::newRow("user id not a UUID")
            << QByteArray(R"({"shares":[{"user_id":"42","email":"e","granted_at":"t"}]})");
    }

    void listFailsWhole()
    {
        QFETCH(QByteArray, body);
        Fixture f;
        f.server.script("GET", sharePath + "/shares", {Reply::json(body)});
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, await(SharingAPI::list(sampleId, f.client)));
    }

    void refusedGrantCarriesItsBody()
    {
        Fixture f;
        const QByteArray body = R"({"error":"invalid_email","email":"not-an-address"})";
        f.server.script("POST", sharePath + "/share", {Reply::json(body, 422)});
        const auto error = httpErrorOf([&] { return SharingAPI::grant(sampleId, "not-an-address", f.client); });
        QCOMPARE(error->status, 422);
        QCOMPARE(error->body, std::optional<QString>(QString::fromUtf8(body)));
        // The outer parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(SharingAPI::errorCode(error->body),
                 (SharingAPI::ErrorCode{QString("invalid_email"), QString("not-an-address")}));
    }

    void errorCodes_data()
    {
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("email");
        const std::optional<QString> none;
        // A body that is missing, not JSON or not an object gives an empty code and email, not an
        // exception.
        QTest::newRow("no body") << none << none << none;
        QTest::newRow("plain text") << std::optional<QString>("Bad Gateway") << none << none;
        QTest::newRow("array") << std::optional<QString>(R"(["no_such_user"])") << none << none;
        // A wrongly typed error field voids the whole result: the email is dropped although it is
        // valid text.
        QTest::newRow("error a number") << std::optional<QString>(R"({"error": 4, "email": "a@b.c"})")
                                        << none << none;
        QTest::newRow("email only") << std::optional<QString>(R"({"email": "a@b.c"})") << none
                                    << std::optional<QString>("a@b.c");
        // Null counts as a missing field, not as a wrong type, so the email is still read here.
        QTest::newRow("null error") << std::optional<QString>(R"({"error": null, "email": "a@b.c"})")
                                    << none << std::optional<QString>("a@b.c");
        QTest::newRow("self") << std::optional<QString>(R"({"error": "cannot_share_with_self"})")
                              << std::optional<QString>("cannot_share_with_self") << none;
    }

    void errorCodes()
    {
        QFETCH(std::optional<QString>, body);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, email);
        QCOMPARE(SharingAPI::errorCode(body), (SharingAPI::ErrorCode{code, email}));
    }
};

KESTRINE_TEST(SamplesAPITest)
#include "tst_samplesapi.moc"
