#pragma once
// The four requests of SV annotation: start a job for a sample, ask for a job's
// state, fetch a sample's annotations, and save the catalogue entry a user
// picked for one SV row. Stateless; errors pass through unchanged
// (CloudClient::Unauthorized, CloudClient::HTTPError, json::DecodingError,
// core::TransferError, core::TimedOut, core::Cancelled). Nothing is logged.

#include "curation/AnnotationJobs.h"

#include "cloud/CloudClient.h"
#include "dataservice/SvAnnotation.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace AnnotationAPI {

struct AnnotationsResponse {
    std::vector<SVAnnotation> annotations;
    static AnnotationsResponse fromJson(const json::Value &v);
};

// POST /samples/{id}/annotate with {"force": flag}; any 2xx.
QCoro::Task<AnnotationJobHandle> startJob(QUuid sampleId, bool force,
                                          CloudClient &client = CloudClient::shared(),
                                          core::CancelToken token = core::CancelToken());

// GET /annotate-jobs/{id}; any 2xx. A job the back end no longer knows is a 404.
QCoro::Task<AnnotationJobStatus> jobStatus(QUuid jobId,
                                           CloudClient &client = CloudClient::shared(),
                                           core::CancelToken token = core::CancelToken());

// GET /samples/{id}/annotations; any 2xx.
QCoro::Task<std::vector<SVAnnotation>> annotations(QUuid sampleId,
                                                   CloudClient &client = CloudClient::shared(),
                                                   core::CancelToken token = core::CancelToken());

// PUT /samples/{id}/annotations/{variantKey} with {"annotation_known_sv_id"} in
// upper case, or {} to clear the pick; exactly 204.
QCoro::Task<void> setChosen(QUuid sampleId, QString variantKey, std::optional<QUuid> knownSvId,
                            CloudClient &client = CloudClient::shared(),
                            core::CancelToken token = core::CancelToken());

} // namespace AnnotationAPI
