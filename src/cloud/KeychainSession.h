#pragma once
// The signed-in session across launches: one entry in the user's secret store
// (service: the application id; account "kestrine.session") holding the JSON of
// KeychainSession::Stored. The refresh token in it lives only there.
//
// Nothing here throws: failures become an absent result and a line under the
// logging category "keychain" (never with a token or any other secret). Every
// call is synchronous (see SecretStore) and reads or writes the store anew; no
// copy is cached. Calls without a store use SecretStore::instance().

#include "cloud/SecretStore.h"

#include "core/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace AuthAPI {
struct MagicLinkVerifyResponse;
}

namespace KeychainSession {

struct Stored {
    QString refreshToken;
    QUuid cognitoSub; // written in upper case, read in either case
    QString email;
    QString username;
    std::optional<QString> firstName;
    std::optional<QString> lastName;

    // Keys are the field names as they stand; names are written only when present.
    static Stored fromJson(const json::Value &v);
    QJsonValue toJson() const;

    // The session of a successful code verification (affiliation and role are
    // not kept).
    static Stored from(const AuthAPI::MagicLinkVerifyResponse &reply);

    // The trimmed first and last name, joined by a space when both are present;
    // the user name when neither is.
    QString displayName() const;

    bool operator==(const Stored &) const = default;
};

// The application id, else "io.kestrine.quillon".
const QString &service();
// The session entry: service() and the account "kestrine.session".
SecretStore::Item baseQuery();

// The stored session; absent when there is none, when it does not decode (it is
// left in place) or when the store fails.
std::optional<Stored> read();
std::optional<Stored> read(SecretStore &store);
// Replaces the stored session (delete, then add). A failure is logged and
// otherwise ignored: signing in goes on.
void save(const Stored &session);
void save(const Stored &session, SecretStore &store);
// Deletes the stored session; logs nothing.
void clear();
void clear(SecretStore &store);

// The read-only cloud-storage secret key (account "awsSecretAccessKey"), handed
// to the sidecar; absent when there is none. This system never writes it.
std::optional<QString> readCloudStorageSecret();

} // namespace KeychainSession

// Reads other entries of the application's service, which this system never writes.
namespace KeychainStore {

// The application id, else "com.plexar".
const QString &service();

// The entry's data as UTF-8 text; absent when missing, not valid UTF-8, or when
// the store fails. Logs nothing.
std::optional<QString> readString(const QString &account);

} // namespace KeychainStore
