/*
 * Runs IdeogramViewModel::load against a local server and checks what the model publishes, logs
 * and asks for. A load reads /info, then a summary tile that decides loadState, while up to three
 * matrix tiers are fetched side by side and decide matrixState on their own. Tests use either the
 * demo genome or scripted replies. For the scripted tiers the order of answers is set through the
 * log: LinkageLog hands each line to TierOutcomes, and a reply handler blocks there until the tier
 * it follows has been decoded or has failed.
 */
#include "GenomeWideFixture.h"
#include "TestMain.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

using namespace std::chrono_literals;
using backend::Reply;
using LoadState = IdeogramViewModel::LoadState;

namespace {

// Both the sample name in the path and the word in the query are markers: wholeDemoLoad searches
// the log for them to prove that the source is not written out.
const QString demoSrc = "s3://demo/K562/sample.mcool?X-Amz-Signature=secret";

// A 2-chromosome summary tile of 4 bins.
QByteArray smallSummary()
{
    // Bins 0 and 1 belong to chr1, bins 2 and 3 to chr2. No value function is passed, so the reply
    // has row sums of 1 and no matrix, which is the shape of a summary answer.
    return tileReply(4, 2'000'000, {{"chr1", 0, 2}, {"chr2", 2, 2}});
}

// Tier replies of a scripted service: per requested resolution, the actual
// resolution, the delay, whether the tier fails, and the requested tier whose
// outcome the reply waits for.
struct Tier {
    // The resolution the reply states. It may differ from the map key, which is the resolution
    // asked for, and so lets two requested tiers come back equally fine.
    qint64 actual = 0;
    std::chrono::milliseconds delay{0};
    bool fails = false;
    // Empty means that the reply waits for nothing. A tier named here must itself end in an
    // outcome line, or the waiting reply becomes a 500 after 20 s.
    std::optional<qint64> after{};
};

// The requested tiers whose outcome (decoded, or a fetch error) has been
// written, read from the log as it comes: the model writes it just before it
// publishes or skips the tier, so a reply held until then is taken in after.
class TierOutcomes {
public:
    // Runs on whichever thread writes the log line, while waitFor() blocks a reply handler, so
    // everything shared between them goes through the mutex.
    void note(const QString &line)
    {
        // Takes the requested resolution out of the line: "tier=50000000 decoded n_bins=75" gives
        // 50000000. The "fetching" and "response" lines do not match, so they cannot release a
        // waiting reply before the tier is really settled.
        const QRegularExpression outcome(QStringLiteral("tier=(\\d+) (decoded |fetch error: )"));
        const QRegularExpressionMatch m = outcome.match(line);
        if (!m.hasMatch())
            return;
        std::lock_guard lock(m_mutex);
        // Entries are never removed, so a wait that starts after the outcome was written returns
        // at once, and noting a tier twice changes nothing.
        m_written.insert(m.captured(1).toLongLong());
        m_changed.notify_all();
    }
    // False when it was not written within 20 s or the test let go.
    bool waitFor(qint64 tier)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before sleeping and after each wakeup, so an outcome noted
        // earlier is not missed and one noted for another tier does not end the wait.
        m_changed.wait_for(lock, 20s, [&] { return m_letGo || m_written.contains(tier); });
        // Looks at the set again instead of using the result of the wait, because letGo() also
        // ends the wait and must not count as an outcome.
        return m_written.contains(tier);
    }
    // Wakes every reply still waiting, so the server can stop.
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        // The flag stays set, so a handler that reaches waitFor() after this call does not block
        // either.
        m_letGo = true;
        m_changed.notify_all();
    }

private:
    // Guards m_written and m_letGo; both are changed under it before the condition variable is
    // notified.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<qint64> m_written;
    bool m_letGo = false;
};

} // namespace

// Needed to pass the type through addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after.
Q_DECLARE_METATYPE(backend::Reply)
using TierMap = std::map<qint64, Tier>;
// The alias is required: the comma in std::map<qint64, Tier> would be read as separating two macro
// arguments.
Q_DECLARE_METATYPE(TierMap)

