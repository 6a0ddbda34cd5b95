#pragma once
// The shape every request of the samples, sharing and reports namespaces
// shares: a path under the cloud base URL, a 60-second idle time-out, sent
// through CloudClient::send (bearer token, one refresh and resend after a 401),
// and the status judged here.

#include "cloud/CloudClient.h"

#include <QUuid>

namespace cloudrequests {

// A UUID as paths and query values write it: hyphenated, lower case.
QString idText(const QUuid &id);

// method on client.urlFor(path), 60 s idle time-out; a body is sent as JSON.
core::HttpRequest make(const CloudClient &client, const QByteArray &method, const QString &path,
                       std::optional<QJsonValue> body = std::nullopt);
// The same on client.urlFor(segments): each segment stays one path segment, and
// an empty one, "." or ".." throws std::invalid_argument.
core::HttpRequest make(const CloudClient &client, const QByteArray &method,
                       const QStringList &segments, std::optional<QJsonValue> body = std::nullopt);

// Throws CloudClient::HTTPError (status, body as UTF-8) unless the status is
// `status` exactly.
void requireStatus(const core::HttpReply &reply, int status);
// The same for any status outside 200 to 299.
void requireSuccess(const core::HttpReply &reply);

// Sends request and requires 204: the shape of every update and delete.
QCoro::Task<void> sendExpectingNoContent(CloudClient &client, core::HttpRequest request,
                                         core::CancelToken token);

} // namespace cloudrequests
