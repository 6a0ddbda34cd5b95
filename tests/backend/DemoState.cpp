/*
 * Writes the demo back end's five parts to one JSON file and reads them back, and seeds fresh demo
 * data when there is nothing to read. A caller runs load first and seeds unless the result is
 * restored; afterwards the server's observer calls save for requests that may have changed state.
 * Each save writes a whole new snapshot, not a difference. A file that fails load's checks is
 * renamed rather than restored in part, so the parts are still untouched when seeding starts.
 */
#include "DemoState.h"
#include "Backend.h"
#include "Demo.h"
#include "DemoChat.h"
#include "DemoCuration.h"
#include "DemoReports.h"
#include "DemoSamples.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace backend {

namespace {

// Raising this makes load set aside files written with the old number, as it converts nothing.
constexpr int stateVersion = 1;
// The keys load insists on. A new part needs its key here, in snapshot and in load's restore
// calls; files saved before then lack it and are set aside.
const char *const parts[] = {"auth", "samples", "curation", "reports", "chat"};

} // namespace

// Keeps references to the parts, so they must outlive the store.
DemoStateStore::DemoStateStore(const QString &folder, DemoAuth &auth, DemoSamples &samples,
                               DemoCuration &curation, DemoReports &reports, DemoChatUsage &chat)
    : m_folder(folder), m_auth(auth), m_samples(samples), m_curation(curation), m_reports(reports), m_chat(chat)
{
}

QString DemoStateStore::filePath() const { return QDir(m_folder).filePath(QStringLiteral("devcloud-state.json")); }

QJsonObject DemoStateStore::snapshot() const
{
    return {{"version", stateVersion},
            {"auth", m_auth.stateJson()},
            {"samples", m_samples.stateJson()},
            {"curation", m_curation.stateJson()},
            {"reports", m_reports.stateJson()},
            {"chat", m_chat.stateJson()}};
}

DemoStateStore::Loaded DemoStateStore::load(QString *message)
{
    const QString path = filePath();
    if (!QFile::exists(path))
        return Loaded::none;

    // Stays empty as long as the file passes; otherwise it completes the sentence "state file
    // <path> ..." in the message.
    QString problem;
    QJsonObject root;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot be read (%1)").arg(file.errorString());
    } else {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        root = doc.object();
        // A missing or non-numeric version reads as 0, which never equals stateVersion.
        if (error.error != QJsonParseError::NoError)
            problem = QStringLiteral("is not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        else if (!doc.isObject() || root.value("version").toInt() != stateVersion)
            problem = QStringLiteral("is not a devcloud state of version %1").arg(stateVersion);
        else
            for (const char *part : parts)
                if (!root.value(part).isObject())
                    problem = QStringLiteral("lacks its \"%1\" part").arg(part);
    }
    // Restoring begins only once every check has passed.
    if (problem.isEmpty()) {
        m_auth.restoreState(root.value("auth").toObject());
        m_samples.restoreState(root.value("samples").toObject());
        m_curation.restoreState(root.value("curation").toObject());
        m_reports.restoreState(root.value("reports").toObject());
        m_chat.restoreState(root.value("chat").toObject());
        return Loaded::restored;
    }

    const QString aside =
        path + QStringLiteral(".bad-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // QFile::rename does not overwrite, so an existing file of that name also counts as not moved.
    const bool moved = QFile::rename(path, aside);
    if (message)
        *message = moved ? QStringLiteral("state file %1 %2; moved to %3, starting with fresh demo data")
                               .arg(path, problem, aside)
                         : QStringLiteral("state file %1 %2 and cannot be moved aside; starting with fresh demo "
                                          "data, which replaces it at the first save")
                               .arg(path, problem);
    return Loaded::setAside;
}

bool DemoStateStore::save(QString *error)
{
    std::lock_guard turn(m_saving);
    // Taken inside the turn, so a later save never writes an older state.
    const QByteArray bytes = QJsonDocument(snapshot()).toJson(QJsonDocument::Compact);
    // Refresh tokens are stored hashed; the folder is still its user's alone.
    if (!QDir().mkpath(m_folder) ||
        !QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(m_folder);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // before that leaves the previous state in place.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1 (%2)").arg(filePath(), file.errorString());
        return false;
    }
    QFile::setPermissions(filePath(), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// With ownedCount 120, seedDemoSamples is asked for 119 and Sample A makes 120.
// seedDashboardSamples must precede seedDashboardCuration, which needs Sample A's id.
DemoUser seedDevcloud(DemoAuth &auth, DemoSamples &samples, DemoCuration &curation, DemoReports &reports,
                      int ownedCount)
{
    const DemoUser demoUser = auth.addUser("demo@kestrine.io", "demo", "admin");
    // Sample A, added with the dashboard's samples below, is his too.
    seedDemoSamples(samples, demoUser, ownedCount - 1);
    seedDemoCuration(curation, demoUser);
    const QString sampleA = seedDashboardSamples(samples, demoUser);
    seedDashboardCuration(curation, demoUser, sampleA);
    seedDemoReports(reports, demoUser);
    return demoUser;
}

// The observer holds the store by reference, so the store must live until the observer is replaced
// or the server has stopped. The reply is ignored: a refused PATCH saves too.
void saveAfterChanges(Server &server, DemoStateStore &store, std::function<void(const QString &)> failed)
{
    server.setObserver([&store, failed = std::move(failed)](const Request &r, const Reply &) {
        // GET /db/samples saves nothing, PATCH /db/sample/{id} does, and so does a GET below
        // /annotate-jobs/.
        const bool writes = r.method != "GET" && r.method != "HEAD" && r.method != "OPTIONS";
        if (!writes && !r.path.startsWith(QStringLiteral("/annotate-jobs/")))
            return;
        QString error;
        if (!store.save(&error) && failed)
            failed(error);
    });
}

} // namespace backend
