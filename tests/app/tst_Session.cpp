/*
 * Runs AppState's start-up restore, its retry, its cancellation and its sign-out against a
 * scripted local server, then checks the phase, the stored item, the client's tokens and the log.
 * A test builds its own AppFixture, scripts replies by method and path where requests are
 * expected, and only then awaits the work, since a reply must be in place before its request
 * arrives. Log capture and signal recorders likewise start before the step they observe. The
 * restore reads the stored item, trades its refresh token for an access token, then fetches the
 * user record; the tests break that path at different points.
 */
#include "AppFixture.h"
#include "Await.h"
#include "TestMain.h"

#include "LogCapture.h"

#include <QMetaMethod>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// Shared by the stored session and the user record, so both describe the same user and the phase
// can be compared with one id.
const QString userId = "4f9a1c2e-8b7d-4e3f-a1b2-c3d4e5f60718";
// The tests look for this text in the refresh request and make sure the log lacks it. The error
// bodies further down repeat it literally, so a change here has to be made there too, or the log
// checks lose their meaning.
const QString storedRefresh = "rt-stored-secret";

// Carries a last name, which meOk() leaves out. The "Ada Lovelace" expected after a restore can
// therefore only get its second half from this stored item.
KeychainSession::Stored stored()
{
    return {storedRefresh, QUuid::fromString(userId), "ada@lab.org", "ada", QString("Ada"), QString("Lovelace")};
}

// Has no refresh_token on purpose: the client must go on holding the stored one, which success()
// checks.
backend::Reply refreshOk()
{
    return backend::Reply::json(compactJson({{"access_token", "at-fresh"}, {"expires_in", 3600}}));
}

// The role is a parameter so that success() can ask for "admin" and see isAdmin() follow the
// server's answer; the stored session holds no role.
backend::Reply meOk(const QString &role = "user")
{
    return backend::Reply::json(compactJson({{"user_id", userId},
                                             {"email", "ada@lab.org"},
                                             {"username", "ada"},
                                             {"first_name", "Ada"},
                                             {"role", role}}));
}

// Returns the restore's own lines in order with their prefix left on, so a test can compare whole
// lines and isn't disturbed by other log output.
QStringList bootstrapLines(const LogCapture &log)
{
    QStringList out;
    for (const auto &line : log.lines())
        if (line.text.startsWith("[bootstrap] "))
            out << line.text;
    return out;
}

// Tests that the values are absent, not that they are blank: a token set to an empty string would
// still count as present.
bool clientEmpty(const CloudClient &c)
{
    return !c.accessToken && !c.refreshToken && !c.accessTokenExpiry;
}

// Records the names of the state's change signals in the order they come.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    // Finds the signals through the meta-object, so a change signal added to AppState later is
    // recorded without touching this class. Starting at methodOffset() leaves out what AppState
    // inherits, such as QObject's own signals.
    explicit ChangeRecorder(AppState *state)
    {
        const QMetaObject *mo = state->metaObject();
        // The lookup goes by signature text, so hit() must stay a slot without parameters. A
        // renamed slot would give index -1 and an invalid method to connect to.
        const QMetaMethod hit = metaObject()->method(metaObject()->indexOfSlot("hit()"));
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            // Signals that carry arguments are skipped, so a change announced that way would not
            // show up in names.
            if (m.methodType() == QMetaMethod::Signal && m.parameterCount() == 0)
                connect(state, m, this, hit);
        }
    }
    // Repeats are kept, so a property that changes twice appears twice; searches for order have to
    // allow for that.
    QStringList names;

public slots:
    // Works only when run by a signal: sender() is null in a direct call.
    void hit()
    {
        QString name = QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
        // Cuts seven characters without looking at them: "authPhaseChanged" becomes "authPhase".
        // It relies on the recorded signals having that ending.
        names << name.chopped(int(qstrlen("Changed")));
    }
};

} // namespace

// Lets the enum travel through a test data column and QFETCH. It has to stand outside the unnamed
// namespace and before the first use as a column type.
Q_DECLARE_METATYPE(AppState::BootstrapStall)

