#pragma once
// The user's settings: the exact keys and defaults of each subsystem, kept in
// QSettings in the application and in memory in tests. Every write emits
// changed(key). An absent key stays distinct from a stored 0 or "".

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace core {

class SettingsStorage {
public:
    virtual ~SettingsStorage() = default;
    virtual std::optional<QVariant> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
};

// QSettings in the native (per-user) location, or the file of the one given.
// The file is read once, when made; reads are answered from memory on the
// calling thread. Changes go to the file on the worker pool, one write at a
// time in the order made, a burst of them in one write; what is not written
// yet when the storage goes away is written then, on the calling thread.
class QSettingsStorage final : public SettingsStorage {
public:
    QSettingsStorage();
    // Reads what settings holds now, then writes to its file in its format.
    explicit QSettingsStorage(std::unique_ptr<QSettings> settings);
    ~QSettingsStorage() override;
    std::optional<QVariant> value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    // Called on the writing thread after each write of the file, with whether
    // it succeeded. Set before the first change.
    void setWriteObserver(std::function<void(bool ok)> observer);

private:
    struct Writer;
    void post(const QString &key, std::optional<QVariant> value);

    QVariantMap m_values;
    std::shared_ptr<Writer> m_writer;
};

class MemoryStorage final : public SettingsStorage {
public:
    std::optional<QVariant> value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    QVariantMap m_values;
};

class Settings : public QObject {
    Q_OBJECT
public:
    explicit Settings(std::unique_ptr<SettingsStorage> storage, QObject *parent = nullptr);
    ~Settings() override;

    // The process-wide instance; created on first use over QSettings unless a
    // test installed its own.
    static Settings &instance();
    // Installs s (owned by the caller) as the instance; nullptr restores the default.
    static void setInstance(Settings *s);

    std::optional<QVariant> value(const QString &key) const;
    bool contains(const QString &key) const { return value(key).has_value(); }
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Typed reads with the caller's default for an absent key or a value that
    // does not convert.
    bool boolValue(const QString &key, bool fallback) const;
    double doubleValue(const QString &key, double fallback) const;
    qint64 intValue(const QString &key, qint64 fallback) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;
    // A list of texts. An ini file gives a one-entry list back as a plain text
    // and an empty one as no value: a text reads as a one-entry list, and
    // anything else that is not a list of texts as an empty list.
    QStringList stringListValue(const QString &key) const;

signals:
    void changed(const QString &key);

private:
    std::unique_ptr<SettingsStorage> m_storage;
};

} // namespace core
