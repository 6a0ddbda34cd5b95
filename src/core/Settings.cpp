#include "core/Settings.h"

#include <QSettings>

namespace core {

QSettingsStorage::QSettingsStorage() : m_settings(std::make_unique<QSettings>()) {}

QSettingsStorage::QSettingsStorage(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{
}

QSettingsStorage::~QSettingsStorage() = default;

std::optional<QVariant> QSettingsStorage::value(const QString &key) const
{
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key);
}

void QSettingsStorage::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
}

void QSettingsStorage::remove(const QString &key) { m_settings->remove(key); }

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
