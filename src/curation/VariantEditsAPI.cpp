/*
 * Sends the two requests for a sample's variant edits and turns the answers into VariantEdit
 * values. A list answer is scanned once by json::StrictReader, which calls EditNodes to build a
 * small tree of Node values, and NodeFields then hands the fields of each item to
 * VariantEdit::read. Type checks still go through json::Value with rebuilt paths, so that errors
 * name the same place as the tree-based reader does. An upsert goes the other way:
 * UpsertBody::toJson builds the request body, and the single edit in the answer is read by
 * json::decode.
 */
#include "curation/VariantEditsAPI.h"

#include "samples/CloudRequests.h"

#include "core/DecodeAnswer.h"
#include "core/JsonReader.h"

#include <memory>
#include <string_view>
#include <unordered_map>

namespace VariantEditsAPI {

// Case and payload are set together here, and this is the one place that sets Case::set.
// UpsertBody::toJson relies on that when it dereferences the value without a check.
CoordOverrideField CoordOverrideField::set(SVCoordOverride value)
{
    CoordOverrideField f;
    f.m_case = Case::set;
    f.m_value = std::move(value);
    return f;
}

CoordOverrideField CoordOverrideField::clear()
{
    CoordOverrideField f;
    f.m_case = Case::clear;
    return f;
}

QJsonValue CoordOverrideBody::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("chrom1"), value.chrom1)
        .put(QStringLiteral("pos1"), value.pos1)
        .put(QStringLiteral("orientation1"), value.strand1)
        .put(QStringLiteral("chrom2"), value.chrom2)
        .put(QStringLiteral("pos2"), value.pos2)
        .put(QStringLiteral("orientation2"), value.strand2);
}

QJsonValue UpsertBody::toJson() const
{
    json::ObjectWriter w;
    w.put(QStringLiteral("is_highlighted"), isHighlighted)
        .put(QStringLiteral("is_hidden"), isHidden)
        .put(QStringLiteral("notes"), notes);
    // For example, isHidden = true with a cleared override gives {"is_hidden": true,
    // "coord_override": null}; with an unset override the second key is not there at all.
    switch (coordOverride.kind()) {
    case CoordOverrideField::Case::set:
        w.put(QStringLiteral("coord_override"), CoordOverrideBody{*coordOverride.value()});
        break;
    case CoordOverrideField::Case::clear:
        w.putNull(QStringLiteral("coord_override"));
        break;
    case CoordOverrideField::Case::unset:
        break;
    }
    return w;
}

ListResponse ListResponse::fromJson(const json::Value &v)
{
    // The tree-based counterpart of decodeList. A change to what one of them accepts has to be
    // made in the other too.
    return {v.toObject().get<std::vector<VariantEdit>>(u"edits")};
}

namespace {

// What the list reader keeps of a value: a scalar as Qt's tree holds it (a
// string as its text, beside any string for the type it names); an object or
// an array as an empty one of its kind, which is all a type error names, with
// an object's edit fields and "edits" member and an array's items.
struct Scalar {
    // Undefined stands for a field that the object never gave, which json::Value then treats as a
    // missing key.
    QJsonValue value{QJsonValue::Undefined};
    QString text;
};

struct Node {
    struct Members {
        std::array<Scalar, VariantEdit::fields.size()> fields;
        // Bit k stands for field k, so this mask has room for 32 fields at most.
        quint32 camel = 0; // fields given by their camelCase key, which wins
        std::unique_ptr<Node> edits;
    };
    Scalar scalar;
    // Set for objects only; decodeList takes a null here to mean that the value is not an object.
    std::unique_ptr<Members> members;
    std::vector<Node> items;
};

class EditNodes {
public:
    using Value = Node;
    using Object = Node;
    using Array = Node;
    using Key = int; // a field's index (plus snake for its snake_case key), editsKey, or -1

