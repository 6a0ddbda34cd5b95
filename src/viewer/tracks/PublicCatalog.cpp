/*
 * Reads the catalogue from JSON, writes it back with a fixed key order, resolves reference-track
 * ids and hashes the records. Decoding and encoding both go from the catalogue through its cell
 * lines down to their tracks, one function per level. The key names are spelled out separately in
 * each direction, so a renamed or added field has to be changed in both, and in the hashes as
 * well.
 */
#include "viewer/tracks/PublicCatalog.h"

#include "viewer/model/ChipTrackDef.h"

#include <QHashFunctions>

namespace {

// One JSON object written key by key, in the order given.
class OrderedObject {
public:
    void put(const char *key, const QString &value) { raw(key, json::serialize(QJsonValue(value))); }
    // An absent value writes no key at all, while a present but empty string is still written as
    // "".
    void put(const char *key, const std::optional<QString> &value)
    {
        if (value)
            put(key, *value);
    }
    // Takes text that is already valid JSON and adds it unescaped, which is how nested arrays get
    // in.
    void raw(const char *key, const QByteArray &valueText)
    {
        // The first key opens the object and later ones follow a comma. Putting id "a" and then
        // file "b" gives {"id":"a","file":"b"} once text() adds the closing brace.
        m_text += m_text.isEmpty() ? '{' : ',';
        m_text += json::serialize(QJsonValue(QLatin1String(key)));
        m_text += ':';
        m_text += valueText;
    }
    // The brace goes onto a copy, so m_text stays open. An object without keys never got its
    // opening brace and needs the literal.
    QByteArray text() const { return m_text.isEmpty() ? QByteArray("{}") : m_text + '}'; }

private:
    QByteArray m_text;
};

// Joins what write returns for each item with commas; an empty vector gives "[]".
template <class T, class F> QByteArray orderedArray(const std::vector<T> &items, F write)
{
    QByteArray out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        out += write(items[i]);
    }
    return out + ']';
}

QByteArray encodeTrack(const PublicTrack &t)
{
    OrderedObject o;
    // The order of these calls is the order of the keys in the output.
    o.put("id", t.id);
    o.put("display_name", t.displayName);
    o.put("short_label", t.shortLabel);
    o.put("category", t.category);
    o.put("description", t.description);
    o.put("source_id", t.sourceId);
    o.put("source_experiment", t.sourceExperiment);
    o.put("file", t.file);
    o.put("color_hint", t.colorHint);
    return o.text();
}

QByteArray encodeCellLine(const PublicCellLine &c)
{
    OrderedObject o;
    o.put("id", c.id);
    o.put("display_name", c.displayName);
    o.put("description", c.description);
    o.put("source", c.source);
    o.raw("tracks", orderedArray(c.tracks, encodeTrack));
    return o.text();
}

} // namespace

// Plain members are read with get and std::optional members with opt, which keeps an absent field
// apart from an empty one.
PublicTrack PublicTrack::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    PublicTrack t;
    t.id = o.get<QString>(u"id");
    t.displayName = o.get<QString>(u"display_name");
    t.shortLabel = o.opt<QString>(u"short_label");
    t.category = o.get<QString>(u"category");
    t.description = o.opt<QString>(u"description");
    t.sourceId = o.opt<QString>(u"source_id");
    t.sourceExperiment = o.opt<QString>(u"source_experiment");
    t.file = o.get<QString>(u"file");
    t.colorHint = o.opt<QString>(u"color_hint");
    return t;
}

PublicCellLine PublicCellLine::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    PublicCellLine c;
    c.id = o.get<QString>(u"id");
    c.displayName = o.get<QString>(u"display_name");
    c.description = o.opt<QString>(u"description");
    c.source = o.opt<QString>(u"source");
    // Decoding the vector leads to PublicTrack::fromJson for its elements.
    c.tracks = o.get<std::vector<PublicTrack>>(u"tracks");
    return c;
}

PublicCatalog PublicCatalog::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    PublicCatalog c;
    c.version = o.get<QString>(u"version");
    c.assembly = o.get<QString>(u"assembly");
    c.cellLines = o.get<std::vector<PublicCellLine>>(u"cell_lines");
    return c;
}

QByteArray PublicCatalog::encoded() const
{
    OrderedObject o;
    o.put("version", version);
    o.put("assembly", assembly);
    o.raw("cell_lines", orderedArray(cellLines, encodeCellLine));
    return o.text();
}

// The pointers lead into this catalogue's own vectors, so they hold only while the catalogue lives
// and its lists stay unchanged.
std::optional<std::pair<const PublicCellLine *, const PublicTrack *>> PublicCatalog::lookup(const QString &id) const
{
    const QStringList pieces = splitCatalogID(id);
    // An id that does not split into exactly a cell line part and a track part names nothing.
    // "c1/t2" looks for track "t2" in cell line "c1".
    if (pieces.size() != 2)
        return std::nullopt;
    for (const PublicCellLine &cellLine : cellLines) {
        if (cellLine.id != pieces[0])
            continue;
        for (const PublicTrack &track : cellLine.tracks)
            if (track.id == pieces[1])
                return std::pair{&cellLine, &track};
        return std::nullopt; // later cell lines with the same id are not searched
    }
    return std::nullopt;
}

namespace {
// Mixes in whether a value is present, so that absent and empty strings feed different input to
// the hash.
size_t hashOptional(const std::optional<QString> &s, size_t seed)
{
    return s ? qHashMulti(seed, true, *s) : qHash(false, seed);
}
} // namespace

size_t qHash(const PublicTrack &t, size_t seed)
{
    // Each step takes the previous result as its seed. The fields are the same ones operator==
    // compares, so equal records hash equally; a field may be hashed only if it is compared too.
    seed = qHashMulti(seed, t.id, t.displayName, t.category, t.file);
    for (const auto *field : {&t.shortLabel, &t.description, &t.sourceId, &t.sourceExperiment, &t.colorHint})
        seed = hashOptional(*field, seed);
    return seed;
}

size_t qHash(const PublicCellLine &c, size_t seed)
{
    seed = qHashMulti(seed, c.id, c.displayName);
    seed = hashOptional(c.description, seed);
    seed = hashOptional(c.source, seed);
    // The order of the tracks affects the hash, just as it affects the comparison of the vectors.
    for (const PublicTrack &t : c.tracks)
        seed = qHash(t, seed);
    return seed;
}
