/*
 * Chooses how the application reaches its sidecar, starts it as a child process where needed, and
 * polls its health address until it is ready or the attempts run out. The constructor only queues
 * start; that coroutine waits for a cloud endpoint, or adopts a local sidecar that already
 * answers, or else launches one and polls it. Results go through setState, which signals each
 * change. The coroutines keep their own copy of the m_alive token and check it after a wait,
 * before they touch the manager again, because the destructor may have run meanwhile.
 */
#include "dataservice/SidecarManager.h"

#include "core/Http.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char logPrefix[] = "SidecarManager: ";
// Appended straight to the application directory, hence the leading slash.
constexpr char launcherInBundle[] = "/Pontoon/Contents/MacOS/Outrigger";

// The label is plain text for the failure message, not computed from attempts and interval, so it
// has to be kept in step with them by hand.
struct ProbePlan {
    int attempts;
    std::chrono::milliseconds interval;
    const char *label;
};

// Opens the log file empty for writing without following a symbolic link
// planted in its place, and only if it is a regular file; -1 otherwise. The
// descriptor closes itself in any program started later.
int openLogFile(const QString &path)
{
    // O_NONBLOCK keeps the open from hanging on a pipe found at this path. The mode 0600 applies
    // only when the file is created here.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Checked on the descriptor, not the path, so the file tested is the very one that was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Blocking mode is back by now: the flag is shared with the copies dup2 makes in the child,
    // whose output should not fail with EAGAIN.
    return fd;
}

// The development interpreter as an absolute path. A bare name ("python3") is
// looked up in the absolute directories of PATH; any other relative path is
// refused, so nothing is resolved against the current directory. An empty path
// stays empty (the launch then fails).
QString resolveInterpreter(const QString &path, const QProcessEnvironment &env, QString *error)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    // "venv/bin/python" is refused here, while "python3" goes on to the lookup.
    if (path.contains(u'/')) {
        *error = QStringLiteral("the interpreter path %1 is relative; give an absolute path "
                                "or a program name")
                     .arg(path);
        return {};
    }
    QStringList dirs;
    // From "/usr/bin::bin:/opt/x" only /usr/bin and /opt/x remain; an empty entry would
    // conventionally mean the current directory.
    for (const QString &dir : env.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    // An empty list would make Qt search our own PATH, relative entries included.
    const QString found = dirs.isEmpty() ? QString() : QStandardPaths::findExecutable(path, dirs);
    if (found.isEmpty())
        *error = QStringLiteral("%1 was not found on the executable search path").arg(path);
    return found;
}

bool isHealthyReply(const core::HttpReply &reply)
{
    if (reply.status != 200)
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    // One value that is not a string fails the whole reply: {"status":"ok","n":"1"} passes,
    // {"status":"ok","n":1} does not. A missing status reads as an empty string and fails below.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return false;
    return object.value(QLatin1String("status")).toString() == u"ok";
}

} // namespace

// Like the other two factories, fills only the fields of its own kind, so check kind before
// reading the rest.
SidecarManager::Mode SidecarManager::Mode::development(QString pythonPath, QString sidecarDir)
{
    Mode m;
    m.kind = Kind::development;
    m.pythonPath = std::move(pythonPath);
    m.sidecarDir = std::move(sidecarDir);
    return m;
}

SidecarManager::Mode SidecarManager::Mode::bundled(QString binaryPath)
{
    Mode m;
    m.kind = Kind::bundled;
    m.binaryPath = std::move(binaryPath);
    return m;
}

SidecarManager::Mode SidecarManager::Mode::cloud(QUrl endpoint)
{
    Mode m;
    m.kind = Kind::cloud;
    m.endpoint = std::move(endpoint);
    return m;
}

// The cloud setting wins over the environment, and the environment over the bundled launcher.
// Cloud enabled with an empty or invalid address falls through to the local choices.
std::optional<SidecarManager::Mode> SidecarManager::chooseMode(const Options &options)
{
    const core::Settings &settings = core::Settings::instance();
    if (settings.boolValue(QStringLiteral("cloudSidecarEnabled"), false)) {
        const QString text = settings.stringValue(QStringLiteral("cloudSidecarURL"));
        const QUrl url(text, QUrl::StrictMode);
        if (!text.isEmpty() && url.isValid())
            return Mode::cloud(url);
    }
    const QProcessEnvironment &env = options.environment;
    const QString dir = env.value(QStringLiteral("PLEXAR_SIDECAR_DIR"));
    if (!dir.isEmpty()) {
        // Tested with contains, so a variable that is set but empty stays empty instead of
        // becoming python3.
        const QString python = env.contains(QStringLiteral("PLEXAR_PYTHON"))
                                   ? env.value(QStringLiteral("PLEXAR_PYTHON"))
                                   : QStringLiteral("python3");
        return Mode::development(python, dir);
    }
    const QString appDir =
        options.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.appDir;
    const QString launcher = appDir + QLatin1String(launcherInBundle);
    if (QFileInfo::exists(launcher))
        return Mode::bundled(launcher);
    return std::nullopt;
}

