/*
 * Wraps Qt's parsed JSON in typed accessors that throw where the kind of a value does not fit.
 * parse turns bytes into a QJsonValue; Value, Object and Array then walk down it, handing on the
 * key style and the path. A child holds its parent's path plus a key or index, joined only when
 * path() is called: by fail for its message, by toObject and toArray for their own children.
 * serialize goes the other way, to compact text.
 */
#include "core/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>

#include <cmath>

namespace json {

namespace {

QString describe(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a Boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("missing");
    }
    return QStringLiteral("unknown");
}

QString childPath(const QString &parent, const QString &key)
{
    // A deep copy: key may refer to a caller's characters.
    return parent.isEmpty() ? QString(key.constData(), key.size()) : parent + u'.' + key;
}

} // namespace

// The base class is initialised before the members, so what() is put together while path and
// reason still hold their text. An empty path, as parse passes, leaves the reason without a
// leading colon.
DecodingError::DecodingError(QString path, QString reason)
    : std::runtime_error(
          (path.isEmpty() ? reason : path + QStringLiteral(": ") + reason).toStdString()),
      m_path(std::move(path)), m_reason(std::move(reason))
{
}

// Every capital gets an underscore of its own, except at the start: "userID" becomes "user_i_d"
// and "Name" becomes "name". Object::lookup repeats this rule in its own loop, so the two must
// change together.
QString toSnakeCase(QStringView camel)
{
    QString out;
    out.reserve(camel.size() + 4);
    for (QChar c : camel) {
        if (c.isUpper()) {
            if (!out.isEmpty())
                out += u'_';
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

Value::Value(QJsonValue value, Keys keys, QString path)
    : m_value(std::move(value)), m_keys(keys), m_path(std::move(path))
{
}

Value::Value(QJsonValue value, Keys keys, QString parentPath, QString key)
    : m_value(std::move(value)), m_keys(keys), m_path(std::move(parentPath)), m_key(std::move(key)),
      m_kind(PathKind::Key)
{
}

Value::Value(QJsonValue value, Keys keys, QString parentPath, qsizetype index)
    : m_value(std::move(value)), m_keys(keys), m_path(std::move(parentPath)), m_index(index),
      m_kind(PathKind::Index)
{
}

QString Value::path() const
{
    switch (m_kind) {
    case PathKind::Full: return m_path;
    case PathKind::Key: return childPath(m_path, m_key);
    case PathKind::Index: return m_path + u'[' + QString::number(m_index) + u']';
    }
    return m_path;
}

void Value::fail(const QString &reason) const { throw DecodingError(path(), reason); }

void Value::typeError(const char *expected) const
{
    fail(QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), describe(m_value)));
}

std::optional<qint64> exactInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integral literals as exact 64-bit integers and converts a
    // double only when it is whole and within range (2^63 itself is not);
    // two fallbacks tell a stored 0 from "not an integer".
    const qint64 v = value.toInteger(0);
    // A stored 0 gives 0 from both calls and is returned; 0.5 gives 0 and then 1, so it is no
    // integer.
    if (v != 0 || value.toInteger(1) == 0)
        return v;
    return std::nullopt;
}

bool Value::isInteger() const { return exactInteger(m_value).has_value(); }

QString Value::toString() const
{
    if (!m_value.isString())
        typeError("a string");
    return m_value.toString();
}

qint64 Value::toInt64() const
{
    // Kept apart from the failure below so that the message fits: a string is reported by its
    // kind, 0.5 by its value.
    if (!m_value.isDouble())
        typeError("an integer");
    const std::optional<qint64> v = exactInteger(m_value);
    if (!v)
        fail(QStringLiteral("expected a 64-bit integer, found %1").arg(m_value.toDouble()));
    return *v;
}

int Value::toInt() const
{
    const qint64 v = toInt64();
    // Checked before the narrowing cast: 2147483648 fits qint64 but throws here rather than wrap
    // in a 32-bit int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        fail(QStringLiteral("integer %1 out of range").arg(v));
    return int(v);
}

