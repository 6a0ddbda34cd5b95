#pragma once
// The one authenticated HTTP client of the cloud back end (and, through
// TileClient, of the genome data service). It holds the tokens, puts the bearer
// token on each request to the cloud's origin, refreshes the access token 30 s
// before it expires and, after a 401, refreshes once and sends once more.
// It never signs the user out, shows nothing and logs nothing.

#include "core/Async.h"
#include "core/Http.h"
#include "core/Json.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

// The cloud base URL: KESTRINE_CLOUD_URL from the environment, else the value
// fixed at build time.
QUrl cloudBaseURL();

class CloudClient : public QObject {
    Q_OBJECT
public:
    // A non-2xx reply to request(). Carries no text of its own: each screen maps it.
    struct HTTPError : std::runtime_error {
        HTTPError(qint64 status, std::optional<QString> body);
        qint64 status;
        // The reply read as UTF-8; absent when not valid UTF-8, and always absent
        // from the no-reply form.
        std::optional<QString> body;
    };

    // The session cannot be made valid: no refresh token held when one is needed,
    // or a 401 on a request that may not be retried.
    struct Unauthorized : std::runtime_error {
        Unauthorized() : std::runtime_error("unauthorized") {}
    };

    using Clock = std::function<QDateTime()>;

    // The process-wide client on cloudBaseURL(), created on first use.
    static CloudClient &shared();

    explicit CloudClient(QUrl baseURL, Clock clock = {}, QObject *parent = nullptr);
    ~CloudClient() override;

    // Token state (read and written by the session bootstrap and sign-out).
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<QDateTime> accessTokenExpiry;

    const QUrl &baseURL() const { return m_baseURL; }
    core::UrlSession &session() { return *m_session; }
    // For answers of many megabytes (a sample's record): their transfers run
    // on a thread of their own, where Qt also unpacks the compressed body and
    // the reply is read, so the GUI thread only hands the bytes on. Takes no
    // TransferHook.
    core::UrlSession &largeAnswerSession();

    const json::Decoder decoder{json::Keys::SnakeCase};
    const json::Decoder rawDecoder{json::Keys::AsIs};

    // Stores both tokens; the access token counts as stale (expiresIn − 30) s from now.
    void setTokens(const QString &access, const QString &refresh, qint64 expiresIn);
    // Sign-out: clears all three fields. A refresh still in flight stores nothing.
    void clearTokens();

    // Returns once a usable access token is held, refreshing it if needed.
    QCoro::Task<void> ensureFreshToken(core::CancelToken token = core::CancelToken());

    // Sends a request the caller built completely; adds the bearer token and
    // handles a 401. Every other status comes back to the caller. session absent:
    // the client's own.
    QCoro::Task<core::HttpReply> send(core::HttpRequest request, core::UrlSession *session = nullptr,
                                      bool isRetry = false,
                                      core::CancelToken token = core::CancelToken());
    // The same on the client's session, with a hook that sees each transfer
    // (and the second attempt's).
    QCoro::Task<core::HttpReply> send(core::HttpRequest request, core::TransferHook delegate,
                                      bool isRetry = false,
                                      core::CancelToken token = core::CancelToken());

    // Builds the request from a method and a path under the base URL, raises
    // non-2xx as HTTPError and decodes the reply as T with decoder.
    template <class T>
    QCoro::Task<T> request(QString method, QString path, std::optional<QJsonValue> body,
                           json::Decoder decoder, bool isRetry = false,
                           core::CancelToken token = core::CancelToken())
    {
        const QByteArray bytes = co_await requestBytes(std::move(method), std::move(path),
                                                       std::move(body), isRetry, true, token);
        co_return json::decode<T>(bytes, decoder);
    }

    // The no-reply form: any 2xx is success and its bytes are not read.
    QCoro::Task<void> request(QString method, QString path, std::optional<QJsonValue> body,
                              bool isRetry = false, core::CancelToken token = core::CancelToken());

    // The URL of a path under the base URL.
    QUrl urlFor(const QString &path) const;
    // The URL of path segments under the base URL: each segment stays one
    // segment, every byte outside the unreserved set except ":" percent-encoded
    // ("svs:12" as written, "a/b" as "a%2Fb"). Throws std::invalid_argument for an
    // empty segment, "." or "..", which would change the path's meaning.
    QUrl urlFor(const QStringList &segments) const;
    // True when url has the base URL's scheme, host and port: only those carry
    // the bearer token.
    bool isCloudOrigin(const QUrl &url) const;

private:
    QCoro::Task<core::HttpReply> sendImpl(core::HttpRequest request, core::UrlSession *session,
                                          core::TransferHook hook, bool isRetry,
                                          core::CancelToken token);
    QCoro::Task<QByteArray> requestBytes(QString method, QString path,
                                         std::optional<QJsonValue> body, bool isRetry, bool typed,
                                         core::CancelToken token);
    QCoro::Task<void> refresh(core::CancelToken token);
    QDateTime now() const;
    void storeAccessToken(const QString &access, qint64 expiresIn);

    QUrl m_baseURL;
    Clock m_clock;
    core::UrlSession *m_session;
    core::UrlSession *m_largeAnswerSession = nullptr; // made on first use
    // Bumped by clearTokens, so a refresh that completes after sign-out stores nothing.
    quint64 m_signOutGeneration = 0;
};