    // Keys share one int: field 3 is 3 by its camelCase name and 1003 by its snake_case name. The
    // number of fields must stay below 100, or an index would collide with editsKey.
    static constexpr int editsKey = 100;
    static constexpr int snake = 1000;

    explicit EditNodes(json::Keys keys)
    {
        for (size_t k = 0; k < VariantEdit::fields.size(); ++k) {
            m_names.emplace_back(VariantEdit::fields[k].toLatin1(), int(k));
            const QByteArray snakeName = json::toSnakeCase(VariantEdit::fields[k]).toLatin1();
            // A name that is the same in both forms gets one entry, its plain index, and so counts
            // as the camelCase key.
            if (keys == json::Keys::SnakeCase && snakeName != m_names.back().first)
                m_names.emplace_back(snakeName, int(k) + snake);
        }
        m_names.emplace_back(QByteArrayLiteral("edits"), editsKey);
        // The map's views point into the bytes held by m_names, so the list has to be complete
        // before this loop and unchanged after it.
        for (const auto &[name, key] : m_names)
            m_keys.emplace(std::string_view(name.constData(), size_t(name.size())), key);
    }

    static Value null() { return scalar(QJsonValue(QJsonValue::Null)); }
    static Value boolean(bool v) { return scalar(QJsonValue(v)); }
    static Value number(const json::ScannedNumber &n)
    {
        // Integers stay integers: as a double, 9007199254740993 would become 9007199254740992.
        if (const qint64 *i = std::get_if<qint64>(&n.value))
            return scalar(QJsonValue(*i));
        return scalar(QJsonValue(std::get<double>(n.value)));
    }
    static Value string(QString s)
    {
        static const QJsonValue aString{QStringLiteral("")};
        Node n;
        n.scalar = {aString, std::move(s)};
        return n;
    }

    static Object beginObject()
    {
        Node n = scalar(QJsonValue(QJsonValue::Object));
        n.members = std::make_unique<Node::Members>();
        return n;
    }
    Key key(std::string_view raw, const auto &decode) const
    {
        if (raw.find('\\') != std::string_view::npos) {
            const QString text = decode();
            for (const auto &[name, key] : m_names)
                if (text == QLatin1StringView(name))
                    return key;
            return -1;
        }
        const auto it = m_keys.find(raw);
        return it == m_keys.end() ? -1 : it->second;
    }
    static void member(Object &o, Key &&k, Value &&v)
    {
        // A later duplicate replaces an earlier one, as in Qt's tree.
        Node::Members &m = *o.members;
        if (k == editsKey) {
            m.edits = std::make_unique<Node>(std::move(v));
        } else if (k >= snake) {
            // The camelCase key wins in either order. If field 2 came by its camelCase key first,
            // bit 2 is set and the snake_case value is dropped here; if it comes second, it
            // overwrites the other below.
            if (!(m.camel & (1u << (k - snake))))
                m.fields[size_t(k - snake)] = std::move(v.scalar);
        } else if (k >= 0) {
            m.fields[size_t(k)] = std::move(v.scalar);
            m.camel |= 1u << k;
        }
    }
    static Value endObject(Object &&o) { return std::move(o); }

    static Array beginArray() { return scalar(QJsonValue(QJsonValue::Array)); }
    static void item(Array &a, Value &&v) { a.items.push_back(std::move(v)); }
    static Value endArray(Array &&a) { return std::move(a); }

private:
    static Node scalar(QJsonValue v)
    {
        Node n;
        n.scalar.value = std::move(v);
        return n;
    }

    std::vector<std::pair<QByteArray, int>> m_names;
    std::unordered_map<std::string_view, int> m_keys;
};

// An edit's fields as VariantEdit::read reads them; a string's text is taken
// as it is.
struct NodeFields {
    Node::Members &members;
    json::Keys keys;