namespace {

// A tier's matrix holds its requested resolution in Mb, so that of two tiers
// of one actual resolution the one shown is known.
float marker(qint64 asked) { return float(asked / 1'000'000); }

// Answers /info with the given resolutions and each tile request from the map. Every resolution
// the model asks for with a matrix must be a key, since at() throws otherwise. The route holds its
// own copy of the map and a share of the outcomes, so it does not depend on the caller's
// variables.
void scriptTiers(backend::Server &server, std::map<qint64, Tier> tiers, QJsonArray resolutions,
                 std::shared_ptr<TierOutcomes> outcomes = {})
{
    server.script("GET", "/info", {Reply::json(infoReply(resolutions, {{"chr1", 248'956'422}}, "hg38"))});
    server.route("GET", "/genome_tile", [tiers, outcomes](const backend::Request &r) {
        // The summary request has no with_matrix parameter. It is answered at once, so a blocked
        // tier does not hold back loadState.
        if (!r.queryValue("with_matrix"))
            return Reply::json(smallSummary());
        const qint64 asked = r.queryValue("resolution")->toLongLong();
        const Tier t = tiers.at(asked);
        // Blocks this handler until the followed tier is settled. With an after but no outcomes
        // object the answer is a 500 straight away, so a row that is set up wrongly ends in a
        // fetch error instead of hanging.
        if (t.after && !(outcomes && outcomes->waitFor(*t.after)))
            return Reply::json(R"({"detail":"the tier it waits for never came"})", 500);
        if (t.fails)
            return Reply::json(R"({"detail":"Matrix too large"})", 413).after(t.delay);
        // All nine cells of the 3 x 3 matrix get the same number, so one cell is enough to tell
        // which request is shown: a request for 10,000,000 gives 10.0.
        const float value = marker(asked);
        return Reply::json(tileReply(3, t.actual, {{"chr1", 0, 3}},
                                     [value](qint64, qint64) { return value; }))
            .after(t.delay);
    });
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name. Each run builds
// its own service and model, so no state passes from one row to the next. The class is defined in
// a .cpp file, hence the include of the moc output at the end.
class GenomeWideLoadTest : public QObject {
    Q_OBJECT
private slots:
    // Qt unpacks a reply's compressed body where the reply lives: the summary
    // tile and the matrix tiers live on their session's own thread, so none
    // of their events reaches the GUI thread.
    void tilesAreTakenInOffTheGuiThread()
    {
        // Qt calls a filter on the application object only for receivers that live in the main
        // thread. A reply on a session's own thread therefore adds nothing to the count, and one
        // living on the GUI thread would.
        struct ReplyEvents : QObject {
            int count = 0;
            bool eventFilter(QObject *watched, QEvent *) override
            {
                // Only tile replies are counted, picked out by their object name. Returning false
                // lets each event go on to its receiver, so watching does not disturb the load.
                if (qobject_cast<QNetworkReply *>(watched) && watched->objectName() == "GET /genome_tile")
                    ++count;
                return false;
            }
        } replyEvents;
        GenomeWideService service(true);
        IdeogramViewModel vm;
        QCoreApplication::instance()->installEventFilter(&replyEvents);
        vm.load(demoSrc);
        QTRY_VERIFY_WITH_TIMEOUT(vm.loadState() == LoadState::loaded() && vm.matrixResolution() == 5'000'000,
                                 120000);
        QCoreApplication::instance()->removeEventFilter(&replyEvents);
        QVERIFY(!vm.avgLinkage().isEmpty());
        // Shows that the matrix tiers really were requested, so the zero below is not just the
        // result of nothing having been fetched.
        QCOMPARE(service.tierRequests().size(), size_t(3));
        QCOMPARE(replyEvents.count, 0);
    }

    void wholeDemoLoad()
    {
        GenomeWideService service(true);
        LinkageLog log;
        IdeogramViewModel vm;
        QStringList stages;
        connect(&vm, &IdeogramViewModel::loadingStageChanged, &vm,
                [&] { stages.append(vm.loadingStage().value_or("<none>")); });
        vm.load(demoSrc);
        // No event loop has run since load(), so this checks that the state changes inside the
        // call and not with the first reply.
        QCOMPARE(vm.loadState(), LoadState::loading());
        // Both conditions are needed: loadState turns to loaded without waiting for the matrix,
        // and the 5,000,000 tier is the finest of the three, after which no other can replace it.
        QTRY_VERIFY_WITH_TIMEOUT(vm.loadState() == LoadState::loaded() &&
                                     vm.matrixResolution() == 5'000'000,
                                 120000); // the whole demo genome: slow under the sanitizers
        // Only the first three stages and the last are fixed; what is signalled between them is
        // left open.
        QCOMPARE(stages.mid(0, 3), (QStringList{"Connecting…", "Loading Linkage Map…", "Loading ideogram…"}));
        QCOMPARE(stages.last(), QStringLiteral("<none>"));
        QVERIFY(!vm.loadingStage());
        QCOMPARE(vm.allCytobands().value("chr1").first().name, QStringLiteral("p36.33"));
        // chr1 is about 249 million bases long, and at 2,000,000 per bin that is 124 full bins and
        // a partial one, so 125.
        QCOMPARE(vm.avgLinkage().value("chr1").size(), size_t(125));
        QCOMPARE(vm.totalBins(), 1560);
        QCOMPARE(vm.usedResolution(), 2'000'000);

        const auto tiers = service.tierRequests();
        QCOMPARE(tiers.size(), size_t(3));
        // A set, because the three tiers are requested at once and may arrive in any order.
        QSet<QString> asked;
        for (const auto &r : tiers) {
            QStringList names;
            for (const auto &item : r.query)
                names.append(item.name);
            // List comparison is ordered, so this fixes the order of the query parameters as well
            // as their names.
            QCOMPARE(names, (QStringList{"src", "resolution", "normalization", "with_matrix"}));
            QCOMPARE(*r.queryValue("src"), demoSrc);
            QCOMPARE(*r.queryValue("normalization"), QStringLiteral("raw"));
            QCOMPARE(*r.queryValue("with_matrix"), QStringLiteral("true"));
            asked.insert(*r.queryValue("resolution"));
        }
        QCOMPARE(asked, (QSet<QString>{"50000000", "10000000", "5000000"}));

        // The service's tile has 633 bins, of which 631 are shown. The bin map and the row sums
        // have one entry per shown bin, and the matrix is square over the shown bins: 631 x 631 =
        // 398,161 values.
        QCOMPARE(vm.matrixTotalBins(), 631);
        QCOMPARE(vm.matrixOriginalTotalBins(), 633);
        QCOMPARE(vm.matrixPrimaryToOriginal().size(), size_t(631));
        QCOMPARE(vm.fullMatrix().size(), size_t(631 * 631));
        QCOMPARE(vm.matrixRowSums().size(), size_t(631));
        QCOMPARE(vm.matrixChromBins().back().chrom, QStringLiteral("chrY"));
        QCOMPARE(vm.matrixState(), LoadState::loaded());
        QVERIFY(vm.linkageGlobalLogMax() > vm.linkageUserLogMin());

        const QStringList lines = log.texts();
        QCOMPARE(lines.first(),
                 QStringLiteral("[LinkageMap] progressive: target=5000000 previews=[50000000, 10000000] "
                                "resolutions=[1000, 2000, 5000, 10000, 25000, 50000, 100000, 250000, 500000, "
                                "1000000, 2500000, 5000000, 10000000, 25000000, 50000000]"));
        for (const QString &line : lines)
            QVERIFY2(!line.contains("secret") && !line.contains("K562"), qPrintable(line));
        for (const char *res : {"50000000", "10000000", "5000000"}) {
            const QString tier = QStringLiteral("[LinkageMap] tier=%1 ").arg(res);
            // The line holds the full request except for the source, which is printed as an
            // ellipsis.
            QVERIFY(lines.contains(tier + "fetching: " + service.server.baseUrl().toString() +
                                   "/genome_tile?src=…&resolution=" + res +
                                   "&normalization=raw&with_matrix=true"));
            // The byte count and the time taken vary from run to run, so only the fixed start and
            // the closing unit of seconds are compared.
            QVERIFY(std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
                return l.startsWith(tier + "response: status=200, bytes=") && l.endsWith("s");
            }));
        }
        QVERIFY(lines.contains("[LinkageMap] tier=50000000 decoded n_bins=75 actual_res=50000000"));
        QVERIFY(lines.contains("[LinkageMap] tier=10000000 decoded n_bins=324 actual_res=10000000"));
        QVERIFY(lines.contains("[LinkageMap] tier=5000000 decoded n_bins=633 actual_res=5000000"));
        // One "progressive" line, then a fetching, a response and a decoded line for each of three
        // tiers: 1 + 3 x 3 = 10. An added log line under this prefix breaks the count.
        QCOMPARE(lines.size(), 10);
    }

