/*
 * Runs the curation API calls through a real CloudClient against a scripted test server and checks
 * what was sent and how replies are taken. Each call is described once, by name, as an Operation:
 * the request expected, a reply that means success, and a coroutine that makes the call and checks
 * its result. The table tests take their rows from the list of names, so one description serves
 * several tests. A test first scripts the reply, then awaits the call, and only then looks at the
 * requests the server recorded.
 */
#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "curation/AnnotationAPI.h"
#include "curation/CommunityAnnotationsAPI.h"
#include "curation/VariantEditsAPI.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

using backend::Reply;
using testsupport::await;

namespace {

// Upper case on purpose: paths must carry it in lower case.
const QUuid sampleId("{0A1B2C3D-0000-4000-8000-0000000000AB}");
// The lower-case spelling of the same id, as paths must carry it. The expected paths are built
// from this text and not from the QUuid, so they do not depend on its formatting.
const QString sampleText = "0a1b2c3d-0000-4000-8000-0000000000ab";
const QUuid otherId("{9B2C1D3E-0000-4000-8000-0000000000CD}");
const QString otherText = "9b2c1d3e-0000-4000-8000-0000000000cd";

// A single edit object: the whole reply to an upsert, and also the one element of the list reply.
const QByteArray editReply =
    R"({"result_type":"svs","variant_key":"svs:12","is_highlighted":true,"is_hidden":false})";
// The job id is otherId in lower case, which startJob's check compares with the parsed QUuid.
const QByteArray jobReply =
    R"({"job_id":"9b2c1d3e-0000-4000-8000-0000000000cd","sample_id":"0a1b2c3d-0000-4000-8000-0000000000ab","status":"queued"})";
const QByteArray statusReply =
    R"({"job_id":"9b2c1d3e-0000-4000-8000-0000000000cd","sample_id":"0a1b2c3d-0000-4000-8000-0000000000ab","status":"running","submitted_at":"2026-01-01T00:00:00Z","force":true})";

// One API call with everything needed to serve and judge it. The same success status and body are
// replayed by several tests, so the body must decode for its call.
struct Operation {
    QByteArray method;
    QString path;          // decoded, as the server routes it
    // Compared byte for byte, so a change in percent-encoding shows here even when the decoded
    // path is the same.
    QByteArray rawPath;    // as sent
    std::optional<QByteArray> body; // expected JSON, absent: no body
    // Also selects the row in statusTable_data: calls with 200 here are expected to take 202 as
    // well, the others only their own status.
    int success;           // the status the success reply carries
    QByteArray successBody;
    // The lambdas stored here capture nothing. Captures of a coroutine lambda live in the closure
    // object, not in the coroutine, and would dangle if the Operation went away first.
    std::function<QCoro::Task<void>(CloudClient &)> call;
};

// QCOMPARE cannot be used inside a coroutine: a failed check throws instead.
void expect(bool ok)
{
    // QCOMPARE returns from the enclosing function when it fails, and a coroutine may not use a
    // plain return. The exception travels out through await into the test instead.
    if (!ok)
        throw std::logic_error("unexpected result");
}

// Builds the description for a name from allOperations. A name without a branch of its own falls
// through to submit at the end, so a new name needs its branch here too.
Operation operation(const QString &name)
{
    using namespace std::placeholders;
    const QString base = "/samples/" + sampleText;
    if (name == "list")
        return {"GET", base + "/edits", (base + "/edits").toUtf8(), std::nullopt, 200,
                R"({"edits":[)" + editReply + "]}",
                [](CloudClient &c) -> QCoro::Task<void> {
                    const auto edits = co_await VariantEditsAPI::list(sampleId, c);
                    expect(edits.size() == size_t(1));
                }};
    // The colon in the key "svs:12" stays as it is in the raw path.
    if (name == "upsert")
        return {"PUT", base + "/edits/svs/svs:12", (base + "/edits/svs/svs:12").toUtf8(),
                QByteArray(R"({"coord_override":null})"), 200, editReply,
                [](CloudClient &c) -> QCoro::Task<void> {
                    VariantEditsAPI::UpsertBody body;
                    // An explicit clear is sent as null. A field never set is left out instead, as
                    // the "{}" body in keysWithReservedCharactersStayOneSegment shows.
                    body.coordOverride = VariantEditsAPI::CoordOverrideField::clear();
                    const auto edit = co_await VariantEditsAPI::upsert(sampleId, "svs", "svs:12", body, c);
                    expect(edit.variantKey == QStringLiteral("svs:12"));
                }};
    // The force flag is sent even when false.
    if (name == "startJob")
        return {"POST", base + "/annotate", (base + "/annotate").toUtf8(),
                QByteArray(R"({"force":false})"), 200, jobReply,
                [](CloudClient &c) -> QCoro::Task<void> {
                    const auto handle = co_await AnnotationAPI::startJob(sampleId, false, c);
                    expect(handle.jobId == otherId);
                }};
    // Job status is looked up by job id alone, so its path does not lie under the sample.
    if (name == "jobStatus")
        return {"GET", "/annotate-jobs/" + otherText, ("/annotate-jobs/" + otherText).toUtf8(),
                std::nullopt, 200, statusReply, [](CloudClient &c) -> QCoro::Task<void> {
                    const auto status = co_await AnnotationAPI::jobStatus(otherId, c);
                    // A status of "running" must not count as ended.
                    expect(status.force && !status.hasEnded());
                }};
    if (name == "annotations")
        return {"GET", base + "/annotations", (base + "/annotations").toUtf8(), std::nullopt, 200,
                R"({"annotations":[]})", [](CloudClient &c) -> QCoro::Task<void> {
                    const auto list = co_await AnnotationAPI::annotations(sampleId, c);
                    expect(list.empty());
                }};
    // The id in the body is upper case, unlike ids in paths. JSON strings compare by case, so
    // sending it in lower case would fail the check.
    if (name == "setChosen")
        return {"PUT", base + "/annotations/svs:3", (base + "/annotations/svs:3").toUtf8(),
                QByteArray(R"({"annotation_known_sv_id":"9B2C1D3E-0000-4000-8000-0000000000CD"})"),
                204, "", [](CloudClient &c) -> QCoro::Task<void> {
                    co_await AnnotationAPI::setChosen(sampleId, "svs:3", otherId, c);
                }};
    // Clearing the choice is expressed by leaving the key out; this call sends no null, unlike the
    // cleared override in upsert.
    if (name == "clearChosen")
        return {"PUT", base + "/annotations/svs:3", (base + "/annotations/svs:3").toUtf8(),
                QByteArray("{}"), 204, "", [](CloudClient &c) -> QCoro::Task<void> {
                    co_await AnnotationAPI::setChosen(sampleId, "svs:3", std::nullopt, c);
                }};
    if (name == "tumorTypes")
        return {"GET", "/reference/tumor_types", "/reference/tumor_types", std::nullopt, 200,
                R"({"tumor_types":["Lymphoma","Glioma"]})", [](CloudClient &c) -> QCoro::Task<void> {
                    const auto types = co_await CommunityAnnotationsAPI::tumorTypes(c);
                    // The order of the reply is kept: Lymphoma stays ahead of Glioma although the
                    // alphabet would swap them.
                    expect(types == (QStringList{"Lymphoma", "Glioma"}));
                }};
    if (name == "terms")
        return {"GET", "/reference/community_annotation_terms",
                "/reference/community_annotation_terms", std::nullopt, 200,
                R"({"version":"v1","body":"Be kind."})", [](CloudClient &c) -> QCoro::Task<void> {
                    const auto terms = co_await CommunityAnnotationsAPI::terms(c);
                    expect(terms.version == QStringLiteral("v1"));
                }};
    // The accepted version travels in the body, and success is a 204 with nothing to decode.
    if (name == "accept")
        return {"POST", "/reference/community_annotation_terms/accept",
                "/reference/community_annotation_terms/accept", QByteArray(R"({"version":"v1"})"),
                204, "", [](CloudClient &c) -> QCoro::Task<void> {
                    co_await CommunityAnnotationsAPI::accept("v1", c);
                }};
    if (name == "retract")
        return {"DELETE", "/community_annotations/" + otherText,
                ("/community_annotations/" + otherText).toUtf8(), std::nullopt, 204, "",
                [](CloudClient &c) -> QCoro::Task<void> {
                    co_await CommunityAnnotationsAPI::retract(otherId, c);
                }};
    // submit
    return {"POST", base + "/annotations/community", (base + "/annotations/community").toUtf8(),
            QByteArray(R"({"variant_key":"svs:3","short_label":"BCR-ABL1","tumor_type_other":"Rare","share_consent":true})"),
            201, R"({"id":"9b2c1d3e-0000-4000-8000-0000000000cd","submitted_at":"2026-01-01T00:00:00Z"})",
            [](CloudClient &c) -> QCoro::Task<void> {
                // The argument given as std::nullopt has no key in the expected body, while "Rare"
                // goes out as tumor_type_other.
                const auto r = co_await CommunityAnnotationsAPI::submit(sampleId, "svs:3", "BCR-ABL1",
                                                                       std::nullopt, "Rare", true, c);
                expect(r.id == otherId);
            }};
}

// The rows of both table tests come from this list; an operation missing here is not run by them.
const QStringList allOperations = {"list",     "upsert",     "startJob", "jobStatus",
                                   "annotations", "setChosen", "clearChosen", "tumorTypes",
                                   "terms",    "accept",     "retract",  "submit"};

} // namespace

