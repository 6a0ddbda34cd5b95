/*
 * Builds the cloud's report requests, sends them and decodes the answers. Most calls take one
 * path: cloudrequests makes the request, the client sends it, requireSuccess throws for a refused
 * status, and only then is the body decoded. The download departs from this: it looks for a
 * redirect before judging the status, then walks the redirects itself on a separate session,
 * checking each target before fetching it. Nothing is kept between calls.
 */
#include "reports/ReportsAPI.h"

#include "samples/CloudRequests.h"

#include "core/Log.h"
#include "core/Text.h"

#include <chrono>

using namespace std::chrono_literals;

namespace ReportsAPI {

namespace {

// Counts the fetches made on download's own session, the first captured target included.
constexpr int maxRedirectHops = 10;

struct CreateResponse {
    QUuid reportId;
    QString status;
    static CreateResponse fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        return {o.get<QUuid>(u"reportId"), o.get<QString>(u"status")};
    }
};

// Both keys are optional, so a body lacking one still decodes. The name errorMessage matches
// "error_message" because errorMessage() below decodes with SnakeCase keys.
struct ErrorBody {
    std::optional<QString> status;
    std::optional<QString> errorMessage;
    static ErrorBody fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        return {o.opt<QString>(u"status"), o.opt<QString>(u"errorMessage")};
    }
};

QString reportPath(const QUuid &id) { return QStringLiteral("/reports/") + cloudrequests::idText(id); }

// The redirect a reply asks for, resolved against the URL it answered.
std::optional<QUrl> redirectTarget(const core::HttpReply &reply, const QUrl &requestUrl)
{
    static constexpr int redirects[] = {301, 302, 303, 307, 308};
    // Any other status, like a listed one without a Location, gives no target; download then
    // leaves the reply to requireSuccess.
    if (std::find(std::begin(redirects), std::end(redirects), reply.status) == std::end(redirects))
        return std::nullopt;
    const std::optional<QByteArray> location = reply.header("Location");
    if (!location || location->isEmpty())
        return std::nullopt;
    // A Location may be relative: "/files/7" takes its scheme, host and port from the request that
    // was answered.
    return requestUrl.resolved(QUrl::fromEncoded(*location));
}

} // namespace

ListResult ListResult::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<qint64>(u"total"), o.get<QList<Report>>(u"reports")};
}

// With an http cloud, http to http and http to https pass, but https back to http does not, so a
// chain that has reached https stays there. With an https cloud no http hop passes. A missing
// host, an invalid URL or another scheme gives false.
bool isAllowedDownloadTarget(const QUrl &target, const QUrl &cloudBase, const QUrl &from)
{
    const QString scheme = target.scheme().toLower();
    if (scheme == u"https")
        return target.isValid() && !target.host().isEmpty();
    if (scheme == u"http")
        return target.isValid() && !target.host().isEmpty() &&
               cloudBase.scheme().toLower() == u"http" && from.scheme().toLower() != u"https";
    return false;
}

QCoro::Task<CreateResult> create(QUuid sampleId, CloudClient &client, core::CancelToken token)
{
    // QUuid prints lower-case hex digits, hence the toUpper here and for the key below.
    const QString upper = sampleId.toString(QUuid::WithoutBraces).toUpper();
    core::HttpRequest request = cloudrequests::make(
        client, "POST", QStringLiteral("/reports"),
        json::ObjectWriter().put(QStringLiteral("sample_id"), upper));
    // Made once per call: send's resend after a 401 carries the same key.
    request.setHeader("Idempotency-Key",
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1());
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    // Checked before decoding; otherwise an error body would surface as a decoding failure instead
    // of an HTTPError carrying the status.
    cloudrequests::requireSuccess(reply);
    const auto created = json::decode<CreateResponse>(reply.body, client.decoder);
    co_return CreateResult{created.reportId, created.status, reply.status == 202};
}

