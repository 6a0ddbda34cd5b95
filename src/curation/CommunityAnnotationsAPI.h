#pragma once
// The requests around the community annotation database: the shared tumour-type
// vocabulary, the sharing terms and their acceptance, the submission of an
// annotation and its retraction. Stateless; errors pass through unchanged
// (CloudClient::Unauthorized, CloudClient::HTTPError, json::DecodingError,
// core::TransferError, core::TimedOut, core::Cancelled). Nothing is logged.
// The texts that come back (vocabulary, terms) are data for plain-text views.

#include "cloud/CloudClient.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace CommunityAnnotationsAPI {

struct TumorTypesResponse {
    QStringList tumorTypes;
    static TumorTypesResponse fromJson(const json::Value &v);
    friend bool operator==(const TumorTypesResponse &, const TumorTypesResponse &) = default;
};

struct TermsResponse {
    QString version;
    QString body; // may be empty
    static TermsResponse fromJson(const json::Value &v);
    friend bool operator==(const TermsResponse &, const TermsResponse &) = default;
};

// The submission; the two tumour-type keys are written only when present.
struct Body {
    QString variantKey;
    QString shortLabel;
    std::optional<QString> tumorType;
    std::optional<QString> tumorTypeOther;
    bool shareConsent = false;
    QJsonValue toJson() const;
};

struct SubmitResponse {
    QUuid id;
    QString submittedAt;
    static SubmitResponse fromJson(const json::Value &v);
    friend bool operator==(const SubmitResponse &, const SubmitResponse &) = default;
};

// GET /reference/tumor_types, in the order of the answer; any 2xx.
QCoro::Task<QStringList> tumorTypes(CloudClient &client = CloudClient::shared(),
                                    core::CancelToken token = core::CancelToken());

// GET /reference/community_annotation_terms; any 2xx.
QCoro::Task<TermsResponse> terms(CloudClient &client = CloudClient::shared(),
                                 core::CancelToken token = core::CancelToken());

// POST /reference/community_annotation_terms/accept with {"version"}; exactly
// 204 (409: the terms changed since they were read).
QCoro::Task<void> accept(QString version, CloudClient &client = CloudClient::shared(),
                         core::CancelToken token = core::CancelToken());

// DELETE /community_annotations/{id}; exactly 204 (404: already gone).
QCoro::Task<void> retract(QUuid id, CloudClient &client = CloudClient::shared(),
                          core::CancelToken token = core::CancelToken());

// POST /samples/{id}/annotations/community; exactly 201.
QCoro::Task<SubmitResponse> submit(QUuid sampleId, QString variantKey, QString shortLabel,
                                   std::optional<QString> tumorType,
                                   std::optional<QString> tumorTypeOther, bool shareConsent,
                                   CloudClient &client = CloudClient::shared(),
                                   core::CancelToken token = core::CancelToken());

} // namespace CommunityAnnotationsAPI
