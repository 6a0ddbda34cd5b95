/*
 * Tests curation of the open sample: running its annotation job, choosing a catalogue match, and
 * retracting community candidates. Most tests script the server's answers by path and then call
 * the state's coroutines. A task is often kept unfinished, to look at the state while an answer is
 * still on its way, and awaited afterwards. The polling flag, the job status and the annotations
 * are shared by these operations, so much of the checking is about late answers: one for a
 * replaced job, a reloaded entry or a closed sample must not overwrite newer state. One test runs
 * against the demo back end instead.
 */
#include "AppFixture.h"
#include "Await.h"
#include "DemoCuration.h"
#include "TestMain.h"

#include "app/AppState.h"

#include <QJsonArray>
#include <QTest>

#include <chrono>

using backend::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {

// Scripted answers and request counts go by the path text, so an ID has to be written just as the
// client writes it: lower case, without braces.
QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower(); }

// Fields in the last argument are added to the basic ones, and one with the same name replaces the
// basic value.
QByteArray jobJson(const QUuid &job, const QUuid &sample, const QString &status, const QJsonObject &more = {})
{
    QJsonObject o{{"job_id", idText(job)}, {"sample_id", idText(sample)}, {"status", status},
                  {"submitted_at", "2026-01-02T10:00:00Z"}, {"force", false}};
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return compactJson(o);
}

// An answer with a single entry that has no candidates. Finding its key in the state proves that
// the annotations were loaded from the server.
QByteArray annotationsJson(const QString &key)
{
    return compactJson({{"annotations", QJsonArray{QJsonObject{{"variant_key", key},
                                                               {"annotation_source", "auto"},
                                                               {"annotated_at", "2026-01-02T10:00:00Z"},
                                                               {"candidates", QJsonArray{}},
                                                               {"aggregation", QJsonObject{}}}}}});
}

// A sample open in the state, as after its install, with the job routes of
// one job scripted.
struct JobFixture : AppFixture {
    QUuid sample = QUuid::createUuid();
    QUuid job = QUuid::createUuid();
    // Initialised before the constructor's body runs, but after the AppFixture base is complete.
    // On the way out it is destroyed before that base, whose client and server it uses.
    std::unique_ptr<AppState> state = makeState();

    QString startPath() const { return "/samples/" + idText(sample) + "/annotate"; }
    QString statusPath(const QUuid &j) const { return "/annotate-jobs/" + idText(j); }
    QString annotationsPath() const { return "/samples/" + idText(sample) + "/annotations"; }

    JobFixture()
    {
        signIn();
        // The job, pick and retraction code works on the open sample, so its ID has to be set
        // before any of them is called.
        state->setCurrentCloudSampleId(sample);
        // Only the start and the reload are scripted here; each test scripts the status route for
        // the course it needs.
        server.script("POST", startPath(), {Reply::json(jobJson(job, sample, "queued"))});
        server.script("GET", annotationsPath(), {Reply::json(annotationsJson("svs:7"))});
    }
    // The same data a successful start yields, so a test can run the polling loop directly.
    AnnotationJobHandle handle(const QUuid &j) const { return {j, sample, QStringLiteral("queued")}; }
};

// Each candidate gets a random ID. The genes are set because a pick has to copy them into the
// chosen match.
KnownSVCandidate candidate(const QString &description)
{
    KnownSVCandidate c;
    c.knownSvId = QUuid::createUuid();
    c.description = description;
    c.gene1 = QStringLiteral("BCR");
    c.gene2 = QStringLiteral("ABL1");
    c.source = QStringLiteral("COSMIC");
    return c;
}

// The ID is passed in because one community candidate can stand in several entries. All are marked
// as the user's own, so a retraction test can tell them apart by ID only.
CommunityCandidate community(const QUuid &id, const QString &label)
{
    CommunityCandidate c;
    c.communitySvId = id;
    c.description = label;
    c.isMine = true;
    return c;
}

