#pragma once
// Strict JSON on top of Qt's JSON types.
//
// Reading: a required key that is missing, null or of the wrong type throws
// json::DecodingError naming the key path ("user.role"); optional keys read
// missing and null alike as absent. Integers are read exactly as 64-bit values.
// With Keys::SnakeCase (the cloud client's decoder) a record field written in
// camelCase accepts its snake_case key on the wire as well as the camelCase form;
// dictionary keys (Object::keys, decoding into a map) are never converted.
//
// Writing: records build a QJsonObject through ObjectWriter, which leaves out
// optional fields that are absent.
//
// A record type T takes part by declaring
//     static T fromJson(const json::Value &v);
//     QJsonValue toJson() const;            // when it is ever encoded

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace json {

enum class Keys { AsIs, SnakeCase };

// The strategy with which a reply is decoded: a value, so callers can pass
// CloudClient::decoder or CloudClient::rawDecoder around.
struct Decoder {
    Keys keys = Keys::AsIs;
};

class DecodingError : public std::runtime_error {
public:
    DecodingError(QString path, QString reason);
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// "accessToken" -> "access_token"
QString toSnakeCase(QStringView camel);

// The value as a 64-bit integer when it is a number whose value is whole and
// within the signed 64-bit range, however written (30, 30.0, 3e1); absent for
// any other number (0.5, 1e20, 2^63) and for every other kind.
std::optional<qint64> exactInteger(const QJsonValue &value);

class Object;
class Array;
class Value;

// A record field's value read as Object::get (missing or null throws) and
// Object::opt (missing or null is absent) read it.
template <class T> T required(const Value &v);
template <class T> std::optional<T> optional(const Value &v);

// One JSON value being read, with its path for error messages. A Value made for
// a key that is not present isMissing().
class Value {
public:
    Value() = default;
    Value(QJsonValue value, Keys keys, QString path);
    // A child value whose path ("parent.key", "parent[3]") is only built when
    // asked for: decoding a large reply builds no path strings unless it fails.
    Value(QJsonValue value, Keys keys, QString parentPath, QString key);
    Value(QJsonValue value, Keys keys, QString parentPath, qsizetype index);

    bool isMissing() const { return m_value.isUndefined(); }
    bool isNull() const { return m_value.isNull(); }
    bool isAbsent() const { return isMissing() || isNull(); }
    bool isString() const { return m_value.isString(); }
    bool isNumber() const { return m_value.isDouble(); }
    bool isBool() const { return m_value.isBool(); }
    bool isObject() const { return m_value.isObject(); }
    bool isArray() const { return m_value.isArray(); }
    bool isInteger() const;

    QString toString() const;
    qint64 toInt64() const;
    int toInt() const;
    double toDouble() const;
    bool toBool() const;
    QUuid toUuid() const; // canonical 36-character form, either letter case
    Object toObject() const;
    Array toArray() const;

    template <class T> T as() const;

    const QJsonValue &raw() const { return m_value; }
    QString path() const;
    Keys keys() const { return m_keys; }

    [[noreturn]] void fail(const QString &reason) const;

private:
    [[noreturn]] void typeError(const char *expected) const;

    QJsonValue m_value{QJsonValue::Undefined};
    Keys m_keys = Keys::AsIs;
    QString m_path; // the parent's path for a child value
    QString m_key;
    qsizetype m_index = -1;
    enum class PathKind : quint8 { Full, Key, Index } m_kind = PathKind::Full;
};

class Object {
public:
    Object(QJsonObject object, Keys keys, QString path);

    // The value of a record field (the key style applies).
    Value operator[](QStringView field) const;
    bool has(QStringView field) const { return !(*this)[field].isAbsent(); }

    // Required field: missing or null throws.
    template <class T> T get(QStringView field) const { return required<T>(lookup(field, false)); }

    // Optional field: missing or null is absent; any other wrong type throws.
    template <class T> std::optional<T> opt(QStringView field) const { return optional<T>(lookup(field, false)); }

    // The value of a field whose name outlives it (a literal): nothing copied.
    Value field(QStringView name) const { return lookup(name, false); }

    template <class T> T value(QStringView field, T fallback) const
    {
        auto v = opt<T>(field);
        return v ? std::move(*v) : std::move(fallback);
    }

    // Dictionary access: keys exactly as they stand.
    QStringList keys() const { return m_object.keys(); }
    Value at(const QString &rawKey) const;

    const QJsonObject &raw() const { return m_object; }
    const QString &path() const { return m_path; }
    Keys keyStyle() const { return m_keys; }

private:
    // ownKey false: the Value refers to field's characters and must not outlive
    // the caller's field (true within get and opt).
    Value lookup(QStringView field, bool ownKey) const;

    QJsonObject m_object;
    Keys m_keys;
    QString m_path;
};

class Array {
public:
    Array(QJsonArray array, Keys keys, QString path);
    qsizetype size() const { return m_array.size(); }
    Value at(qsizetype i) const;
    const QJsonArray &raw() const { return m_array; }

private:
    QJsonArray m_array;
    Keys m_keys;
    QString m_path;
};

// --- decoding into C++ types ---------------------------------------------------

template <class T> struct Decode {
    static T from(const Value &v) { return T::fromJson(v); }
};
template <> struct Decode<QString> {
    static QString from(const Value &v) { return v.toString(); }
};
template <> struct Decode<qint64> {
    static qint64 from(const Value &v) { return v.toInt64(); }
};
template <> struct Decode<int> {
    static int from(const Value &v) { return v.toInt(); }
};
template <> struct Decode<double> {
    static double from(const Value &v) { return v.toDouble(); }
};
template <> struct Decode<float> {
    static float from(const Value &v) { return float(v.toDouble()); }
};
template <> struct Decode<bool> {
    static bool from(const Value &v) { return v.toBool(); }
};
template <> struct Decode<QUuid> {
    static QUuid from(const Value &v) { return v.toUuid(); }
};
// Any JSON value, kept as it is.
template <> struct Decode<QJsonValue> {
    static QJsonValue from(const Value &v) { return v.raw(); }
};
template <> struct Decode<QJsonObject> {
    static QJsonObject from(const Value &v) { return v.toObject().raw(); }
};
template <class T> struct Decode<std::optional<T>> {
    static std::optional<T> from(const Value &v)
    {
        if (v.isAbsent())
            return std::nullopt;
        return Decode<T>::from(v);
    }
};
template <class T> struct Decode<std::vector<T>> {
    static std::vector<T> from(const Value &v)
    {
        const Array a = v.toArray();
        std::vector<T> out;
        out.reserve(size_t(a.size()));
        for (qsizetype i = 0; i < a.size(); ++i)
            out.push_back(Decode<T>::from(a.at(i)));
        return out;
    }
};
template <class T> struct Decode<QList<T>> {
    static QList<T> from(const Value &v)
    {
        const Array a = v.toArray();
        QList<T> out;
        out.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            out.push_back(Decode<T>::from(a.at(i)));
        return out;
    }
};
template <class T> struct Decode<std::map<QString, T>> {
    static std::map<QString, T> from(const Value &v)
    {
        const Object o = v.toObject();
        std::map<QString, T> out;
        for (const QString &k : o.keys())
            out.emplace(k, Decode<T>::from(o.at(k)));
        return out;
    }
};
template <class T> struct Decode<QMap<QString, T>> {
    static QMap<QString, T> from(const Value &v)
    {
        const Object o = v.toObject();
        QMap<QString, T> out;
        for (const QString &k : o.keys())
            out.insert(k, Decode<T>::from(o.at(k)));
        return out;
    }
};

template <class T> T Value::as() const { return Decode<T>::from(*this); }

template <class T> T required(const Value &v)
{
    if (v.isMissing())
        v.fail(QStringLiteral("required key is missing"));
    if (v.isNull())
        v.fail(QStringLiteral("required key is null"));
    return v.template as<T>();
}

template <class T> std::optional<T> optional(const Value &v)
{
    if (v.isAbsent())
        return std::nullopt;
    return v.template as<T>();
}

// Parses bytes as one JSON value of any kind (object, array or scalar).
// Invalid JSON (including empty input) throws DecodingError with an empty path.
QJsonValue parse(const QByteArray &bytes);

template <class T> T decode(const QByteArray &bytes, Decoder decoder = {})
{
    return Value(parse(bytes), decoder.keys, QString()).as<T>();
}

// --- encoding ---------------------------------------------------------------------

template <class T> struct Encode {
    static QJsonValue to(const T &v) { return v.toJson(); }
};
template <> struct Encode<QString> {
    static QJsonValue to(const QString &v) { return v; }
};
template <> struct Encode<qint64> {
    static QJsonValue to(qint64 v) { return QJsonValue(v); }
};
template <> struct Encode<int> {
    static QJsonValue to(int v) { return QJsonValue(qint64(v)); }
};
template <> struct Encode<double> {
    static QJsonValue to(double v) { return v; }
};
template <> struct Encode<bool> {
    static QJsonValue to(bool v) { return v; }
};
template <> struct Encode<QUuid> {
    static QJsonValue to(const QUuid &v) { return v.toString(QUuid::WithoutBraces); }
};
template <> struct Encode<QJsonValue> {
    static QJsonValue to(const QJsonValue &v) { return v; }
};
template <> struct Encode<QJsonObject> {
    static QJsonValue to(const QJsonObject &v) { return v; }
};
template <class T> struct Encode<std::optional<T>> {
    static QJsonValue to(const std::optional<T> &v) { return v ? Encode<T>::to(*v) : QJsonValue(); }
};
template <class T> struct Encode<std::vector<T>> {
    static QJsonValue to(const std::vector<T> &v)
    {
        QJsonArray a;
        for (const T &x : v)
            a.append(Encode<T>::to(x));
        return a;
    }
};
template <class T> struct Encode<QList<T>> {
    static QJsonValue to(const QList<T> &v)
    {
        QJsonArray a;
        for (const T &x : v)
            a.append(Encode<T>::to(x));
        return a;
    }
};
template <class T> struct Encode<std::map<QString, T>> {
    static QJsonValue to(const std::map<QString, T> &v)
    {
        QJsonObject o;
        for (const auto &[k, x] : v)
            o.insert(k, Encode<T>::to(x));
        return o;
    }
};
template <class T> struct Encode<QMap<QString, T>> {
    static QJsonValue to(const QMap<QString, T> &v)
    {
        QJsonObject o;
        for (auto it = v.begin(); it != v.end(); ++it)
            o.insert(it.key(), Encode<T>::to(it.value()));
        return o;
    }
};

template <class T> QJsonValue toValue(const T &v) { return Encode<T>::to(v); }

// Compact JSON text of any value.
QByteArray serialize(const QJsonValue &value);
template <class T> QByteArray encode(const T &v) { return serialize(toValue(v)); }

// Builds a record's object; keys are written as given (no conversion).
class ObjectWriter {
public:
    template <class T> ObjectWriter &put(const QString &key, const T &v)
    {
        m_object.insert(key, Encode<T>::to(v));
        return *this;
    }
    // Optional fields are left out when absent.
    template <class T> ObjectWriter &put(const QString &key, const std::optional<T> &v)
    {
        if (v)
            m_object.insert(key, Encode<T>::to(*v));
        return *this;
    }
    ObjectWriter &putNull(const QString &key)
    {
        m_object.insert(key, QJsonValue(QJsonValue::Null));
        return *this;
    }
    QJsonObject object() const { return m_object; }
    operator QJsonValue() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace json
