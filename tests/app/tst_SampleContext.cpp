/*
 * Drives the application state through the life of a cloud sample against a scripted local server:
 * opening, replacing, closing, editing and deleting it, plus the chat stores kept by sample. The
 * tests script the server's replies, let the state run its coroutines, then compare the state with
 * the requests the server counted. Delayed replies and large records hold an operation open long
 * enough to check what happens in the middle of it. Results that a coroutine yields are awaited,
 * while work that goes on in the background is polled with the QTRY macros.
 */
#include "AppFixture.h"
#include "Await.h"
#include "TestMain.h"

#include "app/AppState.h"
#include "core/WorkerPool.h"
#include "samples/SvCallRow.h"

#include "DemoSamples.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTest>
#include <QThreadPool>

using backend::Reply;
using testsupport::await;

namespace {

// The literal is upper case but a QUuid holds no letter case, so the path built from it reads
// /db/sample/abcdef01-2345-4678-9abc-def012345678.
const QUuid sampleA = QUuid::fromString(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"));
const QUuid sampleB = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));

// Used both to script replies and to count requests, so the two agree. WithoutBraces is needed
// because QUuid otherwise prints the ID inside curly braces.
QString pathOf(QUuid id) { return "/db/sample/" + id.toString(QUuid::WithoutBraces).toLower(); }

// Builds one SV row from its two breakpoints. Each end lies one past its start, so a start of
// 130700000 gives an end of 130700001, and the strands are fixed at + and -.
QJsonObject svRow(const QString &chrom1, int start1, const QString &chrom2, int start2)
{
    return {{"chrom1", chrom1}, {"start1", start1}, {"end1", start1 + 1}, {"strand1", "+"},
            {"chrom2", chrom2}, {"start2", start2}, {"end2", start2 + 1}, {"strand2", "-"}};
}

// A record as GET /db/sample/{id} sends it: three SV rows, the middle one
// without its first chromosome.
QByteArray record(const QString &name, std::optional<QString> mcool = QStringLiteral("s3://lab/A.mcool"),
                  const QString &tumorType = QStringLiteral("AML"))
{
    // Two ways of having no contact map stay distinct here: std::nullopt leaves the files object
    // empty, while an empty string still writes an mcool entry whose path is empty.
    QJsonObject files;
    if (mcool)
        files.insert("mcool", QJsonObject{{"path", *mcool}});
    // Starting from a complete row and removing one key makes the missing chromosome its sole
    // defect. It sits at index 1, so the rows that survive parsing carry source indexes 0 and 2.
    QJsonObject broken = svRow("chr1", 10, "chr2", 20);
    broken.remove("chrom1");
    const QJsonArray rows{svRow("chr9", 130700000, "chr22", 23200000), broken, svRow("chr3", 500, "chr3", 9000)};
    const QJsonObject svs{{"header", QJsonArray{"chrom1", "start1"}}, {"data", rows}};
    return compactJson({{"sample-name", name},
                        {"report-id", "R1"},
                        {"report-date", "2026-01-02"},
                        {"metadata", QJsonObject{{"Tumor Type", tumorType}}},
                        {"files", files},
                        {"results", QJsonObject{{"svs", svs}}}});
}

// Builds a reply for the sample list whose total equals the number of rows sent, so the page is
// complete. Names come from the first four digits of the ID: sampleB becomes "S-1111".
QByteArray listPage(const QList<QUuid> &ids)
{
    QJsonArray rows;
    for (const QUuid &id : ids)
        rows.append(QJsonObject{{"sample_id", id.toString(QUuid::WithoutBraces)},
                                {"sample_name", "S-" + id.toString(QUuid::WithoutBraces).left(4)},
                                {"tumor_type", "AML"}});
    return compactJson({{"samples", rows}, {"total", rows.size()}, {"limit", 50}, {"offset", 0}});
}

