#pragma once
// Brings up the sidecar, the companion HTTP service of the genome data service
// client, and watches it only through its health endpoint. Three modes: a
// development server module run by an interpreter, the bundled launcher
// (Pontoon/Contents/MacOS/Outrigger beside the application), or a cloud
// endpoint with no process. The child process never outlives the application.

#include "cloud/KeychainSession.h"
#include "core/Async.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace core {
class UrlSession;
}

// What the manager takes from its surroundings; tests replace parts of it.
struct SidecarOptions {
    // The application's own environment: read for the development variables
    // and handed to the child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Where Pontoon lies; empty: the application's directory.
    QString appDir;
    // Where the log file goes; empty: the per-user runtime directory.
    QString logDir;
    // Reads the cloud-storage secret (Keychain account "awsSecretAccessKey").
    std::function<std::optional<QString>()> secret = KeychainSession::readCloudStorageSecret;
    // The local sidecar's port, also passed to the development server.
    quint16 localPort = 56231;
    // The sleep before each readiness probe.
    std::chrono::milliseconds localProbeInterval{200};
    std::chrono::milliseconds cloudProbeInterval{2000};
    // A local probe gives up after this long without an answer, or in all.
    std::chrono::milliseconds localProbeRequestLimit{500};
    std::chrono::milliseconds localProbeLimit{1000};
    // How long a terminated child gets before it is killed.
    std::chrono::milliseconds terminateGrace{2000};
};

class SidecarManager : public QObject {
    Q_OBJECT
public:
    struct Mode {
        enum class Kind { development, bundled, cloud };
        Kind kind = Kind::development;
        QString pythonPath; // development: the interpreter
        QString sidecarDir; // development: the server module's directory
        QString binaryPath; // bundled: the launcher
        QUrl endpoint;      // cloud

        static Mode development(QString pythonPath, QString sidecarDir);
        static Mode bundled(QString binaryPath);
        static Mode cloud(QUrl endpoint);
        friend bool operator==(const Mode &, const Mode &) = default;
    };

    struct State {
        enum class Kind { starting, ready, failed };
        Kind kind = Kind::starting;
        QString message; // failed: the text shown to the user

        static State starting() { return {}; }
        static State ready() { return {Kind::ready, {}}; }
        static State failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const State &, const State &) = default;
    };

    using Options = SidecarOptions;

    static constexpr char notFoundMessage[] =
        "No sidecar found. Set PLEXAR_SIDECAR_DIR for development.";
    static constexpr char logFileName[] = "mcool_sidecar.log";

    // The mode from the settings, the environment and the bundled launcher, in
    // that order; absent when none applies.
    static std::optional<Mode> chooseMode(const Options &options);
    // The application's manager: the chosen mode, or a failed development mode
    // with the not-found message.
    static std::unique_ptr<SidecarManager> makeDefault(Options options = {});

    // Starts the manager's work on the next turn of the event loop and stops the
    // child when the application is about to quit.
    explicit SidecarManager(Mode mode, Options options = {}, QObject *parent = nullptr);
    ~SidecarManager() override;

    const State &state() const { return m_state; }
    const Mode &mode() const { return m_mode; }
    // The launched child; null until a launch succeeds.
    QProcess *process() const { return m_process; }

    QUrl healthURL() const;
    // The log file of a launched child.
    QString logFilePath() const;

    // Probes once, then launches the mode's child when nothing answered.
    QCoro::Task<void> start();
    // One probe: healthy only for status 200 with a JSON object of string values
    // whose "status" is "ok".
    QCoro::Task<bool> isHealthy();
    // Probes until healthy (ready) or out of attempts (failed).
    QCoro::Task<void> waitForReady();
    QCoro::Task<void> launch();
    // The cloud-storage variables for the child: only the non-empty ones.
    QProcessEnvironment extraEnvironment() const;

    // Terminates the child, waits up to the grace period, then kills it.
    void terminateChild();

signals:
    void stateChanged();

private:
    QCoro::Task<void> launchDevelopment(QString pythonPath, QString sidecarDir);
    QCoro::Task<void> launchBundled(QString binaryPath);
    // Starts program; on failure sets the failed state with failurePrefix.
    QCoro::Task<void> run(QString program, QStringList arguments, QString workingDir,
                          bool logOpening, QString failurePrefix);
    void setState(State state);
    core::UrlSession &probeSession();

    Mode m_mode;
    Options m_options;
    State m_state;
    QProcess *m_process = nullptr;
    core::UrlSession *m_localSession = nullptr;
    core::UrlSession *m_cloudSession = nullptr;
    // Cancelled when the manager goes away, so its tasks stop.
    core::CancelToken m_alive;
};