std::unique_ptr<SidecarManager> SidecarManager::makeDefault(Options options)
{
    // Must come before the options are moved into the manager below.
    const std::optional<Mode> mode = chooseMode(options);
    auto manager = std::make_unique<SidecarManager>(
        mode.value_or(Mode::development(QStringLiteral("python3"), QString())), std::move(options));
    // The start task still runs: a sidecar that already answers is adopted.
    if (!mode)
        manager->setState(State::failed(QString::fromLatin1(notFoundMessage)));
    return manager;
}

SidecarManager::SidecarManager(Mode mode, Options options, QObject *parent)
    : QObject(parent), m_mode(std::move(mode)), m_options(std::move(options))
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SidecarManager::terminateChild);
    // The zero timer lets the constructor return first, so makeDefault can set its failed state,
    // and callers can connect to stateChanged, before any probe runs.
    QTimer::singleShot(0, this, [this] { start(); }); // the task finishes on its own
}

SidecarManager::~SidecarManager()
{
    // Cancelled first, so a coroutine that is still waiting learns through its token copy that the
    // manager is going away.
    m_alive.cancel();
    terminateChild();
}

void SidecarManager::setState(State state)
{
    // Stored before the signal, so slots already read the new state.
    m_state = std::move(state);
    emit stateChanged();
}

QUrl SidecarManager::healthURL() const
{
    if (m_mode.kind == Mode::Kind::cloud) {
        QUrl url = m_mode.endpoint;
        // A path of "/api" or "/api/" gives "/api/health", and an empty one "/health".
        QString path = url.path();
        if (!path.endsWith(u'/'))
            path += u'/';
        url.setPath(path + QLatin1String("health"));
        return url;
    }
    return QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(m_options.localPort));
}

QString SidecarManager::logFilePath() const
{
    // Empty when there is no directory to use; run then starts the sidecar without a log.
    const QString dir = m_options.logDir.isEmpty() ? core::userPrivateDir() : m_options.logDir;
    return dir.isEmpty() ? QString() : dir + u'/' + QLatin1String(logFileName);
}

core::UrlSession &SidecarManager::probeSession()
{
    using std::chrono::milliseconds;
    // Each session is made on first use and owned by the manager; they are separate because their
    // time limits differ.
    if (m_mode.kind == Mode::Kind::cloud) {
        if (!m_cloudSession)
            m_cloudSession = new core::UrlSession({milliseconds(5000), milliseconds(10000)}, this);
        return *m_cloudSession;
    }
    if (!m_localSession)
        m_localSession = new core::UrlSession(
            {m_options.localProbeRequestLimit, m_options.localProbeLimit}, this);
    return *m_localSession;
}

QCoro::Task<void> SidecarManager::start()
{
    // A copy in the coroutine's frame: it can still be read after a co_await during which the
    // manager was destroyed.
    const core::CancelToken alive = m_alive;
    try {
        if (m_mode.kind == Mode::Kind::cloud) {
            co_await waitForReady();
            co_return;
        }
        const bool healthy = co_await isHealthy();
        alive.check();
        if (healthy) {
            setState(State::ready()); // one that already runs is adopted
            co_return;
        }
        co_await launch();
    } catch (const core::Cancelled &) {
        // the manager is gone
    }
}

QCoro::Task<bool> SidecarManager::isHealthy()
{
    const core::CancelToken alive = m_alive;
    core::HttpReply reply;
    try {
        reply = co_await probeSession().data(core::HttpRequest(healthURL()), alive);
    } catch (const core::Cancelled &) {
        // Passed on ahead of the general handler, so a cancellation ends start instead of counting
        // as an unhealthy answer.
        throw;
    } catch (const std::exception &) {
        co_return false; // not answering is simply unhealthy
    }
    co_return isHealthyReply(reply);
}

QCoro::Task<void> SidecarManager::waitForReady()
{
    const core::CancelToken alive = m_alive;
    // The labels fit intervals of 2 s (30 attempts) and 200 ms (75 attempts). Time spent in the
    // probes themselves comes on top.
    const ProbePlan plan = m_mode.kind == Mode::Kind::cloud
                               ? ProbePlan{30, m_options.cloudProbeInterval, "60 s"}
                               : ProbePlan{75, m_options.localProbeInterval, "15 s"};
    for (int attempt = 1; attempt <= plan.attempts; ++attempt) {
        // Sleeps before each probe, which gives a sidecar just launched time to come up.
        co_await core::sleepFor(plan.interval, alive);
        const bool healthy = co_await isHealthy();
        alive.check();
        if (healthy) {
            setState(State::ready());
            co_return;
        }
    }
    // Only the state changes here: a child that was launched stays in m_process until
    // terminateChild.
    setState(State::failed(QStringLiteral("Sidecar did not become ready within %1.")
                               .arg(QLatin1String(plan.label))));
}