// An annotation with two catalogue matches, the first one chosen by the server.
SVAnnotation scored(const QString &key)
{
    SVAnnotation a;
    a.variantKey = key;
    a.annotationSource = QStringLiteral("auto");
    a.annotatedAt = QStringLiteral("2026-01-02T10:00:00Z");
    a.candidates = {candidate("BCR-ABL1 p210"), candidate("BCR-ABL1 p190")};
    ChosenKnownSV chosen;
    chosen.knownSvId = a.candidates[0].knownSvId;
    chosen.description = a.candidates[0].description;
    chosen.source = a.candidates[0].source;
    chosen.precision = QStringLiteral("exact");
    chosen.strandSource = QStringLiteral("catalogue");
    a.chosen = chosen;
    a.aggregation = {{"CML", 3}};
    return a;
}

} // namespace

// The open sample's annotation job, the user's pick and community retractions.
class CurationTest : public QObject {
    Q_OBJECT
private slots:
    // devcloud's job goes from "queued" through "running" to "done" over two
    // polls 2 s apart, and the annotations are reloaded.
    void demoJobRunsToDone()
    {
        AppFixture f;
        // The samples are built on the accounts and the curation on the samples, so the order of
        // these three is fixed.
        backend::DemoAuth auth;
        backend::DemoSamples samples{auth};
        backend::DemoCuration curation{samples};
        const backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo", "admin");
        backend::installAuthRoutes(f.server, auth);
        backend::installSampleRoutes(f.server, samples);
        backend::seedDemoSamples(samples, user, 4);
        backend::seedDemoCuration(curation, user);
        backend::installCurationRoutes(f.server, curation);
        const auto [access, refresh] = auth.signIn(user.email);
        f.client.setTokens(access, refresh, 3600);
        // The demo sample's ID is made when it is seeded, so it is looked up by name.
        QUuid k562;
        for (const auto &s : samples.all())
            if (s.name == "K562-HiC")
                k562 = QUuid(s.id);

        auto state = f.makeState();
        await(state->openCloudSample(k562));
        // Annotations and edits arrive after the sample itself. Waiting for both keeps their
        // requests out of the counts taken below.
        QTRY_VERIFY_WITH_TIMEOUT(!state->annotations().isEmpty() && !state->edits().isEmpty(), 10000);
        const QString annotationsPath = "/samples/" + idText(k562) + "/annotations";
        // Opening the sample has already loaded the annotations, so the reload after the job is
        // measured against this number.
        const int loads = f.server.count("GET", annotationsPath);

        // An old error must disappear as soon as a request is made, before any answer, which is
        // why the check follows without waiting.
        state->setAnnotationError(QStringLiteral("old"));
        state->requestAnnotation(k562, false);
        QVERIFY(!state->annotationError());
        QTRY_VERIFY_WITH_TIMEOUT(state->isPollingAnnotation(), 10000);
        // A request while polling changes nothing, not even the error line.
        state->setAnnotationError(QStringLiteral("kept"));
        state->requestAnnotation(k562, true);
        QCOMPARE(state->annotationError(), std::optional<QString>("kept"));
        // Cleared by hand, so that the last check sees only errors from the job itself.
        state->setAnnotationError(std::nullopt);

        QTRY_VERIFY_WITH_TIMEOUT(!state->isPollingAnnotation(), 20000);
        QCOMPARE(f.server.count("POST", "/samples/" + idText(k562) + "/annotate"), 1);
        QVERIFY(state->annotationJobStatus());
        QCOMPARE(state->annotationJobStatus()->status, QStringLiteral("done"));
        QVERIFY(state->annotationJobStatus()->summary);
        // This number comes from the seeded demo data and changes with it.
        QCOMPARE(state->annotationJobStatus()->summary->svsSeen, 17);
        // Two status requests and one reload: the loop stops at "done" and asks nothing more.
        QCOMPARE(f.server.count("GET", "/annotate-jobs/" + idText(state->annotationJobStatus()->jobId)), 2);
        QCOMPARE(f.server.count("GET", annotationsPath), loads + 1);
        QVERIFY(!state->annotationError());
    }

