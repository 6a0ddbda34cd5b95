/*
 * Sends the sharing requests for a sample and decodes their answers. list reads a body, while
 * grant and revoke expect none; all three let errors through to the caller. leave wraps revoke and
 * turns each standard exception into display text, and errorCode reads the details out of a
 * refused request's body.
 */
#include "samples/SharingAPI.h"

#include "samples/CloudRequests.h"

#include "core/Errors.h"

ShareGrant ShareGrant::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // Filled by position: email and grantedAt are both strings, so swapping them would compile
    // unnoticed.
    return {o.get<QUuid>(u"userId"), o.get<QString>(u"email"), o.get<QString>(u"grantedAt")};
}

namespace SharingAPI {

namespace {

struct SharesResponse {
    QList<ShareGrant> shares;
    static SharesResponse fromJson(const json::Value &v)
    {
        return {v.toObject().get<QList<ShareGrant>>(u"shares")};
    }
};

struct ErrorBody {
    std::optional<QString> error;
    std::optional<QString> email;
    static ErrorBody fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        // Both keys are optional, so a body that carries only an error code still decodes.
        return {o.opt<QString>(u"error"), o.opt<QString>(u"email")};
    }
};

QString samplePath(const QUuid &id) { return QStringLiteral("/samples/") + cloudrequests::idText(id); }

} // namespace

QCoro::Task<QList<ShareGrant>> list(QUuid sampleId, CloudClient &client, core::CancelToken token)
{
    const core::HttpReply reply = co_await client.send(
        cloudrequests::make(client, "GET", samplePath(sampleId) + QStringLiteral("/shares")),
        nullptr, false, token);
    // Checked before decoding, so that an error status is reported as such and not as a malformed
    // list.
    cloudrequests::requireSuccess(reply);
    co_return json::decode<SharesResponse>(reply.body, client.decoder).shares;
}

QCoro::Task<void> grant(QUuid sampleId, QString email, CloudClient &client, core::CancelToken token)
{
    const QJsonValue body = json::ObjectWriter().put(QStringLiteral("email"), email);
    co_await cloudrequests::sendExpectingNoContent(
        client, cloudrequests::make(client, "POST", samplePath(sampleId) + QStringLiteral("/share"), body),
        token);
}

QCoro::Task<void> revoke(QUuid sampleId, QUuid userId, CloudClient &client, core::CancelToken token)
{
    co_await cloudrequests::sendExpectingNoContent(
        client,
        cloudrequests::make(client, "DELETE",
                            samplePath(sampleId) + QStringLiteral("/share/") +
                                cloudrequests::idText(userId)),
        token);
}

QCoro::Task<std::optional<QString>> leave(QUuid sampleId, QUuid userId, CloudClient &client)
{
    try {
        // No token is passed, so the caller has no way to cancel a leave once it has started. A
        // 403, for example, comes back as "Failed to leave share (server error 403)."
        co_await revoke(sampleId, userId, client);
    } catch (const CloudClient::HTTPError &e) {
        co_return QStringLiteral("Failed to leave share (server error %1).").arg(e.status);
    } catch (const CloudClient::Unauthorized &) {
        co_return QStringLiteral("Session expired. Please log in again.");
    } catch (const std::exception &e) {
        co_return core::errorDescription(e);
    }
    co_return std::nullopt;
}

ErrorCode errorCode(const std::optional<QString> &body)
{
    if (!body)
        return {};
    try {
        // The body arrives as text and is turned back into UTF-8 bytes for the decoder. There is
        // no client here to supply a decoder, so a snake-case one is made on the spot.
        const ErrorBody decoded =
            json::decode<ErrorBody>(body->toUtf8(), json::Decoder{json::Keys::SnakeCase});
        return {decoded.error, decoded.email};
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace SharingAPI
