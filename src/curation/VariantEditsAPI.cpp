#include "curation/VariantEditsAPI.h"

#include "samples/CloudRequests.h"

#include "core/DecodeAnswer.h"

namespace VariantEditsAPI {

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
    return {v.toObject().get<std::vector<VariantEdit>>(u"edits")};
}

QCoro::Task<std::vector<VariantEdit>> list(QUuid sampleId, CloudClient &client,
                                           core::CancelToken token)
{
    auto request = cloudrequests::make(
        client, "GET", {QStringLiteral("samples"), cloudrequests::idText(sampleId), QStringLiteral("edits")});
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    co_return (co_await json::decodeAnswer<ListResponse>(reply.body, client.decoder, token)).edits;
}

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