    void startShowsTheJobAsSubmitted()
    {
        JobFixture f;
        // The first status answer is held back for a second, which leaves time to see the status
        // made from the start alone.
        f.server.script("GET", f.statusPath(f.job), {Reply::json(jobJson(f.job, f.sample, "running")).after(1000ms)});
        f.state->requestAnnotation(f.sample, true);
        QTRY_VERIFY_WITH_TIMEOUT(f.state->isPollingAnnotation(), 10000);
        const std::optional<AnnotationJobStatus> status = f.state->annotationJobStatus();
        QVERIFY(status);
        QCOMPARE(status->jobId, f.job);
        QCOMPARE(status->status, QStringLiteral("queued"));
        // The start answer carries a submission time and "force": false, yet the status has no
        // time and force is true. It is put together from the job handle and the request, not from
        // those fields.
        QCOMPARE(status->submittedAt, QString());
        QVERIFY(status->force && !status->completedAt && !status->summary && !status->error);
        QCOMPARE(QJsonDocument::fromJson(f.server.requests("POST", f.startPath())[0].body).object().value("force"),
                 QJsonValue(true));
        // Ends the loop while its first answer is still outstanding; otherwise the "running" job
        // would be polled on.
        f.state->resetAnnotationState();
        QVERIFY(!f.state->isPollingAnnotation() && !f.state->annotationJobStatus());
    }

