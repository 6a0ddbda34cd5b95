#include "core/Settings.h"

#include "core/WorkerPool.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace core {

namespace {

// One write of a settings file at a time in the process: the queue's, or a
// storage's last one as it goes away. Never destroyed: a write stuck in a
// file the disk does not answer for may hold it at the process exit.
QMutex &fileWriteLock()
{
    static QMutex *lock = new QMutex;
    return *lock;
}

// The settings files' writes, one after another in the order posted.
SerialQueue &settingsFiles()
{
    static SerialQueue queue("writing the settings file");
    return queue;
}

// The key as QSettings reads it: no empty sections between slashes.
QString normalizedKey(const QString &key)
{
    if (!key.isEmpty() && !key.contains(u'/'))
        return key;
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

} // namespace

struct QSettingsStorage::Writer {
    QString fileName;
    QSettings::Format format = QSettings::IniFormat;

    QMutex lock;
    // The changes not taken by a write yet, in the order made; no value
    // removes the key.
    std::vector<std::pair<QString, std::optional<QVariant>>> pending;
    // A write is queued that has not taken the pending changes yet.
    bool posted = false;
    std::function<void(bool)> observer;

    // Under fileWriteLock.
    bool failureLogged = false;
    // The size and time of the file when it was last found not to read as
    // settings: QSettings, answering from its cache, reports no error again
    // while the file is unchanged.
    std::optional<std::pair<qint64, QDateTime>> foreignFile;

