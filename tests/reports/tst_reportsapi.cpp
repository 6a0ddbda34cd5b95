/*
 * Exercises the ReportsAPI calls against a local HTTP server and checks both what goes over the
 * wire and what the caller gets back. Most tests script replies for a method and path, await the
 * call, then read the requests the server recorded; the script has to be in place before the call.
 * The pure rules, for download targets and error bodies, are tested without a server. The last
 * test swaps scripted replies for the demo back end's routes and follows reports through creation,
 * download, deletion and sharing, so its steps depend on their order.
 */
#include "Await.h"
#include "Backend.h"
#include "DemoReports.h"
#include "TestMain.h"

#include "core/DateTime.h"
#include "reports/ReportsAPI.h"

#include "samples/CloudRequests.h"
#include "samples/SharingAPI.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using backend::Reply;
using testsupport::await;

namespace {

const QUuid sampleId("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
const QUuid reportId("{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}");
// The same id as reportId, in lower case and without braces, as it appears in request paths.
// Scripted replies are matched on this text, so the two constants must change together.
const QString reportPath = "/reports/0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";

// The server is declared before the client because the client's address is read from it during
// construction. Members are destroyed in reverse, so the client also goes first.
struct Fixture {
    backend::Server server;
    CloudClient client;
    // basePath is appended to the server's address, so "/api" makes the client send its list
    // request to /api/reports. An empty one leaves the address as it is.
    explicit Fixture(const QString &basePath = QString())
        : client(QUrl(server.baseUrl().toString() + basePath))
    {
        // Setting tokens directly costs no request, so tests can count what the server received
        // starting from zero.
        client.setTokens("acc", "ref", 3600);
    }
};

// Joins the raw names and values without decoding them, in the order they were sent. That keeps
// encoding visible: a space sent as %20 stays "%20" and can be told from "+".
QStringList queryOf(const backend::Request &r)
{
    QStringList out;
    for (const auto &item : r.query)
        out << QString::fromLatin1(item.rawName + '=' + item.rawValue);
    return out;
}

// Builds the body of a create reply. The HTTP status is chosen separately by the caller, which
// lets a test vary it while the body stays the same.
QByteArray created(const QString &status = "PENDING")
{
    return QJsonDocument(QJsonObject{{"report_id", reportId.toString(QUuid::WithoutBraces)},
                                     {"status", status}})
        .toJson(QJsonDocument::Compact);
}

// A full record from which tests remove or null single fields. created_at has a fraction of a
// second and completed_at has none, so both forms pass through decoding.
QJsonObject reportJson()
{
    return {{"report_id", reportId.toString(QUuid::WithoutBraces)},
            {"sample_id", sampleId.toString(QUuid::WithoutBraces)},
            {"sample_name", "K562"},
            {"tumor_type", "CML"},
            {"status", "READY"},
            {"template_version", "3.2.0"},
            {"created_at", "2025-11-03T10:00:00.123456Z"},
            {"completed_at", "2025-11-03T10:00:12Z"},
            {"owner_username", "ana"}};
}

// Takes a callable instead of a started task, so that an exception thrown while making the call is
// caught too. The callable also outlives the await, which a capturing coroutine lambda needs
// because its body still reads the captures. Gives nothing if the call succeeds; other exception
// types pass through to the test.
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

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. Servers and clients are locals of a slot, so scripts, tokens and
// recorded requests do not carry over to the next slot or row.
class ReportsAPITest : public QObject {
    Q_OBJECT
private slots:
    void createSendsAFreshKeyEachCall()
    {
        Fixture f;
        // One reply serves both calls: the last reply of a script keeps being given once those
        // before it are used up.
        f.server.script("POST", "/reports", {Reply::json(created(), 202)});
        const auto first = await(ReportsAPI::create(sampleId, f.client));
        await(ReportsAPI::create(sampleId, f.client));
        QVERIFY(first.isNew);
        QCOMPARE(first.reportId, reportId);
        QCOMPARE(first.status, "PENDING");
        const auto sent = f.server.requests("POST", "/reports");
        QCOMPARE(sent.size(), size_t(2));
        const QByteArray key1 = *sent[0].header("Idempotency-Key");
        const QByteArray key2 = *sent[1].header("Idempotency-Key");
        QVERIFY(key1 != key2);
        // 36 characters are 32 hex digits and 4 hyphens, so the key has no braces, which would
        // make it 38.
        QCOMPARE(key1.size(), 36);
        QCOMPARE(key1, key1.toUpper());
        // fromString gives a null id for text it cannot parse, so this checks the form that the
        // length alone does not.
        QVERIFY(!QUuid::fromString(QString::fromLatin1(key1)).isNull());
        // The body carries the sample id in upper case, while the list query further down carries
        // it in lower case.
        QCOMPARE(sent[0].body, QByteArray(R"({"sample_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})"));
        QCOMPARE(sent[0].header("Content-Type"), std::optional<QByteArray>("application/json"));
    }

    // The key belongs to one create call, not to one transmission. If the resend after a refresh
    // made a new key, the back end could not recognise the repeat and might create a second
    // report.
    void resendAfterRefreshCarriesTheSameKey()
    {
        Fixture f;
        f.server.script("POST", "/auth/refresh", {Reply::json(R"({"access_token":"a2","expires_in":3600})")});
        // Replies are given in order: the first attempt gets 401, the client refreshes, and the
        // resend gets 202.
        f.server.script("POST", "/reports", {Reply::empty(401), Reply::json(created(), 202)});
        QVERIFY(await(ReportsAPI::create(sampleId, f.client)).isNew);
        const auto sent = f.server.requests("POST", "/reports");
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
        QCOMPARE(sent[0].body, sent[1].body);
        // "a2" comes from the refresh reply, so the resend picks up the new token although key and
        // body are unchanged.
        QCOMPARE(sent[1].header("Authorization"), std::optional<QByteArray>("Bearer a2"));
    }

    // Of the statuses tried, 202 alone means a new report. 200 and 201 are accepted but not new,
    // and 409 is thrown.
    void createStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome"); // 1 new, 0 not new, else the HTTPError status
        QTest::newRow("202") << 202 << 1;
        QTest::newRow("200") << 200 << 0;
        QTest::newRow("201") << 201 << 0;
        QTest::newRow("409") << 409 << 409;
    }

    void createStatuses()
    {
        QFETCH(int, status);
        QFETCH(int, outcome);
        Fixture f;
        // The body is the same for every row, so isNew can only come from the HTTP status.
        f.server.script("POST", "/reports", {Reply::json(created(), status)});
        // Both ways out compare with the same column. The 202 row must return with isNew true,
        // which is 1; if it threw, 202 would be compared with 1 and fail. The 409 row must throw,
        // because a returned 0 or 1 cannot equal 409.
        try {
            const auto result = await(ReportsAPI::create(sampleId, f.client));
            QCOMPARE(int(result.isNew), outcome);
        } catch (const CloudClient::HTTPError &e) {
            QCOMPARE(int(e.status), outcome);
        }
    }

    // Success means exactly 204. The second reply is a 200, and even that is raised as an
    // HTTPError carrying 200.
    void deleteWantsNoContent()
    {
        Fixture f;
        f.server.script("DELETE", reportPath, {Reply::empty(204), Reply::empty(200)});
        await(ReportsAPI::deleteReport(reportId, f.client));
        QCOMPARE(httpErrorOf([&] { return ReportsAPI::deleteReport(reportId, f.client); })->status, 200);
    }

    // The call column selects the arguments: "widget", "all", or "q:" followed by the search text.
    // The expected query lists parameters in sending order.
    void listQueries_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("query");
        // Scope and q are not given here, so neither appears in the query.
        QTest::newRow("the widget's five items")
            << "" << "widget" << "/reports"
            << QStringList{"limit=1", "offset=0", "sample_id=6f9619ff-8b86-d011-b42d-00c04fc964ff",
                           "sort=created_at", "order=desc"};
        // The text after "q:" is a single space. It is sent without trimming, as %20 and not as
        // "+".
        QTest::newRow("one space as q")
            << "" << "q: " << "/reports"
            << QStringList{"limit=50", "offset=100", "sort=sample_name", "order=asc", "scope=owned", "q=%20"};
        // Unencoded, "&" would end the value and "=" could be taken for a separator, while "+" may
        // be read as a space. So a+b&c=d has to arrive as a%2Bb%26c%3Dd.
        QTest::newRow("q fully encoded")
            << "" << "q:a+b&c=d" << "/reports"
            << QStringList{"limit=50", "offset=100", "sort=sample_name", "order=asc", "scope=owned",
                           "q=a%2Bb%26c%3Dd"};
        // Here q is given but empty, and the parameter is left out altogether instead of being
        // sent as "q=".
        QTest::newRow("empty q") << "" << "q:" << "/reports"
                                 << QStringList{"limit=50", "offset=100", "sort=sample_name", "order=asc",
                                                "scope=owned"};
        QTest::newRow("scope all")
            << "" << "all" << "/reports"
            << QStringList{"limit=50", "offset=0", "sort=created_at", "order=desc", "scope=all"};
        // The path of the base URL is kept in front of the endpoint and not replaced by it.
        QTest::newRow("base URL with a path")
            << "/api" << "all" << "/api/reports"
            << QStringList{"limit=50", "offset=0", "sort=created_at", "order=desc", "scope=all"};
    }