    void summaryFailures_data()
    {
        QTest::addColumn<Reply>("info");
        QTest::addColumn<Reply>("tile");
        QTest::addColumn<QString>("message");
        // Names no assembly, so the model has only the chromosome sizes to go by; the cytoband
        // check in summaryFailures relies on this chr1 length leading to hg19.
        const Reply goodInfo = Reply::json(infoReply({5000000}, {{"chr1", 249'250'621}}));
        const QString unreadable = "The genome data service sent an answer that could not be read.";
        QTest::newRow("info error body") << Reply::json(R"({"detail":"No such file"})", 404)
                                         << Reply::json(smallSummary()) << unreadable;
        // The server's own text is chosen so that it would be noticed if it were passed on to the
        // user.
        QTest::newRow("tile error body")
            << goodInfo << Reply::json(R"({"detail":"boom <b>"})", 500) << unreadable;
        QTest::newRow("row sums not base64")
            << goodInfo
            << Reply::json(R"({"n_bins":1,"resolution":2000000,"chromosomes":[],"row_sums":"@@"})")
            << "Row sums decode error";
        // Valid base64 but too short: 16 characters without padding are 12 bytes, or three floats,
        // while n_bins says 4.
        QTest::newRow("row sums count")
            << goodInfo
            << Reply::json(R"({"n_bins":4,"resolution":2000000,"chromosomes":[],"row_sums":"AACAPwAAgD8AAIA/"})")
            << "Row sums size mismatch 3 ≠ 4";
    }
    void summaryFailures()
    {
        QFETCH(Reply, info);
        QFETCH(Reply, tile);
        QFETCH(QString, message);
        GenomeWideService service(false);
        service.server.script("GET", "/info", {info});
        // Matrix requests get a 404, so the failure under test comes from the info or the summary
        // reply and no matrix is shown alongside it.
        service.server.route("GET", "/genome_tile", [tile](const backend::Request &r) {
            return r.queryValue("with_matrix") ? Reply::json(R"({"detail":"no"})", 404) : tile;
        });
        IdeogramViewModel vm;
        vm.load("a.mcool");
        QTRY_VERIFY_WITH_TIMEOUT(vm.loadState().is(LoadState::Case::failed), 20000);
        QCOMPARE(vm.loadState().message, message);
        QVERIFY(!message.contains("boom"));
        QVERIFY(!vm.loadingStage());
        if (info.status == 200) {
            // Written before the failure, and kept.
            QCOMPARE(vm.chromSizes().at("chr1"), 249'250'621);
            QCOMPARE(vm.resolutions(), std::vector<qint64>{5000000});
            QCOMPARE(vm.allCytobands().value("chr1").first().end, 2'300'000); // hg19: 2,300,000
        }
    }

