/*
 * Builds, sends and decodes the SV annotation calls as coroutines on the caller's CloudClient.
 * Each one makes its request, awaits the reply with the cancel token and checks the status before
 * decoding a body or finishing. Ids, keys and tokens are taken by value and so live in the
 * coroutine frame, but the client is a reference and must outlive the awaited task. A job is
 * followed by passing the id from the start answer to the status call.
 */
#include "curation/AnnotationAPI.h"

#include "samples/CloudRequests.h"

#include "core/DecodeAnswer.h"

namespace AnnotationAPI {


AnnotationsResponse AnnotationsResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<std::vector<SVAnnotation>>(u"annotations")};
}

QCoro::Task<AnnotationJobHandle> startJob(QUuid sampleId, bool force, CloudClient &client,
                                          core::CancelToken token)
{
    auto request = cloudrequests::make(
        client, "POST", {QStringLiteral("samples"), cloudrequests::idText(sampleId), QStringLiteral("annotate")},
        json::ObjectWriter().put(QStringLiteral("force"), force));
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    // Must come before the decode, so that an error body is reported by its status and not as a
    // malformed handle.
    cloudrequests::requireSuccess(reply);
    co_return json::decode<AnnotationJobHandle>(reply.body, client.decoder);
}

QCoro::Task<AnnotationJobStatus> jobStatus(QUuid jobId, CloudClient &client, core::CancelToken token)
{
    auto request =
        cloudrequests::make(client, "GET", {QStringLiteral("annotate-jobs"), cloudrequests::idText(jobId)});
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    co_return json::decode<AnnotationJobStatus>(reply.body, client.decoder);
}

QCoro::Task<std::vector<SVAnnotation>> annotations(QUuid sampleId, CloudClient &client,
                                                   core::CancelToken token)
{
    auto request = cloudrequests::make(
        client, "GET", {QStringLiteral("samples"), cloudrequests::idText(sampleId), QStringLiteral("annotations")});
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    // This decode is awaited and gets the token too; reply stays in the coroutine frame, so its
    // body remains valid while suspended.
    co_return (co_await json::decodeAnswer<AnnotationsResponse>(reply.body, client.decoder, token)).annotations;
}

QCoro::Task<void> setChosen(QUuid sampleId, QString variantKey, std::optional<QUuid> knownSvId,
                            CloudClient &client, core::CancelToken token)
{
    // Stays without members when there is no pick, and is still sent, because the empty object is
    // what clears it.
    json::ObjectWriter body;
    // The JSON layer writes UUIDs in lower case; the body wants the canonical
    // upper-case form.
    if (knownSvId)
        body.put(QStringLiteral("annotation_known_sv_id"),
                 knownSvId->toString(QUuid::WithoutBraces).toUpper());
    auto request = cloudrequests::make(
        client, "PUT",
        {QStringLiteral("samples"), cloudrequests::idText(sampleId), QStringLiteral("annotations"), variantKey},
        body);
    co_await cloudrequests::sendExpectingNoContent(client, std::move(request), token);
}

} // namespace AnnotationAPI