    void listQueries()
    {
        QFETCH(QString, basePath);
        QFETCH(QString, call);
        QFETCH(QString, path);
        QFETCH(QStringList, query);
        Fixture f(basePath);
        f.server.script("GET", path, {Reply::json(R"({"reports":[],"total":0})")});
        // The last branch serves the "q:" rows: mid(2) drops the prefix, so "q:a+b&c=d" searches
        // for "a+b&c=d" and "q:" for an empty text.
        if (call == "widget")
            await(ReportsAPI::list(1, 0, sampleId, "created_at", "desc", std::nullopt, std::nullopt, f.client));
        else if (call == "all")
            await(ReportsAPI::list(50, 0, std::nullopt, "created_at", "desc", QString("all"), std::nullopt,
                                   f.client));
        else
            await(ReportsAPI::list(50, 100, std::nullopt, "sample_name", "asc", QString("owned"),
                                   call.mid(2), f.client));
        const auto sent = f.server.requests("GET", path);
        QCOMPARE(sent.size(), size_t(1));
        // Comparing whole lists also catches a parameter that is extra, missing or out of order.
        QCOMPARE(queryOf(sent[0]), query);
    }

    // Separates optional fields from required ones: an absent or null optional field decodes to
    // nothing, while a missing template_version makes decoding fail.
    void reportRecords()
    {
        Fixture f;
        QJsonObject sparse = reportJson();
        for (const char *key : {"sample_name", "completed_at", "owner_username"})
            sparse.remove(key);
        sparse.insert("tumor_type", QJsonValue::Null);
        sparse.insert("error_message", QJsonValue::Null);
        // The total differs from the two records on the page on purpose, so a count taken from the
        // list would show up as 2 instead of 77.
        const QByteArray page = QJsonDocument(QJsonObject{{"reports", QJsonArray{reportJson(), sparse}},
                                                          {"total", 77}})
                                    .toJson(QJsonDocument::Compact);
        QJsonObject noTemplate = reportJson();
        noTemplate.remove("template_version");
        // The first list call gets the good page and the second gets the record without a template
        // version.
        f.server.script("GET", "/reports",
                        {Reply::json(page),
                         Reply::json(QJsonDocument(QJsonObject{{"reports", QJsonArray{noTemplate}}, {"total", 1}})
                                         .toJson())});
        f.server.script("GET", reportPath, {Reply::json(QJsonDocument(noTemplate).toJson())});

        const auto result = await(ReportsAPI::list(50, 0, std::nullopt, "created_at", "desc", std::nullopt,
                                                   std::nullopt, f.client));
        QCOMPARE(result.total, 77);
        QCOMPARE(result.reports.size(), 2);
        QCOMPARE(result.reports[0].ownerUsername, std::optional<QString>("ana"));
        // The time is kept as the text that was received, with all six digits of its fraction.
        QCOMPARE(result.reports[0].createdAt, "2025-11-03T10:00:00.123456Z");
        const Report &r = result.reports[1];
        // Three of these fields were removed and two were set to null; both forms must end as
        // empty optionals.
        QVERIFY(!r.sampleName && !r.tumorType && !r.completedAt && !r.errorMessage && !r.ownerUsername);
        // One record that cannot be decoded fails the whole list; it is not skipped.
        QVERIFY_THROWS_EXCEPTION(json::DecodingError,
                                 await(ReportsAPI::list(50, 0, std::nullopt, "created_at", "desc",
                                                        std::nullopt, std::nullopt, f.client)));
        QVERIFY_THROWS_EXCEPTION(json::DecodingError, await(ReportsAPI::get(reportId, f.client)));
    }

