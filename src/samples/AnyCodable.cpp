/*
 * Holds the conversions of a value that may be any JSON kind. Decoding walks Qt's JSON tree
 * recursively and stores each node as the variant alternative of its kind; toJson walks the result
 * back the same way. The typed accessors answer only for the alternative actually held and convert
 * nothing. Display text sends doubles through formatDouble and containers through toJson.
 */
#include "samples/AnyCodable.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <cstring>

std::optional<bool> AnyCodable::boolValue() const
{
    if (const bool *b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

// A number held as a double gives nullopt here, just as an integer does in doubleValue(), so a
// caller that accepts any number has to ask both.
std::optional<qint64> AnyCodable::integerValue() const
{
    if (const qint64 *i = std::get_if<qint64>(&m_value))
        return *i;
    return std::nullopt;
}

std::optional<double> AnyCodable::doubleValue() const
{
    if (const double *d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<QString> AnyCodable::textValue() const
{
    if (const QString *s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

// The pointer leads into the shared container, so it stays valid only while some AnyCodable still
// holds that container.
const AnyCodable::Array *AnyCodable::arrayValue() const
{
    if (const auto *a = std::get_if<std::shared_ptr<const Array>>(&m_value))
        return a->get();
    return nullptr;
}

const AnyCodable::Map *AnyCodable::mapValue() const
{
    if (const auto *m = std::get_if<std::shared_ptr<const Map>>(&m_value))
        return m->get();
    return nullptr;
}

QString formatDouble(double value)
{
    // Infinities and NaN have no exponent, which the parsing below relies on finding, so they
    // leave first.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan")
                                 : (value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf"));
    // Zero lies below 1e-4 and would otherwise come out in scientific form. The sign needs signbit
    // because -0.0 compares equal to 0.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // The shortest digits that read back as the same double, in scientific
    // form: "d[.ddd]e±XX".
    char sci[64];
    const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    Q_ASSERT(ec == std::errc());
    const double magnitude = std::fabs(value);
    // Both limits themselves print in plain form. They also keep the buffers below large enough:
    // at most 17 digits, with up to 17 places before the point or three zeros after it.
    if (magnitude < 1e-4 || magnitude > 18014398509481984.0) // 2^54
        return QString::fromLatin1(sci, int(end - sci)); // already "1e-05", "1.5e+20"

    // Plain notation from the digits and the exponent.
    const char *p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const char *e = static_cast<const char *>(std::memchr(p, 'e', size_t(end - p)));
    char digits[32];
    int n = 0;
    for (const char *q = p; q < e; ++q)
        if (*q != '.')
            digits[n++] = *q;
    int exponent = 0;
    // from_chars takes a minus sign but not a plus, so a plus is stepped over.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);

    char out[64];
    int o = 0;
    if (negative)
        out[o++] = '-';
    // The digits mean d.ddd times ten to the exponent. 1.5e-03 has digits 15 and pointAt -2,
    // giving 0.0015; 1.25e+01 has 125 and pointAt 2, giving 12.5; 1.2e+03 has 12 and pointAt 4, so
    // two zeros are filled in, giving 1200.0.
    const int pointAt = exponent + 1; // digits before the point
    if (pointAt <= 0) {
        out[o++] = '0';
        out[o++] = '.';
        for (int i = 0; i < -pointAt; ++i)
            out[o++] = '0';
        for (int i = 0; i < n; ++i)
            out[o++] = digits[i];
    } else {
        for (int i = 0; i < pointAt; ++i)
            out[o++] = i < n ? digits[i] : '0';
        out[o++] = '.';
        // No digits are left for the fraction, so a zero keeps at least one decimal: 5 prints as
        // 5.0.
        if (pointAt >= n)
            out[o++] = '0';
        for (int i = pointAt; i < n; ++i)
            out[o++] = digits[i];
    }
    return QString::fromLatin1(out, o);
}

QString AnyCodable::stringValue() const
{
    // kind() is the variant's index cast to the enum, so Kind and the variant must list their
    // alternatives in the same order, or std::get throws here.
    switch (kind()) {
    case Kind::Absent: return QString();
    case Kind::Bool: return std::get<bool>(m_value) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Integer: return QString::number(std::get<qint64>(m_value));
    case Kind::Double: return formatDouble(std::get<double>(m_value));
    case Kind::Text: return std::get<QString>(m_value);
    case Kind::Array:
    case Kind::Map: return QString::fromUtf8(json::serialize(toJson()));
    }
    return QString();
}

AnyCodable AnyCodable::fromJson(const json::Value &v)
{
    // A missing value is an error, while a null that is present decodes to Absent.
    if (v.isMissing())
        v.fail(QStringLiteral("AnyCodable: unsupported JSON value"));
    return fromJsonValue(v.raw());
}

AnyCodable AnyCodable::fromJsonValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return AnyCodable();
    case QJsonValue::Bool: return AnyCodable(v.toBool());
    case QJsonValue::Double: {
        // Qt reports whole numbers as Double too, so the exact integer is tried first and only the
        // rest stay doubles.
        if (const auto i = json::exactInteger(v))
            return AnyCodable(*i);
        return AnyCodable(v.toDouble());
    }
    case QJsonValue::String: return AnyCodable(v.toString());
    case QJsonValue::Array: {
        const QJsonArray a = v.toArray();
        Array out;
        out.reserve(a.size());
        for (const QJsonValue &x : a)
            out.append(fromJsonValue(x));
        return AnyCodable(std::move(out));
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        Map out;
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), fromJsonValue(it.value()));
        return AnyCodable(std::move(out));
    }
    }
    return AnyCodable();
}

QJsonValue AnyCodable::toJson() const
{
    switch (kind()) {
    case Kind::Absent: return QJsonValue(QJsonValue::Null);
    case Kind::Bool: return std::get<bool>(m_value);
    case Kind::Integer: return QJsonValue(std::get<qint64>(m_value));
    case Kind::Double: return std::get<double>(m_value);
    case Kind::Text: return std::get<QString>(m_value);
    case Kind::Array: {
        QJsonArray a;
        for (const AnyCodable &x : *arrayValue())
            a.append(x.toJson());
        return a;
    }
    case Kind::Map: {
        QJsonObject o;
        const Map &m = *mapValue();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), it.value().toJson());
        return o;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

bool AnyCodable::operator==(const AnyCodable &other) const
{
    // Kinds must match first, so integer 1 and double 1.0 are unequal.
    if (m_value.index() != other.m_value.index())
        return false;
    // Containers are compared by content; comparing the variants would compare the shared
    // pointers' addresses. The index check above ensures the other side's pointer is not null.
    if (const Array *a = arrayValue())
        return *a == *other.arrayValue();
    if (const Map *m = mapValue())
        return *m == *other.mapValue();
    return m_value == other.m_value;
}
