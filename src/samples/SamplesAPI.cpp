/*
 * Builds the PATCH and DELETE requests for one sample and hands them to the shared sender, which
 * accepts only an empty success. Neither function catches anything, so errors reach the awaiting
 * caller.
 */
#include "samples/SamplesAPI.h"

#include "samples/CloudRequests.h"

namespace SamplesAPI {

namespace {

QString samplePath(const QUuid &id) { return QStringLiteral("/db/sample/") + cloudrequests::idText(id); }

} // namespace

QCoro::Task<void> update(QUuid sampleId, std::optional<QString> name,
                         std::optional<ExplicitOptional<QString>> tumorType, CloudClient &client,
                         core::CancelToken token)
{
    // An absent optional leaves its key out. No name with a cleared tumour type gives
    // {"tumor_type": null}, which differs from sending an empty text.
    const QJsonValue body = json::ObjectWriter()
                                .put(QStringLiteral("sample_name"), name)
                                .put(QStringLiteral("tumor_type"), tumorType);
    co_await cloudrequests::sendExpectingNoContent(
        client, cloudrequests::make(client, "PATCH", samplePath(sampleId), body), token);
}

QCoro::Task<void> deleteSample(QUuid sampleId, CloudClient &client, core::CancelToken token)
{
    co_await cloudrequests::sendExpectingNoContent(
        client, cloudrequests::make(client, "DELETE", samplePath(sampleId)), token);
}

} // namespace SamplesAPI
