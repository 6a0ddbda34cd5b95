/*
 * Runs AppState's coroutines against the fixture's local server and compares the published phases,
 * the resulting state and the requests that went out. A typical load test builds the fixture,
 * signs in, sets the answer for GET /info, makes the state and then awaits loadSource;
 * resolveSource is also tested on its own. A fake open panel stands in for the file dialog during
 * path resolution, while one test drives the real dialog through its widgets. The phase recorder
 * must be connected before the load it watches, because it sees only the changes that follow.
 */
#include "AppFixture.h"
#include "Await.h"
#include "Demo.h"
#include "TestMain.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using testsupport::await;
using Phase = AppState::GenomeLoadPhase;

Q_DECLARE_METATYPE(AppState::GenomeLoadPhase)

namespace {

// The defaults describe a file that loads. Tests change one part at a time, for example passing an
// empty resolutions array to provoke the empty-metadata error.
QJsonObject infoJson(QJsonArray resolutions = {50000, 100000}, QJsonArray normalizations = {"raw", "weight"})
{
    return {{"resolutions", resolutions},
            {"chromosomes", QJsonArray{"chr1", "chr2"}},
            {"assembly", "hg38"},
            {"chromsizes", QJsonObject{{"chr1", 248956422}, {"chr2", 242193529}}},
            {"normalizations", normalizations}};
}

// The delay decides which phases a load shows: an answer after 300 ms goes from connecting
// straight to initializing, one after 2600 ms passes through fetchingMetadata first.
backend::Reply info(std::chrono::milliseconds delay = 0ms)
{
    return backend::Reply::json(compactJson(infoJson())).after(delay);
}

// The phases of the load in the order they were published.
QList<Phase> phasesOf(AppState &state, QObject *context, QList<Phase> &out)
{
    // The handler appends to the caller's list by reference, so that list must stay alive while
    // phases can still change. A phase published twice would appear as two entries, which makes
    // the exact comparisons in the tests sensitive to stray signals.
    QObject::connect(&state, &AppState::genomeLoadPhaseChanged, context,
                     [&] { out << state.genomeLoadPhase(); });
    return out;
}

// Three bytes are enough, because the metadata comes from the server's prepared answer and path
// resolution only needs a file it can read.
void makeFile(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("HDF");
}

// An open panel that records what it was asked and answers as told.
struct FakePanel {
    QList<AppState::OpenPanelRequest> asked;
    // Empty stands for a cancelled panel and is the default, so a test that sets no answer also
    // sees any unexpected prompt end in failure.
    std::optional<QUrl> answer;

    // The hook keeps a pointer to this object and reads the answer when it is called. A test can
    // therefore change the answer between two requests, and the panel must outlive any call of the
    // hook.
    AppState::OpenPanel hook()
    {
        return [this](AppState::OpenPanelRequest r) -> QCoro::Task<std::optional<QUrl>> {
            asked << r;
            co_return answer;
        };
    }
};

} // namespace

// Resolving and loading contact-map sources against the local back end.
class SourceLoadingTest : public QObject {
    Q_OBJECT
private slots:
    void quickLoadNeverFetchingMetadata()
    {
        AppFixture f;
        f.signIn();
        f.server.script("GET", "/info", {info(300ms)});
        auto state = f.makeState();
        QList<Phase> phases;
        phasesOf(*state, this, phases);
        QSignalSpy loading(state.get(), &AppState::isLoadingChanged);
        await(state->loadSource("s3://bucket/a.mcool"));
        QCOMPARE(phases, (QList<Phase>{Phase::connecting, Phase::initializing, Phase::idle}));
        QVERIFY(state->vm());
        QCOMPARE(state->vm()->src(), QString("s3://bucket/a.mcool"));
        QCOMPARE(state->mcoolSrc(), std::optional<QString>("s3://bucket/a.mcool"));
        QCOMPARE(state->genomeLoadLastSrc(), std::optional<QString>("s3://bucket/a.mcool"));
        QCOMPARE(state->recentSources(), QStringList{"s3://bucket/a.mcool"});
        QVERIFY(!state->isLoading());
        QVERIFY(!state->genomeLoadStartedAt());
        // One change switches loading on and one switches it off; a higher count would mean the
        // flag flickered during the load.
        QCOMPARE(loading.count(), 2);
        const auto requests = f.server.requests("GET", "/info");
        QCOMPARE(requests[0].queryValue("src"), std::optional<QString>("s3://bucket/a.mcool"));
        // An ordinary load leaves the refresh parameter out. restartLoading is the call that sends
        // refresh=1, as a later test checks.
        QVERIFY(!requests[0].queryValue("refresh"));
    }

