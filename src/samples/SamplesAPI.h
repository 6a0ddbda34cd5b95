#pragma once
// The two requests that change a sample: PATCH and DELETE /db/sample/{id}.
// Both succeed on 204 only; any other status (200 included) throws
// CloudClient::HTTPError with the body as UTF-8. CloudClient::Unauthorized,
// transport errors, time-outs and Cancelled come through unchanged. Stateless;
// the callers map errors to their own words.

#include "samples/SampleInfo.h"

#include "cloud/CloudClient.h"

#include <QUuid>

namespace SamplesAPI {

// The body carries "sample_name" only when a name is given, and "tumor_type"
// by its three states (left out, null, the text).
QCoro::Task<void> update(QUuid sampleId, std::optional<QString> name,
                         std::optional<ExplicitOptional<QString>> tumorType,
                         CloudClient &client = CloudClient::shared(),
                         core::CancelToken token = core::CancelToken());

// DELETE, no body; a 404 is an HTTPError like any other (the caller decides).
QCoro::Task<void> deleteSample(QUuid sampleId, CloudClient &client = CloudClient::shared(),
                               core::CancelToken token = core::CancelToken());

} // namespace SamplesAPI