// The start-up restore of the stored session and sign-out, against the local
// back end.
class SessionTest : public QObject {
    Q_OBJECT
private slots:
    // Sends QStandardPaths to its test locations before a fixture exists, so the tests don't touch
    // the user's real application data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // With nothing stored the restore goes straight to signed out: no request is sent and no
    // bootstrap line is logged, because nothing has failed.
    void noStoredSession()
    {
        AppFixture f;
        auto state = f.makeState();
        LogCapture log("default");
        AnimationHint hint;
        // The hint is read while the signal is being delivered, which is when an observer would
        // use it; a later read need not give the same value.
        connect(state.get(), &AppState::authPhaseChanged, this, [&] { hint = state->animation(); });
        await(state->bootstrapSession());
        QCOMPARE(state->authPhase(), AuthPhase::unauthenticated());
        QCOMPARE(hint, AnimationHint::easeInOut(0.35));
        QCOMPARE(int(f.server.requests().size()), 0);
        QVERIFY(bootstrapLines(log).isEmpty());
    }

    void undecodableItemIsKept()
    {
        AppFixture f;
        // Written straight into the secret store under the session's own query, since
        // storeSession() could only write the current shape. The restore finds an item, can't
        // decode it, and must act as if there were none without deleting it.
        f.secrets.write(KeychainSession::baseQuery(), "{\"token\": \"old shape\"}");
        auto state = f.makeState();
        LogCapture log("default");
        await(state->bootstrapSession());
        QCOMPARE(state->authPhase(), AuthPhase::unauthenticated());
        QCOMPARE(int(f.server.requests().size()), 0);
        QVERIFY(bootstrapLines(log).isEmpty());
        QVERIFY(f.hasStoredSession());
    }

    void success()
    {
        AppFixture f;
        f.storeSession(stored());
        f.server.script("POST", "/auth/refresh", {refreshOk()});
        // Admin here, unlike the default, so that the isAdmin() check below can't pass by
        // accident.
        f.server.script("GET", "/auth/cognito/me", {meOk("admin")});
        auto state = f.makeState();
        ChangeRecorder changes(state.get());
        LogCapture log("default");
        AnimationHint hint;
        connect(state.get(), &AppState::authPhaseChanged, this, [&] { hint = state->animation(); });
        await(state->bootstrapSession());

        QCOMPARE(state->authPhase(), AuthPhase::authenticated(QUuid::fromString(userId), "ada"));
        QCOMPARE(hint, AnimationHint::easeInOut(0.35));
        QVERIFY(state->userProfile());
        QCOMPARE(state->userProfile()->firstName, std::optional<QString>("Ada"));
        QVERIFY(state->isAdmin());
        QCOMPARE(state->bootstrapDisplayName(), std::optional<QString>("Ada Lovelace"));
        // The profile and the user's conversation are in place before the phase changes.
        QVERIFY(changes.names.indexOf("userProfile") < changes.names.indexOf("chatStore"));
        QVERIFY(changes.names.indexOf("chatStore") < changes.names.indexOf("authPhase"));
        QVERIFY(state->chatStore());
        QCOMPARE(state->chatStore()->userID(), QUuid::fromString(userId));
        QVERIFY(!state->chatStore()->sampleID());
        // The whole list is compared, so an extra line, a missing one or a different order fails,
        // not just changed wording.
        QCOMPARE(bootstrapLines(log),
                 QStringList({"[bootstrap] keychain read ok — starting silent refresh",
                              "[bootstrap] /auth/refresh ok — got fresh access token",
                              "[bootstrap] /auth/cognito/me ok — user=ada"}));
        // The refresh sent the stored token; the client keeps it with the new access token.
        const auto refreshes = f.server.requests("POST", "/auth/refresh");
        QCOMPARE(int(refreshes.size()), 1);
        QCOMPARE(QJsonDocument::fromJson(refreshes[0].body).object().value("refresh_token").toString(),
                 storedRefresh);
        QCOMPARE(f.client.accessToken, std::optional<QString>("at-fresh"));
        QCOMPARE(f.client.refreshToken, std::optional<QString>(storedRefresh));
        // The user record must be asked for with the token the refresh has just returned, so the
        // refresh has to finish first.
        QCOMPARE(f.server.requests("GET", "/auth/cognito/me")[0].header("Authorization"),
                 std::optional<QByteArray>("Bearer at-fresh"));
        QVERIFY(f.hasStoredSession());
    }