// The default tumour type is the same as in record(), so a list row and an opened record for one
// sample agree before an edit. Passing std::nullopt gives a row without a tumour type.
SampleRow row(QUuid id, const QString &name, std::optional<QString> tumorType = QStringLiteral("AML"))
{
    SampleRow r;
    r.sampleId = id;
    r.sampleName = name;
    r.tumorType = std::move(tumorType);
    return r;
}

// The user ID is random, so a test using this profile can't depend on a particular user.
UserProfile profile()
{
    UserProfile p;
    p.userID = QUuid::createUuid();
    p.email = "ada@lab.org";
    p.username = "ada";
    return p;
}

} // namespace

// Opening, installing, closing, renaming and deleting the open cloud sample.
class SampleContextTest : public QObject {
    Q_OBJECT
private slots:
    void openInstallsTheRecord()
    {
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(record("Alpha"))});
        // The contact map's metadata request is made to fail, which lets the checks at the end
        // show that such a failure doesn't surface as a load error.
        f.server.script("GET", "/info", {Reply::json("{}", 500)});
        auto state = f.makeState();
        state->setSampleChatPanelOpen(true);
        state->setCurrentCloudSampleId(sampleA);
        // Opened again after the current ID has been set, so the drawer is known to be open just
        // before the same sample is reopened, whatever setting the ID does to it.
        state->setSampleChatPanelOpen(true);
        state->setLoadError(QStringLiteral("old"));
        // Kept for comparing addresses after the open, which must put a new ideogram model in
        // place; it isn't dereferenced.
        IdeogramViewModel *oldIdeogram = state->ideogramVM();

        // The record is installed by the time this returns, so the checks on it need no polling.
        // The metadata, edits and annotations requests may still be under way, hence the QTRY
        // macros further down.
        await(state->openCloudSample(sampleA));

        QCOMPARE(f.server.count("GET", pathOf(sampleA)), 1);
        QVERIFY(state->sampleInfo() && state->sampleInfo()->sampleName == "Alpha");
        QCOMPARE(state->currentCloudSampleId(), std::optional<QUuid>(sampleA));
        QVERIFY(state->isDashboardMode());
        QVERIFY(!state->loadError());
        QVERIFY(state->ideogramVM() != oldIdeogram);
        // The same sample again: the drawer stays as it was.
        QVERIFY(state->sampleChatPanelOpen());
        // The row without a chromosome is skipped; the others keep their index.
        QCOMPARE(int(state->svCalls().size()), 2);
        QCOMPARE(state->svCalls()[0].sourceIndex, std::optional<qint64>(0));
        QCOMPARE(state->svCalls()[1].sourceIndex, std::optional<qint64>(2));
        QCOMPARE(state->svCalls()[1].chrom1, QStringLiteral("chr3"));
        QCOMPARE(state->mcoolSrc(), std::optional<QString>("s3://lab/A.mcool"));
        QCOMPARE(state->navigation(), AppNavigation::database); // the caller's choice
        // The warm-up asks once for the file as the record writes it; its
        // failure changes nothing. Edits and annotations are asked for.
        // (the genome-wide model asks for the same file's metadata too).
        QTRY_VERIFY(f.server.count("GET", "/info") >= 1);
        for (const backend::Request &r : f.server.requests("GET", "/info"))
            QCOMPARE(r.queryValue("src"), std::optional<QString>("s3://lab/A.mcool"));
        QTRY_COMPARE(f.server.count("GET", "/samples/" + sampleA.toString(QUuid::WithoutBraces).toLower() + "/edits"), 1);
        QTRY_COMPARE(f.server.count("GET", "/samples/" + sampleA.toString(QUuid::WithoutBraces).toLower() + "/annotations"), 1);
        // Checked a second time, now that the failing metadata request has reached the server.
        QVERIFY(!state->loadError());
    }

    void recordWithoutContactMap_data()
    {
        QTest::addColumn<std::optional<QString>>("mcool");
        QTest::newRow("no file") << std::optional<QString>();
        QTest::newRow("empty path") << std::optional<QString>("");
    }
    void recordWithoutContactMap()
    {
        QFETCH(std::optional<QString>, mcool);
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(record("Alpha", mcool))});
        auto state = f.makeState();
        await(state->openCloudSample(sampleA));
        // A record without a usable contact map still opens: the await doesn't throw, and the
        // problem is reported through the load error instead.
        QCOMPARE(state->loadError(), std::optional<QString>("No mcool file configured in sample_info.json"));
        QVERIFY(!state->mcoolSrc());
        const QString annotations = "/samples/" + sampleA.toString(QUuid::WithoutBraces).toLower() + "/annotations";
        // Waiting for the annotations request first gives the background work time to start, so
        // the zero count for /info that follows means more than a check made too early.
        QTRY_COMPARE(f.server.count("GET", annotations), 1);
        QCOMPARE(f.server.count("GET", "/info"), 0);
    }

    void openErrorChangesNothing()
    {
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json("{}", 404)});
        auto state = f.makeState();
        // Set to true only by an HTTPError carrying status 404; one with another status leaves it
        // false and fails the test. Unlike openSample, openCloudSample passes the error to its
        // caller and doesn't turn it into a load error.
        bool threw = false;
        try {
            await(state->openCloudSample(sampleA));
        } catch (const CloudClient::HTTPError &e) {
            threw = e.status == 404;
        }
        QVERIFY(threw);
        QVERIFY(!state->sampleInfo());
        QVERIFY(!state->currentCloudSampleId());
        QVERIFY(!state->isDashboardMode());
    }

    void openById_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<AppNavigation>("navigation");
        QTest::newRow("ok") << 200 << QString() << false << AppNavigation::sample;
        QTest::newRow("404") << 404 << "Sample not available" << false << AppNavigation::database;
        QTest::newRow("500") << 500 << "Sample not available" << false << AppNavigation::database;
        QTest::newRow("401 twice") << 401 << QString() << true << AppNavigation::database;
    }
    void openById()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, signedOut);
        QFETCH(AppNavigation, navigation);
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA),
                        {status == 200 ? Reply::json(record("Alpha")) : Reply::json("{}", status)});
        // The token refresh is refused as well, so a 401 on the record can't be recovered and has
        // to end in signing out.
        f.server.script("POST", "/auth/refresh", {Reply::json("{}", 401)});
        auto state = f.makeState();
        state->setAuthPhase(AuthPhase::authenticated(QUuid::createUuid(), "ada"));
        state->setSampleChatPanelOpen(true);
        state->openSample(sampleA);
        // The drawer must be closed as soon as openSample returns, before the event loop has run
        // to deliver a reply.
        QVERIFY(!state->sampleChatPanelOpen());
        // This case has to be tested first: both "ok" and "401 twice" have an empty error text, so
        // the next branch would otherwise take the signed-out row for a success.
        if (signedOut) {
            QTRY_COMPARE(state->authPhase(), AuthPhase::unauthenticated());
            QVERIFY(!state->loadError());
        } else if (error.isEmpty()) {
            // Navigation is what is waited for, and the sample ID is checked right after without
            // polling, so the ID must already be set when navigation changes.
            QTRY_COMPARE(state->navigation(), navigation);
            QCOMPARE(state->currentCloudSampleId(), std::optional<QUuid>(sampleA));
        } else {
            QTRY_COMPARE(state->loadError(), std::optional<QString>(error));
            QCOMPARE(state->navigation(), navigation);
            QVERIFY(state->authPhase().isAuthenticated());
        }
    }

    void newerOpenByIdWins()
    {
        AppFixture f;
        f.signIn();
        // The first sample's reply is held for 600 ms, so the second one, although requested
        // later, is answered while the first is still pending.
        f.server.script("GET", pathOf(sampleA), {Reply::json(record("Alpha")).after(std::chrono::milliseconds(600))});
        f.server.script("GET", pathOf(sampleB), {Reply::json(record("Beta"))});
        auto state = f.makeState();
        state->openSample(sampleA);
        state->openSample(sampleB);
        QTRY_COMPARE(state->currentCloudSampleId(), std::optional<QUuid>(sampleB));
        QCOMPARE(state->sampleInfo()->sampleName, QStringLiteral("Beta"));
        QVERIFY(!state->loadError());
    }

    // A 40,000-SNV record decodes on a worker for a good part of a second: a
    // sample opened meanwhile keeps the window, and a state deleted meanwhile
    // is handed nothing.
    // An 18 MB record arrives compressed: Qt unpacks it as the reply takes
    // it in and as it is read, which on the GUI thread held the window for
    // about 80 ms twice. No event of its transfer reaches the GUI thread.
    void largeRecordIsTakenInOffTheGuiThread()
    {
        // Counts events delivered to the network reply for the record, picked out by its type and
        // its object name. A filter on the application object sees events for objects living in
        // the main thread, so a count of zero means that the transfer was handled elsewhere.
        struct ReplyEvents : QObject {
            int count = 0;
            bool eventFilter(QObject *watched, QEvent *) override
            {
                if (qobject_cast<QNetworkReply *>(watched) && watched->objectName().startsWith("GET /db/sample/"))
                    ++count;
                // Returning false lets the event go on to its receiver, so counting doesn't alter
                // delivery.
                return false;
            }
        } replyEvents;
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(backend::demo::largeSnvRecord())});
        auto state = f.makeState();
        qApp->installEventFilter(&replyEvents);
        // Compressed by the server, sent, unpacked and decoded: seconds under
        // the sanitizers on a loaded machine.
        await(state->openCloudSample(sampleA), 120'000);
        qApp->removeEventFilter(&replyEvents);
        QCOMPARE(f.server.count("GET", pathOf(sampleA)), 1);
        QVERIFY(state->sampleInfo() && state->sampleInfo()->results.snvIndel);
        QCOMPARE(replyEvents.count, 0);
        // Its SV calls, read on the worker too, are those of its SV rows.
        const QList<TableRow> &svRows = state->sampleInfo()->results.svs->data;
        // The reference result is built here from the installed record with the same row parser.
        // Rows that give no call are skipped while i still advances, so source indexes may have
        // gaps.
        std::vector<SvCall> expected;
        for (qsizetype i = 0; i < svRows.size(); ++i)
            if (std::optional<SvCall> call = svCallFromRow(svRows[i], qint64(i)))
                expected.push_back(*call);
        // Without this, two empty lists would compare equal and the loop would check nothing.
        QVERIFY(!expected.empty());
        const std::vector<SvCall> &calls = state->svCalls();
        // The sizes must match before the loop, because it runs over calls but also indexes
        // expected.
        QCOMPARE(calls.size(), expected.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            QCOMPARE(calls[i].sourceIndex, expected[i].sourceIndex);
            QCOMPARE(calls[i].chrom1, expected[i].chrom1);
            QCOMPARE(calls[i].breakpoint1, expected[i].breakpoint1);
            QCOMPARE(calls[i].chrom2, expected[i].chrom2);
            QCOMPARE(calls[i].breakpoint2, expected[i].breakpoint2);
            QCOMPARE(calls[i].extra, expected[i].extra);
        }
    }

    void recordStillDecodingIsDropped()
    {
        // Runs the event loop, which delivers the reply, until the worker pool has an active
        // thread or 30 seconds have passed. The count is read again at the end, so the result is
        // false after a timeout.
        const auto untilDecoding = [] {
            // The record has arrived once a worker runs: only its decoding does.
            QElapsedTimer clock;
            clock.start();
            while (core::workerPool()->activeThreadCount() == 0 && clock.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            return core::workerPool()->activeThreadCount() > 0;
        };
        // Lets abandoned work finish completely. waitForDone blocks until the workers have ended,
        // and the five passes of the event loop then deliver what they posted, including steps
        // that queue a further one.
        const auto settle = [] {
            core::workerPool()->waitForDone();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(backend::demo::largeSnvRecord())});
        f.server.script("GET", pathOf(sampleB), {Reply::json(record("Beta"))});
        auto state = f.makeState();
        state->openSample(sampleA);
        QVERIFY(untilDecoding());
        state->openSample(sampleB);
        QTRY_COMPARE(state->currentCloudSampleId(), std::optional<QUuid>(sampleB));
        // The second sample may be installed while the first is still decoding. Only after
        // settling has the first one's result had its chance to overwrite the state, so the same
        // checks are repeated.
        settle();
        QCOMPARE(state->currentCloudSampleId(), std::optional<QUuid>(sampleB));
        QCOMPARE(state->sampleInfo()->sampleName, QStringLiteral("Beta"));
        QCOMPARE(state->navigation(), AppNavigation::sample);
        QVERIFY(!state->loadError());

        state->openSample(sampleA);
        QVERIFY(untilDecoding());
        // Destroys the state while a worker is decoding for it. Settling afterwards gives the
        // finished result a chance to be delivered with no state left to receive it.
        state.reset();
        settle();
        // Two requests show that the second open fetched the record again, so there was a decode
        // in progress when the state was destroyed.
        QCOMPARE(f.server.count("GET", pathOf(sampleA)), 2);
    }

    void closeClearsTheSample()
    {
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(record("Alpha"))});
        auto state = f.makeState();
        await(state->openCloudSample(sampleA));
        // Navigation, variant type, saving keys and load error are given values first, so finding
        // them reset after the close is the work of closeCurrentSample.
        state->setNavigation(AppNavigation::sample);
        state->setActiveSampleVariantType(SampleVariantType::sv);
        state->setSavingKeys({"svs:0"});
        state->setLoadError(QStringLiteral("x"));
        IdeogramViewModel *ideogram = state->ideogramVM();
        state->closeCurrentSample();
        QVERIFY(!state->sampleInfo() && !state->currentCloudSampleId());
        QVERIFY(!state->isDashboardMode() && !state->activeSampleVariantType());
        QVERIFY(!state->vm() && !state->mcoolSrc() && !state->loadError());
        QVERIFY(state->svCalls().empty() && state->savingKeys().isEmpty() && state->edits().isEmpty());
        // The ideogram model is replaced, not removed: after a close there must be one, but a
        // different one from that of the closed sample.
        QVERIFY(state->ideogramVM() && state->ideogramVM() != ideogram);
        QCOMPARE(state->navigation(), AppNavigation::database);
    }

    void updateSample_data()
    {
        // Crosses the two kinds of edit with success and failure, since each field has its own way
        // of being applied, sent and rolled back.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("clearTumorType");
        QTest::newRow("rename ok") << 204 << false;
        QTest::newRow("rename fails") << 500 << false;
        QTest::newRow("clear tumour type ok") << 204 << true;
        QTest::newRow("clear tumour type fails") << 500 << true;
    }
    void updateSample()
    {
        QFETCH(int, status);
        QFETCH(bool, clearTumorType);
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(record("Alpha"))});
        // The answer is held for 200 ms so that the change made ahead of it can be seen before the
        // server has confirmed or refused it.
        f.server.script("PATCH", pathOf(sampleA), {Reply::empty(status).after(std::chrono::milliseconds(200))});
        auto state = f.makeState();
        await(state->openCloudSample(sampleA));
        // The edited sample is placed second, behind another one, so an update that went by
        // position and not by ID would show up in the first row.
        state->sampleListVM()->setSamples({row(sampleB, "Beta"), row(sampleA, "Alpha")});

        std::optional<QString> name;
        // The outer optional tells whether the field is edited at all, the inner one what it
        // becomes. An empty outer value leaves the tumour type alone, while cleared() asks for it
        // to be removed.
        std::optional<ExplicitOptional<QString>> tumorType;
        if (clearTumorType)
            tumorType = ExplicitOptional<QString>::cleared();
        else
            name = QStringLiteral("Alpha 2");
        // A QCoro task starts running when it is called, up to its first suspension, so the local
        // change is already in place when this returns. The task is kept and awaited further down.
        QCoro::Task<void> task = state->updateSample(sampleA, name, tumorType);
        // At once, before the answer.
        const SampleRow changed = state->sampleListVM()->samples()[1];
        QCOMPARE(changed.sampleName, clearTumorType ? "Alpha" : "Alpha 2");
        QCOMPARE(changed.tumorType, clearTumorType ? std::nullopt : std::optional<QString>("AML"));
        QCOMPARE(state->sampleInfo()->sampleName, clearTumorType ? "Alpha" : "Alpha 2");
        QCOMPARE(state->sampleInfo()->metadata->contains("Tumor Type"), !clearTumorType);
        QCOMPARE(state->sampleListVM()->samples()[0], row(sampleB, "Beta"));
        await(std::move(task));

        const QJsonObject body = QJsonDocument::fromJson(f.server.requests("PATCH", pathOf(sampleA))[0].body).object();
        // isNull() is true for an explicit JSON null but false for a missing key, so this proves
        // that clearing sends null, while the field that wasn't edited is left out of the body.
        if (clearTumorType)
            QVERIFY(body.value("tumor_type").isNull() && !body.contains("sample_name"));
        else
            QVERIFY(body.value("sample_name") == "Alpha 2" && !body.contains("tumor_type"));
        if (status == 204) {
            QVERIFY(!state->loadError());
            // Success keeps the row exactly as it was changed ahead of the answer. On failure the
            // list row and the open record both return to their old values, and the load error
            // tells the user.
            QCOMPARE(state->sampleListVM()->samples()[1], changed);
        } else {
            QCOMPARE(state->loadError(), std::optional<QString>("Failed to update sample."));
            QCOMPARE(state->sampleListVM()->samples()[1], row(sampleA, "Alpha"));
            QCOMPARE(state->sampleInfo()->sampleName, QStringLiteral("Alpha"));
            QCOMPARE(state->sampleInfo()->metadata->value("Tumor Type").stringValue(), QStringLiteral("AML"));
        }
    }

    // A failed update after the list was reloaded leaves the new list alone,
    // and one after another sample was opened leaves its record alone.
    void updateRollbackOnlyOfItsOwnChange()
    {
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(record("Alpha"))});
        f.server.script("GET", pathOf(sampleB), {Reply::json(record("Beta"))});
        f.server.script("PATCH", pathOf(sampleA), {Reply::empty(500).after(std::chrono::milliseconds(300))});
        auto state = f.makeState();
        await(state->openCloudSample(sampleA));
        state->sampleListVM()->setSamples({row(sampleA, "Alpha")});
        // The order matters: the rename is applied first, then the list is replaced and another
        // sample opened, so by the time the failure is handled neither place holds the value that
        // the update wrote.
        QCoro::Task<void> task = state->updateSample(sampleA, QStringLiteral("Alpha 2"), std::nullopt);
        state->sampleListVM()->setSamples({row(sampleA, "Alpha 3")});
        await(state->openCloudSample(sampleB));
        await(std::move(task));
        QCOMPARE(state->sampleListVM()->samples(), QList<SampleRow>{row(sampleA, "Alpha 3")});
        QCOMPARE(state->sampleInfo()->sampleName, QStringLiteral("Beta"));
        // The failure is still reported, even though nothing was left to roll back.
        QCOMPARE(state->loadError(), std::optional<QString>("Failed to update sample."));
    }

    void updateUnauthorizedSignsOut()
    {
        AppFixture f;
        f.signIn();
        f.server.script("PATCH", pathOf(sampleA), {Reply::json("{}", 401)});
        // With the refresh refused too, the update ends in signing out. The await returns without
        // throwing and no load error is left, because losing the session isn't reported as a
        // failed edit.
        f.server.script("POST", "/auth/refresh", {Reply::json("{}", 401)});
        auto state = f.makeState();
        state->setAuthPhase(AuthPhase::authenticated(QUuid::createUuid(), "ada"));
        state->sampleListVM()->setSamples({row(sampleA, "Alpha")});
        await(state->updateSample(sampleA, QStringLiteral("Alpha 2"), std::nullopt));
        QCOMPARE(state->authPhase(), AuthPhase::unauthenticated());
        QVERIFY(!state->loadError());
    }

    void deleteSample_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reloads");
        QTest::addColumn<QString>("error");
        QTest::newRow("204") << 204 << true << QString();
        // A sample that the server no longer knows is as good as deleted, so 404 follows the same
        // path as 204, with a list reload and no error.
        QTest::newRow("404 counts as done") << 404 << true << QString();
        QTest::newRow("500") << 500 << false << "Failed to delete sample.";
    }
    void deleteSample()
    {
        QFETCH(int, status);
        QFETCH(bool, reloads);
        QFETCH(QString, error);
        AppFixture f;
        f.signIn();
        f.server.script("GET", pathOf(sampleA), {Reply::json(record("Alpha"))});
        f.server.script("DELETE", pathOf(sampleA), {Reply::empty(status)});
        f.server.script("GET", "/db/samples", {Reply::json(listPage({sampleB}))});
        auto state = f.makeState();
        await(state->openCloudSample(sampleA));
        state->setNavigation(AppNavigation::sample);
        // Kept as a separate copy so that the failure case can check that the removed row comes
        // back at its old position, after the other sample.
        const QList<SampleRow> rows{row(sampleB, "Beta"), row(sampleA, "Alpha")};
        state->sampleListVM()->setSamples(rows);
        // An error for the remaining sample is planted here so that the success case can show the
        // reload clearing it.
        state->sampleListVM()->setLoadErrorBySampleId({{sampleB, "x"}});

        QCoro::Task<void> task = state->deleteSample(sampleA);
        // Checked before the task is awaited: the row is gone, the sample closed and the database
        // view shown without waiting for the server's answer.
        QCOMPARE(state->sampleListVM()->samples(), QList<SampleRow>{row(sampleB, "Beta")});
        QVERIFY(!state->currentCloudSampleId());
        QCOMPARE(state->navigation(), AppNavigation::database);
        await(std::move(task));

        if (reloads) {
            // The reload may reach the server only after the delete task has ended, so its count
            // is polled.
            QTRY_COMPARE(f.server.count("GET", "/db/samples"), 1);
            QVERIFY(state->sampleListVM()->loadErrorBySampleId().isEmpty());
            QVERIFY(!state->loadError());
        } else {
            QCOMPARE(state->loadError(), std::optional<QString>(error));
            QCOMPARE(state->sampleListVM()->samples(), rows);
            QVERIFY(!state->currentCloudSampleId()); // stays closed
            QCOMPARE(f.server.count("GET", "/db/samples"), 0);
        }
    }

    void chatStores()
    {
        AppFixture f;
        auto state = f.makeState();
        // Without a user profile there is no store to hand out: the call returns null and must not
        // leave an empty entry behind in the map.
        QVERIFY(!state->chatStore(sampleA));
        QVERIFY(state->sampleChatStores().isEmpty());
        state->setUserProfile(profile());
        ChatStore *first = state->chatStore(sampleA);
        QVERIFY(first);
        // Stores are created on first request and kept by sample ID, so asking again gives the
        // same pointer, while another sample gets its own, which makes two entries in all.
        QCOMPARE(state->chatStore(sampleA), first);
        QVERIFY(state->chatStore(sampleB) != first);
        QCOMPARE(state->sampleChatStores().size(), 2);
    }
};

KESTRINE_TEST(SampleContextTest)
#include "tst_SampleContext.moc"
