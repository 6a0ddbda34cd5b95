#pragma once
// The client of the assistant endpoint: POST /chat with one question and the
// conversation so far; the reply comes back with the day's token accounting.

#include "cloud/CloudClient.h"
#include "core/Async.h"
#include "core/Http.h"
#include "core/Json.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace ChatAPI {

struct HistoryTurn {
    QString role; // "user" or "assistant"
    QString content;

    QJsonValue toJson() const;
    bool operator==(const HistoryTurn &) const = default;
};

struct SendRequest {
    QString message;
    std::optional<QString> sampleId;
    QList<HistoryTurn> history;
    std::optional<QString> conversationId;

    // "history" always; "sample_id" and "conversation_id" only when present.
    QJsonValue toJson() const;
};

struct SendResponse {
    QString reply;
    qint64 tokensUsed = 0;
    qint64 tokensRemainingToday = 0;
    QString conversationId;

    static SendResponse fromJson(const json::Value &v);
};

// The one error of send(): the case the chat screens tell apart, and its text.
class SendError : public std::exception {
public:
    enum class Kind { quotaExhausted, upstreamFailure, transport, notConfigured };

    static SendError quotaExhausted(qint64 remainingTokens, qint64 limit);
    static SendError upstreamFailure(std::optional<QString> detail);
    static SendError transport(std::exception_ptr underlying);
    static SendError notConfigured();

    Kind kind() const { return m_kind; }
    // quotaExhausted: the tokens left (never negative) and the daily limit.
    qint64 remainingTokens() const { return m_remaining; }
    qint64 limit() const { return m_limit; }
    // upstreamFailure: the server's detail, when it gave one.
    const std::optional<QString> &detail() const { return m_detail; }
    // transport: what went wrong.
    std::exception_ptr underlying() const { return m_underlying; }

    QString errorDescription() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    explicit SendError(Kind kind) : m_kind(kind) {}
    void describe();

    Kind m_kind;
    qint64 m_remaining = 0;
    qint64 m_limit = 0;
    std::optional<QString> m_detail;
    std::exception_ptr m_underlying;
    std::string m_what;
};

// The session chat requests go out on, made once: 90 s idle, 120 s in all.
core::UrlSession &session();

// Each request's own idle limit.
inline constexpr std::chrono::milliseconds requestTimeout{60000};

// POST /chat. Returns the reply or throws SendError, never anything else.
// session absent: session(). The request's idle limit is the stricter of its
// own 60 s and the session's.
QCoro::Task<SendResponse> send(QString message, std::optional<QString> sampleId,
                               QList<HistoryTurn> history, std::optional<QString> conversationId,
                               CloudClient &client = CloudClient::shared(),
                               core::UrlSession *session = nullptr,
                               core::CancelToken token = core::CancelToken());

} // namespace ChatAPI
