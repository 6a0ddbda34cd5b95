#pragma once
// devcloud's state kept in a folder across runs: users and their refresh
// tokens, samples with their edits and shares, curation, reports and the
// assistant's counts, in one JSON file replaced atomically at each save.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>

namespace backend {

class DemoAuth;
struct DemoUser;
class DemoSamples;
class DemoCuration;
class DemoReports;
class DemoChatUsage;
class Server;

class DemoStateStore {
public:
    DemoStateStore(const QString &folder, DemoAuth &auth, DemoSamples &samples, DemoCuration &curation,
                   DemoReports &reports, DemoChatUsage &chat);

    QString filePath() const;

    enum class Loaded {
        none,     // no state file yet: seed the demo data
        restored, // the parts hold the saved state
        setAside, // the file could not be read or made no sense: renamed, start fresh
    };
    // Reads the state file into the parts; never throws. `message` says what
    // happened when the file was set aside.
    Loaded load(QString *message = nullptr);

    // Writes the parts' state. Safe from any thread: saves take turns, and each
    // writes the state as it stands when its turn comes. False, with `error`,
    // when the folder or the file cannot be written.
    bool save(QString *error = nullptr);

    // The file's content for the parts as they stand.
    QJsonObject snapshot() const;

private:
    QString m_folder;
    DemoAuth &m_auth;
    DemoSamples &m_samples;
    DemoCuration &m_curation;
    DemoReports &m_reports;
    DemoChatUsage &m_chat;
    std::mutex m_saving;
};

// The demo data devcloud starts from without a saved state: the demo user
// (demo@kestrine.io, an administrator) owning `ownedCount` samples, with the
// colleagues' samples, the curation and the reports. Returns the demo user.
DemoUser seedDevcloud(DemoAuth &auth, DemoSamples &samples, DemoCuration &curation, DemoReports &reports,
                      int ownedCount);

// Saves the store after every request that changes state (every writing
// request, and a job poll, which moves the job on); a failed save goes to
// `failed`. Replaces the server's observer.
void saveAfterChanges(Server &server, DemoStateStore &store, std::function<void(const QString &)> failed);

} // namespace backend
