/*
 * Builds HTTP requests for the cloud service and judges the replies. Both make overloads get their
 * address from the client and share makeAt for the time-out and JSON body. sendExpectingNoContent
 * sends a finished request and hands the reply to requireStatus, which throws on any other status.
 */
#include "samples/CloudRequests.h"

#include "core/Text.h"

#include <chrono>

using namespace std::chrono_literals;

namespace cloudrequests {

QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower(); }

namespace {

core::HttpRequest makeAt(QUrl url, const QByteArray &method, std::optional<QJsonValue> body)
{
    core::HttpRequest request(std::move(url), method);
    request.timeout = 60s;
    // Without a body no content type is set either. A JSON null that was passed in still counts as
    // a body.
    if (body) {
        request.setHeader("Content-Type", "application/json");
        request.body = json::serialize(*body);
    }
    return request;
}

} // namespace

core::HttpRequest make(const CloudClient &client, const QByteArray &method, const QString &path,
                       std::optional<QJsonValue> body)
{
    return makeAt(client.urlFor(path), method, std::move(body));
}

core::HttpRequest make(const CloudClient &client, const QByteArray &method,
                       const QStringList &segments, std::optional<QJsonValue> body)
{
    return makeAt(client.urlFor(segments), method, std::move(body));
}

void requireStatus(const core::HttpReply &reply, int status)
{
    if (reply.status != status)
        throw CloudClient::HTTPError(reply.status, core::utf8Text(reply.body));
}

void requireSuccess(const core::HttpReply &reply)
{
    if (!reply.isSuccess())
        throw CloudClient::HTTPError(reply.status, core::utf8Text(reply.body));
}

// The coroutine holds client by reference, so the client must outlive the task. Another success
// status, such as 200, throws as well.
QCoro::Task<void> sendExpectingNoContent(CloudClient &client, core::HttpRequest request,
                                         core::CancelToken token)
{
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    requireStatus(reply, 204);
}

} // namespace cloudrequests