    // A refused start gives a general message with the offer to retry; only a 401 that cannot be
    // renewed is shown as an expired session.
    void startFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error") << 500 << "Failed to start annotation. Retry";
        QTest::newRow("forbidden") << 403 << "Failed to start annotation. Retry";
        QTest::newRow("session expired") << 401 << "Session expired. Retry";
    }

    // A failed start keeps the previous job's status and the user signed in.
    void startFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        JobFixture f;
        // Takes the place of the successful start answer scripted by JobFixture.
        f.server.script("POST", f.startPath(), {Reply::json("{}", status)});
        // Renewing the token fails as well, so a 401 cannot be cured by a second attempt.
        f.server.script("POST", "/auth/refresh", {Reply::json("{}", 401)});
        // A finished earlier job, which must still be shown after the new start fails.
        AnnotationJobStatus previous;
        previous.jobId = QUuid::createUuid();
        previous.status = QStringLiteral("done");
        f.state->setAnnotationJobStatus(previous);
        f.state->setAuthPhase(AuthPhase::authenticated(QUuid::createUuid(), "ada"));
        await(f.state->startAnnotation(f.sample, false));
        QCOMPARE(f.state->annotationError(), std::optional<QString>(message));
        QCOMPARE(f.state->annotationJobStatus(), std::optional<AnnotationJobStatus>(previous));
        QVERIFY(!f.state->isPollingAnnotation());
        QVERIFY(f.state->authPhase().isAuthenticated());
    }

    void pollExits_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // 0: "running", 1: "done", 2: "failed", else an HTTP status
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("finalStatus");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<int>("reloads");

        QTest::newRow("done at once") << QList<int>{1} << 1 << "done" << std::optional<QString>() << 1;
        // The job's own failure is reported in its status, so the general error line stays empty
        // and nothing is reloaded.
        QTest::newRow("failed") << QList<int>{2} << 1 << "failed" << std::optional<QString>() << 0;
        // A 404 ends the polling with a message, and the status stays at "queued", the last one
        // known.
        QTest::newRow("lost") << QList<int>{404} << 1 << "queued"
                              << std::optional<QString>("Annotation job was lost (sidecar restarted). Please retry.")
                              << 0;
        // A 503 is passed over and the loop asks again, so this run takes three requests.
        QTest::newRow("running, an error, then done")
            << QList<int>{0, 503, 1} << 3 << "done" << std::optional<QString>() << 1;
    }

    void pollExits()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, requests);
        QFETCH(QString, finalStatus);
        QFETCH(std::optional<QString>, error);
        QFETCH(int, reloads);

        JobFixture f;
        std::vector<Reply> replies;
        for (int s : statuses) {
            // Numbers above 2 are HTTP error codes; the smaller ones choose the text of a proper
            // job answer.
            if (s > 2) {
                replies.push_back(Reply::json("{\"detail\":\"no\"}", s));
                continue;
            }
            const QString text = s == 0 ? "running" : s == 1 ? "done" : "failed";
            QJsonObject more;
            if (s == 2)
                more.insert("error", "Sample has no SV table to annotate.");
            if (s == 1)
                more.insert("summary", QJsonObject{{"svs_seen", 3}, {"annotated_new", 1}, {"annotated_updated", 0},
                                                   {"preserved_user_picks", 0}, {"no_candidates", 2}});
            replies.push_back(Reply::json(jobJson(f.job, f.sample, text, more)));
        }
        f.server.script("GET", f.statusPath(f.job), replies);

        // The elapsed time is checked from below only: one request needs no pause, three need at
        // least 4 s.
        const auto started = std::chrono::steady_clock::now();
        // The task ends only when its polling loop has ended, so the counts below are final.
        await(f.state->startAnnotation(f.sample, false));
        QVERIFY(!f.state->isPollingAnnotation());
        QCOMPARE(f.server.count("GET", f.statusPath(f.job)), requests);
        QCOMPARE(f.state->annotationJobStatus()->status, finalStatus);
        QCOMPARE(f.state->annotationError(), error);
        QCOMPARE(f.server.count("GET", f.annotationsPath()), reloads);
        if (reloads)
            QVERIFY(f.state->annotations().contains("svs:7"));
        if (finalStatus == u"failed")
            QCOMPARE(f.state->annotationJobStatus()->error, std::optional<QString>("Sample has no SV table to annotate."));
        // Two seconds from each answer to the next request.
        QVERIFY(std::chrono::steady_clock::now() - started >= (requests - 1) * 2000ms);
    }

    // A newer loop cancels the older one; the older one's end leaves the flag
    // to the newer loop. An answer for a job no longer current is not stored.
    void supersededLoop()
    {
        JobFixture f;
        const QUuid second = QUuid::createUuid();
        // The first job's answer takes half a second, so the second loop starts while it is still
        // outstanding.
        f.server.script("GET", f.statusPath(f.job), {Reply::json(jobJson(f.job, f.sample, "running")).after(500ms)});
        f.server.script("GET", f.statusPath(second), {Reply::json(jobJson(second, f.sample, "running"))});

        // An answer is stored only for the job named in the state's status, so that status is set
        // before the loop starts.
        AnnotationJobStatus first;
        first.jobId = f.job;
        f.state->setAnnotationJobStatus(first);
        // A coroutine runs up to its first wait when called, so the polling flag is already set on
        // the next line. The task is kept so its end can be awaited.
        QCoro::Task<void> older = f.state->pollAnnotationJob(f.sample, f.handle(f.job));
        QVERIFY(f.state->isPollingAnnotation());
        AnnotationJobStatus next;
        next.jobId = second;
        f.state->setAnnotationJobStatus(next);
        QCoro::Task<void> newer = f.state->pollAnnotationJob(f.sample, f.handle(second));
        await(std::move(older));
        // The older loop has ended here, but the flag stays set because the newer one still runs.
        QVERIFY(f.state->isPollingAnnotation());
        QTRY_COMPARE_WITH_TIMEOUT(f.state->annotationJobStatus()->status, QStringLiteral("running"), 10000);
        QCOMPARE(f.state->annotationJobStatus()->jobId, second);
        // The second job answers "running" each time, so only the reset brings its loop to an end.
        f.state->resetAnnotationState();
        await(std::move(newer));
        QVERIFY(!f.state->isPollingAnnotation());

        // The job was replaced while its answer was on the way: not stored.
        f.state->setAnnotationJobStatus(first);
        QCoro::Task<void> replaced = f.state->pollAnnotationJob(f.sample, f.handle(f.job));
        // Only the status changes here and no second loop starts, so this loop has to notice the
        // change and clear the flag itself.
        f.state->setAnnotationJobStatus(next);
        await(std::move(replaced));
        QVERIFY(!f.state->isPollingAnnotation());
        QCOMPARE(f.state->annotationJobStatus(), std::optional<AnnotationJobStatus>(next));

        // A 404 for a job that is no longer current: no message.
        f.server.script("GET", f.statusPath(f.job), {Reply::json("{}", 404).after(300ms)});
        f.state->setAnnotationJobStatus(first);
        QCoro::Task<void> lost = f.state->pollAnnotationJob(f.sample, f.handle(f.job));
        // For the current job a 404 would give the "lost" message, as in pollExits. Here the job
        // is replaced before the answer arrives.
        f.state->setAnnotationJobStatus(next);
        await(std::move(lost));
        QVERIFY(!f.state->annotationError());
    }

    // Opening another sample ends the loop silently, and a loop for a sample
    // no longer open reloads nothing.
    void openingAnotherSampleStopsPolling()
    {
        JobFixture f;
        // The late answer is "done", which would cause a reload if the loop still accepted it.
        f.server.script("GET", f.statusPath(f.job), {Reply::json(jobJson(f.job, f.sample, "done")).after(600ms)});
        QCoro::Task<void> job = f.state->startAnnotation(f.sample, false);
        QTRY_VERIFY_WITH_TIMEOUT(f.state->isPollingAnnotation(), 10000);
        // Waits until the status request has reached the server, so the other sample is opened
        // while its answer is pending.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("GET", f.statusPath(f.job)), 1, 10000);
        SampleInfo other;
        f.state->applyCloudSample(other, QUuid::createUuid());
        QVERIFY(!f.state->isPollingAnnotation());
        QVERIFY(!f.state->annotationJobStatus() && !f.state->annotationError());
        // Lets the old task run to its end. The same checks are then made again, since the late
        // answer could have written something after the switch.
        await(std::move(job));
        QVERIFY(!f.state->isPollingAnnotation());
        QVERIFY(!f.state->annotationJobStatus() && !f.state->annotationError());
        QCOMPARE(f.server.count("GET", f.annotationsPath()), 0);
    }

    // Choosing the server's match again keeps its precision, since the scoring belongs to that
    // match. Another candidate has no scoring of its own, so the field becomes empty. Rejecting
    // all of them is recorded as source "none".
    void pick_data()
    {
        QTest::addColumn<int>("pick"); // -1: none, 0 and 1: a candidate
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("precision");

        QTest::newRow("the chosen one again keeps its scoring") << 0 << "user" << "exact";
        QTest::newRow("another one") << 1 << "user" << "";
        QTest::newRow("none") << -1 << "none" << "";
    }

    void pick()
    {
        QFETCH(int, pick);
        QFETCH(QString, source);
        QFETCH(QString, precision);

        JobFixture f;
        const SVAnnotation before = scored("svs:1");
        f.state->setAnnotations({{"svs:1", before}});
        const QString path = f.annotationsPath() + "/svs:1";
        f.server.script("PUT", path, {Reply::empty(204)});
        // A negative pick means no ID at all, which is how the user rejects every candidate.
        const std::optional<QUuid> id = pick < 0 ? std::nullopt : std::optional(before.candidates[size_t(pick)].knownSvId);

        // The task is left unfinished, so the checks that follow see the entry as changed before
        // the server has answered.
        QCoro::Task<bool> task = f.state->setAnnotationOverride(f.sample, "svs:1", id);
        // Shown before the server answers.
        const SVAnnotation shown = f.state->annotations().value("svs:1");
        QCOMPARE(shown.annotationSource, source);
        // A pick touches only the source and the chosen match; candidates, aggregation and date
        // stay as they were.
        QCOMPARE(shown.candidates, before.candidates);
        QCOMPARE(shown.aggregation, before.aggregation);
        QCOMPARE(shown.annotatedAt, before.annotatedAt);
        if (pick < 0) {
            QVERIFY(!shown.chosen);
        } else {
            QVERIFY(shown.chosen);
            QCOMPARE(shown.chosen->knownSvId, *id);
            QCOMPARE(shown.chosen->description, before.candidates[size_t(pick)].description);
            // scored() sets no gene on its chosen match, so this value must come from the
            // candidate, also when the same match is picked again.
            QCOMPARE(shown.chosen->gene2, std::optional<QString>("ABL1"));
            QCOMPARE(shown.chosen->precision, precision);
            QCOMPARE(shown.chosen->strandSource, precision.isEmpty() ? QString() : QStringLiteral("catalogue"));
        }
        QVERIFY(await(std::move(task)));
        // Success changes nothing more: the entry shown early is the final one.
        QCOMPARE(f.state->annotations().value("svs:1"), shown);
        const QJsonObject sent = QJsonDocument::fromJson(f.server.requests("PUT", path)[0].body).object();
        // For a rejection the field is absent from the request body, not sent with an empty value.
        QCOMPARE(sent.contains("annotation_known_sv_id"), id.has_value());
    }

    void pickRefusedOrFailed()
    {
        JobFixture f;
        const SVAnnotation before = scored("svs:1");
        f.state->setAnnotations({{"svs:1", before}});
        const QString path = f.annotationsPath() + "/svs:1";

        // No entry, or an id that is not among the candidates: nothing sent.
        QVERIFY(!await(f.state->setAnnotationOverride(f.sample, "svs:2", before.candidates[0].knownSvId)));
        QVERIFY(!await(f.state->setAnnotationOverride(f.sample, "svs:1", QUuid::createUuid())));
        QCOMPARE(f.server.count("PUT", path), 0);
        QCOMPARE(f.state->annotations().value("svs:1"), before);

        // A failure puts back exactly what was shown.
        f.server.script("PUT", path, {Reply::json("{}", 500)});
        QVERIFY(!await(f.state->setAnnotationOverride(f.sample, "svs:1", std::nullopt)));
        // The whole earlier entry returns, including the server's choice and its scoring.
        QCOMPARE(f.state->annotations().value("svs:1"), before);
        QCOMPARE(f.state->annotationError(), std::optional<QString>("Failed to save annotation pick. Retry"));

        // An entry replaced while the pick was on its way stays as it is.
        f.state->setAnnotationError(std::nullopt);
        // The failure arrives after 300 ms, which leaves time to replace the entry first.
        f.server.script("PUT", path, {Reply::json("{}", 500).after(300ms)});
        QCoro::Task<bool> late = f.state->setAnnotationOverride(f.sample, "svs:1", before.candidates[1].knownSvId);
        // Has new candidate IDs, so it equals neither the entry before the pick nor the one shown
        // during it.
        SVAnnotation reloaded = scored("svs:1");
        f.state->setAnnotations({{"svs:1", reloaded}});
        QVERIFY(!await(std::move(late)));
        QCOMPARE(f.state->annotations().value("svs:1"), reloaded);

        // A failure for a sample no longer open writes nothing.
        f.state->setAnnotationError(std::nullopt);
        QCoro::Task<bool> closed = f.state->setAnnotationOverride(f.sample, "svs:1", std::nullopt);
        // Closing the sample empties the annotations while the failing request is under way. Its
        // rollback must neither bring the entry back nor set an error.
        f.state->closeCurrentSample();
        QVERIFY(!await(std::move(closed)));
        QVERIFY(f.state->annotations().isEmpty() && !f.state->annotationError());
    }

    // After a successful retraction the annotations have to be renewed. Normally a new job does
    // this, but a request during polling would be ignored, so then they are just reloaded. A 404
    // means the candidate is already gone and counts as success. Other failures put the candidates
    // back and start nothing.
    void retraction_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("polling");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("putBack");
        QTest::addColumn<int>("newJobs");
        QTest::addColumn<int>("reloads");

        QTest::newRow("done, not polling: a new job") << 204 << false << std::optional<QString>() << false << 1 << 0;
        QTest::newRow("already gone: as done") << 404 << false << std::optional<QString>() << false << 1 << 0;
        QTest::newRow("done while polling: a reload") << 204 << true << std::optional<QString>() << false << 0 << 1;
        QTest::newRow("failed") << 500 << false
                                << std::optional<QString>("Failed to retract community annotation. Retry") << true
                                << 0 << 0;
        QTest::newRow("session expired") << 401 << false << std::optional<QString>("Session expired. Retry") << true
                                         << 0 << 0;
    }

    void retraction()
    {
        QFETCH(int, status);
        QFETCH(bool, polling);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, putBack);
        QFETCH(int, newJobs);
        QFETCH(int, reloads);

        JobFixture f;
        const QUuid mine = QUuid::createUuid();
        const QUuid theirs = QUuid::createUuid();
        // Three cases in one map: an entry that keeps another candidate, one that loses its only
        // candidate, and one the retraction must not touch.
        SVAnnotation a = scored("svs:0");
        a.communityCandidates = {community(mine, "mine"), community(theirs, "theirs")};
        SVAnnotation b = scored("svs:1");
        b.communityCandidates = {community(mine, "mine")};
        const SVAnnotation c = scored("svs:2");
        f.state->setAnnotations({{"svs:0", a}, {"svs:1", b}, {"svs:2", c}});
        const QString path = "/community_annotations/" + idText(mine);
        // The delay keeps the request open while the early removal is checked.
        f.server.script("DELETE", path, {(status == 204 ? Reply::empty(204) : Reply::json("{}", status)).after(300ms)});
        f.server.script("POST", "/auth/refresh", {Reply::json("{}", 401)});
        // A retraction that starts a new job also starts its polling, which needs a status answer.
        f.server.script("GET", f.statusPath(f.job), {Reply::json(jobJson(f.job, f.sample, "running"))});
        // Set by hand: no loop runs, the state only believes that one does.
        f.state->setIsPollingAnnotation(polling);

        QCoro::Task<void> task = f.state->retractCommunityAnnotation(f.sample, mine);
        // Gone from every entry at once; the others untouched.
        QCOMPARE(int(f.state->annotations().value("svs:0").communityCandidates.size()), 1);
        QCOMPARE(f.state->annotations().value("svs:0").communityCandidates[0].communitySvId, theirs);
        QVERIFY(f.state->annotations().value("svs:1").communityCandidates.empty());
        QCOMPARE(f.state->annotations().value("svs:2"), c);
        await(std::move(task));

        QCOMPARE(f.server.count("DELETE", path), 1);
        QCOMPARE(f.state->annotationError(), error);
        QCOMPARE(f.server.count("GET", f.annotationsPath()), reloads);
        // The start of the new job is not part of the awaited task's result, so its request is
        // waited for. Where none is expected, 0 matches at once.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("POST", f.startPath()), newJobs, 10000);
        if (putBack) {
            QCOMPARE(f.state->annotations().value("svs:0"), a);
            QCOMPARE(f.state->annotations().value("svs:1"), b);
        } else if (!reloads) {
            // Checked only without a reload, because after one the map holds what the server sent,
            // which is the entry "svs:7" alone.
            QVERIFY(f.state->annotations().value("svs:1").communityCandidates.empty());
        }
        // Stops the new job's loop, which would otherwise go on, since its status stays "running".
        f.state->resetAnnotationState();
    }

    // After a failure only the entries unchanged since get their candidates back.
    void retractionFailureAfterAReload()
    {
        JobFixture f;
        const QUuid mine = QUuid::createUuid();
        SVAnnotation a = scored("svs:0");
        a.communityCandidates = {community(mine, "mine")};
        SVAnnotation b = scored("svs:1");
        b.communityCandidates = {community(mine, "mine")};
        f.state->setAnnotations({{"svs:0", a}, {"svs:1", b}});
        // The failure comes late enough for one of the two entries to be replaced in between.
        f.server.script("DELETE", "/community_annotations/" + idText(mine), {Reply::json("{}", 500).after(300ms)});
        QCoro::Task<void> task = f.state->retractCommunityAnnotation(f.sample, mine);
        // Starts from the current map, where "svs:0" has already lost its candidate, and replaces
        // only "svs:1". The failure must restore the first and leave the second, which has no
        // community candidates, as it is.
        SVAnnotations now = f.state->annotations();
        SVAnnotation reloaded = scored("svs:1");
        now.insert("svs:1", reloaded);
        f.state->setAnnotations(now);
        await(std::move(task));
        QCOMPARE(f.state->annotations().value("svs:0"), a);
        QCOMPARE(f.state->annotations().value("svs:1"), reloaded);
    }
};

KESTRINE_TEST(CurationTest)
#include "tst_Curation.moc"