// Tests share nothing but the descriptions above: server and client are made anew each time.
class CurationAPITest : public QObject {
    Q_OBJECT

    std::unique_ptr<backend::Server> server;
    std::unique_ptr<CloudClient> client;

private slots:
    // Qt Test calls this before each test and each data row, so recorded requests and scripted
    // replies do not carry over from one row to the next.
    void init()
    {
        server = std::make_unique<backend::Server>();
        client = std::make_unique<CloudClient>(server->baseUrl());
        // "A1" is the access token the Authorization checks look for. The lifetime of 3600 keeps
        // it from running out during a test.
        client->setTokens("A1", "R1", 3600);
    }
    void cleanup()
    {
        // The client goes first, while the server it talks to still exists.
        client.reset();
        server->stop();
        server.reset();
    }

    void requestsGoOutAsSpecified_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : allOperations)
            QTest::newRow(qPrintable(name)) << name;
    }
    void requestsGoOutAsSpecified()
    {
        QFETCH(QString, name);
        const Operation op = operation(name);
        // The script is keyed by method and decoded path, so it must be in place before the call
        // is made.
        server->script(op.method, op.path, {Reply::json(op.successBody, op.success)});
        await(op.call(*client));
        const auto requests = server->requests(op.method, op.path);
        // Exactly one request: a call that was silently repeated would show up here.
        QCOMPARE(requests.size(), size_t(1));
        const backend::Request &r = requests[0];
        QCOMPARE(r.rawPath, op.rawPath);
        QCOMPARE(r.header("Authorization"), std::optional<QByteArray>("Bearer A1"));
        if (op.body) {
            QCOMPARE(r.header("Content-Type"), std::optional<QByteArray>("application/json"));
            // Parsed, so key order does not matter but presence and null do.
            QCOMPARE(QJsonDocument::fromJson(r.body), QJsonDocument::fromJson(*op.body));
        } else {
            // A request without a body must not announce a content type either.
            QCOMPARE(r.header("Content-Type"), std::nullopt);
            QVERIFY(r.body.isEmpty());
        }
    }

    // Crosses every operation with success and error statuses. Rows are named after both, such as
    // "list 404".
    void statusTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        for (const QString &name : allOperations) {
            const Operation op = operation(name);
            const auto row = [&](const char *tag, int status, QByteArray body, bool ok) {
                QTest::addRow("%s %s", qPrintable(name), tag) << name << status << body << ok;
            };
            // Calls that expect 200 accept 202 too and decode its body as usual. Calls that expect
            // 201 or 204 insist on it, so for them even a 200 with the right body is an error.
            if (op.success == 200)
                row("202", 202, op.successBody, true);
            else
                row("200 where exact is required", 200, op.successBody, false);
            row("404", 404, R"({"detail":"Not found"})", false);
            row("409", 409, R"({"detail":"Conflict"})", false);
            row("428", 428, R"({"detail":"Accept the terms"})", false);
            // The body is deliberately not JSON: the error must carry the text as it came, without
            // parsing it.
            row("500", 500, "oops", false);
        }
    }
    void statusTable()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        const Operation op = operation(name);
        server->script(op.method, op.path, {Reply::json(body, status)});
        if (succeeds) {
            // No comparison is needed here: the coroutine checks its own result and throws if it
            // is wrong.
            await(op.call(*client));
            return;
        }
        try {
            await(op.call(*client));
            // Reached only if the call returned normally; without it a wrongly accepted status
            // would pass unnoticed.
            QFAIL("expected an HTTPError");
        } catch (const CloudClient::HTTPError &e) {
            QCOMPARE(e.status, status);
            // The text is present even when empty: setChosen answered with 200 has an empty body,
            // and the error then holds an empty text, not none.
            QCOMPARE(e.body, std::optional<QString>(QString::fromUtf8(body)));
        }
    }

    void nonUtf8ErrorBodyGivesNoText()
    {
        // The bytes FF FE can never occur in UTF-8. The status must still be reported, with the
        // text absent rather than garbled.
        server->script("GET", "/reference/tumor_types", {Reply::text("\xff\xfe", 500)});
        try {
            await(CommunityAnnotationsAPI::tumorTypes(*client));
            QFAIL("expected an HTTPError");
        } catch (const CloudClient::HTTPError &e) {
            QCOMPARE(e.status, 500);
            QVERIFY(!e.body);
        }
    }

    void successBodiesThatDoNotDecode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        // A 204 passes the status check of upsert, so the failure has to come from decoding the
        // empty body.
        QTest::newRow("upsert answered 204 without a body") << "upsert" << QByteArray();
        QTest::newRow("list without edits") << "list" << QByteArray("{}");
        QTest::newRow("annotations without annotations") << "annotations" << QByteArray("{}");
        QTest::newRow("submission without submitted_at")
            << "submit" << QByteArray(R"({"id":"9b2c1d3e-0000-4000-8000-0000000000cd"})");
    }
    void successBodiesThatDoNotDecode()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        const Operation op = operation(name);
        // The other rows use the call's own success status, so that only the body can be the cause
        // of the error.
        const int status = name == "upsert" ? 204 : op.success;
        server->script(op.method, op.path, {Reply::json(body, status)});
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, await(op.call(*client)));
    }

    void keysWithReservedCharactersStayOneSegment()
    {
        const QString base = "/samples/" + sampleText + "/edits/svs/";
        // The server is scripted with the decoded key, while the raw path checked below must have
        // "/" as %2F and "%" as %25. An unescaped slash would split the key into two segments.
        server->script("PUT", base + "a/b%c", {Reply::json(editReply)});
        await(VariantEditsAPI::upsert(sampleId, "svs", "a/b%c", {}, *client));
        QCOMPARE(server->requests().back().rawPath, (base + "a%2Fb%25c").toUtf8());
        QCOMPARE(server->requests().back().body, QByteArray("{}"));

        // An empty segment, "." and ".." have a meaning of their own in a path and could lead to
        // another resource, so such keys are refused with an exception.
        for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral("..")})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                     await(AnnotationAPI::setChosen(sampleId, bad, {}, *client)));
        // Still just the upsert from above: the refused keys never led to a request.
        QCOMPARE(server->requests().size(), size_t(1));
    }

    void unauthorizedRefreshesOnceAndResends()
    {
        server->script("POST", "/auth/refresh",
                       {Reply::json(R"({"access_token":"A2","expires_in":3600})")});
        // Replies are served in order: the first attempt gets the 401, the repeat gets the 204.
        server->script("DELETE", "/community_annotations/" + otherText,
                       {Reply::json(R"({"detail":"expired"})", 401), Reply::empty(204)});
        // The caller sees a plain success; the refresh and the second attempt happen inside the
        // client.
        await(CommunityAnnotationsAPI::retract(otherId, *client));
        const auto sent = server->requests("DELETE", "/community_annotations/" + otherText);
        QCOMPARE(sent.size(), size_t(2));
        // The repeat must carry the token from the refresh reply, not the rejected "A1".
        QCOMPARE(sent[1].header("Authorization"), std::optional<QByteArray>("Bearer A2"));

        // A 401 after the refresh is Unauthorized, not an HTTPError.
        server->script("DELETE", "/community_annotations/" + otherText,
                       {Reply::json(R"({"detail":"expired"})", 401)});
        QVERIFY_THROWS_EXCEPTION(CloudClient::Unauthorized,
                                 await(CommunityAnnotationsAPI::retract(otherId, *client)));
    }
};

KESTRINE_TEST(CurationAPITest)
#include "tst_apis.moc"
