#include "samples/RecordJson.h"

#include "core/JsonReader.h"

#include <QHash>
#include <QMutex>

#include <cmath>
#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace recordjson {

namespace {

// AnyCodable values, every object key one shared string.
class Values {
public:
    using Value = AnyCodable;
    using Object = std::vector<std::pair<QString, AnyCodable>>;
    using Array = AnyCodable::Array;
    using Key = QString;

    static Value null() { return AnyCodable(); }
    static Value boolean(bool v) { return AnyCodable(v); }
    static Value number(const json::ScannedNumber &n)
    {
        if (const qint64 *i = std::get_if<qint64>(&n.value))
            return AnyCodable(*i);
        const double d = std::get<double>(n.value);
        // A whole number within 64 bits is an integer however written (3e1).
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return AnyCodable(qint64(d));
        return AnyCodable(d);
    }
    static Value string(QString s) { return AnyCodable(std::move(s)); }

    static Object beginObject() { return {}; }
    // Keys are interned: a table's column names are read once, into the
    // strings every record and every lookup share. Equal raw bytes (escapes
    // and all) are one key.
    Key key(std::string_view raw, const auto &decode)
    {
        auto it = m_keys.find(raw);
        if (it == m_keys.end())
            it = m_keys.emplace(raw, sharedKey(decode())).first;
        return it->second;
    }
    static void member(Object &o, Key &&k, Value &&v) { o.emplace_back(std::move(k), std::move(v)); }
    static Value endObject(Object &&members)
    {
        if (members.empty())
            return AnyCodable(AnyCodable::Map());
        // Members in key order, the last of equal keys kept: the map is then
        // filled at its end without searching.
        std::stable_sort(members.begin(), members.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::map<QString, AnyCodable> map;
        for (size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i].first == members[i + 1].first)
                continue;
            map.emplace_hint(map.end(), std::move(members[i].first), std::move(members[i].second));
        }
        return AnyCodable(AnyCodable::Map(std::move(map)));
    }

    static Array beginArray() { return {}; }
    static void item(Array &a, Value &&v) { a.append(std::move(v)); }
    static Value endArray(Array &&a) { return AnyCodable(std::move(a)); }

private:
    std::unordered_map<std::string_view, QString> m_keys;
};

} // namespace

AnyCodable parse(const QByteArray &bytes)
{
    Values values;
    return json::StrictReader<Values>(bytes, values).document();
}

} // namespace recordjson

QString sharedKey(QStringView key)
{
    // Bounded: keys come from outside, and the pool lives as long as the process.
    constexpr qsizetype maxLength = 64;
    constexpr qsizetype maxKeys = 4096;
    if (key.size() > maxLength)
        return key.toString();
    QString s = key.toString();
    static QMutex mutex;
    static QHash<QString, QString> pool;
    const QMutexLocker lock(&mutex);
    if (const auto it = pool.constFind(s); it != pool.cend())
        return *it;
    if (pool.size() < maxKeys)
        pool.insert(s, s);
    return s;
}

