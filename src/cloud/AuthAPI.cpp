/*
 * Turns each authentication call into one request on the given CloudClient and its JSON reply into
 * a plain struct. The functions build a body with snake_case keys, and the client sends it and
 * decodes the answer through the matching fromJson. Calls made without a session pass isRetry as
 * true, while those on the user record and the logout pass false and so rely on the client's
 * tokens. Nothing here writes the client's token state directly: returned tokens are the caller's
 * to store.
 */
#include "cloud/AuthAPI.h"

namespace AuthAPI {

CheckEmailResponse CheckEmailResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<bool>(u"requiresProfileSetup")};
}

MagicLinkRequestResponse MagicLinkRequestResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<QString>(u"session")};
}

// Fields read with get are required, while those read with opt may be absent and stay empty
// optionals.
UserShape UserShape::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    UserShape u;
    u.id = o.get<QUuid>(u"id");
    u.email = o.get<QString>(u"email");
    const std::optional<QString> username = o.opt<QString>(u"username");
    // The e-mail must be read before this point, because the fallback name is derived from it. An
    // empty string is treated like an absent name, so the profile does not receive it as given.
    u.username = username && !username->isEmpty() ? *username
                                                  : UserProfile::nameFromEmail(u.email);
    u.firstName = o.opt<QString>(u"firstName");
    u.lastName = o.opt<QString>(u"lastName");
    u.affiliation = o.opt<QString>(u"affiliation");
    u.role = o.get<UserProfile::Role>(u"role");
    return u;
}

UserProfile UserShape::profile() const
{
    // Values are matched by position, and several neighbours share a type, so a swapped pair would
    // still compile.
    return {id, email, username, firstName, lastName, affiliation, role};
}

MagicLinkVerifyResponse MagicLinkVerifyResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<QString>(u"accessToken"), o.get<QString>(u"refreshToken"),
            o.get<qint64>(u"expiresIn"), o.get<UserShape>(u"user")};
}

RefreshResponse RefreshResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<QString>(u"accessToken"), o.get<qint64>(u"expiresIn")};
}

// Reads the id from "userId", where UserShape reads "id", and takes the username as it comes, with
// no fallback from the e-mail.
MeResponse MeResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    MeResponse m;
    m.userId = o.get<QUuid>(u"userId");
    m.email = o.get<QString>(u"email");
    m.username = o.get<QString>(u"username");
    m.firstName = o.opt<QString>(u"firstName");
    m.lastName = o.opt<QString>(u"lastName");
    m.affiliation = o.opt<QString>(u"affiliation");
    m.role = o.get<UserProfile::Role>(u"role");
    return m;
}

UserProfile MeResponse::profile() const
{
    return {userId, email, username, firstName, lastName, affiliation, role};
}

// The strings are taken by value so that they live in the coroutine's frame across the suspension.
// The client is held by reference and must outlive the task.
QCoro::Task<bool> checkEmail(QString email, CloudClient &client, core::CancelToken token)
{
    const QJsonValue body = json::ObjectWriter().put(QStringLiteral("email"), email);
    // The true is isRetry: it skips the token check before sending, so the call works with no
    // tokens held. With false, a signed-out client would throw Unauthorized before anything was
    // sent.
    const auto reply = co_await client.request<CheckEmailResponse>(
        QStringLiteral("POST"), QStringLiteral("/auth/check-email"), body, client.decoder, true,
        token);
    co_return reply.requiresProfileSetup;
}

// The returned session has to be kept by the caller, since verifyMagicLink needs it along with the
// code.
QCoro::Task<QString> requestMagicLink(QString email, CloudClient &client, core::CancelToken token)
{
    const QJsonValue body = json::ObjectWriter().put(QStringLiteral("email"), email);
    const auto reply = co_await client.request<MagicLinkRequestResponse>(
        QStringLiteral("POST"), QStringLiteral("/auth/magic-link/request"), body, client.decoder,
        true, token);
    co_return reply.session;
}

// Only returns the tokens. Until the caller passes them to CloudClient::setTokens, later
// authenticated calls cannot use them.
QCoro::Task<MagicLinkVerifyResponse>
verifyMagicLink(QString email, QString session, QString code, std::optional<QString> firstName,
                std::optional<QString> lastName, std::optional<QString> affiliation,
                std::optional<QString> eulaVersion, CloudClient &client, core::CancelToken token)
{
    const QJsonValue body = json::ObjectWriter()
                                .put(QStringLiteral("email"), email)
                                .put(QStringLiteral("session"), session)
                                .put(QStringLiteral("code"), code)
                                .put(QStringLiteral("first_name"), firstName)
                                .put(QStringLiteral("last_name"), lastName)
                                .put(QStringLiteral("affiliation"), affiliation)
                                .put(QStringLiteral("eula_version"), eulaVersion);
    co_return co_await client.request<MagicLinkVerifyResponse>(
        QStringLiteral("POST"), QStringLiteral("/auth/magic-link/verify"), body, client.decoder,
        true, token);
}

// Uses the token passed in, not the one the client holds, and leaves the client's state alone,
// unlike CloudClient's own private refresh, which stores its result.
QCoro::Task<RefreshResponse> refresh(QString refreshToken, CloudClient &client,
                                     core::CancelToken token)
{
    const QJsonValue body =
        json::ObjectWriter().put(QStringLiteral("refresh_token"), refreshToken);
    co_return co_await client.request<RefreshResponse>(
        QStringLiteral("POST"), QStringLiteral("/auth/refresh"), body, client.decoder, true, token);
}

// With isRetry false the client first makes sure of a fresh access token, and a 401 leads to one
// refresh and one more attempt. No body is sent.
QCoro::Task<MeResponse> me(CloudClient &client, core::CancelToken token)
{
    co_return co_await client.request<MeResponse>(QStringLiteral("GET"),
                                                  QStringLiteral("/auth/cognito/me"),
                                                  std::nullopt, client.decoder, false, token);
}

// The reply is decoded as a whole user record, so the caller can replace its copy with the result
// instead of merging the changed fields.
QCoro::Task<MeResponse> updateProfile(std::optional<QString> username,
                                      std::optional<QString> firstName,
                                      std::optional<QString> lastName,
                                      std::optional<QString> affiliation, CloudClient &client,
                                      core::CancelToken token)
{
    const QJsonValue body = json::ObjectWriter()
                                .put(QStringLiteral("username"), username)
                                .put(QStringLiteral("first_name"), firstName)
                                .put(QStringLiteral("last_name"), lastName)
                                .put(QStringLiteral("affiliation"), affiliation);
    co_return co_await client.request<MeResponse>(QStringLiteral("PATCH"),
                                                  QStringLiteral("/auth/cognito/me"), body,
                                                  client.decoder, false, token);
}

// Call this before CloudClient::clearTokens: the request needs a token, and with none held it
// throws Unauthorized without reaching the server. It does not clear the client's tokens itself.
QCoro::Task<void> logout(CloudClient &client, core::CancelToken token)
{
    co_await client.request(QStringLiteral("POST"), QStringLiteral("/auth/logout/cognito"),
                            std::nullopt, false, token);
}

} // namespace AuthAPI
