/*
 * Drives SampleListViewModel through a CloudClient against a test server and checks both the
 * requests that arrive and the state the model shows. Scripted answers with canned replies, which
 * gives control over delays and faults; Demo installs working routes over seeded samples, so edits
 * and shares have real effects. Host plays the application's part when a sample is opened.
 * Changing the sort or scope starts a request by itself, while a new search text waits for refresh
 * or reload. Work started that way is polled with QTRY macros, and tasks the test holds are
 * awaited.
 */
#include "Await.h"
#include "Backend.h"
#include "Demo.h"
#include "DemoSamples.h"
#include "TestMain.h"

#include "samples/SampleInfo.h"
#include "samples/SampleListViewModel.h"
#include "samples/SamplesAPI.h"
#include "samples/SharingAPI.h"
#include "samples/CloudRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using backend::Reply;
using testsupport::await;

namespace {

// The number i serves as both the name suffix and the svs count, so row 3 is S3 with 3 svs. The id
// is new on each call, so rows of two pages never match by id. Leaving out highlights makes a row
// that fails to decode.
QJsonObject rowJson(int i, bool withHighlights = true)
{
    QJsonObject summary{{"variant_counts", QJsonObject{{"svs", i}, {"snv_indel", 2}}},
                        {"metrics", QJsonObject{{"Mean Coverage", 30.5}, {"Purity", "0.8"}}}};
    if (withHighlights)
        summary.insert("highlights", QJsonArray{"BCR::ABL1"});
    return {{"sample_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"sample_name", QString("S%1").arg(i)},
            {"tumor_type", "AML"},
            {"findings_summary", summary}};
}

// The row count and the totals are independent: page(3, 40, 90) holds 3 rows and claims 40 matches
// out of 90 samples. Without totalInDb the key is left out, not sent as null. The limit and offset
// are fixed and do not follow the request.
QByteArray page(int count, int total, std::optional<int> totalInDb = std::nullopt,
                bool withHighlights = true)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(rowJson(i, withHighlights));
    QJsonObject o{{"samples", rows}, {"total", total}, {"limit", 50}, {"offset", 0}};
    if (totalInDb)
        o.insert("total_in_db", *totalInDb);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The query items of a request, "name=rawValue" in the order sent.
QStringList queryOf(const backend::Request &r)
{
    // The raw values are kept, so the tests see the percent-encoding exactly as sent.
    QStringList out;
    for (const auto &item : r.query)
        out << QString::fromLatin1(item.rawName + '=' + item.rawValue);
    return out;
}

// A scripted back end and a signed-in client.
struct Scripted {
    // The member order matters: the client needs the address of a server that already exists, and
    // the model needs the client. Destruction runs the other way, so the model goes first and the
    // server last.
    backend::Server server;
    CloudClient client{server.baseUrl()};
    SampleListViewModel model{client};
    // The last argument is the token's lifetime. At 3600 the tests never run into a token refresh;
    // passing 0 makes the token stale at once.
    Scripted() { client.setTokens("acc", "ref", 3600); }
    std::vector<backend::Request> lists() const { return server.requests("GET", "/db/samples"); }
};

// devcloud's samples, with the demo user signed in.
struct Demo {
    backend::Server server;
    backend::DemoAuth auth;
    backend::DemoSamples samples{auth};
    backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo");
    CloudClient client{server.baseUrl()};
    SampleListViewModel model{client};
    Demo()
    {
        // The routes and the sign-in below use the same auth object, so the token handed to the
        // client is one these routes know. The user is added by a member initializer, which runs
        // before this body and so before signIn needs the address.
        backend::installAuthRoutes(server, auth);
        backend::installSampleRoutes(server, samples);
        backend::seedDemoSamples(samples, user, 120);
        const auto [access, refresh] = auth.signIn(user.email);
        client.setTokens(access, refresh, 3600);
    }
};

// The application state's part in opening a sample: the real sample request.
class Host : public SampleListHost {
public:
    explicit Host(CloudClient &c) : client(c) {}
    // The id and token are taken by value because the coroutine outlives the call: it suspends at
    // the request, and a reference could dangle by then.
    QCoro::Task<void> openCloudSample(QUuid id, core::CancelToken token) override
    {
        const core::HttpReply reply = co_await client.send(
            cloudrequests::make(client, "GET", "/db/sample/" + cloudrequests::idText(id)), nullptr,
            false, token);
        // Throws on an error status before the body is decoded, so an error answer is not mistaken
        // for a faulty record. In that case opened keeps its earlier value.
        cloudrequests::requireSuccess(reply);
        opened = SampleInfo::decode(reply.body);
    }
    // Counts the calls and does nothing else, so the client's tokens stay as the test left them.
    QCoro::Task<void> signOut() override
    {
        ++signOuts;
        co_return;
    }
    void showSampleScreen() override { ++shown; }

    CloudClient &client;
    std::optional<SampleInfo> opened;
    int signOuts = 0;
    int shown = 0;
};

} // namespace

class SampleListTest : public QObject {
    Q_OBJECT
private slots:
    void queries_data()
    {
        // An action is a small command that queries() carries out: sort: or scope: calls the
        // setter, q: sets the rest as the search text, and an empty action just refreshes. The
        // expected items are compared as a list, so their order counts too. Name and tumour type
        // sort ascending when chosen, the date descending.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("query");
        const QStringList base{"limit=50", "offset=0"};
        QTest::newRow("default") << "" << (base + QStringList{"sort=report_date", "order=desc", "scope=owned"});
        QTest::newRow("sample name") << "sort:name"
                                     << (base + QStringList{"sort=sample_name", "order=asc", "scope=owned"});
        QTest::newRow("tumour type") << "sort:tumor"
                                     << (base + QStringList{"sort=tumor_type", "order=asc", "scope=owned"});
        QTest::newRow("report date") << "sort:date"
                                     << (base + QStringList{"sort=report_date", "order=desc", "scope=owned"});
        // Two spaces are a search of their own: they are neither trimmed nor treated as empty,
        // whereas the default case sends no q at all.
        QTest::newRow("spaces sent as held")
            << "q:  " << (base + QStringList{"sort=report_date", "order=desc", "scope=owned", "q=%20%20"});
        // Plus, ampersand and equals have a meaning in a query string and must be escaped. A bare
        // plus could be read as a space, and a bare ampersand would end the value after a+b.
        QTest::newRow("fully encoded") << "q:a+b&c=d"
                                       << (base + QStringList{"sort=report_date", "order=desc",
                                                              "scope=owned", "q=a%2Bb%26c%3Dd"});
        QTest::newRow("scope all") << "scope:all"
                                   << (base + QStringList{"sort=report_date", "order=desc", "scope=all"});
    }