double Value::toDouble() const
{
    if (!m_value.isDouble())
        typeError("a number");
    return m_value.toDouble();
}

bool Value::toBool() const
{
    if (!m_value.isBool())
        typeError("a Boolean");
    return m_value.toBool();
}

QUuid Value::toUuid() const
{
    const QString text = toString();
    // Only the bare hyphenated form; QUuid alone would also take braces.
    if (text.size() != 36)
        fail(QStringLiteral("not a UUID"));
    const QUuid uuid = QUuid::fromString(text);
    // fromString answers malformed text with the null UUID, so a null result is accepted only when
    // the text really spells it.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        fail(QStringLiteral("not a UUID"));
    return uuid;
}

Object Value::toObject() const
{
    if (!m_value.isObject())
        typeError("an object");
    // The joined path is a string of its own, so the Object may outlive the key characters this
    // Value may only refer to.
    return Object(m_value.toObject(), m_keys, path());
}

Array Value::toArray() const
{
    if (!m_value.isArray())
        typeError("an array");
    return Array(m_value.toArray(), m_keys, path());
}

Object::Object(QJsonObject object, Keys keys, QString path)
    : m_object(std::move(object)), m_keys(keys), m_path(std::move(path))
{
}

Value Object::operator[](QStringView field) const { return lookup(field, true); }

Value Object::lookup(QStringView field, bool ownKey) const
{
    // The spelling as given wins: with both "accessToken" and "access_token" present, a lookup of
    // accessToken reads the first.
    auto it = m_object.constFind(field);
    if (it == m_object.constEnd() && m_keys == Keys::SnakeCase) {
        // The snake_case form, built on the stack: lookups allocate nothing.
        QVarLengthArray<QChar, 64> snake;
        bool converted = false;
        for (QChar c : field) {
            if (c.isUpper()) {
                if (!snake.isEmpty())
                    snake.append(u'_');
                snake.append(c.toLower());
                converted = true;
            } else {
                snake.append(c);
            }
        }
        if (converted)
            it = m_object.constFind(QStringView(snake.constData(), snake.size()));
    }
    const QJsonValue v = it == m_object.constEnd() ? QJsonValue(QJsonValue::Undefined) : *it;
    // The path carries the name as the caller wrote it, even when the snake_case key matched.
    return Value(v, m_keys, m_path,
                 ownKey ? field.toString() : QString::fromRawData(field.data(), field.size()));
}

Value Object::at(const QString &rawKey) const
{
    return Value(m_object.value(rawKey), m_keys, m_path, rawKey);
}

Array::Array(QJsonArray array, Keys keys, QString path)
    : m_array(std::move(array)), m_keys(keys), m_path(std::move(path))
{
}

Value Array::at(qsizetype i) const
{
    // An index out of range gives an Undefined value, which reads as missing.
    return Value(m_array.at(i), m_keys, m_path, i);
}

QJsonValue parse(const QByteArray &bytes)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (doc.isObject())
            return doc.object();
        return doc.array();
    }
    // QJsonDocument takes only objects and arrays at the top; a scalar reply is
    // read as the one element of an array.
    const QByteArray wrapped = '[' + bytes + ']';
    QJsonParseError wrappedError;
    doc = QJsonDocument::fromJson(wrapped, &wrappedError);
    // The size check turns away what only the added brackets make valid: empty input becomes "[]"
    // with no element, and "1,2" an array of two. The error thrown below is the first parse's,
    // which saw the caller's own bytes.
    if (wrappedError.error == QJsonParseError::NoError && doc.array().size() == 1)
        return doc.array().at(0);
    throw DecodingError(QString(), QStringLiteral("invalid JSON: %1").arg(error.errorString()));
}

QByteArray serialize(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar is written inside a one-element array and the brackets are cut off: "[true]"
    // becomes "true".
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace json
