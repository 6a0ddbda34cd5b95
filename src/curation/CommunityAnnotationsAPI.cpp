#include "curation/CommunityAnnotationsAPI.h"

#include "curation/CurationRequest.h"

namespace CommunityAnnotationsAPI {

using curation::Accept;

TumorTypesResponse TumorTypesResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<QStringList>(u"tumorTypes")};
}

TermsResponse TermsResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<QString>(u"version"), o.get<QString>(u"body")};
}

QJsonValue Body::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("variant_key"), variantKey)
        .put(QStringLiteral("short_label"), shortLabel)
        .put(QStringLiteral("tumor_type"), tumorType)
        .put(QStringLiteral("tumor_type_other"), tumorTypeOther)
        .put(QStringLiteral("share_consent"), shareConsent);
}

SubmitResponse SubmitResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<QUuid>(u"id"), o.get<QString>(u"submittedAt")};
}

QCoro::Task<QStringList> tumorTypes(CloudClient &client, core::CancelToken token)
{
    auto request = curation::makeRequest(client, "GET",
                                         {QStringLiteral("reference"), QStringLiteral("tumor_types")});
    const QByteArray body = co_await curation::perform(client, std::move(request), Accept::any2xx, token);
    co_return json::decode<TumorTypesResponse>(body, client.decoder).tumorTypes;
}

QCoro::Task<TermsResponse> terms(CloudClient &client, core::CancelToken token)
{
    auto request = curation::makeRequest(
        client, "GET", {QStringLiteral("reference"), QStringLiteral("community_annotation_terms")});
    const QByteArray body = co_await curation::perform(client, std::move(request), Accept::any2xx, token);
    co_return json::decode<TermsResponse>(body, client.decoder);
}

QCoro::Task<void> accept(QString version, CloudClient &client, core::CancelToken token)
{
    auto request = curation::makeRequest(
        client, "POST",
        {QStringLiteral("reference"), QStringLiteral("community_annotation_terms"),
         QStringLiteral("accept")},
        json::ObjectWriter().put(QStringLiteral("version"), version));
    co_await curation::perform(client, std::move(request), Accept::exactly204, token);
}

QCoro::Task<void> retract(QUuid id, CloudClient &client, core::CancelToken token)
{
    auto request = curation::makeRequest(
        client, "DELETE", {QStringLiteral("community_annotations"), curation::pathId(id)});
    co_await curation::perform(client, std::move(request), Accept::exactly204, token);
}

QCoro::Task<SubmitResponse> submit(QUuid sampleId, QString variantKey, QString shortLabel,
                                   std::optional<QString> tumorType,
                                   std::optional<QString> tumorTypeOther, bool shareConsent,
                                   CloudClient &client, core::CancelToken token)
{
    const Body body{std::move(variantKey), std::move(shortLabel), std::move(tumorType),
                    std::move(tumorTypeOther), shareConsent};
    auto request = curation::makeRequest(client, "POST",
                                         {QStringLiteral("samples"), curation::pathId(sampleId),
                                          QStringLiteral("annotations"), QStringLiteral("community")},
                                         body.toJson());
    const QByteArray reply =
        co_await curation::perform(client, std::move(request), Accept::exactly201, token);
    co_return json::decode<SubmitResponse>(reply, client.decoder);
}

} // namespace CommunityAnnotationsAPI