QCoro::Task<void> SidecarManager::launch()
{
    switch (m_mode.kind) {
    case Mode::Kind::development:
        // An empty directory is what makeDefault passes when it found no mode: nothing is
        // launched, and its failed state stands.
        if (!m_mode.sidecarDir.isEmpty())
            co_await launchDevelopment(m_mode.pythonPath, m_mode.sidecarDir);
        break;
    case Mode::Kind::bundled:
        co_await launchBundled(m_mode.binaryPath);
        break;
    case Mode::Kind::cloud:
        break;
    }
}

// The strings are taken by value, so the coroutine owns them across its suspensions.
QCoro::Task<void> SidecarManager::launchDevelopment(QString pythonPath, QString sidecarDir)
{
    const QString failure = QStringLiteral("Failed to launch sidecar: ");
    QString error;
    const QString program = resolveInterpreter(pythonPath, m_options.environment, &error);
    if (!error.isEmpty()) {
        setState(State::failed(failure + error));
        co_return;
    }
    // Host and port must match the address healthURL builds for local modes, or the probes would
    // never reach this process.
    const QStringList arguments = {QStringLiteral("-m"),        QStringLiteral("uvicorn"),
                                   QStringLiteral("main:app"),  QStringLiteral("--host"),
                                   QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                   QString::number(m_options.localPort),
                                   QStringLiteral("--log-level"), QStringLiteral("info")};
    co_await run(program, arguments, sidecarDir, false, failure);
}

QCoro::Task<void> SidecarManager::launchBundled(QString binaryPath)
{
    co_await run(binaryPath, {}, {}, true, QStringLiteral("Failed to launch bundled sidecar: "));
}

// Only values that are not empty are added, so an unset one leaves whatever the base environment
// holds.
QProcessEnvironment SidecarManager::extraEnvironment() const
{
    QProcessEnvironment extra;
    const core::Settings &settings = core::Settings::instance();
    const QString keyId = settings.stringValue(QStringLiteral("awsAccessKeyId"));
    if (!keyId.isEmpty())
        extra.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), keyId);
    const QString region = settings.stringValue(QStringLiteral("awsRegion"));
    if (!region.isEmpty())
        extra.insert(QStringLiteral("AWS_DEFAULT_REGION"), region);
    const std::optional<QString> secret = m_options.secret ? m_options.secret() : std::nullopt;
    if (secret && !secret->isEmpty())
        extra.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"), *secret);
    return extra;
}

QCoro::Task<void> SidecarManager::run(QString program, QStringList arguments, QString workingDir,
                                      bool logOpening, QString failurePrefix)
{
    const QProcessEnvironment extra = extraEnvironment();
    QProcessEnvironment environment = m_options.environment;
    // Names from the settings replace the same names in the base environment.
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));

    const QString logPath = logFilePath();
    if (logOpening)
        core::log(logPrefix, QStringLiteral("log at %1").arg(logPath));
    const int logFd = logPath.isEmpty() ? -1 : openLogFile(logPath);
    if (logFd < 0 && logOpening)
        core::log(logPrefix, QStringLiteral("failed to open log file, using nullDevice"));

    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    if (!workingDir.isEmpty())
        process->setWorkingDirectory(workingDir);
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    // The fallback when there is no log; the modifier below replaces both outputs if logFd is
    // open.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Taken before the fork, for the comparison in the child.
    const pid_t parent = ::getpid();
    // In the child, between fork and exec: only async-signal-safe calls.
    process->setChildProcessModifier([logFd, parent] {
        // The copies made by dup2 do not close on exec, unlike logFd itself, so the log stays open
        // in the sidecar.
        if (logFd >= 0) {
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
        }
        // Should the application die without quitting, the sidecar goes too.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the application died before prctl took effect, no signal will come; the changed
        // parent id reveals that and the child exits.
        if (::getppid() != parent)
            ::_exit(1);
    });
    // The death signal is tied to the thread that forks, so this has to run on a thread that lasts
    // as long as the sidecar should.
    process->start();
    // Blocks this thread for up to 10 s.
    const bool started = process->waitForStarted(10000);
    if (logFd >= 0)
        ::close(logFd);
    if (!started) {
        // Read before the delete, which takes the text with it.
        const QString description = process->errorString();
        delete process;
        setState(State::failed(failurePrefix + description));
        co_return;
    }
    // Set only after a successful start, so terminateChild never meets a process that failed to
    // launch.
    m_process = process;
    co_await waitForReady();
}

void SidecarManager::terminateChild()
{
    // Quitting and destruction both lead here; the second call finds nothing running and returns.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // Asks with SIGTERM, waits out the grace period, then kills and waits at most 1 s more, so
    // quitting cannot hang on a stubborn child.
    m_process->terminate();
    if (!m_process->waitForFinished(int(m_options.terminateGrace.count()))) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}
