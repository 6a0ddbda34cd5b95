/*
 * Carries the community annotation calls: reading the vocabulary and terms, accepting a terms
 * version, and submitting or retracting an entry. Each call builds a request, awaits it on the
 * caller's client and checks the status before any body is decoded. The version from the terms
 * answer is what acceptance sends back, and the id from a submission is what retraction needs. No
 * state is kept between calls, so the caller holds on to both values, and the referenced client
 * must outlive each task.
 */
#include "curation/CommunityAnnotationsAPI.h"

#include "samples/CloudRequests.h"

namespace CommunityAnnotationsAPI {


TumorTypesResponse TumorTypesResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<QStringList>(u"tumorTypes")};
}

TermsResponse TermsResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // Both members are strings, so the order here must follow the struct: version first, then
    // body.
    return {o.get<QString>(u"version"), o.get<QString>(u"body")};
}

QJsonValue Body::toJson() const
{
    // Keys are spelled in snake case by hand here, while the answers are read by camelCase names
    // through the client's decoder.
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
    auto request = cloudrequests::make(client, "GET",
                                         {QStringLiteral("reference"), QStringLiteral("tumor_types")});
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    co_return json::decode<TumorTypesResponse>(reply.body, client.decoder).tumorTypes;
}

QCoro::Task<TermsResponse> terms(CloudClient &client, core::CancelToken token)
{
    auto request = cloudrequests::make(
        client, "GET", {QStringLiteral("reference"), QStringLiteral("community_annotation_terms")});
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    co_return json::decode<TermsResponse>(reply.body, client.decoder);
}

QCoro::Task<void> accept(QString version, CloudClient &client, core::CancelToken token)
{
    auto request = cloudrequests::make(
        client, "POST",
        {QStringLiteral("reference"), QStringLiteral("community_annotation_terms"),
         QStringLiteral("accept")},
        json::ObjectWriter().put(QStringLiteral("version"), version));
    // Nothing is caught here, so a 409 for changed terms reaches the caller, who has to read the
    // terms again before accepting.
    co_await cloudrequests::sendExpectingNoContent(client, std::move(request), token);
}

QCoro::Task<void> retract(QUuid id, CloudClient &client, core::CancelToken token)
{
    auto request = cloudrequests::make(
        client, "DELETE", {QStringLiteral("community_annotations"), cloudrequests::idText(id)});
    // An entry that is already gone surfaces as an error too; a caller that sees this as done must
    // handle the 404 itself.
    co_await cloudrequests::sendExpectingNoContent(client, std::move(request), token);
}

QCoro::Task<SubmitResponse> submit(QUuid sampleId, QString variantKey, QString shortLabel,
                                   std::optional<QString> tumorType,
                                   std::optional<QString> tumorTypeOther, bool shareConsent,
                                   CloudClient &client, core::CancelToken token)
{
    // Filled by position, with neighbours of the same type: swapping the two strings or the two
    // optionals would still compile. The moves only empty the coroutine's own parameters.
    const Body body{std::move(variantKey), std::move(shortLabel), std::move(tumorType),
                    std::move(tumorTypeOther), shareConsent};
    auto request = cloudrequests::make(client, "POST",
                                         {QStringLiteral("samples"), cloudrequests::idText(sampleId),
                                          QStringLiteral("annotations"), QStringLiteral("community")},
                                         body.toJson());
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    // Stricter than the reads above: a 200 is refused before its body is decoded.
    cloudrequests::requireStatus(reply, 201);
    co_return json::decode<SubmitResponse>(reply.body, client.decoder);
}

} // namespace CommunityAnnotationsAPI
