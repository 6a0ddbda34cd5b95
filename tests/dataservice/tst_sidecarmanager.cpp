// The sidecar manager against real processes (the test sidecar, the Outrigger
// launcher) and the local back end standing in for a sidecar's health endpoint.

#include "TestMain.h"

#include "Await.h"
#include "Backend.h"
#include "core/Settings.h"
#include "dataservice/SidecarManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using Kind = SidecarManager::State::Kind;
using ModeKind = SidecarManager::Mode::Kind;

namespace {

const QString testSidecar = QStringLiteral(KESTRINE_TEST_SIDECAR);
const QString testApp = QStringLiteral(KESTRINE_TEST_APP);
const QString outrigger = QStringLiteral(KESTRINE_OUTRIGGER);

// The system picks the port and the probing socket closes on return, so the port is free when
// handed out but nothing reserves it. Callers use it at once, either to start a sidecar there or
// to have an address where nobody listens.
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 asks the system for an unused port; serverPort() then tells which one it chose.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Options that touch nothing of the machine's: no Keychain, a private log
// directory, short sleeps, and no AWS variables or test settings inherited.
SidecarOptions testOptions(quint16 port, const QString &logDir)
{
    SidecarOptions options;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing variables from env inside the loop does not
    // disturb the iteration.
    for (const QString &name : env.keys())
        if (name.startsWith(u"AWS_") || name.startsWith(u"KESTRINE_TEST_") ||
            name.startsWith(u"PLEXAR_"))
            env.remove(name);
    options.environment = env;
    options.appDir = logDir; // holds no Pontoon unless a test makes one
    options.logDir = logDir;
    // An empty function means no secret is supplied. childEnvironment() assigns a real one for the
    // rows that need it.
    options.secret = {};
    options.localPort = port;
    // The readiness waits are counted in probes, so short sleeps make the rows that give up finish
    // quickly without changing how many probes are sent.
    options.localProbeInterval = 5ms;
    options.cloudProbeInterval = 5ms;
    // The probes are judged by their answers: limits a loaded machine does
    // not run out before a probe has reached the server (their own test sets
    // short ones).
    options.localProbeRequestLimit = 10s;
    options.localProbeLimit = 10s;
    return options;
}

// Waits until the manager leaves the starting state. True means ready or failed alike, so callers
// compare the state afterwards; false means the time ran out while it was still starting.
bool settle(const SidecarManager &manager, int timeoutMs = 15000)
{
    return testsupport::spinUntil([&] { return manager.state().kind != Kind::starting; },
                                  timeoutMs);
}

// A file that is missing or cannot be opened reads as empty, which lets the polling callers ask
// for the log before the child has created it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The JSON line the test sidecar writes first to its output.
QJsonObject report(const QString &logPath)
{
    QJsonObject out;
    // The log may be missing or hold half a line at first. Both parse to an empty object, so the
    // loop tries again until the first line is complete JSON. If the time runs out the empty
    // object is returned and the caller's comparison fails.
    testsupport::spinUntil([&] {
        out = QJsonDocument::fromJson(readAll(logPath).split('\n').first()).object();
        return !out.isEmpty();
    });
    return out;
}

// Signal 0 delivers nothing and only checks whether the process exists. ESRCH means it is gone;
// another error, such as EPERM, means that it exists but may not be signalled, so the answer is
// false.
bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    // A zombie that no one reaps still answers kill().
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or parentheses, hence the search for the last one. In "42 (a) b) Z 1" it is found
    // after b, and two characters further on is Z. An unreadable file gives an empty string, which
    // counts as still running.
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// dir/Pontoon/Contents/MacOS holding a copy of Outrigger and, as sidecar_bin,
// the test sidecar. Returns the launcher's path.
QString makeBundle(const QString &dir)
{
    // testOptions() uses the same directory as appDir, so a bundle made in m_dir is the one that
    // chooseMode() and makeDefault() find.
    const QString macos = dir + QStringLiteral("/Pontoon/Contents/MacOS");
    QDir().mkpath(macos);
    QFile::copy(outrigger, macos + QStringLiteral("/Outrigger"));
    // A link is enough here: executing sidecar_bin follows it to the test sidecar.
    QFile::link(testSidecar, macos + QStringLiteral("/sidecar_bin"));
    return macos + QStringLiteral("/Outrigger");
}

// A value that is not an array gives an empty list, and an element that is not a string becomes an
// empty string, so a malformed report shows up as a failed comparison.
QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out << v.toString();
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just each function, so no row sees
// the settings, log or bundle of another. Most tests script a local server, build a manager from
// testOptions(), wait with settle() and then check the state, the process, the log or the number
// of probes. Managers are local to the test functions and are gone before cleanup() runs.
class TestSidecarManager : public QObject {
    Q_OBJECT

