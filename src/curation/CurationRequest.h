#pragma once
// The one way the curation namespaces talk to the cloud: a request built here
// (60 s, Content-Type only with a body), sent once through the client, and the
// status judged by the operation's rule. Nothing is logged.

#include "cloud/CloudClient.h"

#include <QStringList>

#include <optional>

namespace curation {

enum class Accept {
    any2xx,     // 200 to 299
    exactly204, // the body is not read
    exactly201,
};

// A request to the path segments under the client's base URL; each segment is
// encoded as one (CloudClient::urlFor), so an empty one, "." or ".." throws
// std::invalid_argument before anything is sent.
core::HttpRequest makeRequest(const CloudClient &client, const QByteArray &method,
                              const QStringList &segments,
                              std::optional<QJsonValue> body = std::nullopt);

// Sends request and returns the body of an accepted answer; any other status
// throws CloudClient::HTTPError with the body as UTF-8 text (absent when not).
QCoro::Task<QByteArray> perform(CloudClient &client, core::HttpRequest request, Accept accept,
                                core::CancelToken token);

// A UUID as it goes into a path: lower case, no braces.
QString pathId(const QUuid &id);

} // namespace curation