    json::Value value(size_t k) const
    {
        const QStringView name = VariantEdit::fields[k];
        // The name is wrapped without a copy; its characters belong to the constant
        // VariantEdit::fields and outlive the value.
        return json::Value(members.fields[k].value, keys, QString(), QString::fromRawData(name.data(), name.size()));
    }
    // The text is moved out through the reference, although the method is const, so a string field
    // can be read only once per item. A value that is not a string goes to json::required, which
    // raises the usual error for a missing or wrongly typed field.
    template <class T> T required(size_t k) const
    {
        if constexpr (std::is_same_v<T, QString>)
            if (members.fields[k].value.isString())
                return std::move(members.fields[k].text);
        return json::required<T>(value(k));
    }
    template <class T> std::optional<T> optional(size_t k) const
    {
        if constexpr (std::is_same_v<T, QString>)
            if (members.fields[k].value.isString())
                return std::move(members.fields[k].text);
        return json::optional<T>(value(k));
    }
};

} // namespace

ListResponse decodeList(const QByteArray &bytes, json::Decoder decoder)
{
    EditNodes nodes(decoder.keys);
    // The whole document is parsed before the checks below, so invalid JSON is reported ahead of a
    // wrong shape.
    const Node document = json::StrictReader<EditNodes>(bytes, nodes).document();
    // Checked in the order, and named by the paths, of reading Qt's tree.
    json::Value(document.scalar.value, decoder.keys, QString()).toObject();
    static const QJsonValue missing(QJsonValue::Undefined);
    Node *edits = document.members->edits.get();
    const json::Value list(edits ? edits->scalar.value : missing, decoder.keys, QString(), QStringLiteral("edits"));
    // An absent "edits" arrives as undefined and is refused here, and anything but an array by the
    // next call. Past both, the edits pointer is not null.
    json::required<QJsonValue>(list);
    list.toArray();
    ListResponse response;
    response.edits.reserve(edits->items.size());
    for (size_t i = 0; i < edits->items.size(); ++i) {
        Node &item = edits->items[i];
        // Refuses an item that is not an object, under the path of its index in "edits".
        if (!item.members)
            json::Value(item.scalar.value, decoder.keys, QStringLiteral("edits"), qsizetype(i)).toObject();
        try {
            response.edits.push_back(VariantEdit::read(NodeFields{*item.members, decoder.keys}));
        } catch (const json::DecodingError &e) {
            // VariantEdit::read knows only the path inside one edit; for the third item, "notes"
            // becomes "edits[2].notes".
            throw json::DecodingError(QStringLiteral("edits[%1].").arg(i) + e.path(), e.reason());
        }
    }
    return response;
}

QCoro::Task<std::vector<VariantEdit>> list(QUuid sampleId, CloudClient &client,
                                           core::CancelToken token)
{
    auto request = cloudrequests::make(
        client, "GET", {QStringLiteral("samples"), cloudrequests::idText(sampleId), QStringLiteral("edits")});
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    // Checked before the body is read, so an error answer is never decoded as a list.
    cloudrequests::requireSuccess(reply);
    // The decoder is copied so that the reading function holds no reference to the client.
    const json::Decoder decoder = client.decoder;
    auto read = [decoder](const QByteArray &bytes) { return decodeList(bytes, decoder); };
    co_return (co_await json::decodeAnswerWith(reply.body, std::move(read), token)).edits;
}

// The values are parameters by copy and live in the coroutine across its wait; the client is a
// reference and has to outlive the task.
QCoro::Task<VariantEdit> upsert(QUuid sampleId, QString resultType, QString variantKey,
                                UpsertBody body, CloudClient &client, core::CancelToken token)
{
    auto request = cloudrequests::make(client, "PUT",
                                         {QStringLiteral("samples"), cloudrequests::idText(sampleId),
                                          QStringLiteral("edits"), resultType, variantKey},
                                         body.toJson());
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    co_return json::decode<VariantEdit>(reply.body, client.decoder);
}

} // namespace VariantEditsAPI
