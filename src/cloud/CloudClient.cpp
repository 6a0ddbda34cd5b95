/*
 * Sends requests to the cloud back end and keeps the access token usable along the way. Both
 * request forms go through requestBytes, which builds the request and turns a non-2xx status into
 * an error; sendImpl below it, shared with send, adds the token and handles a 401. When the token
 * is stale, ensureFreshToken calls refresh, which goes back through requestBytes with isRetry set,
 * so the loop ends there. Token state lives in the public fields, and a sign-out counter tells a
 * refresh that its result is no longer wanted.
 */
#include "cloud/CloudClient.h"

#include "core/Text.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

QUrl cloudBaseURL()
{
    // An empty variable counts as unset.
    const QByteArray fromEnv = qgetenv("KESTRINE_CLOUD_URL");
    const QUrl url(fromEnv.isEmpty() ? QStringLiteral(KESTRINE_CLOUD_URL_DEFAULT)
                                     : QString::fromUtf8(fromEnv));
    // A value without a scheme, such as a bare host name, ends the process here instead of failing
    // on each later request.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        qFatal("The cloud base URL is not a valid URL.");
    return url;
}

namespace {

// The part of the refresh reply that storeAccessToken needs; both fields are required.
struct RefreshResult {
    QString accessToken;
    qint64 expiresIn = 0;

    static RefreshResult fromJson(const json::Value &v)
    {
        const json::Object o = v.toObject();
        return {o.get<QString>(u"accessToken"), o.get<qint64>(u"expiresIn")};
    }
};

} // namespace

CloudClient::HTTPError::HTTPError(qint64 s, std::optional<QString> b)
    // No text of its own beyond the generic one: screens map the status.
    : std::runtime_error("The operation couldn't be completed (server status " +
                         std::to_string(s) + ")."),
      status(s), body(std::move(b))
{
}

CloudClient &CloudClient::shared()
{
    // Allocated once and never deleted, so no destructor runs during process exit, when objects it
    // relies on may already be gone.
    static CloudClient *client = new CloudClient(cloudBaseURL());
    return *client;
}

CloudClient::CloudClient(QUrl baseURL, Clock clock, QObject *parent)
    : QObject(parent), m_baseURL(std::move(baseURL)), m_clock(std::move(clock)),
      m_session(new core::UrlSession({60s, 120s}, this))
{
}

CloudClient::~CloudClient() = default;

core::UrlSession &CloudClient::largeAnswerSession()
{
    // The session is a QObject child of the client, which therefore deletes it; callers must not
    // keep the reference longer than the client.
    if (!m_largeAnswerSession)
        m_largeAnswerSession = new core::UrlSession({60s, 120s, true}, this);
    return *m_largeAnswerSession;
}

QDateTime CloudClient::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CloudClient::storeAccessToken(const QString &access, qint64 expiresIn)
{
    accessToken = access;
    // The server's lifetime is outside input: the subtraction saturates, and the
    // result is held within a millennium so the instant stays representable.
    constexpr qint64 limit = Q_INT64_C(1000) * 366 * 24 * 3600;
    // A lifetime of 3600 gives an expiry 3570 s ahead. One of 20 gives 10 s in the past, so the
    // next ensureFreshToken refreshes again. Clamping comes before the subtraction, which could
    // otherwise overflow.
    const qint64 lifetime = std::clamp(expiresIn, -limit, limit) - 30;
    accessTokenExpiry = now().addSecs(lifetime);
}

void CloudClient::setTokens(const QString &access, const QString &refresh, qint64 expiresIn)
{
    refreshToken = refresh;
    storeAccessToken(access, expiresIn);
}

void CloudClient::clearTokens()
{
    accessToken.reset();
    refreshToken.reset();
    accessTokenExpiry.reset();
    // Lets a suspended refresh notice the sign-out even if new tokens have been set by the time it
    // resumes.
    ++m_signOutGeneration;
}

// The path must begin with "/", since only the base's trailing slashes are removed: "/api/" and
// "/auth/refresh" give "/api/auth/refresh".
QUrl CloudClient::urlFor(const QString &path) const
{
    QUrl url = m_baseURL;
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    // Decoded mode: "?", "#" and "%" in a path stay part of the path.
    url.setPath(base + path, QUrl::DecodedMode);
    return url;
}

QUrl CloudClient::urlFor(const QStringList &segments) const
{
    QUrl url = m_baseURL;
    // Taken in encoded form so that an escape already in the base path, such as "%2F", survives
    // unchanged.
    QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    while (path.endsWith('/'))
        path.chop(1);
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            throw std::invalid_argument("not a usable URL path segment");
        path += '/' + QUrl::toPercentEncoding(segment, ":");
    }
    // Already encoded: the decoded mode would encode each "%" a second time.
    url.setPath(QString::fromLatin1(path), QUrl::StrictMode);
    return url;
}