    void slowLoadShowsEveryPhase()
    {
        AppFixture f;
        f.signIn();
        f.server.script("GET", "/info", {info(2600ms)});
        auto state = f.makeState();
        QList<Phase> phases;
        phasesOf(*state, this, phases);
        // These values have to be sampled inside the signal handler: once the await returns, the
        // load is idle again and its start time has been cleared.
        bool startedWhileFetching = false;
        connect(state.get(), &AppState::genomeLoadPhaseChanged, this, [&] {
            if (state->genomeLoadPhase() == Phase::fetchingMetadata)
                startedWhileFetching = state->isLoading() && state->genomeLoadStartedAt().has_value();
        });
        await(state->loadSource("s3://bucket/a.mcool"));
        QCOMPARE(phases, (QList<Phase>{Phase::connecting, Phase::fetchingMetadata, Phase::initializing,
                                       Phase::idle}));
        QVERIFY(startedWhileFetching);
        QVERIFY(state->vm());
    }

    // The first load answers last: the second's model stays, and the first's
    // watchdog (waking after the second ended) changes nothing.
    void newerLoadWins()
    {
        AppFixture f;
        f.signIn();
        // The two loads overlap, so the answer is chosen by source and not by order of arrival.
        // The first waits 2600 ms and the second 100 ms, which makes the older answer arrive last.
        f.server.route("GET", "/info", [](const backend::Request &r) {
            return r.queryValue("src") == QStringLiteral("s3://first") ? info(2600ms) : info(100ms);
        });
        auto state = f.makeState();
        bool firstDone = false;
        // The lambda needs a name because its coroutine still uses the captures after it suspends;
        // a temporary closure would be gone by then.
        auto first = [&]() -> QCoro::Task<void> {
            co_await state->loadSource("s3://first");
            firstDone = true;
        };
        auto running = first();
        // Waiting for the request proves that the first load is under way before the second
        // begins. The recorder is attached after this point, so the first load's own connecting
        // phase is not in the list.
        QTRY_COMPARE_WITH_TIMEOUT(f.server.count("GET", "/info"), 1, 10000);
        QList<Phase> phases;
        phasesOf(*state, this, phases);
        await(state->loadSource("s3://second"));
        QCOMPARE(state->vm()->src(), QString("s3://second"));
        // The late answer has to be in before the checks are repeated, otherwise they would pass
        // without testing the overtaken load at all.
        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 10000);
        QCOMPARE(state->vm()->src(), QString("s3://second"));
        // Exactly one sequence is expected. A late fetchingMetadata or a second idle from the
        // first load would make the list longer.
        QCOMPARE(phases, (QList<Phase>{Phase::connecting, Phase::initializing, Phase::idle}));
        QVERIFY(!state->isLoading());
        QVERIFY(!state->loadError());
        QCOMPARE(state->mcoolSrc(), std::optional<QString>("s3://second"));
        QCOMPARE(state->recentSources(), QStringList{"s3://second"});
    }

    void failureAndEmptyMetadataKeepTheModel_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // This row fails on the status, and its message carries the code and the raw body. The
        // other two rows answer 200 with valid JSON and fail because a needed list is empty.
        QTest::newRow("http error") << 500 << QByteArray("{\"detail\":\"boom\"}")
                                    << "Sidecar returned HTTP 500: {\"detail\":\"boom\"}";
        QTest::newRow("no resolutions") << 200 << compactJson(infoJson({}))
                                        << "File has no chromosomes or resolutions.";
        // Starting from the working reply and emptying one array makes sure the row fails for that
        // reason alone.
        QJsonObject noChromosomes = infoJson();
        noChromosomes.insert("chromosomes", QJsonArray());
        QTest::newRow("no chromosomes") << 200 << compactJson(noChromosomes)
                                        << "File has no chromosomes or resolutions.";
    }
    void failureAndEmptyMetadataKeepTheModel()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        AppFixture f;
        f.signIn();
        // The good source always succeeds, so there is a model to keep before the failure and a
        // way to load successfully after it.
        f.server.route("GET", "/info", [=](const backend::Request &r) {
            return r.queryValue("src") == QStringLiteral("s3://good") ? info()
                                                                        : backend::Reply::json(body, status);
        });
        auto state = f.makeState();
        await(state->loadSource("s3://good"));
        // A QPointer turns null when its object is deleted, so the later comparison shows that the
        // very same model survived, not a new one at a reused address.
        QPointer<MultiRegionViewModel> old = state->vm();
        QVERIFY(old);
        await(state->loadSource("s3://bad"));
        QCOMPARE(state->loadError(), std::optional<QString>(error));
        QCOMPARE(state->vm(), old.data());
        QCOMPARE(state->mcoolSrc(), std::optional<QString>("s3://good"));
        // The last attempted source moves on to the failed one, which is what a restart needs,
        // while the current source and the recent list keep the last success.
        QCOMPARE(state->genomeLoadLastSrc(), std::optional<QString>("s3://bad"));
        QCOMPARE(state->recentSources(), QStringList{"s3://good"});
        QCOMPARE(state->genomeLoadPhase(), Phase::idle);
        QVERIFY(!state->isLoading());
        // The next load starts clean.
        await(state->loadSource("s3://good"));
        QVERIFY(!state->loadError());
    }

    void matrixModeFromPreference_data()
    {
        QTest::addColumn<QJsonArray>("normalizations");
        QTest::addColumn<MatrixMode>("expected");
        // ice is tried with a file that lists weight, and oeSnr with one that lists only raw. In
        // both rows the new model has to come up in the preferred mode.
        QTest::newRow("balanced") << QJsonArray{"raw", "weight"} << MatrixMode::ice;
        QTest::newRow("observed/expected") << QJsonArray{"raw"} << MatrixMode::oeSnr;
    }
    void matrixModeFromPreference()
    {
        QFETCH(QJsonArray, normalizations);
        QFETCH(MatrixMode, expected);
        AppFixture f;
        f.signIn();
        f.server.script("GET", "/info", {backend::Reply::json(compactJson(infoJson({50000}, normalizations)))});
        auto state = f.makeState();
        // The preference has to be in place before the load, since the check is on the mode in
        // which the new model starts.
        state->preferredMatrixMode = expected;
        await(state->loadSource("s3://bucket/a.mcool"));
        QCOMPARE(state->vm()->matrixMode(), expected);
    }

    // A local path goes out as the file server's loopback address; the state
    // keeps the path. A path that merely begins with "http" is local too.
    void localPathSendsLoopbackAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "sample.mcool";
        QTest::newRow("begins with http") << "httpd-data.mcool";
    }
    void localPathSendsLoopbackAddress()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        makeFile(path);
        AppFixture f;
        f.signIn();
        f.server.script("GET", "/info", {info()});
        auto state = f.makeState();
        // The source is given as a bare file name, so it can be found only while the temporary
        // directory is the current one.
        QDir::setCurrent(dir.path());
        await(state->loadSource(name));
        // A missing parameter becomes an empty string, which fails the pattern below with a
        // readable message.
        const QString sent = f.server.requests("GET", "/info")[0].queryValue("src").value_or(QString());
        // The address has any port and a path of exactly 32 lowercase hex digits, so the file's
        // name does not appear in it.
        QVERIFY2(QRegularExpression("^http://127\\.0\\.0\\.1:\\d+/[0-9a-f]{32}$").match(sent).hasMatch(),
                 qPrintable(sent));
        QCOMPARE(state->vm()->src(), sent);
        QCOMPARE(state->mcoolSrc(), std::optional<QString>(name));
        QCOMPARE(state->recentSources(), QStringList{name});
    }

    void remoteSourcesPassUnchanged_data()
    {
        QTest::addColumn<QString>("src");
        // The file need not exist: a remote source is handed on without a local lookup and without
        // asking for access.
        QTest::newRow("s3") << "s3://bucket/missing.mcool";
        QTest::newRow("https") << "https://example.org/a.mcool";
        QTest::newRow("http") << "http://example.org/a.mcool";
    }
    void remoteSourcesPassUnchanged()
    {
        QFETCH(QString, src);
        AppFixture f;
        f.signIn();
        f.server.script("GET", "/info", {info()});
        auto state = f.makeState();
        FakePanel panel;
        state->setOpenPanel(panel.hook());
        QCOMPARE(await(state->resolveSource(src)), std::optional<QString>(src));
        await(state->loadSource(src));
        QCOMPARE(f.server.requests("GET", "/info")[0].queryValue("src"), std::optional<QString>(src));
        QVERIFY(panel.asked.isEmpty());
    }

    void tildeExpandsToHome()
    {
        QTemporaryDir home;
        makeFile(home.filePath("a.mcool"));
        // The environment belongs to the whole process, so the old value is kept and put back
        // after the one call that needs the temporary home.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        AppFixture f;
        f.signIn();
        auto state = f.makeState();
        FakePanel panel;
        state->setOpenPanel(panel.hook());
        const auto resolved = await(state->resolveSource("~/a.mcool"));
        // Restored before the comparisons, because a failing QCOMPARE leaves the function at once
        // and would leave the later tests with a home directory that has been deleted.
        qputenv("HOME", oldHome);
        QCOMPARE(resolved, std::optional<QString>(home.filePath("a.mcool")));
        QVERIFY(panel.asked.isEmpty());
    }

    // The grant is asked once, remembered, and asked again once its file is gone.
    void accessGrantRemembered()
    {
        QTemporaryDir dir;
        const QString asked = dir.filePath("data/sample.mcool"); // does not exist
        const QString picked = dir.filePath("elsewhere.mcool");
        makeFile(picked);
        AppFixture f;
        f.signIn();
        auto state = f.makeState();
        FakePanel panel;
        panel.answer = QUrl::fromLocalFile(picked);
        state->setOpenPanel(panel.hook());

        // The picked file may have another name and folder than the one asked for: elsewhere.mcool
        // is accepted in place of sample.mcool.
        QCOMPARE(await(state->resolveSource(asked)), std::optional<QString>(picked));
        QCOMPARE(panel.asked.size(), 1);
        // This refers into the list, so it must not be used once another request has been
        // appended.
        const AppState::OpenPanelRequest &r = panel.asked[0];
        QCOMPARE(r.title, QString("Locate sample.mcool"));
        QCOMPARE(r.message,
                 QString("The app needs your permission to access \"sample.mcool\". Please select it to continue."));
        QCOMPARE(r.prompt, QString("Open"));
        // The panel is pointed at the parent of the requested path, even though that folder does
        // not exist here.
        QCOMPARE(r.directory, dir.filePath("data"));
        QVERIFY(r.nameFilters.isEmpty()); // no known type for .mcool: any file

        // The same path again gives the remembered file, and the request count stays at 1.
        QCOMPARE(await(state->resolveSource(asked)), std::optional<QString>(picked));
        QCOMPARE(panel.asked.size(), 1);

        // Deleting the picked file makes the remembered path useless, so the next call has to
        // prompt again and takes the new answer.
        QVERIFY(QFile::remove(picked));
        const QString again = dir.filePath("again.mcool");
        makeFile(again);
        panel.answer = QUrl::fromLocalFile(again);
        QCOMPARE(await(state->resolveSource(asked)), std::optional<QString>(again));
        QCOMPARE(panel.asked.size(), 2);
        // The panel names the file asked for, not the remembered one.
        QCOMPARE(panel.asked[1].title, QString("Locate sample.mcool"));
    }

    void knownTypeFiltersThePanel()
    {
        QTemporaryDir dir;
        AppFixture f;
        f.signIn();
        auto state = f.makeState();
        FakePanel panel;
        state->setOpenPanel(panel.hook());
        // The file is never created, which is what brings up the panel. The result is ignored
        // because the unanswered panel counts as cancelled.
        await(state->resolveSource(dir.filePath("notes.txt")));
        QCOMPARE(panel.asked.size(), 1);
        QCOMPARE(panel.asked[0].nameFilters.size(), 1);
        QVERIFY(panel.asked[0].nameFilters[0].contains("*.txt"));
    }

    void folderIsNotReadable()
    {
        QTemporaryDir dir;
        AppFixture f;
        f.signIn();
        auto state = f.makeState();
        FakePanel panel;
        state->setOpenPanel(panel.hook());
        QVERIFY(!await(state->resolveSource(dir.path())));
        // The folder exists, yet the panel was asked once, so existence alone is not enough for a
        // path to be accepted.
        QCOMPARE(panel.asked.size(), 1);
    }

    void cancelledPanelSetsError()
    {
        AppFixture f;
        f.signIn();
        auto state = f.makeState();
        FakePanel panel;
        state->setOpenPanel(panel.hook());
        QVERIFY(!await(state->resolveSource("/nowhere/sample.mcool")));
        QCOMPARE(state->loadError(), std::optional<QString>("Access to \"sample.mcool\" was cancelled."));
        // A cancelled request must leave no remembered path behind.
        QVERIFY(state->resolvedAccessPaths.isEmpty());
    }

    // devcloud's two demo sources: one slow to answer, one without resolutions.
    void demoSources()
    {
        AppFixture f;
        f.signIn();
        backend::installGenomeRoutes(f.server);
        auto state = f.makeState();
        QList<Phase> phases;
        phasesOf(*state, this, phases);
        await(state->loadSource("s3://demo/slow.mcool"));
        QCOMPARE(phases, (QList<Phase>{Phase::connecting, Phase::fetchingMetadata, Phase::initializing,
                                       Phase::idle}));
        QCOMPARE(state->vm()->src(), QString("s3://demo/slow.mcool"));
        // Loaded second on purpose, so that the failure has the slow source's model to leave in
        // place.
        await(state->loadSource("s3://demo/empty.mcool"));
        QCOMPARE(state->loadError(), std::optional<QString>("File has no chromosomes or resolutions."));
        QCOMPARE(state->vm()->src(), QString("s3://demo/slow.mcool"));
    }

    // The application's panel: texts as asked, the message as plain text on top.
    void openPanelShowsRequest()
    {
        QTemporaryDir dir;
        const QString picked = dir.filePath("x.txt");
        makeFile(picked);
        // The tags are there to show up as typed: a label that detected rich text by itself would
        // turn x bold and drop them.
        AppState::OpenPanelRequest request{"Locate <b>x</b>.txt", "The app needs <b>x</b>", "Open", dir.path(),
                                           {"Text (*.txt)"}};
        // The outer optional tells whether the panel has finished, the inner one whether a file
        // was picked. After a cancel the outer one is set and the inner one is empty.
        std::optional<std::optional<QUrl>> result;
        auto run = [&]() -> QCoro::Task<void> { result = co_await AppState::showOpenPanel(request); };
        // The task is kept and not awaited, because the test itself has to operate the dialog
        // before the coroutine can finish.
        auto task = run();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) != nullptr);
        QCOMPARE(dialog->windowTitle(), request.title);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // The widget lookups below depend on this: a native dialog would not offer its label and
        // buttons as child widgets.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
        QCOMPARE(dialog->nameFilters(), request.nameFilters);
        auto *message = dialog->findChild<QLabel *>("openPanelMessage");
        QVERIFY(message);
        QCOMPARE(message->text(), request.message);
        QCOMPARE(message->textFormat(), Qt::PlainText);
        auto *box = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(box);
        QCOMPARE(box->button(QDialogButtonBox::Open) ? box->button(QDialogButtonBox::Open)->text()
                                                     : box->buttons().first()->text(),
                 QString("Open"));
        // Both positions are relative to the parent widget, so they can be compared because the
        // label and the button box share the dialog as parent.
        QVERIFY(message->geometry().top() < box->geometry().top());

        dialog->selectFile(picked);
        // The call is virtual, so QFileDialog's own handling of the selected file still runs when
        // it is made through the base class.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, std::optional<QUrl>(QUrl::fromLocalFile(picked)));

        // Cleared so that the wait below cannot be satisfied by the result of the first run.
        result.reset();
        auto again = run();
        QTRY_VERIFY((dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) != nullptr);
        dialog->reject();
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->has_value());
    }

    void restartWithoutPreviousLoadDoesNothing()
    {
        AppFixture f;
        f.signIn();
        f.server.script("GET", "/info", {info()});
        auto state = f.makeState();
        state->restartLoading();
        QVERIFY(!state->isLoading());
        // An epoch still at 0, together with no request, shows that no load was even begun.
        QCOMPARE(state->genomeLoadEpoch(), 0);
        QCOMPARE(f.server.count("GET", "/info"), 0);
    }

    void restartRunsLastLoadWithRefresh()
    {
        AppFixture f;
        f.signIn();
        // The first request fails and the second succeeds, so a model can only come from the
        // restart.
        f.server.script("GET", "/info", {backend::Reply::json("{}", 500), info()});
        auto state = f.makeState();
        await(state->loadSource("s3://bucket/a.mcool"));
        QVERIFY(state->loadError());
        state->restartLoading();
        // restartLoading gives nothing to await, so the test polls. The failed load left no model,
        // which makes a non-null one a sure sign that the restart finished.
        QTRY_VERIFY_WITH_TIMEOUT(state->vm() != nullptr, 20000);
        const auto requests = f.server.requests("GET", "/info");
        // The last request is the restarted one. Its source must come from the last attempt, since
        // a failed load does not set the current source.
        QCOMPARE(requests.back().queryValue("src"), std::optional<QString>("s3://bucket/a.mcool"));
        QCOMPARE(requests.back().queryValue("refresh"), std::optional<QString>("1"));
        QVERIFY(!state->loadError());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
KESTRINE_TEST(SourceLoadingTest)
#include "tst_SourceLoading.moc"
