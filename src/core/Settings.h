#pragma once
// The user's settings: the exact keys and defaults of each subsystem, kept in
// QSettings in the application and in memory in tests. Every write emits
// changed(key). An absent key stays distinct from a stored 0 or "".

#include <QObject>
#include <QStringList>
#include <QVariant>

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

// QSettings in the native (per-user) location.
class QSettingsStorage final : public SettingsStorage {
public:
    QSettingsStorage();
    explicit QSettingsStorage(std::unique_ptr<QSettings> settings);
    ~QSettingsStorage() override;
    std::optional<QVariant> value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

private:
    std::unique_ptr<QSettings> m_settings;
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