    // A refusal by the service, or an answer that cannot be read, forgets
    // the session: one line, tokens and stored item gone.
    void failure_data()
    {
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<QByteArray>("refreshBody");
        QTest::addColumn<QString>("line");
        // A 401 gets a wording of its own, while the 400 below is reported by its number. Both
        // bodies repeat the stored token, so a log line that quoted the reply would be caught.
        QTest::newRow("refresh refused") << 401 << QByteArray("{\"detail\":\"token rt-stored-secret bad\"}")
                                         << "[bootstrap] /auth/refresh FAILED: unauthorized";
        QTest::newRow("refresh a bad request")
            << 400 << QByteArray("{\"detail\":\"token rt-stored-secret bad\"}")
            << "[bootstrap] /auth/refresh FAILED: The operation couldn't be completed (server status 400).";
        // Status 200 but no access_token: the request succeeds and the decoding fails. The log
        // names the missing field, not the content of the reply.
        QTest::newRow("refresh answer unreadable")
            << 200 << QByteArray("{\"detail\":\"rt-stored-secret\"}")
            << "[bootstrap] /auth/refresh FAILED: The data couldn't be read because it isn't in the correct "
               "format (accessToken: required key is missing).";
    }
    void failure()
    {
        QFETCH(int, refreshStatus);
        QFETCH(QByteArray, refreshBody);
        QFETCH(QString, line);
        AppFixture f;
        f.storeSession(stored());
        f.server.script("POST", "/auth/refresh", {backend::Reply::json(refreshBody, refreshStatus)});
        // This reply would succeed, so a restore that wrongly carried on after the failed refresh
        // would sign in and fail the phase check.
        f.server.script("GET", "/auth/cognito/me", {meOk()});
        auto state = f.makeState();
        LogCapture log("default");
        await(state->bootstrapSession());
        QCOMPARE(state->authPhase(), AuthPhase::unauthenticated());
        // Narrowed to failures because steps that went well before the refresh log lines too.
        const QStringList failed = bootstrapLines(log).filter(" FAILED: ");
        QCOMPARE(failed, QStringList{line});
        QVERIFY(!log.text().contains(storedRefresh)); // never a token or a reply body
        QVERIFY(!f.hasStoredSession());
        QVERIFY(clientEmpty(f.client));
        QVERIFY(!state->userProfile());
        // A refusal ends in the signed-out phase with no stall. That is the difference from the
        // cases below, where the stall is set and the item stays.
        QVERIFY(!state->bootstrapStall());
    }