    void failureKinds()
    {
        // Nothing listens: a transfer error.
        IdeogramViewModel vm;
        {
            // Built first because its constructor installs its own tile client, which the
            // unreachable one then replaces.
            GenomeWideService service(false);
            CloudClient unreachable(QUrl("http://127.0.0.1:1"));
            unreachable.setTokens("a", "r", 3600);
            TileClient::setClient(&unreachable);
            vm.load("a.mcool");
            QTRY_VERIFY_WITH_TIMEOUT(vm.loadState().is(LoadState::Case::failed), 20000);
            QCOMPARE(vm.loadState().message, QStringLiteral("Could not reach the genome data service."));
            // Puts the service's client back before the unreachable one goes out of scope; the
            // tile client is held as a plain pointer.
            TileClient::setClient(service.client.get());
            // No refresh token, expired session: Unauthorized.
            service.client->clearTokens();
            // The model still holds the first failure at this point, so it is the message, not the
            // failed state, that tells the two cases apart.
            vm.load("a.mcool");
            QTRY_VERIFY_WITH_TIMEOUT(vm.loadState().is(LoadState::Case::failed), 20000);
            QCOMPARE(vm.loadState().message, QStringLiteral("Your session has expired. Sign in again."));
        }
    }

    // The tiers are asked for at once and each is taken in as it comes: a
    // coarser or equal one after a finer one is skipped. Each row sets the
    // order in which the answers come (a reply waits for the outcome of the
    // tier it follows), not the time they take.
    void tierOrder_data()
    {
        QTest::addColumn<TierMap>("tiers");
        QTest::addColumn<qint64>("shownTier"); // the requested tier whose matrix stays; 0: failed
        // How many tiers are published: a tier that is skipped or fails does not raise
        // matrixVersion.
        QTest::addColumn<qint64>("versions");
        // The finest tier is published first, so both previews are coarser when they come and are
        // skipped: one version.
        QTest::newRow("target first")
            << TierMap{{50'000'000, {.actual = 50'000'000, .after = 5'000'000}},
                       {10'000'000, {.actual = 10'000'000, .after = 5'000'000}},
                       {5'000'000, {.actual = 5'000'000}}}
            << qint64(5'000'000) << qint64(1);
        // 50, then 10, then 5 million: each answer is finer than the one shown, so all three are
        // published.
        QTest::newRow("previews first")
            << TierMap{{50'000'000, {.actual = 50'000'000}},
                       {10'000'000, {.actual = 10'000'000, .after = 50'000'000}},
                       {5'000'000, {.actual = 5'000'000, .after = 10'000'000}}}
            << qint64(5'000'000) << qint64(3);
        // The target comes last but states 10,000,000, the same as the preview already shown.
        // Equal is not finer, so it is skipped and the matrix keeps the marker 10.
        QTest::newRow("equal actual resolutions: the first stays")
            << TierMap{{50'000'000, {.actual = 50'000'000}},
                       {10'000'000, {.actual = 10'000'000, .after = 50'000'000}},
                       {5'000'000, {.actual = 10'000'000, .after = 10'000'000}}}
            << qint64(10'000'000) << qint64(2);
        // The same tie with the order reversed: the target's answer comes second, and the later
        // 10,000,000 preview is skipped, so the marker is 5.
        QTest::newRow("equal actual resolutions: the target's first stays")
            << TierMap{{50'000'000, {.actual = 50'000'000}},
                       {10'000'000, {.actual = 10'000'000, .after = 5'000'000}},
                       {5'000'000, {.actual = 10'000'000, .after = 50'000'000}}}
            << qint64(5'000'000) << qint64(2);
        QTest::newRow("one tier failing")
            << TierMap{{50'000'000, {.actual = 50'000'000}},
                       {10'000'000, {.fails = true, .after = 50'000'000}},
                       {5'000'000, {.actual = 5'000'000, .after = 10'000'000}}}
            << qint64(5'000'000) << qint64(2);
        // A failed target does not take away a preview that is already shown; the matrix state
        // still ends as loaded.
        QTest::newRow("target failing after a preview")
            << TierMap{{50'000'000, {.actual = 50'000'000}},
                       {10'000'000, {.fails = true, .after = 50'000'000}},
                       {5'000'000, {.fails = true, .after = 10'000'000}}}
            << qint64(50'000'000) << qint64(1);
        // No tier waits for another, since the result is the same in whatever order the failures
        // come.
        QTest::newRow("all failing")
            << TierMap{{50'000'000, {.fails = true}}, {10'000'000, {.fails = true}}, {5'000'000, {.fails = true}}}
            << qint64(0) << qint64(0);
    }
    void tierOrder()
    {
        QFETCH(TierMap, tiers);
        QFETCH(qint64, shownTier);
        QFETCH(qint64, versions);
        auto outcomes = std::make_shared<TierOutcomes>();
        GenomeWideService service(false);
        // Declared after the service so that it runs before the service's destructor. A handler
        // may still be blocked in waitFor() if a check fails early, and the server is stopped in
        // that destructor.
        const auto letGo = qScopeGuard([outcomes] { outcomes->letGo(); });
        scriptTiers(service.server, tiers, {5'000'000, 10'000'000, 25'000'000, 50'000'000}, outcomes);
        // Has to exist before load(): an outcome written before the capture starts would not be
        // noted, and the replies that follow it would time out.
        LinkageLog log([outcomes](const QString &line) { outcomes->note(line); });
        IdeogramViewModel vm;
        vm.load("a.mcool");
        QTRY_VERIFY_WITH_TIMEOUT(vm.loadState() == LoadState::loaded(), 20000);
        // Every tier's reply has been handled once its outcome is written: the
        // response line comes before the decoding on a worker.
        const QRegularExpression outcome(QStringLiteral(" decoded | fetch error: "));
        QTRY_COMPARE_WITH_TIMEOUT(log.texts().filter(outcome).size(), 3, 20000);
        QCOMPARE(vm.matrixVersion(), versions);
        // The ended group's handle stays held until cancel(), which publishes
        // nothing.
        QVERIFY(vm.hasMatrixTask());
        const LoadState ended = vm.matrixState();
        QSignalSpy states(&vm, &IdeogramViewModel::matrixStateChanged);
        vm.cancel();
        QVERIFY(!vm.hasMatrixTask());
        QCOMPARE(vm.matrixState(), ended);
        QCOMPARE(states.count(), 0);
        if (shownTier == 0) {
            QCOMPARE(vm.matrixState(), LoadState::failed("Linkage matrix load failed at all tiers"));
            QVERIFY(!vm.loadingStage());
            QCOMPARE(vm.matrixTotalBins(), 0);
            return;
        }
        // The stated resolution and the marker are checked separately, because in a tie they
        // differ: the target shown at 10,000,000 still carries the marker 5.
        QCOMPARE(vm.matrixResolution(), tiers.at(shownTier).actual);
        QCOMPARE(vm.matrixState(), LoadState::loaded());
        QCOMPARE(vm.fullMatrix().front(), marker(shownTier));
    }