QCoro::Task<Report> get(QUuid reportId, CloudClient &client, core::CancelToken token)
{
    const core::HttpReply reply = co_await client.send(
        cloudrequests::make(client, "GET", reportPath(reportId)), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    co_return json::decode<Report>(reply.body, client.decoder);
}

QCoro::Task<void> deleteReport(QUuid reportId, CloudClient &client, core::CancelToken token)
{
    co_await cloudrequests::sendExpectingNoContent(
        client, cloudrequests::make(client, "DELETE", reportPath(reportId)), token);
}

QCoro::Task<ListResult> list(int limit, int offset, std::optional<QUuid> sampleId, QString sort,
                             QString order, std::optional<QString> scope, std::optional<QString> q,
                             CloudClient &client, core::CancelToken token)
{
    core::QueryItems query{{QStringLiteral("limit"), QString::number(limit)},
                           {QStringLiteral("offset"), QString::number(offset)}};
    if (sampleId)
        query.append({QStringLiteral("sample_id"), cloudrequests::idText(*sampleId)});
    query.append({QStringLiteral("sort"), sort});
    query.append({QStringLiteral("order"), order});
    if (scope)
        query.append({QStringLiteral("scope"), *scope});
    if (q && !q->isEmpty())
        query.append({QStringLiteral("q"), *q});
    core::HttpRequest request = cloudrequests::make(client, "GET", QStringLiteral("/reports"));
    request.url = core::withQueryItems(request.url, query);
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    cloudrequests::requireSuccess(reply);
    co_return json::decode<ListResult>(reply.body, client.decoder);
}

QCoro::Task<QByteArray> download(QUuid reportId, CloudClient &client, core::CancelToken token)
{
    core::HttpRequest request =
        cloudrequests::make(client, "GET", reportPath(reportId) + QStringLiteral("/download"));
    // Copied before the request is moved into send. It is the base for a relative Location and the
    // first value of from.
    const QUrl requestUrl = request.url;
    // Our sessions never follow redirects: the reply send returns (after a 401,
    // the resend's) is the capture.
    const core::HttpReply reply = co_await client.send(std::move(request), nullptr, false, token);
    // Must come before requireSuccess, which would throw for the 3xx status and lose the target.
    std::optional<QUrl> target = redirectTarget(reply, requestUrl);
    if (!target) {
        cloudrequests::requireSuccess(reply);
        co_return reply.body;
    }
    const QString host = target->host();
    core::log(core::tag::reportsApi, QStringLiteral("captured redirect target host=") +
                                         (host.isEmpty() ? QStringLiteral("?") : host));

    // The target is fetched on a session of our own, never the cloud client's,
    // so no bearer token or other header of the application goes along. It
    // lives for this download only: no connection to the storage lingers.
    core::UrlSession session({60s, 0ms});
    QUrl from = requestUrl;
    for (int hop = 0;; ++hop) {
        // Repeated for each hop before its request is made, since every answering server names the
        // next target.
        if (!isAllowedDownloadTarget(*target, client.baseURL(), from))
            throw DownloadRefused();
        core::HttpRequest get(*target);
        const core::HttpReply fetched = co_await session.data(std::move(get), token);
        std::optional<QUrl> next = redirectTarget(fetched, *target);
        if (!next) {
            cloudrequests::requireSuccess(fetched);
            co_return fetched.body;
        }
        // hop starts at 0, so hop 9 is the tenth fetch; if that one redirects too, 9 + 1 >= 10
        // throws instead of fetching an eleventh time.
        if (hop + 1 >= maxRedirectHops)
            throw core::TransferError(QNetworkReply::TooManyRedirectsError,
                                      QStringLiteral("Too many redirects."));
        // from takes the old target before it is overwritten, so the next check sees the scheme
        // the hop came from.
        from = *target;
        target = next;
    }
}

std::optional<QString> errorMessage(const std::optional<QString> &body)
{
    if (!body)
        return std::nullopt;
    // A body that is not the expected JSON, such as an HTML page, ends as no message, so a caller
    // already handling an error does not get a second one.
    try {
        return json::decode<ErrorBody>(body->toUtf8(), json::Decoder{json::Keys::SnakeCase})
            .errorMessage;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace ReportsAPI