    // A back end that cannot be reached, answers too late or fails itself
    // says nothing about the session: it is kept, the phase stays and the
    // stall says why, for the cover to offer another attempt.
    void stallKeepsTheSession_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<AppState::BootstrapStall>("stall");
        QTest::addColumn<QString>("line");
        using Stall = AppState::BootstrapStall;
        // The fault's first word picks the broken step and an optional second word gives the
        // status; the test body takes it apart.
        QTest::newRow("refresh slower than the limit")
            << "slow" << Stall::unreachable << "[bootstrap] /auth/refresh FAILED: The request timed out.";
        QTest::newRow("nothing listening") << "closed" << Stall::unreachable
                                           << "[bootstrap] /auth/refresh FAILED: Could not connect to the server.";
        QTest::newRow("refresh server error")
            << "refresh 500" << Stall::serverError
            << "[bootstrap] /auth/refresh FAILED: The operation couldn't be completed (server status 500).";
        // 429 is in the 4xx range but counts as a server error: being busy says nothing about the
        // token, whereas 400 and 401 above end the session.
        QTest::newRow("refresh busy") << "refresh 429" << Stall::serverError
                                      << "[bootstrap] /auth/refresh FAILED: The operation couldn't be completed "
                                         "(server status 429).";
        // Here the refresh has already succeeded, so the client has held a fresh access token; it
        // must still end up empty.
        QTest::newRow("user record failing")
            << "me 503" << Stall::serverError
            << "[bootstrap] /auth/cognito/me FAILED: The operation couldn't be completed (server status 503).";
    }
    void stallKeepsTheSession()
    {
        QFETCH(QString, fault);
        QFETCH(AppState::BootstrapStall, stall);
        QFETCH(QString, line);
        AppFixture f;
        f.storeSession(stored());
        // "refresh 500" gives section "500" and so status 500. "slow" and "closed" have no second
        // word and give 0, but for them this reply is not used.
        const backend::Reply refused = backend::Reply::json("{\"detail\":\"token rt-stored-secret\"}",
                                                            fault.section(' ', 1).toInt());
        f.server.script("POST", "/auth/refresh",
                        {fault == "slow"                  ? refreshOk().after(6s)
                         : fault.startsWith("refresh ") ? refused
                                                          : refreshOk()});
        f.server.script("GET", "/auth/cognito/me", {fault.startsWith("me ") ? refused : meOk()});
        // Port 1 of this machine: nothing listens there.
        CloudClient closed(QUrl("http://127.0.0.1:1"));
        // A reference, so the later check for leftover tokens looks at the client that was really
        // used and not at the fixture's idle one.
        CloudClient &client = fault == "closed" ? closed : f.client;
        // Built by hand because the client varies. It is declared after the closed client and so
        // is destroyed before it, which keeps its pointer valid.
        AppState state(&client, &f.secrets, &f.settings, &f.fileServer);
        LogCapture log("default");
        // The wait is well beyond the 6 s reply, so the request's own time limit has to end the
        // restore, not this one.
        await(state.bootstrapSession(), 30000);
        QCOMPARE(state.authPhase(), AuthPhase::bootstrapping());
        QCOMPARE(state.bootstrapStall(), std::optional(stall));
        QCOMPARE(bootstrapLines(log).filter(" FAILED: "), QStringList{line});
        QVERIFY(!log.text().contains(storedRefresh));
        QVERIFY(f.hasStoredSession());
        QVERIFY(clientEmpty(client));
        QVERIFY(!state.userProfile());
        if (fault == "slow") // the late answer changes nothing
            QCOMPARE(f.server.count("GET", "/auth/cognito/me"), 0);
    }

    // Another attempt after a stall restores the session.
    void retryAfterAStallSignsIn()
    {
        AppFixture f;
        f.storeSession(stored());
        // Replies are used in order: the first attempt gets the 503, the second the good answer.
        f.server.script("POST", "/auth/refresh",
                        {backend::Reply::json("{\"detail\":\"busy\"}", 503), refreshOk()});
        f.server.script("GET", "/auth/cognito/me", {meOk()});
        auto state = f.makeState();
        await(state->bootstrapSession());
        QCOMPARE(state->bootstrapStall(), std::optional(AppState::BootstrapStall::serverError));
        // Created after the first attempt, so it counts only what the retry does: the stall must
        // be announced as cleared, however many changes that takes.
        QSignalSpy stallChanges(state.get(), &AppState::bootstrapStallChanged);
        await(state->bootstrapSession());
        QCOMPARE(state->authPhase(), AuthPhase::authenticated(QUuid::fromString(userId), "ada"));
        QVERIFY(!state->bootstrapStall());
        QVERIFY(stallChanges.count() >= 1);
        QCOMPARE(f.client.accessToken, std::optional<QString>("at-fresh"));
        QVERIFY(f.hasStoredSession());
    }

    // Closing the window mid-refresh is no failed restore.
    void cancelledMidRefreshKeepsItem()
    {
        AppFixture f;
        f.storeSession(stored());
        // The 4 s delay keeps the refresh open long enough for the cancel to land in the middle of
        // it.
        f.server.script("POST", "/auth/refresh", {refreshOk().after(4s)});
        auto state = f.makeState();
        LogCapture log("default");
        core::CancelToken cancel;
        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda needs a
        // name and must live until the coroutine ends; calling a temporary would leave dangling
        // captures.
        auto run = [&]() -> QCoro::Task<void> {
            co_await state->bootstrapSession(cancel);
            done = true;
        };
        auto task = run();
        // Cancelling before the server has seen the request would test a restore that never got as
        // far as the refresh.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("POST", "/auth/refresh"), 1, 10000);
        cancel.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // Neither signed in nor signed out: the phase is left as it was, and the kept item lets
        // the next start try again.
        QCOMPARE(state->authPhase(), AuthPhase::bootstrapping());
        QVERIFY(f.hasStoredSession());
        QVERIFY(bootstrapLines(log).filter(" FAILED: ").isEmpty());
    }

    void signOutWithUnreachableBackEnd()
    {
        AppFixture f;
        f.storeSession(stored());
        f.client.setTokens("at", "rt", 3600);
        // The server takes the request but holds its answer for 60 s, so sign-out can't depend on
        // hearing back.
        f.server.script("POST", "/auth/logout/cognito", {backend::Reply::empty(204).after(60s)});
        auto state = f.makeState();
        state->setAuthPhase(AuthPhase::authenticated(QUuid::fromString(userId), "ada"));
        state->setNavigation(AppNavigation::sample);
        state->setCurrentCloudSampleId(QUuid::createUuid());
        QElapsedTimer clock;
        clock.start();
        await(state->signOut(), 30000);
        QVERIFY(clock.elapsed() < 30000); // the 5 s limit, not the request's 60 s
        // The service is still told: local clean-up does not replace the request.
        QCOMPARE(f.server.count("POST", "/auth/logout/cognito"), 1);
        QCOMPARE(state->authPhase(), AuthPhase::unauthenticated());
        QCOMPARE(state->navigation(), AppNavigation::database);
        QVERIFY(!state->currentCloudSampleId());
        QVERIFY(!state->vm());
        QVERIFY(!f.hasStoredSession());
        QVERIFY(clientEmpty(f.client));
    }

    void signOutOrder()
    {
        AppFixture f;
        f.client.setTokens("at", "rt", 3600);
        f.server.script("POST", "/auth/logout/cognito", {backend::Reply::empty(204)});
        auto state = f.makeState();
        state->setAuthPhase(AuthPhase::authenticated(QUuid::fromString(userId), "ada"));
        state->setNavigation(AppNavigation::sample);
        const QUuid sample = QUuid::createUuid();
        state->setCurrentCloudSampleId(sample);
        state->setSampleChatPanelOpen(true);
        // Watched through QPointer because the state takes these stores over; the end of the test
        // checks that sign-out destroyed them.
        QPointer<ChatStore> userChat = new ChatStore(QUuid::fromString(userId), std::nullopt, state->chatEnvironment);
        QPointer<ChatStore> sampleChat = new ChatStore(QUuid::fromString(userId), sample, state->chatEnvironment);
        state->setChatStore(userChat);
        state->setSampleChatStores({{sample, sampleChat.data()}});
        state->setPendingEditVariantKey(QString("svs:1"));
        state->setSavingKeys({"svs:2"});
        VariantEdit edit;
        edit.variantKey = "svs:2";
        state->setEdits({{"svs:2", edit}});
        AnnotationJobStatus job;
        job.status = "running";
        state->setAnnotationJobStatus(job);
        state->setIsPollingAnnotation(true);
        state->setSvMarkerPopover(SVMarkerPopoverState{QUuid::createUuid(), {}, 10, 20});

        // Observers see the values of the moment: the navigation's still has the sample.
        std::optional<QUuid> sampleSeenByNavigation;
        // Sign-out resets the navigation before the sample id, so this handler must still find the
        // old id. Swapping those two steps would make it empty.
        connect(state.get(), &AppState::navigationChanged, this,
                [&] { sampleSeenByNavigation = state->currentCloudSampleId(); });
        AnimationHint phaseHint;
        connect(state.get(), &AppState::authPhaseChanged, this, [&] { phaseHint = state->animation(); });
        // The report list's poll has stopped when its replacement is announced.
        QPointer<ReportListViewModel> oldReports = state->reportListVM();
        QPointer<SampleListViewModel> oldSamples = state->sampleListVM();
        QPointer<IdeogramViewModel> oldIdeogram = state->ideogramVM();
        PublicCatalogStore *catalog = state->publicCatalog();
        // Short periods keep the old list's polling truly active while sign-out runs.
        oldReports->setPollPeriods({std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
        oldReports->startPolling(true);
        QVERIFY(oldReports->isPolling());
        // Starts empty so that a replacement that was never announced can be told apart from one
        // announced with polling stopped.
        std::optional<bool> pollingAtReplacement;
        connect(state.get(), &AppState::reportListVMChanged, this,
                [&] { pollingAtReplacement = oldReports && oldReports->isPolling(); });
        // Created after the set-up above, so the changes made while preparing the state are not
        // recorded.
        ChangeRecorder changes(state.get());
        await(state->signOut());
        QCOMPARE(pollingAtReplacement, std::optional<bool>(false));
        QVERIFY(state->reportListVM() && state->reportListVM() != oldReports.data());
        QVERIFY(state->sampleListVM() && state->sampleListVM() != oldSamples.data());
        // Waits because the old view models may be deleted only once the event loop runs again.
        QTRY_VERIFY(oldReports.isNull() && oldSamples.isNull() && oldIdeogram.isNull());
        QVERIFY(state->ideogramVM() && state->ideogramVM()->connectedSrc().isEmpty());
        QCOMPARE(state->publicCatalog(), catalog); // kept for the process

        // Some of these, such as userProfile and loadError, get no value from this test, yet their
        // signals are expected all the same.
        const QStringList resets = {"userProfile",     "chatStore",             "sampleChatStores",
                                    "sampleChatPanelOpen",   "navigation",
                                    "sampleInfo",      "sampleInfoSrc",   "currentCloudSampleId",  "isDashboardMode",
                                    "activeSampleVariantType", "hasBamTrack", "vm",
                                    "mcoolSrc",        "loadError",             "isLoading",
                                    "svCalls",         "extraKeys",             "defaultSortKey",
                                    "bedpeSrc",        "bedpeError",            "isBedpeLoading",  "ideogramVM",
                                    "sampleListVM",    "reportListVM"};
        // The step list in its order (observers may add their own changes between).
        qsizetype at = -1;
        for (const QString &name : resets) {
            // Each search starts just past the previous match: with "userProfile" found at 0,
            // "chatStore" is looked for from 1 on. A name that is missing or comes too early gives
            // -1 and fails the check that follows.
            const qsizetype i = changes.names.indexOf(name, at + 1);
            QVERIFY2(i > at, qPrintable(name));
            at = i;
        }
        // The phase must come last, so whoever reacts to it finds the old session's data already
        // cleared.
        QCOMPARE(changes.names.last(), QString("authPhase"));
        QCOMPARE(phaseHint, AnimationHint::easeInOut(0.35));
        QCOMPARE(sampleSeenByNavigation, std::optional<QUuid>(sample));
        QVERIFY(!state->sampleChatPanelOpen());
        QVERIFY(!state->pendingEditVariantKey());
        QVERIFY(state->savingKeys().isEmpty());
        QVERIFY(state->edits().empty());
        QVERIFY(!state->annotationJobStatus());
        QVERIFY(!state->isPollingAnnotation());
        QVERIFY(!state->svMarkerPopover());
        QVERIFY(!state->chatStore());
        QVERIFY(state->sampleChatStores().isEmpty());
        QTRY_VERIFY(userChat.isNull() && sampleChat.isNull());
    }

    // Work of the ended session publishes nothing afterwards.
    void sessionWorkStopsAtSignOut()
    {
        AppFixture f;
        f.client.setTokens("at", "rt", 3600);
        f.server.script("POST", "/auth/logout/cognito", {backend::Reply::empty(204)});
        // A complete, valid answer held for 2.5 s: without the sign-out it would be loaded, so it
        // tests whether a late result is dropped.
        f.server.script("GET", "/info",
                        {backend::Reply::json(compactJson({{"resolutions", QJsonArray{100000}},
                                                           {"chromosomes", QJsonArray{"chr1"}},
                                                           {"chromsizes", QJsonObject{{"chr1", 1000000}}}}))
                             .after(2500ms)});
        auto state = f.makeState();
        // Both tokens are taken while the session lives, since sign-out has to cancel the ones
        // already handed out to running work.
        const core::CancelToken poll = state->annotationPollTask.renew();
        const core::CancelToken other = state->sessionToken();
        bool loadDone = false;
        auto load = [&]() -> QCoro::Task<void> {
            co_await state->loadSource("s3://bucket/a.mcool");
            loadDone = true;
        };
        auto running = load();
        // Ensures the load is waiting on the server, and so really in progress, before the session
        // ends.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("GET", "/info"), 1, 10000);
        QCOMPARE(state->genomeLoadPhase(), AppState::GenomeLoadPhase::connecting);
        // Kept for comparison: sign-out must raise the epoch, so the old load can be told from
        // whatever comes after it.
        const qint64 epoch = state->genomeLoadEpoch();

        await(state->signOut());
        QVERIFY(poll.isCancelled());
        QVERIFY(other.isCancelled());
        // Checked before waiting for the load to finish: sign-out itself resets the loading state
        // and doesn't leave that to the cancelled work.
        QVERIFY(!state->isLoading());
        QCOMPARE(state->genomeLoadPhase(), AppState::GenomeLoadPhase::idle);
        QVERIFY(!state->genomeLoadStartedAt());
        QVERIFY(state->genomeLoadEpoch() > epoch);
        // The cancelled load must still return. Only after that do the checks below show that it
        // left neither a result nor an error behind.
        QTRY_VERIFY_WITH_TIMEOUT(loadDone, 10000);
        QVERIFY(!state->vm());
        QVERIFY(!state->loadError());
        QCOMPARE(state->genomeLoadPhase(), AppState::GenomeLoadPhase::idle);
        // The next session's tasks run.
        QVERIFY(!state->sessionToken().isCancelled());
    }
};

// ChangeRecorder and SessionTest declare Q_OBJECT in a .cpp file, so the generated moc code has to
// be included here, after both classes.
KESTRINE_TEST(SessionTest)
#include "tst_Session.moc"
