#pragma once
// The cloud back end's authentication endpoints: the e-mail check, the request
// and verification of an e-mailed sign-in code, the token refresh, the user
// record and its update, and the logout. Stateless: each call sends one request
// through the cloud client and returns the decoded reply or throws its error
// unchanged (CloudClient::Unauthorized, CloudClient::HTTPError, json::DecodingError,
// core::TransferError, core::TimedOut, core::Cancelled). Nothing is logged.
//
// The sign-in requests and the refresh go out with isRetry: a 401 (a rejected
// code, say) is CloudClient::Unauthorized at once and never refreshes. The
// calls take the application's client unless given another (tests give their own).

#include "cloud/CloudClient.h"
#include "cloud/UserProfile.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace AuthAPI {

struct CheckEmailResponse {
    bool requiresProfileSetup = false;
    static CheckEmailResponse fromJson(const json::Value &v);
};

struct MagicLinkRequestResponse {
    QString session; // opaque; ties the code request to its verification
    static MagicLinkRequestResponse fromJson(const json::Value &v);
};

// The user object of the verification reply. A missing, null or empty
// "username" falls back to UserProfile::nameFromEmail(email).
struct UserShape {
    QUuid id;
    QString email;
    QString username;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> affiliation;
    UserProfile::Role role = UserProfile::Role::user;

    static UserShape fromJson(const json::Value &v);
    UserProfile profile() const;
};

struct MagicLinkVerifyResponse {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds
    UserShape user;
    static MagicLinkVerifyResponse fromJson(const json::Value &v);
};

// Carries no refresh token: the stored one stays in use.
struct RefreshResponse {
    QString accessToken;
    qint64 expiresIn = 0; // seconds
    static RefreshResponse fromJson(const json::Value &v);
};

// The user record; unlike UserShape its "username" is required.
struct MeResponse {
    QUuid userId;
    QString email;
    QString username;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> affiliation;
    UserProfile::Role role = UserProfile::Role::user;

    static MeResponse fromJson(const json::Value &v);
    UserProfile profile() const;
};

// POST /auth/check-email: whether the address still needs a profile set up
// (an unknown account). HTTP 403 means the address is not on the invite list.
QCoro::Task<bool> checkEmail(QString email, CloudClient &client = CloudClient::shared(),
                             core::CancelToken token = core::CancelToken());

// POST /auth/magic-link/request: e-mails a code and returns the session that the
// verification must send back. HTTP 403: not on the invite list.
QCoro::Task<QString> requestMagicLink(QString email, CloudClient &client = CloudClient::shared(),
                                      core::CancelToken token = core::CancelToken());

// POST /auth/magic-link/verify. The four optional values (the new-user path)
// are sent only when present. A wrong code throws CloudClient::Unauthorized.
QCoro::Task<MagicLinkVerifyResponse>
verifyMagicLink(QString email, QString session, QString code,
                std::optional<QString> firstName = std::nullopt,
                std::optional<QString> lastName = std::nullopt,
                std::optional<QString> affiliation = std::nullopt,
                std::optional<QString> eulaVersion = std::nullopt,
                CloudClient &client = CloudClient::shared(),
                core::CancelToken token = core::CancelToken());

// POST /auth/refresh with the given refresh token (the start-up silent refresh).
QCoro::Task<RefreshResponse> refresh(QString refreshToken,
                                     CloudClient &client = CloudClient::shared(),
                                     core::CancelToken token = core::CancelToken());

// GET /auth/cognito/me.
QCoro::Task<MeResponse> me(CloudClient &client = CloudClient::shared(),
                           core::CancelToken token = core::CancelToken());

// PATCH /auth/cognito/me with the values present; all absent sends "{}".
// HTTP 409 means the user name is taken.
QCoro::Task<MeResponse> updateProfile(std::optional<QString> username,
                                      std::optional<QString> firstName,
                                      std::optional<QString> lastName,
                                      std::optional<QString> affiliation,
                                      CloudClient &client = CloudClient::shared(),
                                      core::CancelToken token = core::CancelToken());

// POST /auth/logout/cognito; any 2xx is success and its body is not read.
QCoro::Task<void> logout(CloudClient &client = CloudClient::shared(),
                         core::CancelToken token = core::CancelToken());

} // namespace AuthAPI
