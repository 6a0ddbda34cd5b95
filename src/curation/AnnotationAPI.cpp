#include "curation/AnnotationAPI.h"

#include "curation/CurationRequest.h"

namespace AnnotationAPI {

using curation::Accept;
using curation::pathId;

AnnotationsResponse AnnotationsResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<std::vector<SVAnnotation>>(u"annotations")};
}

QCoro::Task<AnnotationJobHandle> startJob(QUuid sampleId, bool force, CloudClient &client,
                                          core::CancelToken token)
{
    auto request = curation::makeRequest(
        client, "POST", {QStringLiteral("samples"), pathId(sampleId), QStringLiteral("annotate")},
        json::ObjectWriter().put(QStringLiteral("force"), force));
    const QByteArray body = co_await curation::perform(client, std::move(request), Accept::any2xx, token);
    co_return json::decode<AnnotationJobHandle>(body, client.decoder);
}

QCoro::Task<AnnotationJobStatus> jobStatus(QUuid jobId, CloudClient &client, core::CancelToken token)
{
    auto request =
        curation::makeRequest(client, "GET", {QStringLiteral("annotate-jobs"), pathId(jobId)});
    const QByteArray body = co_await curation::perform(client, std::move(request), Accept::any2xx, token);
    co_return json::decode<AnnotationJobStatus>(body, client.decoder);
}

QCoro::Task<std::vector<SVAnnotation>> annotations(QUuid sampleId, CloudClient &client,
                                                   core::CancelToken token)
{
    auto request = curation::makeRequest(
        client, "GET", {QStringLiteral("samples"), pathId(sampleId), QStringLiteral("annotations")});
    const QByteArray body = co_await curation::perform(client, std::move(request), Accept::any2xx, token);
    co_return json::decode<AnnotationsResponse>(body, client.decoder).annotations;
}

QCoro::Task<void> setChosen(QUuid sampleId, QString variantKey, std::optional<QUuid> knownSvId,
                            CloudClient &client, core::CancelToken token)
{
    json::ObjectWriter body;
    // The JSON layer writes UUIDs in lower case; the body wants the canonical
    // upper-case form.
    if (knownSvId)
        body.put(QStringLiteral("annotation_known_sv_id"),
                 knownSvId->toString(QUuid::WithoutBraces).toUpper());
    auto request = curation::makeRequest(
        client, "PUT",
        {QStringLiteral("samples"), pathId(sampleId), QStringLiteral("annotations"), variantKey},
        body);
    co_await curation::perform(client, std::move(request), Accept::exactly204, token);
}

} // namespace AnnotationAPI