    // A plain 200 from the download address is taken as the report itself, with no second request.
    void downloadWithoutRedirect()
    {
        Fixture f;
        f.server.script("GET", reportPath + "/download", {Reply::text("%PDF-1.4 bytes", 200)});
        QCOMPARE(await(ReportsAPI::download(reportId, f.client)), QByteArray("%PDF-1.4 bytes"));
    }

    void downloadFollowsTheCapturedRedirect_data()
    {
        QTest::addColumn<bool>("otherServer");
        QTest::newRow("same server") << false;
        QTest::newRow("second server on localhost") << true;
    }

    // The cloud's redirect is captured and its target fetched by a separate request without the
    // token. That holds even when the target is the cloud server itself, so the token is not
    // decided by comparing hosts.
    void downloadFollowsTheCapturedRedirect()
    {
        QFETCH(bool, otherServer);
        Fixture f;
        backend::Server storage;
        backend::Server &target = otherServer ? storage : f.server;
        // Both names reach this machine, but they differ as hosts, so the log line below shows
        // which target was taken.
        const QString host = otherServer ? "localhost" : "127.0.0.1";
        const QByteArray location = "http://" + host.toLatin1() + ":" + QByteArray::number(target.port()) +
                                    "/files/r.pdf?expires=1&signature=secret";
        f.server.script("GET", reportPath + "/download", {Reply::empty(302).withHeader("Location", location)});
        target.script("GET", "/files/r.pdf", {Reply::text("%PDF-1.4 signed", 200)});

        // The expected message must be registered before the call, and the test fails if it does
        // not arrive. It ends at the host, which leaves the path and the signed query out of the
        // log.
        QTest::ignoreMessage(QtInfoMsg, qPrintable("[ReportsAPI] captured redirect target host=" + host));
        QCOMPARE(await(ReportsAPI::download(reportId, f.client)), QByteArray("%PDF-1.4 signed"));
        const auto fetched = target.requests("GET", "/files/r.pdf");
        QCOMPARE(fetched.size(), size_t(1));
        QVERIFY(!fetched[0].header("Authorization"));
        // The query has to survive the redirect intact, since the signature travels in it.
        QCOMPARE(fetched[0].queryValue("signature"), std::optional<QString>("secret"));
        // The cloud request itself carried the token.
        QVERIFY(f.server.requests("GET", reportPath + "/download")[0].header("Authorization"));
    }

