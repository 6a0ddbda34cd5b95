/*
 * Turns the signed-in session into JSON bytes and back, and keeps them as one entry of the secret
 * store. Saving goes through toJson and reading through fromJson, so the keys in both must match.
 * The overloads without a store pass the process-wide instance to those that take one, where the
 * work and any logging happen. The second namespace reads other entries as plain text, under a
 * service name that can differ from the session's.
 */
#include "cloud/KeychainSession.h"

#include "cloud/AuthAPI.h"
#include "cloud/UserProfile.h"
#include "core/Text.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeychain, "keychain")

namespace {

QString applicationId()
{
    return QStringLiteral(KESTRINE_APP_ID);
}

} // namespace

namespace KeychainSession {

Stored Stored::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // Values fill the fields by position, in the order Stored declares them. Swapping two strings
    // there or here would still compile and mix them up.
    return {o.get<QString>(u"refreshToken"), o.get<QUuid>(u"cognitoSub"),
            o.get<QString>(u"email"),        o.get<QString>(u"username"),
            o.opt<QString>(u"firstName"),    o.opt<QString>(u"lastName")};
}

QJsonValue Stored::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("refreshToken"), refreshToken)
        .put(QStringLiteral("cognitoSub"), cognitoSub.toString(QUuid::WithoutBraces).toUpper())
        .put(QStringLiteral("email"), email)
        .put(QStringLiteral("username"), username)
        .put(QStringLiteral("firstName"), firstName)
        .put(QStringLiteral("lastName"), lastName);
}

Stored Stored::from(const AuthAPI::MagicLinkVerifyResponse &reply)
{
    return {reply.refreshToken,   reply.user.id,        reply.user.email,
            reply.user.username, reply.user.firstName, reply.user.lastName};
}

QString Stored::displayName() const
{
    // Blank names count as missing, so " Ann " with a blank last name gives "Ann", and two blank
    // names give the user name, even when that is a whole e-mail address.
    return UserProfile::fullName(firstName, lastName).value_or(username);
}

const QString &service()
{
    static const QString value =
        applicationId().isEmpty() ? QStringLiteral("io.kestrine.quillon") : applicationId();
    return value;
}

SecretStore::Item baseQuery()
{
    return {service(), QStringLiteral("kestrine.session")};
}

std::optional<Stored> read()
{
    return read(SecretStore::instance());
}

std::optional<Stored> read(SecretStore &store)
{
    const SecretStore::Result r = store.read(baseQuery());
    // Having no entry is the normal state before a first sign-in, so it is logged as information
    // and kept apart from a failing store.
    if (r.status == SecretStore::Status::NotFound) {
        qCInfo(lcKeychain, "read: no entry (errSecItemNotFound)");
        return std::nullopt;
    }
    if (!r.ok()) {
        // The number is a SecretStore::Status, so 3 means Unavailable; it is not a system error
        // code.
        qCCritical(lcKeychain, "SecItemCopyMatching failed: status=%d", int(r.status));
        return std::nullopt;
    }
    try {
        Stored session = json::decode<Stored>(r.data, json::Decoder{json::Keys::AsIs});
        qCInfo(lcKeychain, "read: ok");
        return session;
    } catch (const json::DecodingError &) {
        // The entry stays until the next save or clear.
        qCCritical(lcKeychain, "read: decode failed (likely old shape)");
        return std::nullopt;
    }
}

void save(const Stored &session)
{
    save(session, SecretStore::instance());
}

void save(const Stored &session, SecretStore &store)
{
    // Encoded first, so the old entry is touched only once the new data is ready.
    const QByteArray data = json::encode(session);
    // The result is dropped: write follows either way, and by the store's contract it replaces an
    // entry that is still there.
    store.remove(baseQuery()); // there may be none
    const SecretStore::Result r = store.write(baseQuery(), data);
    if (!r.ok())
        qCCritical(lcKeychain, "SecItemAdd failed: status=%d", int(r.status));
    else
        qCInfo(lcKeychain, "save: ok");
}

void clear()
{
    clear(SecretStore::instance());
}

void clear(SecretStore &store)
{
    store.remove(baseQuery());
}

std::optional<QString> readCloudStorageSecret()
{
    // Looked up under KeychainStore's service, not the one the session is saved under.
    return KeychainStore::readString(QStringLiteral("awsSecretAccessKey"));
}

} // namespace KeychainSession

namespace KeychainStore {

const QString &service()
{
    static const QString value = applicationId().isEmpty() ? QStringLiteral("com.plexar")
                                                           : applicationId();
    return value;
}

std::optional<QString> readString(const QString &account)
{
    const SecretStore::Result r = SecretStore::instance().read({service(), account});
    if (!r.ok())
        return std::nullopt;
    return core::utf8Text(r.data);
}

} // namespace KeychainStore
