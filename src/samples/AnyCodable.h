#pragma once
// One JSON value of any kind, held exactly as decoded: the cells of a sample's
// result tables, its metadata and its files' metadata. stringValue() is the one
// way such a value becomes text (table cells, sort keys, search, exports).
//
// Plain values: safe to copy and to decode off the GUI thread.

#include "core/Json.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

class AnyCodable {
public:
    enum class Kind { Absent, Bool, Integer, Double, Text, Array, Map };
    using Array = QList<AnyCodable>;
    using Map = QMap<QString, AnyCodable>;

    AnyCodable() = default; // absent (JSON null)
    AnyCodable(bool v) : m_value(v) {}
    AnyCodable(int v) : m_value(qint64(v)) {}
    AnyCodable(qint64 v) : m_value(v) {}
    AnyCodable(double v) : m_value(v) {}
    AnyCodable(QString v) : m_value(std::move(v)) {}
    AnyCodable(const char *v) : m_value(QString::fromUtf8(v)) {}
    AnyCodable(Array v) : m_value(std::make_shared<const Array>(std::move(v))) {}
    AnyCodable(Map v) : m_value(std::make_shared<const Map>(std::move(v))) {}

    Kind kind() const { return Kind(m_value.index()); }
    bool isAbsent() const { return kind() == Kind::Absent; }

    std::optional<bool> boolValue() const;
    std::optional<qint64> integerValue() const;
    std::optional<double> doubleValue() const;
    // The text of a text value; absent for every other kind.
    std::optional<QString> textValue() const;
    const Array *arrayValue() const;
    const Map *mapValue() const;

    // The display text: "" for absent, "true"/"false", an integer's digits, a
    // double's shortest round-trip digits (plain with at least one decimal for
    // 1e-4 <= |x| <= 2^54, otherwise "1e-05", "1.5e-05", "1e+20"), a text
    // unchanged, an array or map as compact JSON.
    QString stringValue() const;

    // Decoding, in this order: null, Bool (only true and false), a whole number
    // within 64 bits as an integer however written, any other number as a
    // double, text, array, object (keys exactly as sent).
    static AnyCodable fromJson(const json::Value &v);
    // The same on a plain JSON value (never missing); never fails.
    static AnyCodable fromJsonValue(const QJsonValue &v);
    QJsonValue toJson() const;

    bool operator==(const AnyCodable &other) const;

private:
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<const Array>,
                 std::shared_ptr<const Map>>
        m_value;
};

// One row of a result table, keyed by column name.
using TableRow = QMap<QString, AnyCodable>;

// The display text of a double, as AnyCodable::stringValue writes it.
QString formatDouble(double value);