bool CloudClient::isCloudOrigin(const QUrl &url) const
{
    // Default ports are filled in, so an https URL with an explicit 443 matches a base without a
    // port. Using the base's scheme for both is enough because the schemes have already compared
    // equal.
    return url.scheme().compare(m_baseURL.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(m_baseURL.host(), Qt::CaseInsensitive) == 0 &&
           url.port(m_baseURL.scheme() == u"https" ? 443 : 80) ==
               m_baseURL.port(m_baseURL.scheme() == u"https" ? 443 : 80);
}

QCoro::Task<void> CloudClient::ensureFreshToken(core::CancelToken token)
{
    // An expiry equal to now already counts as stale.
    if (accessTokenExpiry && *accessTokenExpiry > now() && accessToken)
        co_return;
    if (!refreshToken)
        throw Unauthorized();
    co_await refresh(token);
}

// Requires a held refresh token, which ensureFreshToken checks before calling. That token is kept;
// only the access token and its expiry are replaced.
QCoro::Task<void> CloudClient::refresh(core::CancelToken token)
{
    // Read before the first suspension, so that any clearTokens during the request changes the
    // comparison below.
    const quint64 generation = m_signOutGeneration;
    const QJsonValue body = json::ObjectWriter().put(QStringLiteral("refresh_token"), *refreshToken);
    // The first true is isRetry. Without it sendImpl would call ensureFreshToken, which would come
    // back here; with it, a rejected refresh token surfaces as Unauthorized.
    const QByteArray bytes = co_await requestBytes(QStringLiteral("POST"),
                                                   QStringLiteral("/auth/refresh"), body, true,
                                                   true, token);
    const auto result = json::decode<RefreshResult>(bytes, decoder);
    if (generation != m_signOutGeneration)
        throw Unauthorized(); // signed out meanwhile: nothing is stored
    storeAccessToken(result.accessToken, result.expiresIn);
}

QCoro::Task<core::HttpReply> CloudClient::send(core::HttpRequest request, core::UrlSession *session,
                                               bool isRetry, core::CancelToken token)
{
    co_return co_await sendImpl(std::move(request), session, {}, isRetry, token);
}

QCoro::Task<core::HttpReply> CloudClient::send(core::HttpRequest request,
                                               core::TransferHook delegate, bool isRetry,
                                               core::CancelToken token)
{
    co_return co_await sendImpl(std::move(request), nullptr, std::move(delegate), isRetry, token);
}

QCoro::Task<core::HttpReply> CloudClient::sendImpl(core::HttpRequest request,
                                                   core::UrlSession *session,
                                                   core::TransferHook hook, bool isRetry,
                                                   core::CancelToken token)
{
    // Applies whatever the request's origin, so a URL elsewhere also needs a valid session unless
    // isRetry is set.
    if (!isRetry)
        co_await ensureFreshToken(token);

    // The header goes on a copy. The untouched request is kept for a second attempt, which adds
    // the new token itself.
    core::HttpRequest out = request;
    // The origin check keeps the bearer token from being sent to other hosts.
    if (accessToken && isCloudOrigin(out.url))
        out.setHeader("Authorization", "Bearer " + accessToken->toUtf8());

    core::UrlSession *via = session ? session : m_session;
    core::HttpReply reply = co_await via->data(out, token, hook);

    if (reply.status == 401) {
        if (isRetry)
            throw Unauthorized();
        // The server refused the token although its expiry may still lie ahead. Clearing both
        // fields forces ensureFreshToken to refresh instead of returning at once.
        accessToken.reset();
        accessTokenExpiry.reset();
        co_await ensureFreshToken(token);
        // Passing true limits this to one repeat: a second 401 throws Unauthorized above.
        co_return co_await sendImpl(std::move(request), session, std::move(hook), true, token);
    }
    co_return reply;
}

QCoro::Task<void> CloudClient::request(QString method, QString path, std::optional<QJsonValue> body,
                                       bool isRetry, core::CancelToken token)
{
    co_await requestBytes(std::move(method), std::move(path), std::move(body), isRetry, false,
                          token);
}

QCoro::Task<QByteArray> CloudClient::requestBytes(QString method, QString path,
                                                  std::optional<QJsonValue> body, bool isRetry,
                                                  bool typed, core::CancelToken token)
{
    core::HttpRequest req(urlFor(path), method.toUtf8());
    req.timeout = 60s;
    req.setHeader("Content-Type", "application/json");
    if (body)
        req.body = json::serialize(*body);

    // The bearer token, the refresh before sending and the one retry after a 401
    // are send's.
    const core::HttpReply reply = co_await sendImpl(std::move(req), nullptr, {}, isRetry, token);
    // A 401 does not get this far, as sendImpl has already retried or thrown. The error carries
    // the reply's text only for the typed form.
    if (!reply.isSuccess())
        throw HTTPError(reply.status, typed ? core::utf8Text(reply.body) : std::nullopt);
    co_return reply.body;
}
