/*
 * Checks the status bar's row: the coloured dot, the sidecar's state, and the figures or error of
 * the latest tile fetch. The static functions that choose colour and wording are tested from
 * tables, without a running sidecar. The other tests connect a bar to a SidecarManager that probes
 * a local back end and to a StatsSource, then compare the whole text after each change. Those
 * tests first wait for the manager to leave its starting state before they expect a settled dot
 * and text.
 */
#include "Await.h"
#include "Backend.h"
#include "TestMain.h"

#include "dataservice/SidecarStatusBar.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Mode = SidecarManager::Mode;
using State = SidecarManager::State;
using Dot = SidecarStatusBar::DotColor;

namespace {

// Stands in for the view model: the members the bar follows.
class StatsSource : public QObject {
    Q_OBJECT
public:
    const std::optional<TileFetchStats> &tileStats() const { return stats; }
    const std::optional<QString> &tileFetchError() const { return error; }
    // The value is stored before the signal goes out, so a slot that reads tileStats() in response
    // gets the new one. fail() keeps the same order.
    void publish(std::optional<TileFetchStats> s)
    {
        stats = std::move(s);
        emit tileStatsChanged();
    }
    void fail(std::optional<QString> e)
    {
        error = std::move(e);
        emit tileFetchErrorChanged();
    }
    // The two are independent: an error doesn't clear the statistics, so both can be set at once
    // and the bar has to choose.
    std::optional<TileFetchStats> stats;
    std::optional<QString> error;

signals:
    void tileStatsChanged();
    void tileFetchErrorChanged();
};

TileFetchStats fetch(qint64 fetchMs, bool remote, std::optional<qint64> serverMs = std::nullopt)
{
    TileFetchStats s;
    s.resolution = 5'000;
    s.fetchMs = fetchMs;
    // Shown as 1.1 MB, since 1,200,000 / 1,048,576 = 1.14. The rate counts in millions of bytes
    // instead: 1,200,000 bytes in 120 ms are 10.0 MB/s.
    s.totalBytes = 1'200'000;
    s.isRemote = remote;
    s.serverMs = serverMs;
    return s;
}

// These modes are only passed to the static functions by the tables; no manager is started from
// them.
const Mode development = Mode::development("/usr/bin/python3", "/opt/sidecar");
const Mode bundled = Mode::bundled("/opt/app/Outrigger");
const Mode cloud = Mode::cloud(QUrl("https://sc.example/v1"));

} // namespace

// The macro has to stand outside any namespace, so it follows the unnamed one.
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(State)

class SidecarStatusBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // A cloud sidecar on the local back end whose health answers `status`.
    std::unique_ptr<SidecarManager> cloudManager(backend::Server &server, int status,
                                                 std::chrono::milliseconds probeInterval = 1ms)
    {
        // The path must match the manager's base URL below, which ends in /v1. Any status but 200
        // is answered with an empty body.
        server.script("GET", "/v1/health",
                      {status == 200 ? backend::Reply::json(R"({"status":"ok"})") : backend::Reply::empty(status)});
        SidecarOptions options;
        // An empty environment and a temporary directory keep the variables and files of the
        // machine running the test out of the result.
        options.environment = QProcessEnvironment();
        options.appDir = m_dir->path();
        options.logDir = m_dir->path();
        options.secret = {};
        options.cloudProbeInterval = probeInterval;
        return std::make_unique<SidecarManager>(Mode::cloud(QUrl(server.baseUrl().toString() + "/v1")), options);
    }

