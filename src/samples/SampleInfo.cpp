#include "samples/SampleInfo.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString tumorTypeKey = QStringLiteral("Tumor Type");

// Column names met while decoding one table: every row refers to the same
// string for a column instead of holding its own copy.
class KeyPool {
public:
    explicit KeyPool(const QList<QString> &header)
    {
        for (const QString &h : header)
            m_keys.insert(h, h);
    }
    QString intern(const QString &key)
    {
        auto it = m_keys.constFind(key);
        if (it == m_keys.constEnd())
            it = m_keys.insert(key, key);
        return *it;
    }

private:
    QHash<QString, QString> m_keys;
};

TableRow decodeRow(const QJsonObject &object, KeyPool &pool)
{
    TableRow row;
    // The object's keys come in order, so each entry goes in at the map's end.
    for (auto it = object.begin(); it != object.end(); ++it)
        row.insert(row.cend(), pool.intern(it.key()), AnyCodable::fromJsonValue(it.value()));
    return row;
}

void putMap(json::ObjectWriter &w, const QString &key, const std::optional<AnyCodable::Map> &map)
{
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
    const json::Object o = v.toObject();
    return {o.get<QString>(u"path"), o.opt<AnyCodable::Map>(u"metadata")};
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
    const json::Object o = v.toObject();
    SampleFiles f;
    f.svs = o.opt<SampleFileRef>(u"svs");
    f.mcool = o.opt<SampleFileRef>(u"mcool");
    f.bam = o.opt<SampleFileRef>(u"bam");
    f.bai = o.opt<SampleFileRef>(u"bai");
    f.fa = o.opt<SampleFileRef>(u"fa");
    f.fai = o.opt<SampleFileRef>(u"fai");
    f.cnv = o.opt<SampleFileRef>(u"cnv");
    f.cnvi = o.opt<SampleFileRef>(u"cnvi");
    return f;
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
    const json::Object o = v.toObject();
    VariantTable t;
    t.header = o.get<QList<QString>>(u"header");

    const json::Value dataValue = o[u"data"];
    if (dataValue.isMissing())
        dataValue.fail(QStringLiteral("required key is missing"));
    if (dataValue.isNull())
        dataValue.fail(QStringLiteral("required key is null"));
    const json::Array rows = dataValue.toArray();
    KeyPool pool(t.header);
    const QJsonArray &raw = rows.raw();
    t.data.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QJsonValue row = raw.at(i);
        if (!row.isObject())
            rows.at(i).toObject(); // throws with the row's path
        t.data.append(decodeRow(row.toObject(), pool));
    }
    return t;
}

QJsonValue VariantTable::toJson() const
{
    QJsonArray rows;
    for (const TableRow &row : data) {
        QJsonObject o;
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
    const json::Object o = v.toObject();
    SampleResults r;
    r.cnv = o.opt<VariantTable>(u"cnv");
    r.snvIndel = o.opt<VariantTable>(u"snv_indel");
    r.svs = o.opt<VariantTable>(u"svs");
    return r;
}

QJsonValue SampleResults::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("cnv"), cnv)
        .put(QStringLiteral("snv_indel"), snvIndel)
        .put(QStringLiteral("svs"), svs);
}

SampleInfo SampleInfo::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    SampleInfo s;
    s.sampleName = o.get<QString>(u"sample-name");
    s.reportId = o.get<QString>(u"report-id");
    s.reportDate = o.get<QString>(u"report-date");
    s.isEditableRaw = o.opt<bool>(u"is-editable");
    s.isOwnerRaw = o.opt<bool>(u"is-owner");
    s.metadata = o.opt<AnyCodable::Map>(u"metadata");
    s.files = o.get<SampleFiles>(u"files");
    s.results = o.get<SampleResults>(u"results");
    return s;
}

QJsonValue SampleInfo::toJson() const
{
    json::ObjectWriter w;
    w.put(QStringLiteral("sample-name"), sampleName)
        .put(QStringLiteral("report-id"), reportId)
        .put(QStringLiteral("report-date"), reportDate)
        .put(QStringLiteral("is-editable"), isEditableRaw)
        .put(QStringLiteral("is-owner"), isOwnerRaw);
    putMap(w, QStringLiteral("metadata"), metadata);
    w.put(QStringLiteral("files"), files).put(QStringLiteral("results"), results);
    return w;
}

SampleInfo SampleInfo::withTumorType(std::optional<QString> name,
                                     std::optional<ExplicitOptional<QString>> tumorType) const
{
    SampleInfo copy = *this;
    AnyCodable::Map map = metadata.value_or(AnyCodable::Map());
    if (tumorType) {
        if (tumorType->value)
            map.insert(tumorTypeKey, AnyCodable(*tumorType->value));
        else
            map.remove(tumorTypeKey);
    }
    if (name)
        copy.sampleName = *name;
    copy.metadata = std::move(map);
    return copy;
}

SampleInfo SampleInfo::decode(const QByteArray &bytes)
{
    return json::decode<SampleInfo>(bytes, json::Decoder{json::Keys::AsIs});
}