    std::unique_ptr<core::Settings> m_settings;
    // Serves as log directory and application directory at once, and in many tests as the
    // sidecar's source directory too.
    std::unique_ptr<QTemporaryDir> m_dir;

    QString logPath() const { return m_dir->filePath(QLatin1String(SidecarManager::logFileName)); }

private slots:
    void init()
    {
        m_settings = std::make_unique<core::Settings>(std::make_unique<core::MemoryStorage>());
        // The instance is set through a plain pointer while m_settings keeps ownership, so it has
        // to be cleared before m_settings is released.
        core::Settings::setInstance(m_settings.get());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        // Clearing the instance first means it never points at destroyed settings.
        core::Settings::setInstance(nullptr);
        m_settings.reset();
        m_dir.reset();
    }

    // The rows fix the order of choice: an enabled cloud endpoint with a usable URL, then a source
    // directory, then the bundled launcher, then nothing. An invalid QVariant leaves the setting
    // or variable out altogether, which is a different case from an empty string.
    void chooseMode_data()
    {
        QTest::addColumn<QVariant>("cloudEnabled"); // invalid: absent
        QTest::addColumn<QVariant>("cloudURL");
        QTest::addColumn<QVariant>("sidecarDir"); // invalid: unset
        QTest::addColumn<QVariant>("python");
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<int>("kind"); // -1: none found
        QTest::addColumn<QString>("value"); // endpoint, interpreter or ""

        const QVariant none;
        const QString api = QStringLiteral("https://sidecar.example/api");
        QTest::newRow("cloud first") << QVariant(true) << QVariant(api) << QVariant("/src/sc")
                                     << none << true << int(ModeKind::cloud) << api;
        // The switch may be stored as text, so "true" has to count as on.
        QTest::newRow("cloud as settings text") << QVariant("true") << QVariant(api) << none << none
                                                << false << int(ModeKind::cloud) << api;
        // An enabled cloud without a URL falls through to the next choice. No interpreter is given
        // here, so the development mode gets the default python3.
        QTest::newRow("cloud URL empty") << QVariant(true) << QVariant("") << QVariant("/src/sc")
                                         << none << true << int(ModeKind::development) << "python3";
        // The space in the host makes the URL invalid, so the cloud is passed over; with no source
        // directory set, the launcher is taken.
        QTest::newRow("cloud URL unusable") << QVariant(true) << QVariant("http://exa mple/") << none
                                            << none << true << int(ModeKind::bundled) << "";
        QTest::newRow("cloud off") << QVariant(false) << QVariant(api) << none << none << true
                                   << int(ModeKind::bundled) << "";
        QTest::newRow("interpreter given") << none << none << QVariant("/src/sc")
                                           << QVariant("/opt/py/bin/python3") << true
                                           << int(ModeKind::development) << "/opt/py/bin/python3";
        // Only an absent interpreter gets the default. An empty one is kept as it is, and
        // launching with it fails, as the "empty interpreter" row of launchFailures() shows.
        QTest::newRow("interpreter empty") << none << none << QVariant("/src/sc") << QVariant("")
                                           << false << int(ModeKind::development) << "";
        // The interpreter alone does not select the development mode: with an empty source
        // directory it is ignored.
        QTest::newRow("empty dir is unset") << none << none << QVariant("") << QVariant("/py")
                                            << true << int(ModeKind::bundled) << "";
        QTest::newRow("nothing") << none << none << none << none << false << -1 << "";
    }

    void chooseMode()
    {
        QFETCH(QVariant, cloudEnabled);
        QFETCH(QVariant, cloudURL);
        QFETCH(QVariant, sidecarDir);
        QFETCH(QVariant, python);
        QFETCH(bool, launcher);
        QFETCH(int, kind);
        QFETCH(QString, value);

        if (cloudEnabled.isValid())
            m_settings->setValue(QStringLiteral("cloudSidecarEnabled"), cloudEnabled);
        if (cloudURL.isValid())
            m_settings->setValue(QStringLiteral("cloudSidecarURL"), cloudURL);
        // No manager is created in this test, so port 1 is never contacted.
        SidecarOptions options = testOptions(1, m_dir->path());
        if (sidecarDir.isValid())
            options.environment.insert(QStringLiteral("PLEXAR_SIDECAR_DIR"), sidecarDir.toString());
        if (python.isValid())
            options.environment.insert(QStringLiteral("PLEXAR_PYTHON"), python.toString());
        QString launcherPath;
        if (launcher)
            launcherPath = makeBundle(m_dir->path());

        const auto mode = SidecarManager::chooseMode(options);
        // No mode is mapped to -1 so that one comparison covers both outcomes. The early return
        // after it keeps the switch from reading an absent mode.
        QCOMPARE(mode ? int(mode->kind) : -1, kind);
        if (!mode)
            return;
        switch (mode->kind) {
        case ModeKind::cloud:
            QCOMPARE(mode->endpoint, QUrl(value));
            break;
        case ModeKind::development:
            QCOMPARE(mode->pythonPath, value);
            QCOMPARE(mode->sidecarDir, sidecarDir.toString());
            break;
        case ModeKind::bundled:
            QCOMPARE(mode->binaryPath, launcherPath);
            break;
        }
    }