    // A relative Location is resolved against the address that sent it: "/files/hop1?sig=a"
    // against the cloud's download address, then "hop2" against /files/hop1, giving /files/hop2.
    void relativeRedirectAndFurtherHops()
    {
        Fixture f;
        f.server.script("GET", reportPath + "/download",
                        {Reply::empty(307).withHeader("Location", "/files/hop1?sig=a")});
        f.server.script("GET", "/files/hop1", {Reply::empty(301).withHeader("Location", "hop2")});
        f.server.script("GET", "/files/hop2", {Reply::text("pdf", 200)});
        QTest::ignoreMessage(QtInfoMsg, "[ReportsAPI] captured redirect target host=127.0.0.1");
        QCOMPARE(await(ReportsAPI::download(reportId, f.client)), QByteArray("pdf"));
        for (const QString path : {"/files/hop1", "/files/hop2"})
            QVERIFY(!f.server.requests("GET", path)[0].header("Authorization"));

        // A loop ends after ten hops.
        f.server.script("GET", "/files/hop2", {Reply::empty(302).withHeader("Location", "hop2")});
        // An expected message is used up by one match, so the second download needs its own.
        QTest::ignoreMessage(QtInfoMsg, "[ReportsAPI] captured redirect target host=127.0.0.1");
        QVERIFY_THROWS_EXCEPTION(core::TransferError, await(ReportsAPI::download(reportId, f.client)));
        // The first download fetched hop2 once. In the second, hop1 takes the first of the ten
        // fetches and hop2 the other nine, which makes ten recorded requests for hop2.
        QCOMPARE(f.server.count("GET", "/files/hop2"), 1 + 9);
    }

