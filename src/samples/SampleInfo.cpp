/*
 * Turns a sample record into typed structures and back into JSON. Both ways in, decode() from raw
 * bytes and the fromJson() methods from a parsed value, first make an AnyCodable tree and then run
 * the same read functions over it, so they share one set of rules and error texts. The readers
 * descend from the record to its files, results and tables, handing the key path down, and throw
 * json::DecodingError at the first mismatch. withTumorType returns an edited copy and leaves the
 * record as it was.
 */
#include "samples/SampleInfo.h"

#include "samples/RecordJson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// An entry inside the metadata map, not a field of the record itself.
const QString tumorTypeKey = QStringLiteral("Tumor Type");

// --- reading a record from its AnyCodable tree ---------------------------------
// Errors name the key path ("results.svs.data[3]") as the strict JSON layer's
// do; paths are only built when something fails.

QString childPath(const QString &parent, QStringView key)
{
    // The root's path is empty, so a top-level key stands alone without a leading dot: "results",
    // then "results.svs".
    return parent.isEmpty() ? key.toString() : parent + u'.' + key.toString();
}

QString indexPath(const QString &parent, qsizetype index)
{
    return parent + u'[' + QString::number(index) + u']';
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw json::DecodingError(path, reason);
}

// Integer and Double share one name because JSON has a single number type; the split exists only
// after decoding.
QString kindOf(const AnyCodable &v)
{
    switch (v.kind()) {
    case AnyCodable::Kind::Absent: return QStringLiteral("null");
    case AnyCodable::Kind::Bool: return QStringLiteral("a Boolean");
    case AnyCodable::Kind::Integer:
    case AnyCodable::Kind::Double: return QStringLiteral("a number");
    case AnyCodable::Kind::Text: return QStringLiteral("a string");
    case AnyCodable::Kind::Array: return QStringLiteral("an array");
    case AnyCodable::Kind::Map: return QStringLiteral("an object");
    }
    return QString();
}

// Never returns, which is why the readers below can end on this call without returning a value.
[[noreturn]] void typeError(const AnyCodable &v, const QString &path, const char *expected)
{
    fail(path, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), kindOf(v)));
}

// The reference points into v's container, so the tree must stay alive while it is used.
const AnyCodable::Map &objectAt(const AnyCodable &v, const QString &path)
{
    if (const AnyCodable::Map *m = v.mapValue())
        return *m;
    typeError(v, path, "an object");
}

// A required field: missing and null fail.
const AnyCodable &required(const AnyCodable::Map &o, QStringView key, const QString &path)
{
    const auto it = o.constFind(key.toString());
    if (it == o.constEnd())
        fail(childPath(path, key), QStringLiteral("required key is missing"));
    // A null is stored under its key as an Absent value, so it can be told from a missing key and
    // gets its own message.
    if (it->isAbsent())
        fail(childPath(path, key), QStringLiteral("required key is null"));
    return *it;
}

// An optional field: missing and null are absent.
const AnyCodable *optional(const AnyCodable::Map &o, QStringView key)
{
    // The pointer leads into o and is valid only while that map exists unchanged.
    const auto it = o.constFind(key.toString());
    return it == o.constEnd() || it->isAbsent() ? nullptr : &*it;
}

QString textAt(const AnyCodable &v, const QString &path)
{
    if (std::optional<QString> t = v.textValue())
        return *t;
    typeError(v, path, "a string");
}

QString requiredText(const AnyCodable::Map &o, QStringView key, const QString &path)
{
    const AnyCodable &v = required(o, key, path);
    // The kind is tested here rather than through textAt, which would need the child path built
    // for each field, valid or not.
    if (v.kind() != AnyCodable::Kind::Text)
        typeError(v, childPath(path, key), "a string");
    return *v.textValue();
}

// Missing and null both give nullopt, but a present value of another kind, such as 1 or the text
// "true", throws instead of counting as false.
std::optional<bool> optionalBool(const AnyCodable::Map &o, QStringView key, const QString &path)
{
    const AnyCodable *v = optional(o, key);
    if (!v)
        return std::nullopt;
    if (std::optional<bool> b = v->boolValue())
        return b;
    typeError(*v, childPath(path, key), "a Boolean");
}

std::optional<AnyCodable::Map> optionalMap(const AnyCodable::Map &o, QStringView key,
                                           const QString &path)
{
    const AnyCodable *v = optional(o, key);
    if (!v)
        return std::nullopt;
    // Returns a copy of the map. Qt's maps share their data until one is changed, so this is cheap
    // and the result survives the tree it came from.
    return objectAt(*v, childPath(path, key));
}

// An empty array is accepted; only a missing key, a null or another kind fails. The reference
// points into o.
const AnyCodable::Array &requiredArray(const AnyCodable::Map &o, QStringView key, const QString &path)
{
    const AnyCodable &v = required(o, key, path);
    if (const AnyCodable::Array *a = v.arrayValue())
        return *a;
    typeError(v, childPath(path, key), "an array");
}

