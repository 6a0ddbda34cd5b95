#pragma once
// The cloud's report requests: create, get, delete, list and download, and the
// explanation inside an error body. Each goes through the cloud client (bearer
// token, one refresh and resend after a 401) with a 60-second idle time-out and
// throws CloudClient::HTTPError for a status it refuses; other errors come
// through unchanged. Stateless; callers map errors to their own words.

#include "reports/Report.h"

#include "cloud/CloudClient.h"

#include <QList>
#include <QUrl>
#include <QUuid>

#include <stdexcept>

namespace ReportsAPI {

struct CreateResult {
    QUuid reportId;
    QString status;
    bool isNew = false; // true for 202 only
};

// The list answer, decoded with snake-case keys.
struct ListResult {
    qint64 total = 0; // matches over all pages
    QList<Report> reports;
    static ListResult fromJson(const json::Value &v);
};

// A download address we will not fetch (a scheme other than https, or http
// where the cloud itself is not on http). Its text names no URL.
class DownloadRefused : public std::runtime_error {
public:
    DownloadRefused() : std::runtime_error("The report's download address was refused.") {}
};

// POST /reports with {"sample_id": the upper-case UUID} and a new upper-case
// "Idempotency-Key", the same on the resend after a 401. Any 2xx decodes.
QCoro::Task<CreateResult> create(QUuid sampleId, CloudClient &client = CloudClient::shared(),
                                 core::CancelToken token = core::CancelToken());

// GET /reports/{id}.
QCoro::Task<Report> get(QUuid reportId, CloudClient &client = CloudClient::shared(),
                        core::CancelToken token = core::CancelToken());

// DELETE /reports/{id}; 204 only (a 200 is an HTTPError).
QCoro::Task<void> deleteReport(QUuid reportId, CloudClient &client = CloudClient::shared(),
                               core::CancelToken token = core::CancelToken());

// GET /reports with limit, offset, sample_id (when given), sort, order, scope
// (when given) and q (when given and not empty, untrimmed), in that order,
// every value fully percent-encoded.
QCoro::Task<ListResult> list(int limit, int offset, std::optional<QUuid> sampleId, QString sort,
                             QString order, std::optional<QString> scope, std::optional<QString> q,
                             CloudClient &client = CloudClient::shared(),
                             core::CancelToken token = core::CancelToken());

// GET /reports/{id}/download. A redirect (301, 302, 303, 307, 308 with a
// Location) is captured and its target fetched by a plain GET on a session of
// our own, with no header of the application; further redirects are followed
// by us, at most 10 hops, each checked like the first. Neither the target nor
// its query is logged or put in an error text.
QCoro::Task<QByteArray> download(QUuid reportId, CloudClient &client = CloudClient::shared(),
                                 core::CancelToken token = core::CancelToken());

// Whether a download hop to target may be fetched: https always; http only
// when the cloud base URL is http and the hop does not come from https.
bool isAllowedDownloadTarget(const QUrl &target, const QUrl &cloudBase, const QUrl &from);

// The "error_message" of an error body; absent for no body, a body that is not
// such an object, or one without it.
std::optional<QString> errorMessage(const std::optional<QString> &body);

} // namespace ReportsAPI
