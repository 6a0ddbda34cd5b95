/*
 * Sends one question to the chat endpoint and sorts the outcome into a decoded reply or a
 * SendError of one of four kinds. The request struct is encoded to JSON and goes out through the
 * CloudClient. The status then picks the path: success is decoded, 429, 502 and 503 have kinds of
 * their own, and other statuses, like failures of the call itself, become transport errors. Errors
 * are built only through the static factories, which fill the fields for their kind and then fix
 * the message text.
 */
#include "assistant/ChatAPI.h"

#include "core/Text.h"

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace ChatAPI {

namespace {

struct QuotaErrorBody {
    QString error;
    qint64 tokensUsedToday = 0;
    qint64 limit = 0;

    static QuotaErrorBody fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        return {o.get<QString>(u"error"), o.get<qint64>(u"tokensUsedToday"),
                o.get<qint64>(u"limit")};
    }
};

struct DetailBody {
    std::optional<QString> detail;

    static DetailBody fromJson(const json::Value &v)
    {
        return {v.toObject().opt<QString>(u"detail")};
    }
};

// Used for the success body and both error bodies. The fromJson functions ask for camelCase names,
// while SendRequest spells out its snake_case keys by hand.
const json::Decoder decoder{json::Keys::SnakeCase};

// limit − used, and 0 when that is not positive; saturates rather than overflows.
qint64 remainingOf(qint64 limit, qint64 used)
{
    qint64 diff = 0;
    // The sign of used tells which way the subtraction overflowed. The largest qint64 minus -1 is
    // too big and gives the maximum; the smallest minus 1 is too small and gives 0. Without
    // overflow, a limit of 1000 with 1200 used gives -200, which becomes 0.
    if (__builtin_sub_overflow(limit, used, &diff))
        return used < 0 ? std::numeric_limits<qint64>::max() : 0;
    return std::max<qint64>(diff, 0);
}

} // namespace

QJsonValue HistoryTurn::toJson() const
{
    return json::ObjectWriter().put(QStringLiteral("role"), role).put(QStringLiteral("content"),
                                                                      content);
}

QJsonValue SendRequest::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("message"), message)
        .put(QStringLiteral("history"), history)
        .put(QStringLiteral("sample_id"), sampleId)
        .put(QStringLiteral("conversation_id"), conversationId);
}

SendResponse SendResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<QString>(u"reply"), o.get<qint64>(u"tokensUsed"),
            o.get<qint64>(u"tokensRemainingToday"), o.get<QString>(u"conversationId")};
}

SendError SendError::quotaExhausted(qint64 remainingTokens, qint64 limit)
{
    SendError e(Kind::quotaExhausted);
    e.m_remaining = std::max<qint64>(remainingTokens, 0);
    e.m_limit = limit;
    e.describe();
    return e;
}

SendError SendError::upstreamFailure(std::optional<QString> detail)
{
    SendError e(Kind::upstreamFailure);
    e.m_detail = std::move(detail);
    e.describe();
    return e;
}

SendError SendError::transport(std::exception_ptr underlying)
{
    SendError e(Kind::transport);
    e.m_underlying = std::move(underlying);
    e.describe();
    return e;
}

SendError SendError::notConfigured()
{
    SendError e(Kind::notConfigured);
    e.describe();
    return e;
}

// what() is noexcept and hands out a pointer into m_what, so the text has to be stored beforehand.
// Each factory calls this last: a field set afterwards would be missing from the message.
void SendError::describe() { m_what = errorDescription().toStdString(); }

QString SendError::errorDescription() const
{
    switch (m_kind) {
    case Kind::quotaExhausted:
        return QStringLiteral("Daily chat limit reached (%1 tokens).").arg(m_limit);
    case Kind::upstreamFailure:
        return m_detail ? *m_detail : QStringLiteral("Chat request failed.");
    case Kind::transport:
        // An exception_ptr can only be inspected by rethrowing it. A null pointer, or an exception
        // not derived from std::exception, falls through to the general text below.
        try {
            if (m_underlying)
                std::rethrow_exception(m_underlying);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("Unknown error.");
    case Kind::notConfigured:
        return QStringLiteral("Chat is not available right now.");
    }
    return {};
}

core::UrlSession &session()
{
    // Made once, kept for the life of the process.
    static core::UrlSession *s = new core::UrlSession({90s, 120s});
    return *s;
}

// This is a coroutine: the strings and the history are held by value across the wait, but client
// is a reference and via a bare pointer, so both objects must outlive the task.
QCoro::Task<SendResponse> send(QString message, std::optional<QString> sampleId,
                               QList<HistoryTurn> history, std::optional<QString> conversationId,
                               CloudClient &client, core::UrlSession *via,
                               core::CancelToken token)
{
    core::UrlSession &chatSession = via ? *via : session();
    core::HttpRequest request(client.urlFor(QStringLiteral("/chat")), "POST");
    // With the default session's 90 s the request gets 60 s; a session set to 30 s would bring it
    // down to 30 s.
    request.timeout = std::min<std::chrono::milliseconds>(requestTimeout,
                                                          chatSession.config().requestTimeout);
    request.setHeader("Content-Type", "application/json");
    request.body = json::encode(SendRequest{std::move(message), std::move(sampleId),
                                            std::move(history), std::move(conversationId)});

    core::HttpReply reply;
    try {
        reply = co_await client.send(std::move(request), &chatSession, false, token);
    } catch (...) {
        // Unauthorized, transfer errors, time-outs and cancellation alike.
        throw SendError::transport(std::current_exception());
    }

    // A success status with a body that does not decode is still a failure for the caller,
    // reported as transport with the decoding error inside.
    if (reply.isSuccess()) {
        try {
            co_return json::decode<SendResponse>(reply.body, decoder);
        } catch (const json::DecodingError &) {
            throw SendError::transport(std::current_exception());
        }
    }
    switch (reply.status) {
    case 429: {
        // Stays empty when the body cannot be decoded, so the caller still learns that the quota
        // is used up, with 0 for both numbers. A body with limit 50000 and 50200 used gives 0
        // remaining and the limit 50000.
        std::optional<QuotaErrorBody> body;
        try {
            body = json::decode<QuotaErrorBody>(reply.body, decoder);
        } catch (const json::DecodingError &) {
        }
        if (!body)
            throw SendError::quotaExhausted(0, 0);
        throw SendError::quotaExhausted(remainingOf(body->limit, body->tokensUsedToday),
                                        body->limit);
    }
    case 502: {
        // An unreadable body and one without a detail end alike: no detail, and errorDescription()
        // uses its general sentence.
        std::optional<QString> detail;
        try {
            detail = json::decode<DetailBody>(reply.body, decoder).detail;
        } catch (const json::DecodingError &) {
        }
        throw SendError::upstreamFailure(std::move(detail));
    }
    case 503:
        throw SendError::notConfigured();
    default:
        // The status and body text are wrapped as an HTTPError, so underlying() still tells which
        // status came back.
        throw SendError::transport(std::make_exception_ptr(
            CloudClient::HTTPError(reply.status, core::utf8Text(reply.body))));
    }
}

} // namespace ChatAPI