SampleFileRef readFileRef(const AnyCodable &v, const QString &path)
{
    // The path text must be present, the metadata may be absent, and other keys are ignored.
    const AnyCodable::Map &o = objectAt(v, path);
    return {requiredText(o, u"path", path), optionalMap(o, u"metadata", path)};
}

// An optional field, read with read(value, its path) when present.
template <class Read>
auto optionalField(const AnyCodable::Map &o, QStringView key, const QString &path, Read read)
    -> std::optional<decltype(read(std::declval<const AnyCodable &>(), path))>
{
    const AnyCodable *v = optional(o, key);
    if (!v)
        return std::nullopt;
    // A field that is present has to satisfy read: a malformed optional field throws and is not
    // treated as absent.
    return read(*v, childPath(path, key));
}

SampleFiles readFiles(const AnyCodable &v, const QString &path)
{
    // Each file is optional, so an empty object is valid and leaves all the members unset.
    const AnyCodable::Map &o = objectAt(v, path);
    SampleFiles f;
    f.svs = optionalField(o, u"svs", path, readFileRef);
    f.mcool = optionalField(o, u"mcool", path, readFileRef);
    f.bam = optionalField(o, u"bam", path, readFileRef);
    f.bai = optionalField(o, u"bai", path, readFileRef);
    f.fa = optionalField(o, u"fa", path, readFileRef);
    f.fai = optionalField(o, u"fai", path, readFileRef);
    f.cnv = optionalField(o, u"cnv", path, readFileRef);
    f.cnvi = optionalField(o, u"cnvi", path, readFileRef);
    return f;
}

// Header and data must both be present, though either may be empty. Rows are not matched against
// the header: a row may lack a listed column or carry a key the header does not name.
VariantTable readTable(const AnyCodable &v, const QString &path)
{
    const AnyCodable::Map &o = objectAt(v, path);
    VariantTable t;
    const AnyCodable::Array &header = requiredArray(o, u"header", path);
    t.header.reserve(header.size());
    // The index goes into the path, so a number as the third column name of svs is reported at
    // "results.svs.header[2]".
    for (qsizetype i = 0; i < header.size(); ++i)
        t.header.append(textAt(header[i], indexPath(childPath(path, u"header"), i)));
    const AnyCodable::Array &data = requiredArray(o, u"data", path);
    t.data.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The path is built only for a row that is not an object, which spares a large table one
        // string per row.
        const AnyCodable::Map *row = data[i].mapValue();
        if (!row)
            typeError(data[i], indexPath(childPath(path, u"data"), i), "an object");
        t.data.append(*row); // shares the decoded map
    }
    return t;
}

SampleResults readResults(const AnyCodable &v, const QString &path)
{
    // A table that is absent or null stays unset, which keeps it distinct from a table that is
    // present with no rows.
    const AnyCodable::Map &o = objectAt(v, path);
    SampleResults r;
    r.cnv = optionalField(o, u"cnv", path, readTable);
    r.snvIndel = optionalField(o, u"snv_indel", path, readTable);
    r.svs = optionalField(o, u"svs", path, readTable);
    return r;
}

SampleInfo readInfo(const AnyCodable &v, const QString &path)
{
    const AnyCodable::Map &o = objectAt(v, path);
    SampleInfo s;
    s.sampleName = requiredText(o, u"sample-name", path);
    s.reportId = requiredText(o, u"report-id", path);
    s.reportDate = requiredText(o, u"report-date", path);
    s.isEditableRaw = optionalBool(o, u"is-editable", path);
    s.isOwnerRaw = optionalBool(o, u"is-owner", path);
    s.metadata = optionalMap(o, u"metadata", path);
    // files and results have to be there even with nothing in them: {} passes, while a missing key
    // or null throws. The fields above are read first, so when several are wrong the earliest one
    // read is reported.
    s.files = readFiles(required(o, u"files", path), childPath(path, u"files"));
    s.results = readResults(required(o, u"results", path), childPath(path, u"results"));
    return s;
}

// A value of Qt's JSON tree as AnyCodable, every object key drawn from pool so
// equal keys (a table's column names) share one string.
AnyCodable internedFromJson(const QJsonValue &v, QHash<QString, QString> &pool)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        AnyCodable::Map map;
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            auto known = pool.constFind(key);
            if (known == pool.constEnd())
                known = pool.insert(key, key);
            map.insert(*known, internedFromJson(it.value(), pool));
        }
        return AnyCodable(std::move(map));
    }
    if (v.isArray()) {
        const QJsonArray a = v.toArray();
        AnyCodable::Array items;
        items.reserve(a.size());
        for (const QJsonValue &x : a)
            items.append(internedFromJson(x, pool));
        return AnyCodable(std::move(items));
    }
    // Only scalars and null get this far. They have no keys to share, so the plain decoder applies
    // its usual rules, integer before double and null as Absent.
    return AnyCodable::fromJsonValue(v);
}