    void downloadFailures()
    {
        Fixture f;
        // The first download is sent on to an address that answers 403; the second gets a redirect
        // with nowhere to go.
        f.server.script("GET", reportPath + "/download",
                        {Reply::empty(302).withHeader("Location", "/files/denied"), Reply::empty(302)});
        f.server.script("GET", "/files/denied", {Reply::json(R"({"error":"expired"})", 403)});
        QTest::ignoreMessage(QtInfoMsg, "[ReportsAPI] captured redirect target host=127.0.0.1");
        auto error = httpErrorOf([&] { return ReportsAPI::download(reportId, f.client); });
        QCOMPARE(error->status, 403);
        // The error keeps the body of the storage reply, so a caller can still read the reason.
        QCOMPARE(error->body, std::optional<QString>(R"({"error":"expired"})"));
        // A redirect status without Location is refused like any other.
        error = httpErrorOf([&] { return ReportsAPI::download(reportId, f.client); });
        QCOMPARE(error->status, 302);
    }

    void localTargetsAreRefusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::newRow("file") << QByteArray("file:///etc/passwd");
        QTest::newRow("data") << QByteArray("data:application/pdf;base64,JVBERi0=");
        QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/r.pdf");
    }

    // A target outside http and https ends the download with DownloadRefused before it is fetched.
    void localTargetsAreRefusedBeforeAnythingIsSent()
    {
        QFETCH(QByteArray, location);
        Fixture f;
        f.server.script("GET", reportPath + "/download", {Reply::empty(302).withHeader("Location", location)});
        // The pattern stops before the host because file and data addresses have none, while the
        // ftp row does. The message is logged even for a target that is then refused.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("captured redirect target host="));
        try {
            await(ReportsAPI::download(reportId, f.client));
            QFAIL("downloaded");
        } catch (const ReportsAPI::DownloadRefused &e) {
            QCOMPARE(QString(e.what()), "The report's download address was refused.");
        }
        // Without arguments, requests() covers every method and path, so a stray fetch anywhere on
        // this server would be counted.
        QCOMPARE(f.server.requests().size(), size_t(1)); // only the cloud request
    }

    // The rows spell out the rule: https with a host is accepted from either kind of base, http
    // needs both the base and the address it came from to be http, and other schemes are refused.
    void schemeRule_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        const QString httpBase = "http://127.0.0.1:8787";
        const QString httpsBase = "https://cloud.kestrine.io";
        QTest::newRow("https base, https") << httpsBase << httpsBase + "/r" << "https://s3.example/x" << true;
        QTest::newRow("https base, http") << httpsBase << httpsBase + "/r" << "http://s3.example/x" << false;
        QTest::newRow("http base, http") << httpBase << httpBase + "/r" << "http://127.0.0.1:9/x" << true;
        QTest::newRow("http base, https") << httpBase << httpBase + "/r" << "https://s3.example/x" << true;
        // The base alone would permit http, but the previous hop was https, and a chain may not
        // step back down from it.
        QTest::newRow("http base, hop https to http")
            << httpBase << "https://s3.example/x" << "http://127.0.0.1:9/x" << false;
        QTest::newRow("https base, file") << httpsBase << httpsBase + "/r" << "file:///etc/passwd" << false;
        QTest::newRow("http base, data") << httpBase << httpBase + "/r" << "data:,x" << false;
        QTest::newRow("http base, ftp") << httpBase << httpBase + "/r" << "ftp://h/x" << false;
        // QUrl lower-cases the scheme when it parses, so the spelling makes no difference.
        QTest::newRow("upper-case scheme") << httpsBase << httpsBase + "/r" << "HTTPS://s3.example/x" << true;
        QTest::newRow("no host") << httpsBase << httpsBase + "/r" << "https:///x" << false;
    }

    void schemeRule()
    {
        QFETCH(QString, base);
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        // The target comes first in the call, unlike in the rows, where it follows base and from.
        // All three are QUrl, so the compiler would not notice a swap.
        QCOMPARE(ReportsAPI::isAllowedDownloadTarget(QUrl(target), QUrl(base), QUrl(from)), allowed);
    }

    // A message comes only from a JSON object whose error_message is a string. Everything else,
    // including text that is not JSON, gives nothing and does not throw.
    void errorMessages_data()
    {
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<std::optional<QString>>("message");
        // A row's values must have exactly the column's type, so the empty case needs a typed
        // optional; a bare std::nullopt would not do.
        const std::optional<QString> none;
        QTest::newRow("error_message") << std::optional<QString>(R"({"status":"FAILED","error_message":"no SV table"})")
                                       << std::optional<QString>("no SV table");
        QTest::newRow("status only") << std::optional<QString>(R"({"status":"PENDING"})") << none;
        QTest::newRow("null message") << std::optional<QString>(R"({"error_message":null})") << none;
        QTest::newRow("not JSON") << std::optional<QString>("Bad Gateway") << none;
        QTest::newRow("array") << std::optional<QString>("[1]") << none;
        QTest::newRow("no body") << none << none;
    }

    void errorMessages()
    {
        QFETCH(std::optional<QString>, body);
        QFETCH(std::optional<QString>, message);
        QCOMPARE(ReportsAPI::errorMessage(body), message);
    }

    // Runs the real client calls against the demo back end. The counts are taken before a report
    // is created, and sharing is revoked last because the earlier steps need the shared report to
    // be visible.
    void devcloudReports()
    {
        using namespace std::chrono_literals;
        backend::Server server;
        backend::DemoAuth auth;
        backend::DemoSamples samples(auth);
        backend::DemoReports reports(samples);
        const backend::DemoUser demo = auth.addUser("demo@kestrine.io", "demo");
        backend::installAuthRoutes(server, auth);
        backend::installSampleRoutes(server, samples);
        backend::installReportRoutes(server, reports);
        backend::seedDemoSamples(samples, demo, 10);
        backend::seedDemoReports(reports, demo);
        // Both times are far below the ten seconds that the wait for READY allows.
        reports.setTimeline(300ms, 900ms);
        CloudClient client(server.baseUrl());
        const auto [access, refresh] = auth.signIn(demo.email);
        client.setTokens(access, refresh, 3600);
        // Fetches the first page of a scope, newest first. The total in the result covers the
        // whole scope, not just this page.
        const auto list = [&](const QString &scope, std::optional<QString> q = std::nullopt) {
            return await(ReportsAPI::list(50, 0, std::nullopt, "created_at", "desc", scope, q, client));
        };

        const auto owned = list("owned");
        // 60 reports match, but the limit cuts the page to 50.
        QCOMPARE(owned.total, 60);
        QCOMPARE(owned.reports.size(), 50);
        // Sorting the other way reaches the ten reports that the first page left out. The two
        // pages of 50 overlap by 40 and together cover all 60.
        const auto oldest = await(ReportsAPI::list(50, 0, std::nullopt, "created_at", "asc", QString("owned"),
                                                   std::nullopt, client));
        QVERIFY(std::any_of(oldest.reports.begin(), oldest.reports.end(),
                            [](const Report &r) { return r.status == "ARCHIVED"; }));
        QVERIFY(std::any_of(oldest.reports.begin(), oldest.reports.end(),
                            [](const Report &r) { return !r.sampleName && !r.tumorType; }));
        // Every time is one the report rows can read (with or without a
        // fraction, always with its zone), so none shows as raw text.
        for (const auto *page : {&owned, &oldest})
            for (const Report &r : page->reports)
                QVERIFY2(core::parseInternetDateTime(r.createdAt), qPrintable(r.createdAt));
        const auto shared = list("shared");
        QVERIFY(shared.total > 0);
        QVERIFY(std::all_of(shared.reports.begin(), shared.reports.end(),
                            [](const Report &r) { return r.ownerUsername.has_value(); }));
        // The sum works because no report counts as both owned and shared.
        QCOMPARE(list("all").total, owned.total + shared.total);
        QCOMPARE(list("owned", QString("k562-hic")).total, 60 / 10 + 1); // every tenth, and one just made
        // The client passes the sort name on unchecked; it is the back end that refuses "size"
        // with 400.
        QCOMPARE(httpErrorOf([&]() -> QCoro::Task<void> {
                     co_await ReportsAPI::list(50, 0, std::nullopt, "size", "desc", std::nullopt, std::nullopt, client);
                 })->status,
                 400);

        // A new report moves from PENDING to READY; until then it cannot be deleted.
        QUuid sampleId;
        // This local sampleId hides the constant at the top of the file, so the calls below use a
        // sample the demo back end really holds.
        for (const auto &x : samples.all())
            if (x.name == "K562-HiC")
                sampleId = QUuid(x.id);
        const auto made = await(ReportsAPI::create(sampleId, client));
        QVERIFY(made.isNew);
        QCOMPARE(made.status, "PENDING");
        QCOMPARE(httpErrorOf([&] { return ReportsAPI::deleteReport(made.reportId, client); })->status, 409);
        // Downloading too early is refused with 409 as well, and its body has no error_message, so
        // errorMessage gives nothing.
        const auto stillPending = httpErrorOf([&]() -> QCoro::Task<void> {
            co_await ReportsAPI::download(made.reportId, client);
        });
        QCOMPARE(stillPending->status, 409);
        QCOMPARE(ReportsAPI::errorMessage(stillPending->body), std::nullopt);
        // The macro evaluates the expression again on each try, so every try sends a new request
        // for the report.
        QTRY_COMPARE_WITH_TIMEOUT(await(ReportsAPI::get(made.reportId, client)).status, QString("READY"), 10000);

        // The same key gets the same report with 200.
        core::HttpRequest again = cloudrequests::make(
            client, "POST", "/reports",
            json::ObjectWriter().put("sample_id", sampleId.toString(QUuid::WithoutBraces).toUpper()));
        // create makes a fresh key per call, so a repeat with the same key has to be built by hand
        // and sent twice.
        again.setHeader("Idempotency-Key", "K-1");
        QCOMPARE(await(client.send(again)).status, 202);
        const core::HttpReply repeated = await(client.send(again));
        QCOMPARE(repeated.status, 200);

        QTest::ignoreMessage(QtInfoMsg, "[ReportsAPI] captured redirect target host=127.0.0.1");
        const QByteArray pdf = await(ReportsAPI::download(made.reportId, client));
        QVERIFY(pdf.startsWith("%PDF-1.4"));
        // In a PDF page tree, /Count gives the number of pages, so this expects two.
        QVERIFY(pdf.contains("/Count 2"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        // Each report tells its own sample's story: its name, its counts as
        // its record holds them, and its SV rows.
        auto pdfText = [](const QString &line) { return "(" + line.toLatin1() + ")"; };
        // Reads results, svs and data from the sample's record. A missing level gives an empty
        // object or array, and so a count of 0 instead of an error.
        auto svCount = [&](const QString &sampleId) {
            return samples.record(sampleId).value("results").toObject().value("svs").toObject().value("data").toArray().size();
        };
        // The brackets added by pdfText mark a whole PDF string, so a count of 1 cannot match a
        // line that says 12.
        QVERIFY(pdf.contains(pdfText("Sample: K562-HiC")));
        QVERIFY(pdf.contains(pdfText(QString("    Structural variants: %1").arg(svCount(sampleId.toString(QUuid::WithoutBraces))))));
        QVERIFY(pdf.contains(pdfText("chr22:23,290,000 +")));
        // Picks a finished report of a different sample. The name is tested for presence before it
        // is read, because some demo reports have none.
        const auto other = std::find_if(oldest.reports.begin(), oldest.reports.end(), [&](const Report &r) {
            return r.status == "READY" && r.sampleName && r.sampleName->startsWith("PT-");
        });
        QVERIFY(other != oldest.reports.end());
        QTest::ignoreMessage(QtInfoMsg, "[ReportsAPI] captured redirect target host=127.0.0.1");
        const QByteArray otherPdf = await(ReportsAPI::download(other->reportId, client));
        QVERIFY(otherPdf.contains(pdfText("Sample: " + *other->sampleName)));
        QVERIFY(otherPdf.contains(pdfText(QString("    Structural variants: %1").arg(svCount(other->sampleId.toString(QUuid::WithoutBraces))))));
        QVERIFY(!otherPdf.contains(pdfText("Sample: K562-HiC")));
        // The signed address refuses a bearer token.
        const auto downloadRequests = server.requests();
        // Takes the signed address from the server's own record of the first download. The
        // recorded list is held in a local so that the iterator stays valid.
        const auto file = std::find_if(downloadRequests.begin(), downloadRequests.end(),
                                       [](const backend::Request &r) { return r.path.startsWith("/files/"); });
        QVERIFY(file != downloadRequests.end());
        core::HttpRequest withToken(QUrl(server.baseUrl().toString() + QString::fromLatin1(file->rawPath)));
        withToken.setHeader("Authorization", "Bearer " + access.toLatin1());
        QCOMPARE(await(client.session().data(withToken)).status, 400);
        // The session sends the request as it is, without the client's token, so the same address
        // that gave 400 with a token now gives 200.
        QCOMPARE(await(client.session().data(core::HttpRequest(withToken.url))).status, 200);
        QUrl forged = withToken.url;
        // Puts a 0 in front of the signature, so "signature=ab" would become "signature=0ab". The
        // address stays well formed but no longer matches, which gives 403 and not 400.
        forged.setQuery(forged.query().replace("signature=", "signature=0"));
        QCOMPARE(await(client.session().data(core::HttpRequest(forged))).status, 403);

        // The delete that was refused with 409 while the report was pending succeeds now that it
        // is READY. Repeating it gives 404.
        await(ReportsAPI::deleteReport(made.reportId, client));
        QCOMPARE(httpErrorOf([&] { return ReportsAPI::deleteReport(made.reportId, client); })->status, 404);

        // Another user's report: visible when shared, never his to delete.
        const Report theirs = shared.reports[0];
        // 403 and not 404: the report is visible to this user through the share, but it is not
        // his.
        QCOMPARE(httpErrorOf([&] { return ReportsAPI::deleteReport(theirs.reportId, client); })->status, 403);
        // Leaving the share takes its reports out of his shared scope.
        await(SharingAPI::revoke(theirs.sampleId, QUuid(demo.id), client));
        const auto after = list("shared");
        // Compares sample ids, not report ids, because the share is on the sample and all of its
        // reports must go with it.
        QVERIFY(std::none_of(after.reports.begin(), after.reports.end(),
                             [&](const Report &r) { return r.sampleId == theirs.sampleId; }));
        // Once the share is gone, the report is answered as if it did not exist, with 404 where
        // the delete above got 403.
        QCOMPARE(httpErrorOf([&]() -> QCoro::Task<void> { co_await ReportsAPI::get(theirs.reportId, client); })->status,
                 404);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// after it.
KESTRINE_TEST(ReportsAPITest)
#include "tst_reportsapi.moc"