    void cancelOrReloadDuringTheGroupAppliesNothing_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::newRow("cancel") << false;
        QTest::newRow("new load") << true;
    }
    void cancelOrReloadDuringTheGroupAppliesNothing()
    {
        QFETCH(bool, reload);
        GenomeWideService service(false);
        // The 400 ms delay leaves room to act once all three requests have been seen but before
        // their replies arrive.
        scriptTiers(service.server,
                    {{50'000'000, {50'000'000, 400ms}}, {10'000'000, {10'000'000, 400ms}},
                     {5'000'000, {5'000'000, 400ms}}},
                    {5'000'000, 10'000'000, 25'000'000, 50'000'000});
        LinkageLog log;
        IdeogramViewModel vm;
        vm.load("a.mcool");
        QTRY_VERIFY_WITH_TIMEOUT(service.tierRequests().size() == 3, 20000);
        const int linesBefore = int(log.texts().size());
        QSignalSpy versions(&vm, &IdeogramViewModel::matrixVersionChanged);
        QSignalSpy states(&vm, &IdeogramViewModel::matrixStateChanged);
        if (reload) {
            // The new load's tiles take 3 s, longer than the 1 s wait below, so a matrix published
            // within that wait could only come from the old group.
            service.server.route("GET", "/genome_tile", [](const backend::Request &r) {
                return r.queryValue("with_matrix") ? Reply::json(R"({"detail":"later"})", 404).after(3s)
                                                   : Reply::json(smallSummary()).after(3s);
            });
            vm.load("b.mcool");
        } else {
            vm.cancel();
        }
        QVERIFY(!vm.hasMatrixTask() || reload);
        QTest::qWait(1000); // the old tiers' replies arrive meanwhile; nothing else to wait for
        QCOMPARE(versions.count(), 0);
        QCOMPARE(vm.matrixTotalBins(), 0);
        const QStringList after = log.texts().mid(linesBefore);
        // A "fetching" line only says that a tier was asked for. A response, decoded or error line
        // here would mean that a reply of the abandoned group had been taken in.
        for (const QString &line : after)
            QVERIFY2(!line.contains("tier=") || line.contains("fetching"), qPrintable(line));
        // Checked for the cancel alone, since a new load may change the matrix state on its own
        // account.
        if (!reload)
            QCOMPARE(states.count(), 0);
    }

    void droppedModelStopsItsTransfers()
    {
        GenomeWideService service(false);
        // The 5 s delay keeps the info request unanswered while the model is destroyed.
        service.server.script("GET", "/info", {Reply::json(infoReply({5000000}, {{"chr1", 1}})).after(5s)});
        auto vm = std::make_unique<IdeogramViewModel>();
        vm->load("a.mcool");
        QTRY_VERIFY_WITH_TIMEOUT(service.server.count("GET", "/info") == 1, 20000);
        vm.reset(); // dropped while its info request runs: nothing may touch it
        QTest::qWait(200);
        QCOMPARE(service.server.count("GET", "/genome_tile"), 0);
    }
};

KESTRINE_TEST(GenomeWideLoadTest)
#include "tst_load.moc"
