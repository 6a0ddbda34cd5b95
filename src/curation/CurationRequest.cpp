/*
 * Builds curation requests and turns each reply into either its body or an HTTPError. The caller
 * makes a request, hands it to the sending coroutine and names the status rule that fits the
 * operation.
 */
#include "curation/CurationRequest.h"

#include "core/Text.h"

#include <chrono>

using namespace std::chrono_literals;

namespace curation {

core::HttpRequest makeRequest(const CloudClient &client, const QByteArray &method,
                              const QStringList &segments, std::optional<QJsonValue> body)
{
    core::HttpRequest request(client.urlFor(segments), method);
    request.timeout = 60s;
    if (body) {
        request.setHeader("Content-Type", "application/json");
        // An optional holding a JSON null still counts as a body; only an empty optional sends
        // none.
        request.body = json::serialize(*body);
    }
    return request;
}

QCoro::Task<QByteArray> perform(CloudClient &client, core::HttpRequest request, Accept accept,
                                core::CancelToken token)
{
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    // Starts as refused, so an Accept value without its own case ends in the error, not in a pass.
    bool accepted = false;
    switch (accept) {
    case Accept::any2xx:
        accepted = reply.isSuccess();
        break;
    case Accept::exactly204:
        accepted = reply.status == 204;
        break;
    case Accept::exactly201:
        accepted = reply.status == 201;
        break;
    }
    if (!accepted)
        throw CloudClient::HTTPError(reply.status, core::utf8Text(reply.body));
    co_return accept == Accept::exactly204 ? QByteArray() : reply.body;
}

QString pathId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

} // namespace curation