    // Nothing found: failed at once, yet a sidecar that already answers is adopted.
    void nothingFound_data()
    {
        QTest::addColumn<bool>("answering");
        QTest::newRow("nothing answers") << false;
        QTest::newRow("a sidecar answers") << true;
    }

    void nothingFound()
    {
        QFETCH(bool, answering);
        backend::Server server;
        server.script("GET", "/health",
                      {answering ? backend::Reply::json(R"({"status":"ok"})")
                                 : backend::Reply::empty(503)});
        auto manager = SidecarManager::makeDefault(testOptions(server.port(), m_dir->path()));
        // Checked before the event loop has turned: the failure is already set when makeDefault()
        // returns, and the probe's answer can only change it later.
        QCOMPARE(manager->state(), SidecarManager::State::failed(SidecarManager::notFoundMessage));
        // Waits for the request to reach the server, which is earlier than the manager's handling
        // of the reply; the branches below wait for that.
        QVERIFY(testsupport::spinUntil([&] { return server.count("GET", "/health") == 1; }));
        if (answering)
            QTRY_COMPARE_WITH_TIMEOUT(manager->state().kind, Kind::ready, 30000);
        else
            QTest::qWait(200); // the probe's answer has come by now; it changes nothing
        QCOMPARE(manager->state().kind, answering ? Kind::ready : Kind::failed);
        QCOMPARE(manager->process(), nullptr);
        // One probe is all that is sent: a 503 is not retried, and a healthy answer is not asked
        // for again.
        QCOMPARE(server.count("GET", "/health"), 1);
    }

    // Healthy means status 200 exactly and a JSON object whose values are all strings, with
    // "status" equal to "ok". That is why the number 4 beside it fails while the text "4" passes.
    void probes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("healthy");

        // The smallest healthy body; the rows that follow vary one thing at a time from it.
        QTest::newRow("ok") << 200 << QByteArray(R"({"status":"ok"})") << true;
        QTest::newRow("more strings") << 200 << QByteArray(R"({"status":"ok","version":"1.4"})")
                                      << true;
        QTest::newRow("number beside") << 200 << QByteArray(R"({"status":"ok","workers":4})")
                                       << false;
        QTest::newRow("number as text") << 200 << QByteArray(R"({"status":"ok","workers":"4"})")
                                        << true;
        QTest::newRow("nested object") << 200 << QByteArray(R"({"status":"ok","db":{}})") << false;
        QTest::newRow("boolean") << 200 << QByteArray(R"({"status":"ok","ready":true})") << false;
        QTest::newRow("null") << 200 << QByteArray(R"({"status":"ok","error":null})") << false;
        QTest::newRow("other status") << 200 << QByteArray(R"({"status":"starting"})") << false;
        QTest::newRow("case matters") << 200 << QByteArray(R"({"status":"OK"})") << false;
        QTest::newRow("no status") << 200 << QByteArray(R"({"state":"ok"})") << false;
        QTest::newRow("array") << 200 << QByteArray(R"([{"status":"ok"}])") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << false;
        QTest::newRow("empty") << 200 << QByteArray() << false;
        QTest::newRow("204") << 204 << QByteArray(R"({"status":"ok"})") << false;
        QTest::newRow("201") << 201 << QByteArray(R"({"status":"ok"})") << false;
        QTest::newRow("503") << 503 << QByteArray(R"({"status":"ok"})") << false;
    }