// The strict layer's value as AnyCodable, with its path.
template <class T, class Read> T fromValue(const json::Value &v, Read read)
{
    // Checked before the conversion, because an undefined JSON value would turn into Absent and
    // then be reported as a null.
    if (v.isMissing())
        v.fail(QStringLiteral("required key is missing"));
    // The pool serves this one conversion. Strings taken from it share their data by reference
    // count, so they outlive it.
    QHash<QString, QString> pool;
    return read(internedFromJson(v.raw(), pool), v.path());
}

void putMap(json::ObjectWriter &w, const QString &key, const std::optional<AnyCodable::Map> &map)
{
    // An absent map writes no key, while an empty one writes {}. Reading keeps the same
    // distinction, so both survive a round trip.
    if (!map)
        return;
    QJsonObject o;
    for (auto it = map->begin(); it != map->end(); ++it)
        o.insert(it.key(), it.value().toJson());
    w.put(key, o);
}

} // namespace

SampleFileRef SampleFileRef::fromJson(const json::Value &v)
{
    return fromValue<SampleFileRef>(v, readFileRef);
}

QJsonValue SampleFileRef::toJson() const
{
    json::ObjectWriter w;
    w.put(QStringLiteral("path"), path);
    putMap(w, QStringLiteral("metadata"), metadata);
    return w;
}

SampleFiles SampleFiles::fromJson(const json::Value &v)
{
    return fromValue<SampleFiles>(v, readFiles);
}

QJsonValue SampleFiles::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("svs"), svs)
        .put(QStringLiteral("mcool"), mcool)
        .put(QStringLiteral("bam"), bam)
        .put(QStringLiteral("bai"), bai)
        .put(QStringLiteral("fa"), fa)
        .put(QStringLiteral("fai"), fai)
        .put(QStringLiteral("cnv"), cnv)
        .put(QStringLiteral("cnvi"), cnvi);
}

VariantTable VariantTable::fromJson(const json::Value &v)
{
    return fromValue<VariantTable>(v, readTable);
}

QJsonValue VariantTable::toJson() const
{
    QJsonArray rows;
    for (const TableRow &row : data) {
        QJsonObject o;
        // Members come in key order, not column order; the order of columns is carried by header
        // alone. An Absent cell is written as null and not dropped.
        for (auto it = row.begin(); it != row.end(); ++it)
            o.insert(it.key(), it.value().toJson());
        rows.append(o);
    }
    return json::ObjectWriter()
        .put(QStringLiteral("header"), header)
        .put(QStringLiteral("data"), QJsonValue(rows));
}

SampleResults SampleResults::fromJson(const json::Value &v)
{
    return fromValue<SampleResults>(v, readResults);
}

QJsonValue SampleResults::toJson() const
{
    // These keys must match the ones readResults looks up. snv_indel has an underscore, unlike the
    // hyphenated keys of the record itself.
    return json::ObjectWriter()
        .put(QStringLiteral("cnv"), cnv)
        .put(QStringLiteral("snv_indel"), snvIndel)
        .put(QStringLiteral("svs"), svs);
}

SampleInfo SampleInfo::fromJson(const json::Value &v)
{
    return fromValue<SampleInfo>(v, readInfo);
}

QJsonValue SampleInfo::toJson() const
{
    json::ObjectWriter w;
    w.put(QStringLiteral("sample-name"), sampleName)
        .put(QStringLiteral("report-id"), reportId)
        .put(QStringLiteral("report-date"), reportDate)
        .put(QStringLiteral("is-editable"), isEditableRaw)
        .put(QStringLiteral("is-owner"), isOwnerRaw);
    // Goes through putMap rather than the chain above because the cells have to be converted one
    // by one.
    putMap(w, QStringLiteral("metadata"), metadata);
    w.put(QStringLiteral("files"), files).put(QStringLiteral("results"), results);
    return w;
}

// An absent argument leaves its field alone. For the tumor type the outer optional says whether to
// change it and the inner one says to what: a present outer with an empty inner removes the entry,
// and one with a text sets it.
SampleInfo SampleInfo::withTumorType(std::optional<QString> name,
                                     std::optional<ExplicitOptional<QString>> tumorType) const
{
    SampleInfo copy = *this;
    // map is a separate value: inserting or removing detaches it from the shared data, so this
    // record's metadata does not change.
    AnyCodable::Map map = metadata.value_or(AnyCodable::Map());
    if (tumorType) {
        if (tumorType->value)
            map.insert(tumorTypeKey, AnyCodable(*tumorType->value));
        else
            map.remove(tumorTypeKey);
    }
    if (name)
        copy.sampleName = *name;
    // Assigned in every case, so the copy has a metadata map, perhaps empty, even if this record
    // had none.
    copy.metadata = std::move(map);
    return copy;
}

SampleInfo SampleInfo::decode(const QByteArray &bytes)
{
    // The parsed tree is a temporary that lives until readInfo returns, which the references used
    // by the readers depend on. The root path is empty, so a top-level value that is not an object
    // is reported without a path.
    return readInfo(recordjson::parse(bytes), QString());
}