    void queries()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, query);
        Scripted s;
        s.server.script("GET", "/db/samples", {Reply::json(page(3, 3))});
        if (action == "sort:name")
            s.model.setSort(SortColumn::sampleName);
        else if (action == "sort:tumor")
            s.model.setSort(SortColumn::tumorType);
        else if (action == "sort:date")
            s.model.setSort(SortColumn::reportDate);
        else if (action == "scope:all")
            s.model.setScope(SampleScope::all);
        else {
            // Setting the text sends nothing by itself, so this branch needs the explicit refresh.
            // The setters above start their own request, and a refresh after them would make a
            // second one and break the count below.
            if (action.startsWith("q:"))
                s.model.setSearchQuery(action.mid(2));
            await(s.model.refresh());
        }
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        QCOMPARE(queryOf(s.lists()[0]), query);
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isLoading(), 10000);
        QCOMPARE(s.model.samples().size(), 3);
    }

    void choosingTheSameColumnAgainRefetches()
    {
        Scripted s;
        s.server.script("GET", "/db/samples", {Reply::json(page(2, 2))});
        s.model.setSort(SortColumn::sampleName);
        // Waiting for the end of loading as well as for the request keeps the second choice from
        // overlapping the first.
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() == 1 && !s.model.isLoading(), 10000);
        s.model.setSort(SortColumn::sampleName);
        QTRY_VERIFY_WITH_TIMEOUT(s.lists().size() == 2 && !s.model.isLoading(), 10000);
        QCOMPARE(queryOf(s.lists()[1]), queryOf(s.lists()[0]));
        // Choosing the column again repeats the query and does not flip the direction.
        QCOMPARE(s.model.sort().direction, SortDirection::asc);
    }

    void scopeChangeRefreshesOnlyOnChange()
    {
        Demo d;
        await(d.model.refresh());
        QCOMPARE(d.model.samples().size(), 50);
        QSignalSpy samples(&d.model, &SampleListViewModel::samplesChanged);
        d.model.setScope(SampleScope::shared);
        // Emptied at once, then the shared page.
        QVERIFY(d.model.samples().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.isLoading() && !d.model.samples().isEmpty(), 10000);
        // A row without the flag counts as his own here, so a missing isYours fails the check
        // instead of passing unnoticed.
        QVERIFY(std::none_of(d.model.samples().begin(), d.model.samples().end(),
                             [](const SampleRow &r) { return r.isYours.value_or(true); }));
        QCOMPARE(d.model.total(), 8); // 7 shared with him and one public
        const auto count = d.server.requests("GET", "/db/samples").size();
        QCOMPARE(d.server.requests("GET", "/db/samples").back().queryValue("scope"),
                 std::optional<QString>("shared"));
        // Unlike a repeated sort column, the scope already in force sends no request.
        d.model.setScope(SampleScope::shared);
        QTest::qWait(0);
        QCOMPARE(d.server.requests("GET", "/db/samples").size(), count);
    }

    void pagesThroughTheDemoSamples()
    {
        Demo d;
        await(d.model.refresh());
        QCOMPARE(d.model.total(), 120);
        QCOMPARE(d.model.totalInDb(), 120);
        QCOMPARE(d.model.samples().size(), 50);

        // The offsets of the list requests so far, in order of arrival. They show whether a call
        // to loadMoreIfNeeded fetched anything, which the row count alone would not prove.
        auto offsets = [&] {
            QStringList out;
            for (const auto &r : d.server.requests("GET", "/db/samples"))
                out << r.queryValue("offset").value_or("?");
            return out;
        };
        // More is loaded when the row is among the last ten held. With 50 rows, index 39 is one
        // too early and index 40 is the first to fetch, at offset 50.
        await(d.model.loadMoreIfNeeded(d.model.samples()[39]));
        QCOMPARE(offsets(), QStringList({"0"}));
        await(d.model.loadMoreIfNeeded(d.model.samples()[40]));
        QCOMPARE(offsets(), QStringList({"0", "50"}));
        QCOMPARE(d.model.samples().size(), 100);
        // Index 95 lies within the last ten of 100 rows, so the final page is fetched at offset
        // 100 and adds the remaining 20.
        await(d.model.loadMoreIfNeeded(d.model.samples()[95]));
        QCOMPARE(d.model.samples().size(), 120);
        // The last row asks for nothing more, because the 120 rows held already match the total.
        await(d.model.loadMoreIfNeeded(d.model.samples()[119]));
        QCOMPARE(offsets(), QStringList({"0", "50", "100"}));
        // Every sample once, in order.
        QSet<QUuid> ids;
        // The set drops repeated ids, so 120 of them among 120 rows means that no two pages
        // overlapped.
        for (const SampleRow &r : d.model.samples())
            ids.insert(r.sampleId);
        QCOMPARE(ids.size(), 120);

        // A search: a case-insensitive substring of name or tumour type.
        d.model.setSearchQuery("k562");
        await(d.model.reload());
        // The total counts the matches of the search, while totalInDb is not narrowed by it.
        QCOMPARE(d.model.total(), 2);
        QCOMPARE(d.model.totalInDb(), 120);
    }

    // devcloud seeds its colleagues in several places; every seed must find
    // the same user, or her earlier samples lose their owner's name.
    void sharedDemoSamplesNameTheirOwner()
    {
        Demo d;
        // Runs on top of the seeding that Demo has already done, so the colleagues are seeded more
        // than once for the same store.
        backend::seedDashboardSamples(d.samples, d.user);
        d.model.setScope(SampleScope::shared);
        await(d.model.refresh());
        QVERIFY(d.model.samples().size() > 2);
        QSet<QString> owners;
        // A row without an owner's name adds an empty string to the set, which then differs from
        // the two expected names.
        for (const SampleRow &r : d.model.samples())
            owners.insert(r.ownerUsername.value_or(QString()));
        QCOMPARE(owners, QSet<QString>({"ana", "ben"}));
    }

    // Every demo sample's record tells the same story as its list row: report,
    // date, tumour type, metrics and the rows counted.
    void demoRecordsMatchTheirRows()
    {
        Demo d;
        for (const auto &x : d.samples.all()) {
            const QJsonObject record = d.samples.record(x.id);
            QCOMPARE(record.value("sample-name").toString(), x.name);
            QCOMPARE(record.value("report-id").toString(), x.reportId);
            QCOMPARE(record.value("report-date").toString(), x.reportDate);
            const QJsonObject metadata = record.value("metadata").toObject();
            // A sample without a tumour type passes when the record has no such text either, since
            // both sides then read as empty.
            QCOMPARE(metadata.value("Tumor Type").toString(), x.tumorType.value_or(QString()));
            // This loop checks that the metrics of the row are in the record; the next one goes
            // the other way and looks for metadata the row does not have. Tumour type and assembly
            // are exempt there, as they are not held among the metrics.
            for (auto it = x.metrics.begin(); it != x.metrics.end(); ++it)
                QCOMPARE(metadata.value(it.key()), it.value());
            // Nor more: a purity the row lacks is not on the record's card.
            for (auto it = metadata.begin(); it != metadata.end(); ++it)
                if (it.key() != u"Tumor Type" && it.key() != u"Assembly")
                    QVERIFY2(x.metrics.contains(it.key()), qPrintable(x.name + ": " + it.key()));
            // The counts are taken from the record itself and compared with those stated on the
            // list row. A kind missing on one side reads as 0, so it matches a stated zero.
            const QJsonObject counts = backend::demo::variantCountsOf(QJsonDocument(record).toJson());
            for (const char *kind : {"svs", "cnv", "snv_indel"})
                QVERIFY2(counts.value(kind).toInt() == x.variantCounts.value(kind).toInt(),
                         qPrintable(x.name + ": " + kind));
        }
    }

    void answers_data()
    {
        // A totalInDb of -1 marks an answer that must fail and leave the list alone; other values
        // are the expected count. When the answer has no total_in_db, the count falls back to
        // total, 7 in the first case.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("totalInDb");
        QTest::newRow("no total_in_db") << page(2, 7) << 200 << "" << 7;
        QTest::newRow("total_in_db") << page(2, 7, 300) << 200 << "" << 300;
        QTest::newRow("503") << QByteArray("busy") << 503 << "Server error 503." << -1;
        // One faulty row rejects the whole page. The path in the message uses the converted names,
        // so findings_summary appears as findingsSummary.
        QTest::newRow("row without highlights")
            << page(2, 2, std::nullopt, false) << 200
            << "The data couldn't be read because it isn't in the correct format "
               "(samples[0].findingsSummary.highlights: required key is missing)."
            << -1;
    }

    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(int, totalInDb);
        Scripted s;
        // The first reply puts the model in a known state of 3 rows, 40 matches and 90 samples.
        // The second is the answer under test, and its numbers differ from the first so that kept
        // and replaced values can be told apart.
        s.server.script("GET", "/db/samples", {Reply::json(page(3, 40, 90)), Reply::json(body, status)});
        await(s.model.refresh());
        await(s.model.reload());
        QCOMPARE(s.model.errorMessage().value_or(QString()), error);
        QVERIFY(!s.model.isLoading());
        if (totalInDb < 0) {
            // Rows and totals stay as they were.
            QCOMPARE(s.model.samples().size(), 3);
            QCOMPARE(s.model.total(), 40);
            QCOMPARE(s.model.totalInDb(), 90);
        } else {
            QCOMPARE(s.model.samples().size(), 2);
            QCOMPARE(s.model.totalInDb(), totalInDb);
        }
    }

    void expiredSessionShowsItsText()
    {
        Scripted s;
        s.client.setTokens("acc", "ref", 0); // stale: the refresh is refused
        s.server.script("POST", "/auth/refresh", {Reply::json(R"({"detail":"no"})", 401)});
        await(s.model.refresh());
        // Any message will do for the refused token refresh. The exact text is checked below, once
        // the client has no tokens at all.
        QVERIFY(s.model.errorMessage());
        s.client.clearTokens();
        await(s.model.refresh());
        QCOMPARE(s.model.errorMessage(), std::optional<QString>("Session expired. Please log in again."));
    }

    void staleAnswersAreDropped()
    {
        Scripted s;
        // The first request (before the search) answers last.
        s.server.script("GET", "/db/samples",
                        {Reply::json(page(5, 5)).after(1500ms), Reply::json(page(2, 2))});
        // Not awaited: the coroutine starts at once and runs on while the second request overtakes
        // it.
        s.model.refresh();
        // Replies are handed out in order of arrival. Without this wait the second request might
        // arrive first and get the slow reply, which would turn the case around.
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        s.model.setSearchQuery("S1");
        s.model.reload();
        QTRY_VERIFY_WITH_TIMEOUT(!s.model.isLoading(), 10000);
        QCOMPARE(s.model.samples().size(), 2);
        // The older answer arrives: dropped whole, loading state untouched.
        QSignalSpy loading(&s.model, &SampleListViewModel::isLoadingChanged);
        QSignalSpy rows(&s.model, &SampleListViewModel::samplesChanged);
        QTest::qWait(2000);
        QCOMPARE(rows.count(), 0);
        QCOMPARE(loading.count(), 0);
        QCOMPARE(s.model.samples().size(), 2);
        QCOMPARE(s.model.total(), 2);
    }

    void staleErrorIsDropped()
    {
        Scripted s;
        s.server.script("GET", "/db/samples",
                        {Reply::text("down", 500).after(1200ms), Reply::json(page(2, 2))});
        s.model.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        // Starts the newer request by itself, which makes the pending one stale before its error
        // arrives.
        s.model.setSort(SortColumn::sampleName);
        QTRY_VERIFY_WITH_TIMEOUT(s.model.samples().size() == 2, 10000);
        // The older error is due 1200 ms after its request came in, so it has arrived by the end
        // of this wait.
        QTest::qWait(1500);
        QVERIFY(!s.model.errorMessage());
        QVERIFY(!s.model.isLoading());
    }

    void cancelledLoadShowsNothing()
    {
        Scripted s;
        s.server.script("GET", "/db/samples", {Reply::json(page(2, 2)).after(3000ms)});
        core::CancelToken token;
        bool done = false;
        // The coroutine reaches its captures through the lambda object, so run has to stay in
        // scope until the task has finished.
        auto run = [&]() -> QCoro::Task<void> {
            co_await s.model.refresh(token);
            // Reached only if refresh returns normally, so a cancellation thrown out to the caller
            // would leave done false and fail the wait below.
            done = true;
        };
        auto task = run();
        QTRY_COMPARE_WITH_TIMEOUT(s.lists().size(), size_t(1), 10000);
        QVERIFY(s.model.isLoading());
        token.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(!s.model.isLoading());
        QVERIFY(!s.model.errorMessage());
        s.server.stop();
    }

    void openingSamples()
    {
        Demo d;
        Host host(d.client);
        await(d.model.refresh());
        // The row is copied, as it is used again after the model has changed. The search result is
        // not compared with the end, so the sample has to be on the first page of 50.
        const SampleRow k562 = *std::find_if(d.model.samples().begin(), d.model.samples().end(),
                                             [](const SampleRow &r) { return r.sampleName == "K562-HiC"; });
        // Twice while it opens: one request.
        d.model.openSample(k562, host);
        d.model.openSample(k562, host);
        // The id is set before openSample returns, and that is how the second call can tell that
        // this row is already opening.
        QCOMPARE(d.model.loadingSampleId(), std::optional<QUuid>(k562.sampleId));
        QTRY_COMPARE_WITH_TIMEOUT(host.shown, 1, 10000);
        QCOMPARE(d.server.count("GET", "/db/sample/" + cloudrequests::idText(k562.sampleId)), 1);
        QVERIFY(!d.model.loadingSampleId());
        QVERIFY(!d.model.hasLoadTask());
        QCOMPARE(host.opened->sampleName, "K562-HiC");
        QCOMPARE(host.opened->results.svs->data[0].value("chrom1").stringValue(), "chr22");

        // A sample the back end no longer has; opening it again first clears the text.
        SampleRow gone = k562;
        // A fresh id is one the back end does not know, so the request is answered with an error
        // while the row otherwise looks ordinary.
        gone.sampleId = QUuid::createUuid();
        d.model.openSample(gone, host);
        QTRY_COMPARE_WITH_TIMEOUT(d.model.loadErrorBySampleId().value(gone.sampleId),
                                  QString("Sample not available"), 10000);
        QCOMPARE(host.shown, 1);
        // The old text is gone as soon as the call returns, before the new answer. The wait after
        // it lets this second failure finish, so it cannot mix with the next case.
        d.model.openSample(gone, host);
        QVERIFY(!d.model.loadErrorBySampleId().contains(gone.sampleId));
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.loadingSampleId(), 10000);

        // An expired session signs out and marks no row.
        d.client.clearTokens();
        d.model.openSample(k562, host);
        QTRY_COMPARE_WITH_TIMEOUT(host.signOuts, 1, 10000);
        QVERIFY(!d.model.loadErrorBySampleId().contains(k562.sampleId));
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.loadingSampleId(), 10000);
    }

    void anotherRowCancelsTheFirstOpen()
    {
        Scripted s;
        Host host(s.client);
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        s.server.script("GET", "/db/sample/" + cloudrequests::idText(first),
                        {Reply::text("late", 500).after(3000ms)});
        // The smallest record that decodes: the flags and metadata are optional and left out,
        // while files and results are required but may be empty.
        s.server.script("GET", "/db/sample/" + cloudrequests::idText(second),
                        {Reply::json(R"({"sample-name":"B","report-id":"","report-date":"",)"
                                     R"("files":{},"results":{}})")
                             .after(300ms)});
        SampleRow a;
        a.sampleId = first;
        SampleRow b;
        b.sampleId = second;
        s.model.openSample(a, host);
        // The first request must have reached the server before the second row is opened, so that
        // a request under way is cancelled and not one still to be sent.
        QTRY_COMPARE_WITH_TIMEOUT(s.server.count("GET", "/db/sample/" + cloudrequests::idText(first)), 1,
                                  10000);
        s.model.openSample(b, host);
        QCOMPARE(s.model.loadingSampleId(), std::optional<QUuid>(second));
        QTRY_COMPARE_WITH_TIMEOUT(host.shown, 1, 10000);
        QCOMPARE(host.opened->sampleName, "B");
        // Checked well before the 3000 ms reply is due, so this is about the cancellation itself:
        // giving up the first row must not be recorded as an error on it.
        QVERIFY(s.model.loadErrorBySampleId().isEmpty());
        QVERIFY(!s.model.loadingSampleId());
        s.server.stop();
    }

    void leavingAShare()
    {
        Demo d;
        d.model.setScope(SampleScope::shared);
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.isLoading() && d.model.samples().size() == 8, 10000);
        // Eight rows are listed but seven are shares; the public one is there without a grant. The
        // flag separates the two kinds, and a missing flag counts as not public.
        const SampleRow shared = *std::find_if(d.model.samples().begin(), d.model.samples().end(),
                                               [](const SampleRow &r) { return !r.isPublic.value_or(false); });
        const SampleRow publicRow = *std::find_if(d.model.samples().begin(), d.model.samples().end(),
                                                  [](const SampleRow &r) { return r.isPublic.value_or(false); });
        const QUuid me(d.user.id);

        // A public sample is not shared with him: the back end refuses (404 here).
        await(d.model.leaveShare(publicRow.sampleId, me));
        QCOMPARE(d.model.errorMessage(), std::optional<QString>("Failed to leave share (server error 404)."));
        QCOMPARE(d.model.samples().size(), 8);

        // Leaving for someone else is refused with 403.
        const auto other = d.auth.userByEmail("ana@kestrine.io");
        // The second argument names the user whose share is to end. Only its owner is asked for
        // elsewhere in this test; here it is a colleague, and the refused call leaves the list as
        // it was.
        await(d.model.leaveShare(shared.sampleId, QUuid(other->id)));
        QCOMPARE(d.model.errorMessage(), std::optional<QString>("Failed to leave share (server error 403)."));
        QCOMPARE(d.model.samples().size(), 8);

        await(d.model.leaveShare(shared.sampleId, me));
        QCOMPARE(d.model.samples().size(), 7); // removed at once
        // The row goes first and the total follows, so the test waits for the loading to end.
        // Success also clears the message left by the refusal above.
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.isLoading() && d.model.total() == 7, 10000);
        QVERIFY(!d.model.errorMessage());
    }

    void devcloudEditsAndShares()
    {
        Demo d;
        // Looks through all samples whoever owns them, which is how the colleague's sample is
        // found too. An unknown name gives a null id.
        const auto ownedId = [&](const QString &name) {
            for (const auto &x : d.samples.all())
                if (x.name == name)
                    return QUuid(x.id);
            return QUuid();
        };
        const QUuid k562 = ownedId("K562-HiC");
        const QUuid anaSample = ownedId("ANA-shared-2");
        // Turns the outcome of a task into a number that can be compared. 204 here means that
        // nothing was thrown; it is not read from the reply. Exceptions other than HTTPError pass
        // through and fail the test.
        auto httpStatus = [](QCoro::Task<void> task) {
            try {
                await(std::move(task));
            } catch (const CloudClient::HTTPError &e) {
                return int(e.status);
            }
            return 204;
        };

        // Rename, then clear the tumour type with null.
        await(SamplesAPI::update(k562, QString("K562 renamed"), std::nullopt, d.client));
        // The name is left out of this request, so the new name from the request before must still
        // be there afterwards.
        await(SamplesAPI::update(k562, std::nullopt, ExplicitOptional<QString>::cleared(), d.client));
        QCOMPARE(d.samples.sample(k562.toString(QUuid::WithoutBraces))->name, "K562 renamed");
        QVERIFY(!d.samples.sample(k562.toString(QUuid::WithoutBraces))->tumorType);
        // Not his: refused; unknown: 404.
        QCOMPARE(httpStatus(SamplesAPI::update(anaSample, QString("x"), std::nullopt, d.client)), 403);
        QCOMPARE(httpStatus(SamplesAPI::deleteSample(QUuid::createUuid(), d.client)), 404);

        // The shares of his sample; a colleague's are not his to see.
        QList<ShareGrant> grants = await(SharingAPI::list(k562, d.client));
        QCOMPARE(grants.size(), 2);
        // httpStatus takes a task without a result, so the listing is wrapped in a coroutine that
        // drops its list. The lambda is a temporary, but it lives until the full expression ends,
        // and by then the task has been awaited.
        QCOMPARE(httpStatus([&]() -> QCoro::Task<void> { co_await SharingAPI::list(anaSample, d.client); }()),
                 403);

        // Gives the status together with the code read from the error body, since the two say
        // different things. Refused grants change nothing, so asking twice for the same address is
        // harmless.
        const auto grantError = [&](const QString &email) {
            try {
                await(SharingAPI::grant(k562, email, d.client));
            } catch (const CloudClient::HTTPError &e) {
                return std::make_pair(int(e.status), SharingAPI::errorCode(e.body));
            }
            return std::make_pair(204, SharingAPI::ErrorCode{});
        };
        // The code comes with the address that was refused, so a message can name it. An unknown
        // address gets 404, sharing with oneself 400 and a malformed address 422.
        QCOMPARE(grantError("nobody@kestrine.io"),
                 std::make_pair(404, SharingAPI::ErrorCode{QString("no_such_user"), QString("nobody@kestrine.io")}));
        QCOMPARE(grantError("demo@kestrine.io").second.code, std::optional<QString>("cannot_share_with_self"));
        QCOMPARE(grantError("demo@kestrine.io").first, 400);
        QCOMPARE(grantError("not an address").first, 422);

        // Deleting the sample takes its shares along.
        await(SamplesAPI::deleteSample(k562, d.client));
        QVERIFY(!d.samples.sample(k562.toString(QUuid::WithoutBraces)));
        const auto ana = d.auth.userByEmail("ana@kestrine.io");
        QVERIFY(!d.samples.isSharedWith(k562.toString(QUuid::WithoutBraces), ana->id));
    }
};

KESTRINE_TEST(SampleListTest)
#include "tst_samplelist.moc"