    void probes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, healthy);

        backend::Server server;
        server.script("GET", "/health", {backend::Reply::json(body, status)});
        // No directory: nothing is launched after the start's probe.
        SidecarManager manager(SidecarManager::Mode::development("python3", QString()),
                               testOptions(server.port(), m_dir->path()));
        // This asks for a probe directly, while the manager's start may send one of its own. The
        // count of requests is therefore left open below, and just the first request is examined.
        QCOMPARE(testsupport::await(manager.isHealthy()), healthy);
        const auto probes = server.requests("GET", "/health");
        QVERIFY(!probes.empty());
        // The local probe must carry no credentials.
        QVERIFY(!probes.front().header("Authorization"));
    }

    // No answer, or one later than the local probe's limit, is unhealthy. An
    // answer inside the limit is healthy however late: that row's limit is
    // wide, so a loaded machine cannot push its answer past it.
    void probeTimes_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("prompt") << 0 << 1000 << true;
        QTest::newRow("late, inside the limit") << 300 << 10000 << true;
        // The answer comes 600 ms after the limit, so a slightly late timer cannot turn this row
        // healthy.
        QTest::newRow("too late") << 1600 << 1000 << false;
        // A negative delay marks the row that uses a port without a server.
        QTest::newRow("nobody listening") << -1 << 1000 << false;
    }

    void probeTimes()
    {
        QFETCH(int, delayMs);
        QFETCH(int, limitMs);
        QFETCH(bool, healthy);
        backend::Server server;
        // The reply's delay may not be negative, so the -1 of the last row becomes 0. The server
        // is not contacted in that row anyway.
        server.script("GET", "/health",
                      {backend::Reply::json(R"({"status":"ok"})").after(std::chrono::milliseconds(
                          qMax(delayMs, 0)))});
        // With nobody listening on the port the connection itself fails, so no reply is involved.
        const quint16 port = delayMs < 0 ? freePort() : quint16(server.port());
        SidecarOptions options = testOptions(port, m_dir->path());
        // Both limits get the same value, so neither can end the probe before the time the row
        // names.
        options.localProbeRequestLimit = std::chrono::milliseconds(limitMs);
        options.localProbeLimit = std::chrono::milliseconds(limitMs);
        SidecarManager manager(SidecarManager::Mode::development("python3", QString()), options);
        QCOMPARE(testsupport::await(manager.isHealthy()), healthy);
        server.stop();
    }

    void cloudEndpoint_data()
    {
        QTest::addColumn<int>("unhealthyFirst");
        QTest::addColumn<int>("probes");
        QTest::addColumn<bool>("ready");
        // Two 503 replies and then a healthy one: the third probe makes the manager ready and ends
        // the probing.
        QTest::newRow("ready on the third probe") << 2 << 3 << true;
        // 1000 stands for never. The manager stops by itself after 30 probes.
        QTest::newRow("never ready") << 1000 << 30 << false;
    }

    void cloudEndpoint()
    {
        QFETCH(int, unhealthyFirst);
        QFETCH(int, probes);
        QFETCH(bool, ready);

        backend::Server server;
        // For the row that never gets ready this makes min(1000, 40) = 40 replies of 503, more
        // than the 30 probes sent, so the script cannot run out. For the other row it makes 2, and
        // the healthy reply is added after them.
        std::vector<backend::Reply> replies(size_t(qMin(unhealthyFirst, 40)),
                                            backend::Reply::empty(503));
        if (unhealthyFirst < 40)
            replies.push_back(backend::Reply::json(R"({"status":"ok"})"));
        server.script("GET", "/api/v1/health", replies);
        SidecarOptions options = testOptions(freePort(), m_dir->path());
        // A source directory is present, yet cloud mode must not start anything from it; the
        // process checked at the end is null in both rows.
        options.environment.insert(QStringLiteral("PLEXAR_SIDECAR_DIR"), m_dir->path());
        const QUrl endpoint(server.baseUrl().toString() + QStringLiteral("/api/v1"));
        SidecarManager manager(SidecarManager::Mode::cloud(endpoint), options);
        QCOMPARE(manager.healthURL(), QUrl(endpoint.toString() + QStringLiteral("/health")));

        QVERIFY(settle(manager));
        // The message speaks of 60 s although the probes are 5 ms apart here: the wait ends by the
        // number of probes, not by the clock.
        QCOMPARE(manager.state(),
                 ready ? SidecarManager::State::ready()
                       : SidecarManager::State::failed("Sidecar did not become ready within 60 s."));
        // An exact count, so a probe too many after success or after giving up fails the test too.
        QCOMPARE(server.count("GET", "/api/v1/health"), probes);
        QCOMPARE(manager.process(), nullptr);
    }

    void healthURLs_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("health");
        QTest::newRow("host only") << "https://sc.example" << "https://sc.example/health";
        // The slash already at the end is not doubled.
        QTest::newRow("trailing slash") << "https://sc.example/v1/" << "https://sc.example/v1/health";
        // The path is extended in front of the query; appending to the text would put /health
        // inside the value of k.
        QTest::newRow("query kept") << "https://sc.example/v1?k=1" << "https://sc.example/v1/health?k=1";
    }

    void healthURLs()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, health);
        // The managers' start never runs here: no event loop turns.
        SidecarOptions options = testOptions(1, m_dir->path());
        options.cloudProbeInterval = 10s;
        SidecarManager cloud(SidecarManager::Mode::cloud(QUrl(endpoint)), options);
        QCOMPARE(cloud.healthURL(), QUrl(health));
        // Without a cloud endpoint the URL is built from the loopback address and localPort. The
        // program's path plays no part in it.
        SidecarManager local(SidecarManager::Mode::bundled("/x"), testOptions(56231, m_dir->path()));
        QCOMPARE(local.healthURL(), QUrl("http://127.0.0.1:56231/health"));
    }

    // A sidecar that already answers is adopted: nothing is launched.
    void adoptsRunningSidecar_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("development") << int(ModeKind::development);
        QTest::newRow("bundled") << int(ModeKind::bundled);
    }

    void adoptsRunningSidecar()
    {
        QFETCH(int, kind);
        backend::Server server;
        server.script("GET", "/health", {backend::Reply::json(R"({"status":"ok"})")});
        // Both modes name a program that can be launched, so the null process below shows a
        // decision not to launch rather than a failed attempt.
        const auto mode = ModeKind(kind) == ModeKind::bundled
                              ? SidecarManager::Mode::bundled(makeBundle(m_dir->path()))
                              : SidecarManager::Mode::development(testSidecar, m_dir->path());
        SidecarManager manager(mode, testOptions(server.port(), m_dir->path()));
        QVERIFY(settle(manager));
        QCOMPARE(manager.state(), SidecarManager::State::ready());
        QCOMPARE(manager.process(), nullptr);
        // The log is opened for a launch, so adopting a sidecar leaves no file behind.
        QVERIFY(!QFile::exists(logPath()));
    }

    // The test sidecar plays the interpreter here. It reports the arguments and working directory
    // that a real Python would have been given.
    void developmentLaunch()
    {
        const quint16 port = freePort();
        SidecarOptions options = testOptions(port, m_dir->path());
        // A directory apart from m_dir, so that the working directory checked below can only come
        // from the mode and not from the log directory.
        QTemporaryDir source;
        SidecarManager manager(SidecarManager::Mode::development(testSidecar, source.path()),
                               options);
        QVERIFY(settle(manager));
        QCOMPARE(manager.state(), SidecarManager::State::ready());
        QVERIFY(manager.process());

        const QJsonObject started = report(logPath());
        // The manager's child is the interpreter itself, with no shell or wrapper between them.
        QCOMPARE(started.value("pid").toInteger(), manager.process()->processId());
        QCOMPARE(strings(started.value("argv")),
                 QStringList({testSidecar, "-m", "uvicorn", "main:app", "--host", "127.0.0.1",
                              "--port", QString::number(port), "--log-level", "info"}));
        // Both sides are made canonical because the temporary path may lead through symbolic
        // links, which the child's own view of its directory has already resolved.
        QCOMPARE(QDir(started.value("cwd").toString()).canonicalPath(),
                 QDir(source.path()).canonicalPath());
    }

    void childEnvironment_data()
    {
        QTest::addColumn<QVariant>("keyId"); // invalid: absent
        QTest::addColumn<QVariant>("region");
        QTest::addColumn<QVariant>("secret");
        QTest::addColumn<QVariantMap>("expected");

        const QVariant none;
        // Here the region from the settings replaces the us-east-1 that the test puts into the
        // inherited environment.
        QTest::newRow("all given") << QVariant("AKIA1") << QVariant("eu-west-1")
                                   << QVariant("s3cr3t")
                                   << QVariantMap{{"AWS_ACCESS_KEY_ID", "AKIA1"},
                                                  {"AWS_DEFAULT_REGION", "eu-west-1"},
                                                  {"AWS_SECRET_ACCESS_KEY", "s3cr3t"}};
        // Empty values must not become empty variables, and an empty region must not wipe out the
        // inherited one.
        QTest::newRow("empty values add nothing")
            << QVariant("") << QVariant("") << QVariant("")
            << QVariantMap{{"AWS_DEFAULT_REGION", "us-east-1"}};
        QTest::newRow("absent values add nothing")
            << none << none << none << QVariantMap{{"AWS_DEFAULT_REGION", "us-east-1"}};
        QTest::newRow("secret only") << none << none << QVariant("k")
                                     << QVariantMap{{"AWS_DEFAULT_REGION", "us-east-1"},
                                                    {"AWS_SECRET_ACCESS_KEY", "k"}};
    }

    void childEnvironment()
    {
        QFETCH(QVariant, keyId);
        QFETCH(QVariant, region);
        QFETCH(QVariant, secret);
        QFETCH(QVariantMap, expected);

        if (keyId.isValid())
            m_settings->setValue(QStringLiteral("awsAccessKeyId"), keyId);
        if (region.isValid())
            m_settings->setValue(QStringLiteral("awsRegion"), region);
        SidecarOptions options = testOptions(freePort(), m_dir->path());
        options.environment.insert(QStringLiteral("AWS_DEFAULT_REGION"), QStringLiteral("us-east-1"));
        // The lambda keeps its own copy of the string. An empty secret still installs a function,
        // so that row tests an empty answer, while the absent row tests having no function at all.
        if (secret.isValid())
            options.secret = [s = secret.toString()] { return std::optional<QString>(s); };
        SidecarManager manager(SidecarManager::Mode::development(testSidecar, m_dir->path()),
                               options);
        QVERIFY(settle(manager));
        QCOMPARE(manager.state(), SidecarManager::State::ready());
        // The whole map is compared, so an unexpected variable in the report fails the row just as
        // a missing one does.
        QCOMPARE(report(logPath()).value("env").toObject().toVariantMap(), expected);
    }

    // Each launch empties the log first.
    void logEmptiedAtEachLaunch()
    {
        QFile stale(logPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale line\n");
        stale.close();
        qint64 firstPid = 0;
        // The manager is destroyed at the end of each pass, which stops its child. The second
        // launch therefore finds the first child's log in place, as the first finds the stale
        // line.
        for (int launch = 0; launch < 2; ++launch) {
            SidecarManager manager(SidecarManager::Mode::development(testSidecar, m_dir->path()),
                                   testOptions(freePort(), m_dir->path()));
            QVERIFY(settle(manager));
            QCOMPARE(manager.state(), SidecarManager::State::ready());
            const QList<QByteArray> lines = readAll(logPath()).split('\n');
            QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value("pid").toInteger(),
                     manager.process()->processId());
            // Had the launch appended, the first pass would give three parts: the stale line, the
            // report and the empty piece after the final newline.
            QCOMPARE(lines.size(), 2); // the report and the final newline
            // Passes trivially in the first round, where firstPid is 0; in the second it proves
            // that a new process was started.
            QVERIFY(firstPid != manager.process()->processId());
            firstPid = manager.process()->processId();
        }
    }

    // A symbolic link planted in the log's place is not followed.
    void plantedLinkNotFollowed()
    {
        // The target lies outside the log directory, so nothing but following the link could touch
        // it.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("victim");
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        QVERIFY(QFile::link(victim, logPath()));

        SidecarOptions options = testOptions(freePort(), m_dir->path());
        options.environment.insert("KESTRINE_TEST_SIDECAR_PORT", QString::number(options.localPort));
        // An announced message that never arrives fails the test, so these two lines also assert
        // that the manager logs the path and then reports the fallback.
        QTest::ignoreMessage(QtInfoMsg, qPrintable("SidecarManager: log at " + logPath()));
        QTest::ignoreMessage(QtInfoMsg, "SidecarManager: failed to open log file, using nullDevice");
        SidecarManager manager(SidecarManager::Mode::bundled(makeBundle(m_dir->path())), options);
        QVERIFY(settle(manager));
        // Losing the log is not fatal: the output is dropped and the sidecar still becomes ready.
        QCOMPARE(manager.state(), SidecarManager::State::ready());
        // The content is unchanged, which rules out both truncating the target and appending to
        // it.
        QCOMPARE(readAll(victim), QByteArray("precious"));
    }

    // Through Outrigger the launched process is the sidecar itself.
    void bundledLaunch()
    {
        const QString launcher = makeBundle(m_dir->path());
        SidecarOptions options = testOptions(freePort(), m_dir->path());
        // The launcher is started without arguments, so unlike in development mode the test
        // sidecar has to learn its port from the environment.
        options.environment.insert("KESTRINE_TEST_SIDECAR_PORT", QString::number(options.localPort));
        QTest::ignoreMessage(QtInfoMsg, qPrintable("SidecarManager: log at " + logPath()));
        auto manager = SidecarManager::makeDefault(options);
        QCOMPARE(manager->mode(), SidecarManager::Mode::bundled(launcher));
        QVERIFY(settle(*manager));
        QCOMPARE(manager->state(), SidecarManager::State::ready());

        const QJsonObject started = report(logPath());
        const qint64 pid = manager->process()->processId();
        // The launcher replaces itself with sidecar_bin and keeps its process id, so stopping the
        // manager's child stops the sidecar and leaves no orphan.
        QCOMPARE(started.value("pid").toInteger(), pid);
        QCOMPARE(strings(started.value("argv")), QStringList{launcher});

        manager.reset();
        // Checked without polling: releasing the manager must not return before the child has
        // ended.
        QVERIFY(processGone(pid));
        // The sidecar writes this line when it is asked to terminate, so it shows a gentle stop
        // and not a kill. Compare stubbornChildIsKilled().
        QVERIFY(readAll(logPath()).endsWith("terminated\n"));
    }

    void launchFailures_data()
    {
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<QString>("program"); // "%d" stands for a temporary directory
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("detail"); // empty: the platform's description

        const QString dev = QStringLiteral("Failed to launch sidecar: ");
        const QString bundled = QStringLiteral("Failed to launch bundled sidecar: ");
        QTest::newRow("empty interpreter") << false << "" << dev << "";
        QTest::newRow("missing interpreter") << false << "%d/no-python" << dev << "";
        // A name with a slash is a path, and one that is not absolute is refused with its own
        // message instead of being resolved against some directory.
        QTest::newRow("relative interpreter")
            << false << "venv/bin/python" << dev
            << "the interpreter path venv/bin/python is relative; give an absolute path or a "
               "program name";
        // A bare name is searched for on PATH, so its message speaks of the search and not of a
        // file.
        QTest::newRow("name not on PATH")
            << false << "kestrine-no-such-python" << dev
            << "kestrine-no-such-python was not found on the executable search path";
        QTest::newRow("launcher missing") << true << "%d/Outrigger" << bundled << "";
        // The file exists but was created without execute permission, so the start fails at a
        // later point than for a missing launcher.
        QTest::newRow("launcher not executable") << true << "%d/plain" << bundled << "";
    }

    void launchFailures()
    {
        QFETCH(bool, bundled);
        QFETCH(QString, program);
        QFETCH(QString, prefix);
        QFETCH(QString, detail);

        QFile plain(m_dir->filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("#!/bin/sh\n");
        plain.close();
        program.replace("%d", m_dir->path());
        backend::Server server;
        // The start's probe must get an unhealthy answer, or the manager would adopt the server as
        // its sidecar and never try the launch.
        server.script("GET", "/health", {backend::Reply::empty(503)});
        // The bundled mode announces its log before launching, so the message comes even when the
        // launch fails. It is expected in those rows only, since a message that does not arrive
        // fails the test.
        if (bundled)
            QTest::ignoreMessage(QtInfoMsg, qPrintable("SidecarManager: log at " + logPath()));
        SidecarManager manager(bundled ? SidecarManager::Mode::bundled(program)
                                       : SidecarManager::Mode::development(program, m_dir->path()),
                               testOptions(server.port(), m_dir->path()));
        QVERIFY(settle(manager));
        const QString message = manager.state().message;
        QCOMPARE(manager.state().kind, Kind::failed);
        QVERIFY2(message.startsWith(prefix), qPrintable(message));
        // The system's wording differs between platforms, so for those rows it is enough that some
        // text follows the prefix.
        if (detail.isEmpty())
            QVERIFY2(message.size() > prefix.size(), qPrintable(message));
        else
            QCOMPARE(message.mid(prefix.size()), detail);
        QCOMPARE(manager.process(), nullptr);
        QCOMPARE(server.count("GET", "/health"), 1); // no readiness wait
    }

    // A bare interpreter name is looked up in the absolute directories of PATH
    // only, never in the current directory.
    void interpreterSearch_data()
    {
        QTest::addColumn<QString>("path"); // "%b": the directory holding the interpreter
        QTest::addColumn<bool>("ownPathHasIt"); // our own process's PATH holds "%b"
        QTest::addColumn<bool>("found");
        QTest::newRow("absolute entry") << "/nonexistent:%b" << false << true;
        // The test stands in the directory that holds the interpreter, so this row would succeed
        // if "." were searched.
        QTest::newRow("current directory") << "." << false << false;
        // By Unix convention an empty entry means the current directory, which holds the
        // interpreter here as well; it must be skipped all the same.
        QTest::newRow("empty entry") << ":/nonexistent" << false << false;
        QTest::newRow("relative entry") << "bin" << false << false;
        // Only the child's PATH counts, even when it has no absolute entry.
        QTest::newRow("no absolute entry") << "bin:." << true << false;
        QTest::newRow("empty PATH") << "" << true << false;
    }

    void interpreterSearch()
    {
        QFETCH(QString, path);
        QFETCH(bool, ownPathHasIt);
        QFETCH(bool, found);
        const QString bin = m_dir->filePath("bin");
        QDir().mkpath(bin);
        QVERIFY(QFile::link(testSidecar, bin + "/kestrine-test-python"));
        const QString previous = QDir::currentPath();
        // Each relative entry has to lead to the interpreter if it were followed: "bin" is
        // resolved from m_dir, whereas "." and the empty entry need bin itself as the current
        // directory.
        QDir::setCurrent(path.startsWith("bin") ? m_dir->path() : bin);
        const QByteArray ownPath = qgetenv("PATH");
        if (ownPathHasIt)
            qputenv("PATH", QFile::encodeName(bin) + ':' + ownPath);
        // The current directory and PATH belong to the whole process, and a failed check returns
        // early, so a guard restores them on every way out. The manager is declared after it and
        // is destroyed first.
        auto restore = qScopeGuard([&] {
            QDir::setCurrent(previous);
            qputenv("PATH", ownPath);
        });

        SidecarOptions options = testOptions(freePort(), m_dir->path());
        // The child's PATH is set in the options alone. "/nonexistent:%b" becomes /nonexistent
        // followed by the bin directory, so the search also has to go on past a directory that
        // does not exist.
        options.environment.insert("PATH", QString(path).replace("%b", bin));
        SidecarManager manager(SidecarManager::Mode::development("kestrine-test-python", m_dir->path()),
                               options);
        QVERIFY(settle(manager));
        QCOMPARE(manager.state().kind, found ? Kind::ready : Kind::failed);
    }

    // A sidecar that never answers: a launch, then exactly 75 probes.
    void localReadinessGivesUp()
    {
        backend::Server server;
        server.script("GET", "/health", {backend::Reply::empty(503)});
        // The server holds the port for which the sidecar is launched. The probes reach the server
        // and can be counted, while the child runs without answering.
        SidecarOptions options = testOptions(server.port(), m_dir->path());
        options.environment.insert("KESTRINE_TEST_SIDECAR_HEALTH", "none");
        SidecarManager manager(SidecarManager::Mode::development(testSidecar, m_dir->path()),
                               options);
        QVERIFY(settle(manager));
        QCOMPARE(manager.state(),
                 SidecarManager::State::failed("Sidecar did not become ready within 15 s."));
        // The start's own probe comes first, finds nothing to adopt and leads to the launch; the
        // 75 that follow are the readiness wait.
        QCOMPARE(server.count("GET", "/health"), 1 + 75);
        // Giving up changes the state but does not stop the child: the manager still holds it.
        QVERIFY(manager.process());
    }

    // A child that ignores the terminate request is killed after the grace period.
    void stubbornChildIsKilled()
    {
        SidecarOptions options = testOptions(freePort(), m_dir->path());
        options.environment.insert("KESTRINE_TEST_SIDECAR_IGNORE_TERM", "1");
        // Shortened so that releasing the manager, which waits this long before it kills, does not
        // slow the test.
        options.terminateGrace = 200ms;
        auto manager = std::make_unique<SidecarManager>(
            SidecarManager::Mode::development(testSidecar, m_dir->path()), options);
        QVERIFY(settle(*manager));
        const qint64 pid = manager->process()->processId();
        manager.reset();
        QVERIFY(processGone(pid));
        // The line that marks an orderly stop is absent, so the child did not end by handling the
        // request.
        QVERIFY(!readAll(logPath()).contains("terminated"));
    }

    // Nothing outlives the application: the child stops when the application
    // quits (before its manager is released), and also when it crashes.
    void childEndsWithApplication_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("quit") << "quit";
        QTest::newRow("crash") << "crash";
    }

    void childEndsWithApplication()
    {
        QFETCH(QString, action);
        const quint16 port = freePort();
        QProcess app;
        // Just the cleaned environment is taken from the options. The manager under test lives in
        // the started application, which gets the port and the directory as arguments.
        QProcessEnvironment env = testOptions(port, m_dir->path()).environment;
        env.insert("KESTRINE_TEST_SIDECAR_PORT", QString::number(port));
        app.setProcessEnvironment(env);
        app.start(testApp, {makeBundle(m_dir->path()), QString::number(port), m_dir->path(), action});
        QVERIFY(app.waitForFinished(20000));
        const QList<QByteArray> lines = app.readAllStandardOutput().split('\n');
        QVERIFY2(lines.first().startsWith("child "), lines.first().constData());
        // "child " is six characters long, so "child 4242" gives 4242.
        const qint64 pid = lines.first().mid(6).toLongLong();
        if (action == "quit") {
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
            // value() gives an empty array for a missing second line, so a short output fails the
            // comparison instead of reading past the end.
            QCOMPARE(lines.value(1), QByteArray("child stopped"));
        } else {
            QCOMPARE(app.exitStatus(), QProcess::CrashExit);
        }
        // Polled, unlike in bundledLaunch(): after a crash there is no manager left to wait for
        // the child, which ends on its own some time later.
        QVERIFY(testsupport::spinUntil([&] { return processGone(pid); }, 30000));
        // Even after a crash the child gets a terminate request that it can handle, so its last
        // line still reaches the log.
        QVERIFY(testsupport::spinUntil([&] { return readAll(logPath()).endsWith("terminated\n"); }));
    }
};

KESTRINE_TEST(TestSidecarManager)
#include "tst_sidecarmanager.moc"