    // Writes the pending changes, if any. A QSettings of its own each time,
    // so none is used on two threads; its sync merges what another instance
    // wrote to other keys meanwhile. wait: how long to wait for another
    // write still under way; none, as long as it takes.
    void write(std::optional<std::chrono::milliseconds> wait = std::nullopt)
    {
        std::unique_lock writing(fileWriteLock(), std::defer_lock);
        if (!wait) {
            writing.lock();
        } else if (!writing.try_lock_for(*wait)) {
            qWarning().noquote() << QStringLiteral("Settings: could not write %1: an earlier write has not "
                                                   "finished; the last changes are lost")
                                        .arg(fileName);
            return;
        }
        std::vector<std::pair<QString, std::optional<QVariant>>> changes;
        std::function<void(bool)> observe;
        {
            const QMutexLocker locker(&lock);
            changes.swap(pending);
            posted = false;
            observe = observer;
        }
        if (changes.empty())
            return;
        QSettings file(fileName, format);
        // A file that does not read as settings (another program's, or
        // damaged) is left as it is: rewriting it would keep only what
        // QSettings made of it.
        const QFileInfo info(fileName);
        const std::pair stamp(info.size(), info.lastModified());
        const bool foreign = file.status() == QSettings::FormatError || foreignFile == stamp;
        foreignFile = foreign ? std::optional(stamp) : std::nullopt;
        bool ok = !foreign && file.status() == QSettings::NoError;
        if (ok) {
            for (const auto &[key, value] : changes) {
                if (value)
                    file.setValue(key, *value);
                else
                    file.remove(key);
            }
            file.sync();
            ok = file.status() == QSettings::NoError;
        }
        if (!ok && !std::exchange(failureLogged, true))
            qWarning().noquote() << QStringLiteral("Settings: could not write %1 (%2); changes are kept for this "
                                                   "session only")
                                        .arg(fileName, file.status() == QSettings::AccessError
                                                           ? QStringLiteral("no access")
                                                           : QStringLiteral("not a settings file, left as it is"));
        if (observe)
            observe(ok);
    }
};

QSettingsStorage::QSettingsStorage() : QSettingsStorage(std::make_unique<QSettings>()) {}

QSettingsStorage::QSettingsStorage(std::unique_ptr<QSettings> settings)
    : m_writer(std::make_shared<Writer>())
{
    for (const QString &key : settings->allKeys())
        m_values.insert(key, settings->value(key));
    m_writer->fileName = settings->fileName();
    m_writer->format = settings->format();
}

// A change made just before quitting is in a job of the worker pool, which
// runs before the application object is gone; one left here is written now,
// unless a write stuck in the file keeps it waiting too long.
QSettingsStorage::~QSettingsStorage() { m_writer->write(quitWaitLimit); }

std::optional<QVariant> QSettingsStorage::value(const QString &key) const
{
    auto it = m_values.constFind(normalizedKey(key));
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void QSettingsStorage::setValue(const QString &key, const QVariant &value)
{
    const QString k = normalizedKey(key);
    if (k.isEmpty())
        return; // QSettings stores nothing under no key
    m_values.insert(k, value);
    post(k, value);
}

// As QSettings does: the key's sub-keys go too, and no key removes all.
void QSettingsStorage::remove(const QString &key)
{
    const QString k = normalizedKey(key);
    if (k.isEmpty()) {
        m_values.clear();
    } else {
        m_values.remove(k);
        const QString prefix = k + u'/';
        for (auto it = m_values.lowerBound(prefix); it != m_values.end() && it.key().startsWith(prefix);)
            it = m_values.erase(it);
    }
    post(k, std::nullopt);
}

void QSettingsStorage::setWriteObserver(std::function<void(bool ok)> observer)
{
    const QMutexLocker locker(&m_writer->lock);
    m_writer->observer = std::move(observer);
}

// Gathered under the lock; one write is queued while none waits, and takes
// every change made until it starts.
void QSettingsStorage::post(const QString &key, std::optional<QVariant> value)
{
    {
        const QMutexLocker locker(&m_writer->lock);
        m_writer->pending.emplace_back(key, std::move(value));
        if (std::exchange(m_writer->posted, true))
            return;
    }
    settingsFiles().post([writer = m_writer] { writer->write(); });
}

std::optional<QVariant> MemoryStorage::value(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryStorage::setValue(const QString &key, const QVariant &value) { m_values.insert(key, value); }

void MemoryStorage::remove(const QString &key) { m_values.remove(key); }

namespace {
Settings *g_installed = nullptr;
}

Settings::Settings(std::unique_ptr<SettingsStorage> storage, QObject *parent)
    : QObject(parent), m_storage(std::move(storage))
{
}

Settings::~Settings()
{
    if (g_installed == this)
        g_installed = nullptr;
}

Settings &Settings::instance()
{
    if (g_installed)
        return *g_installed;
    static Settings *fallback = new Settings(std::make_unique<QSettingsStorage>());
    return *fallback;
}

void Settings::setInstance(Settings *s) { g_installed = s; }

std::optional<QVariant> Settings::value(const QString &key) const { return m_storage->value(key); }

void Settings::setValue(const QString &key, const QVariant &value)
{
    m_storage->setValue(key, value);
    emit changed(key);
}

void Settings::remove(const QString &key)
{
    m_storage->remove(key);
    emit changed(key);
}

bool Settings::boolValue(const QString &key, bool fallback) const
{
    const auto v = value(key);
    if (!v)
        return fallback;
    // QSettings' ini files give strings back: "true" and "false".
    if (v->typeId() == QMetaType::QString) {
        const QString s = v->toString();
        if (s == u"true")
            return true;
        if (s == u"false")
            return false;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        return ok ? n != 0 : fallback;
    }
    return v->canConvert<bool>() ? v->toBool() : fallback;
}

double Settings::doubleValue(const QString &key, double fallback) const
{
    const auto v = value(key);
    if (!v)
        return fallback;
    bool ok = false;
    const double d = v->toDouble(&ok);
    return ok ? d : fallback;
}

qint64 Settings::intValue(const QString &key, qint64 fallback) const
{
    const auto v = value(key);
    if (!v)
        return fallback;
    bool ok = false;
    // QVariant rounds a double (and gives any number for one out of range), so
    // doubles take the path of decimal texts, which ini files give back.
    if (v->typeId() != QMetaType::Double && v->typeId() != QMetaType::Float) {
        const qint64 n = v->toLongLong(&ok);
        if (ok)
            return n;
    }
    // A double reads as its whole part; one beyond the 64-bit range, or not a
    // number (a hand-edited file), counts as absent.
    const double d = v->toDouble(&ok);
    if (!ok || !(d > -9223372036854775808.0 && d < 9223372036854775808.0))
        return fallback;
    return qint64(d);
}

QString Settings::stringValue(const QString &key, const QString &fallback) const
{
    const auto v = value(key);
    return v ? v->toString() : fallback;
}

QStringList Settings::stringListValue(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return {};
    switch (v->typeId()) {
    case QMetaType::QString:
        return {v->toString()};
    case QMetaType::QStringList:
        return v->toStringList();
    case QMetaType::QVariantList: {
        QStringList out;
        for (const QVariant &item : v->toList()) {
            if (item.typeId() != QMetaType::QString)
                return {};
            out << item.toString();
        }
        return out;
    }
    default:
        return {};
    }
}

} // namespace core