private slots:
    // Qt Test calls this before each test function and each data row, so every run has its own
    // directory. A test's manager is a local variable and is gone before cleanup() deletes the
    // directory.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_dir.reset(); }

    void sidecarPart_data()
    {
        // The mode changes the colour only when ready: green for a local sidecar, blue for the
        // cloud. Yellow and red mean the same in every mode.
        QTest::addColumn<State>("state");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<Dot>("dot");
        QTest::addColumn<QString>("text");
        QTest::newRow("starting, development") << State::starting() << development << Dot::yellow
                                               << QString::fromUtf8("sidecar starting\u2026");
        QTest::newRow("starting, cloud") << State::starting() << cloud << Dot::yellow
                                         << QString::fromUtf8("connecting to cloud\u2026");
        QTest::newRow("ready, bundled") << State::ready() << bundled << Dot::green << "sidecar ready";
        QTest::newRow("ready, development") << State::ready() << development << Dot::green << "sidecar ready";
        QTest::newRow("ready, cloud") << State::ready() << cloud << Dot::blue << "cloud sidecar ready";
        // The expected text is spelled out rather than built from notFoundMessage, so a change to
        // that constant shows up here.
        QTest::newRow("failed, development")
            << State::failed(SidecarManager::notFoundMessage) << development << Dot::red
            << "sidecar failed: No sidecar found. Set PLEXAR_SIDECAR_DIR for development.";
        QTest::newRow("failed, cloud") << State::failed("down") << cloud << Dot::red << "sidecar failed: down";
    }
    void sidecarPart()
    {
        QFETCH(State, state);
        QFETCH(Mode, mode);
        QTEST(SidecarStatusBar::dotColor(state, mode), "dot");
        QTEST(SidecarStatusBar::statusText(state, mode), "text");
    }

    void statsItems_data()
    {
        // A separator comes before each figure, the first included, because the list is appended
        // to the sidecar's text. A rate needs a remote source and a fetch longer than 50 ms.
        QTest::addColumn<TileFetchStats>("stats");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QStringList>("items");
        // 1,200,000 bytes: "1.1 MB"; over 120 ms, 10.0 MB/s.
        QTest::newRow("remote, local mode") << fetch(120, true) << development
                                            << QStringList{"·", "5 kb", "·", "120 ms", "·", "1.1 MB", "·", "10.0 MB/s"};
        QTest::newRow("50 ms: no rate") << fetch(50, true) << development
                                        << QStringList{"·", "5 kb", "·", "50 ms", "·", "1.1 MB"};
        QTest::newRow("not remote: no rate") << fetch(500, false) << bundled
                                             << QStringList{"·", "5 kb", "·", "500 ms", "·", "1.1 MB"};
        // The net time is the remainder, 120 - 30 = 90 ms. The rate still uses the full 120 ms;
        // over 90 ms it would be 13.3 MB/s.
        QTest::newRow("cloud with server time")
            << fetch(120, true, 30) << cloud
            << QStringList{"·", "5 kb", "·", "srvr 30ms", "·", "net 90ms", "·", "1.1 MB", "·", "10.0 MB/s"};
        // The difference is not held at zero: 20 - 25 is shown as -5.
        QTest::newRow("cloud, server slower than the client")
            << fetch(20, false, 25) << cloud << QStringList{"·", "5 kb", "·", "srvr 25ms", "·", "net -5ms", "·", "1.1 MB"};
        QTest::newRow("cloud without server time") << fetch(120, false) << cloud
                                                   << QStringList{"·", "5 kb", "·", "120 ms", "·", "1.1 MB"};
        // The split into server and net time needs both cloud mode and a server time; otherwise
        // the total is shown.
        QTest::newRow("server time outside cloud mode") << fetch(120, false, 30) << development
                                                        << QStringList{"·", "5 kb", "·", "120 ms", "·", "1.1 MB"};
    }
    void statsItems()
    {
        QFETCH(TileFetchStats, stats);
        QFETCH(Mode, mode);
        QTEST(SidecarStatusBar::statsItems(stats, mode), "items");
    }

    void rowFollowsTheManagerAndTheStatistics()
    {
        // Locals are destroyed in reverse order, so the bar goes before the source and manager it
        // was given pointers to, and the server goes last.
        backend::Server server;
        auto manager = cloudManager(server, 200);
        StatsSource source;
        SidecarStatusBar bar(manager.get());
        bar.setViewModel(&source);
        QCOMPARE(bar.shownDot(), Dot::yellow);
        QCOMPARE(bar.text(), QString::fromUtf8("connecting to cloud\u2026"));

        QVERIFY(testsupport::spinUntil([&] { return manager->state().kind != State::Kind::starting; }));
        QCOMPARE(bar.shownDot(), Dot::blue);
        QCOMPARE(bar.text(), "cloud sidecar ready"); // no fetch yet: no statistics

        source.publish(fetch(120, true, 30));
        QCOMPARE(bar.text(), "cloud sidecar ready · 5 kb · srvr 30ms · net 90ms · 1.1 MB · 10.0 MB/s");
        source.publish(fetch(40, false));
        QCOMPARE(bar.text(), "cloud sidecar ready · 5 kb · 40 ms · 1.1 MB");

        // The type must be named, as it can't be deduced from nullptr.
        bar.setViewModel<StatsSource>(nullptr);
        QCOMPARE(bar.text(), "cloud sidecar ready");
        source.publish(fetch(120, true)); // no longer followed
        QCOMPARE(bar.text(), "cloud sidecar ready");
    }

    // A failed fetch takes the place of the statistics of the fetch before it,
    // until the next tiles come.
    void failedFetchShowsItsError()
    {
        backend::Server server;
        auto manager = cloudManager(server, 200);
        QVERIFY(testsupport::spinUntil([&] { return manager->state().kind != State::Kind::starting; }));
        StatsSource source;
        // Both values are set before the bar exists, so setViewModel has to read the current state
        // and not just wait for the next signal.
        source.publish(fetch(40, false));
        source.fail(QStringLiteral("Sidecar returned HTTP 503: busy"));
        SidecarStatusBar bar(manager.get());
        bar.setViewModel(&source);
        QCOMPARE(bar.text(), "cloud sidecar ready · contact map could not be loaded: Sidecar returned HTTP 503: busy");
        QCOMPARE(bar.shownDot(), Dot::blue); // the sidecar itself is fine
        // The source still holds the earlier statistics, so clearing the error brings them back
        // without a new fetch.
        source.fail(std::nullopt);
        QCOMPARE(bar.text(), "cloud sidecar ready · 5 kb · 40 ms · 1.1 MB");
        // Detaching must drop an error as well as statistics.
        source.fail(QStringLiteral("timed out"));
        bar.setViewModel<StatsSource>(nullptr);
        QCOMPARE(bar.text(), "cloud sidecar ready");
    }

    void failedSidecarShowsItsMessage()
    {
        backend::Server server;
        auto manager = cloudManager(server, 503);
        SidecarStatusBar bar(manager.get());
        QVERIFY(testsupport::spinUntil([&] { return manager->state().kind != State::Kind::starting; }));
        QCOMPARE(bar.shownDot(), Dot::red);
        // The message says 60 s even though the probes here are set 1 ms apart.
        QCOMPARE(bar.text(), "sidecar failed: Sidecar did not become ready within 60 s.");
    }
};

KESTRINE_TEST(SidecarStatusBarTest)
#include "tst_SidecarStatusBar.moc"
