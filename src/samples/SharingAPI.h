#pragma once
// Who else may open a sample: list the grants, grant by e-mail address, revoke
// one user (which is also how a recipient leaves a share). Grant and revoke
// succeed on 204 only (a 200 too is CloudClient::HTTPError); list accepts any
// 2xx and decodes its body (a 204 without body is a decoding error).

#include "cloud/CloudClient.h"

#include <QList>
#include <QUuid>

struct ShareGrant {
    QUuid userId;
    QString email;
    QString grantedAt; // as sent

    static ShareGrant fromJson(const json::Value &v);
    bool operator==(const ShareGrant &) const = default;
};

namespace SharingAPI {

// GET /samples/{id}/shares.
QCoro::Task<QList<ShareGrant>> list(QUuid sampleId, CloudClient &client = CloudClient::shared(),
                                    core::CancelToken token = core::CancelToken());

// POST /samples/{id}/share with exactly {"email": email}, the address as passed.
QCoro::Task<void> grant(QUuid sampleId, QString email, CloudClient &client = CloudClient::shared(),
                        core::CancelToken token = core::CancelToken());

// DELETE /samples/{id}/share/{userId}.
QCoro::Task<void> revoke(QUuid sampleId, QUuid userId, CloudClient &client = CloudClient::shared(),
                         core::CancelToken token = core::CancelToken());

// A recipient leaving a share (revoke with his own id), as the sample and
// report lists do it: absent on success, else the text their error line shows.
QCoro::Task<std::optional<QString>> leave(QUuid sampleId, QUuid userId, CloudClient &client);

struct ErrorCode {
    std::optional<QString> code;  // "no_such_user", "invalid_email", ...
    std::optional<QString> email;
    bool operator==(const ErrorCode &) const = default;
};

// The code and address of a refused grant's body; both absent for no body or
// a body that does not decode (the failure is swallowed).
ErrorCode errorCode(const std::optional<QString> &body);

} // namespace SharingAPI
