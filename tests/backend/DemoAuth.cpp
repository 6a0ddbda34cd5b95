/*
 * Runs the passwordless sign-in of the demo back end and ties every demo route group to it.
 * Requesting a magic link stores a pending code under a new session, verifying that code uses up
 * the session and issues an access and a refresh token, and the refresh route turns the latter
 * into further access tokens. A request's bearer token leads to an email address, and that address
 * to the user. Routes and class methods work on one shared State whose mutex is not recursive, so
 * code holding it must not call a DemoAuth method that locks.
 */
#include "Demo.h"
#include "DemoChat.h"
#include "DemoReplies.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

#include <map>
#include <mutex>

namespace backend {

// Held through a shared_ptr, so route handlers keep it alive and copies of a DemoAuth work on the
// same users and tokens. Tokens and sessions refer to users by email address, the key of
// usersByEmail.
struct DemoAuth::State {
    std::mutex mutex;
    std::function<void(const QString &, const QString &)> codeSink;
    std::function<void(const DemoUser &)> newUserSink;
    // In seconds; verify and refresh report it to the client as expires_in.
    qint64 lifetime = 3600;
    // The key is the address exactly as first given, letter case included, and equals the email
    // field of its user.
    std::map<QString, DemoUser> usersByEmail;
    struct Pending {
        QString email;
        QString code;
    };
    std::map<QString, Pending> sessions;      // session -> pending code
    // Refresh tokens by their SHA-256, as a service stores them: the state
    // file never holds one that works.
    std::map<QString, QString> refreshTokens; // hash -> email
    std::map<QString, QString> accessTokens;  // token -> email
};

namespace {

// Fills the buffer in 32-bit words, so bytes must be a multiple of 4 or the tail stays
// uninitialised. 16 bytes are 4 words and give 32 hex digits.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

// Storing and looking up a refresh token must both go through here, since refreshTokens is keyed
// by this hex digest.
QString tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Malformed JSON, or JSON that is not an object, gives an empty object, so handlers see missing
// fields rather than a parse error.
QJsonObject bodyObject(const Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

using demo::detail;
using demo::jsonReply;

} // namespace

DemoAuth::DemoAuth() : state(std::make_shared<State>()) {}
DemoAuth::~DemoAuth() = default;

void DemoAuth::setNewUserSink(std::function<void(const DemoUser &)> sink)
{
    // Server threads read the sinks while handling requests, so replacing one needs the lock too.
    std::lock_guard lock(state->mutex);
    state->newUserSink = std::move(sink);
}

void DemoAuth::setCodeSink(std::function<void(const QString &, const QString &)> sink)
{
    std::lock_guard lock(state->mutex);
    state->codeSink = std::move(sink);
}

void DemoAuth::setTokenLifetime(qint64 seconds)
{
    std::lock_guard lock(state->mutex);
    state->lifetime = seconds;
}

DemoUser DemoAuth::addUser(const QString &email, const QString &username, const QString &role)
{
    std::lock_guard lock(state->mutex);
    DemoUser u;
    // The id depends only on the lower-cased address, so a seeded user's id does not hang on the
    // letter case or on the order of seeding.
    u.id = demo::contentId("user/" + email.toLower());
    u.email = email;
    u.username = username;
    u.role = role;
    // Replaces the user already stored under exactly this spelling of the address.
    state->usersByEmail[email] = u;
    return u;
}

// Resolves token to address, then address to user, and returns a copy that stays usable once the
// lock is released. It locks the state itself, so callers must not hold the mutex.
std::optional<DemoUser> DemoAuth::userFor(const Request &request) const
{
    const auto auth = request.header("Authorization");
    if (!auth || !auth->startsWith("Bearer "))
        return std::nullopt;
    // Skips the seven characters of "Bearer ", the space included.
    const QString token = QString::fromUtf8(auth->mid(7));
    std::lock_guard lock(state->mutex);
    auto it = state->accessTokens.find(token);
    if (it == state->accessTokens.end())
        return std::nullopt;
    // signIn does not check that its address has a user, so a known token can still lead to
    // nobody.
    auto user = state->usersByEmail.find(it->second);
    if (user == state->usersByEmail.end())
        return std::nullopt;
    return user->second;
}

std::optional<DemoUser> DemoAuth::userByEmail(const QString &email) const
{
    std::lock_guard lock(state->mutex);
    // The map's keys are case-sensitive, so a lookup that ignores case has to scan. If several
    // spellings exist, the first in key order is returned.
    for (const auto &[known, user] : state->usersByEmail)
        if (known.compare(email, Qt::CaseInsensitive) == 0)
            return user;
    return std::nullopt;
}

// A user already there comes back unchanged, and username counts only for a new address. Both
// calls lock for themselves, so the mutex must not be held here.
DemoUser DemoAuth::userOrAdd(const QString &email, const QString &username)
{
    if (const std::optional<DemoUser> known = userByEmail(email))
        return *known;
    return addUser(email, username);
}

std::map<QString, QString> DemoAuth::usernamesById() const
{
    std::lock_guard lock(state->mutex);
    std::map<QString, QString> out;
    for (const auto &[email, user] : state->usersByEmail)
        out[user.id] = user.username;
    return out;
}

std::map<QString, QString> DemoAuth::emailsById() const
{
    std::lock_guard lock(state->mutex);
    std::map<QString, QString> out;
    for (const auto &[email, user] : state->usersByEmail)
        out[user.id] = email;
    return out;
}

// The address should be spelled as in usersByEmail, because userFor later looks it up exactly. The
// refresh token is kept only as a hash, so the returned pair is the one place to get its plain
// text.
std::pair<QString, QString> DemoAuth::signIn(const QString &email)
{
    const QString access = randomHex(16);
    const QString refresh = randomHex(16);
    std::lock_guard lock(state->mutex);
    state->accessTokens[access] = email;
    state->refreshTokens[tokenHash(refresh)] = email;
    return {access, refresh};
}

QJsonObject DemoAuth::stateJson() const
{
    std::lock_guard lock(state->mutex);
    QJsonArray users;
    for (const auto &[email, u] : state->usersByEmail)
        users.append(QJsonObject{{"id", u.id}, {"email", u.email}, {"username", u.username},
                                 {"first_name", u.firstName}, {"last_name", u.lastName},
                                 {"affiliation", u.affiliation}, {"role", u.role}});
    QJsonObject refresh;
    for (const auto &[hash, email] : state->refreshTokens)
        refresh.insert(hash, email);
    return {{"users", users}, {"refresh_token_hashes", refresh}};
}

// Replaces the present state rather than merging into it: an empty object leaves no users and no
// tokens. The sinks and the token lifetime are kept.
void DemoAuth::restoreState(const QJsonObject &o)
{
    std::lock_guard lock(state->mutex);
    state->usersByEmail.clear();
    for (const QJsonValue &v : o.value("users").toArray()) {
        const QJsonObject u = v.toObject();
        DemoUser user;
        user.id = u.value("id").toString();
        user.email = u.value("email").toString();
        user.username = u.value("username").toString();
        user.firstName = u.value("first_name").toString();
        user.lastName = u.value("last_name").toString();
        user.affiliation = u.value("affiliation").toString();
        user.role = u.value("role").toString(QStringLiteral("user"));
        // An entry without an id cannot be kept, because verify takes an empty id as the mark of a
        // user just created.
        if (!user.id.isEmpty() && !user.email.isEmpty())
            state->usersByEmail[user.email] = user;
    }
    state->refreshTokens.clear();
    const QJsonObject refresh = o.value("refresh_token_hashes").toObject();
    for (auto it = refresh.begin(); it != refresh.end(); ++it)
        state->refreshTokens[it.key()] = it.value().toString();
    state->accessTokens.clear();
    state->sessions.clear();
}

// Optional fields are left out when empty, so a name cleared by PATCH disappears from the reply
// instead of showing as "".
QJsonObject DemoAuth::meJson(const DemoUser &u)
{
    QJsonObject o{{"user_id", u.id}, {"email", u.email}, {"username", u.username},
                  {"role", u.role}};
    if (!u.firstName.isEmpty())
        o.insert("first_name", u.firstName);
    if (!u.lastName.isEmpty())
        o.insert("last_name", u.lastName);
    if (!u.affiliation.isEmpty())
        o.insert("affiliation", u.affiliation);
    return o;
}

// The two /auth/cognito/me routes keep a reference to auth, which must therefore outlive the
// server's use of them; the shared State alone is not enough.
void installAuthRoutes(Server &server, DemoAuth &auth)
{
    std::shared_ptr<DemoAuth::State> s = auth.state;

    server.route("POST", "/auth/check-email", [s](const Request &r) {
        const QString email = bodyObject(r).value("email").toString();
        if (email.isEmpty())
            return detail(422, "email is required");
        // Every address may sign in (verify creates the user); two reserved
        // ones show the other answers by hand.
        if (email == DemoAuth::notFoundEmail)
            return jsonReply({{"requires_profile_setup", true}});
        if (email == DemoAuth::notInvitedEmail)
            return detail(403, "Not on the invite list");
        return jsonReply({{"requires_profile_setup", false}});
    });

    server.route("POST", "/auth/magic-link/request", [s](const Request &r) {
        const QString email = bodyObject(r).value("email").toString();
        if (email.isEmpty())
            return detail(422, "email is required");
        const QString session = randomHex(16);
        // The upper bound is exclusive, so codes run from 100000 to 999999: six digits, with no
        // leading zero to lose.
        const QString code = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
        std::function<void(const QString &, const QString &)> sink;
        {
            std::lock_guard lock(s->mutex);
            s->sessions[session] = {email, code};
            // Copied under the lock but called after it, so that a sink may itself use DemoAuth
            // without deadlocking.
            sink = s->codeSink;
        }
        if (sink)
            sink(email, code);
        return jsonReply({{"session", session}});
    });

    server.route("POST", "/auth/magic-link/verify", [s](const Request &r) {
        const QJsonObject body = bodyObject(r);
        const QString email = body.value("email").toString();
        // A unique_lock, because it has to be released before the new-user sink runs.
        std::unique_lock lock(s->mutex);
        auto pending = s->sessions.find(body.value("session").toString());
        if (pending == s->sessions.end() || pending->second.email != email ||
            pending->second.code != body.value("code").toString())
            return detail(401, "Invalid code");
        // A code works once; a second verify with the same session gets 401.
        s->sessions.erase(pending);
        // operator[] adds an empty user for an unknown address, and the empty id then tells a new
        // user from a known one. For a known user the names in the body are ignored.
        DemoUser &user = s->usersByEmail[email];
        const bool isNew = user.id.isEmpty();
        if (isNew) {
            user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            user.email = email;
            user.username = email.section(u'@', 0, 0);
            user.firstName = body.value("first_name").toString();
            user.lastName = body.value("last_name").toString();
            user.affiliation = body.value("affiliation").toString();
        }
        const QString access = randomHex(16);
        const QString refresh = randomHex(16);
        // Stores the tokens as signIn does, but inline, since signIn would lock the mutex already
        // held here.
        s->accessTokens[access] = email;
        s->refreshTokens[tokenHash(refresh)] = email;
        QJsonObject userJson{{"id", user.id}, {"email", user.email}, {"username", user.username},
                             {"role", user.role}};
        if (!user.firstName.isEmpty())
            userJson.insert("first_name", user.firstName);
        if (!user.lastName.isEmpty())
            userJson.insert("last_name", user.lastName);
        if (!user.affiliation.isEmpty())
            userJson.insert("affiliation", user.affiliation);
        Reply reply = jsonReply({{"access_token", access},
                                 {"refresh_token", refresh},
                                 {"expires_in", s->lifetime},
                                 {"user", userJson}});
        // Announced without the lock: the listener may call into other demo state.
        const DemoUser created = user;
        // Both the sink and the user are copied while locked; user refers into the map, which
        // other threads may change after the unlock.
        const auto newUserSink = s->newUserSink;
        lock.unlock();
        if (isNew && newUserSink)
            newUserSink(created);
        return reply;
    });

    server.route("POST", "/auth/refresh", [s](const Request &r) {
        const QString refresh = bodyObject(r).value("refresh_token").toString();
        std::lock_guard lock(s->mutex);
        auto it = s->refreshTokens.find(tokenHash(refresh));
        if (it == s->refreshTokens.end())
            return detail(401, "Invalid refresh token");
        // The refresh token stays stored, and the reply carries only a new access token.
        const QString access = randomHex(16);
        s->accessTokens[access] = it->second;
        return jsonReply({{"access_token", access}, {"expires_in", s->lifetime}});
    });

    server.route("GET", "/auth/cognito/me", [s, &auth](const Request &r) {
        const auto user = auth.userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        return jsonReply(DemoAuth::meJson(*user));
    });

    server.route("PATCH", "/auth/cognito/me", [s, &auth](const Request &r) {
        // Must come before the lock below, because userFor takes the same mutex.
        const auto user = auth.userFor(r);
        if (!user)
            return detail(401, "Not authenticated");
        const QJsonObject body = bodyObject(r);
        std::lock_guard lock(s->mutex);
        DemoUser &u = s->usersByEmail[user->email];
        // A field absent from the body keeps its value, while one sent as an empty string is
        // cleared.
        if (body.contains("username")) {
            const QString wanted = body.value("username").toString();
            // The user's own entry is skipped, so sending the current name again succeeds. A clash
            // returns before any field has changed.
            for (const auto &[email, other] : s->usersByEmail)
                if (email != u.email && other.username == wanted)
                    return detail(409, "Username already taken");
            u.username = wanted;
        }
        if (body.contains("first_name"))
            u.firstName = body.value("first_name").toString();
        if (body.contains("last_name"))
            u.lastName = body.value("last_name").toString();
        if (body.contains("affiliation"))
            u.affiliation = body.value("affiliation").toString();
        return jsonReply(DemoAuth::meJson(u));
    });

    server.route("POST", "/auth/logout/cognito", [s, &auth](const Request &r) {
        const auto auth_header = r.header("Authorization");
        if (auth_header && auth_header->startsWith("Bearer ")) {
            std::lock_guard lock(s->mutex);
            s->accessTokens.erase(QString::fromUtf8(auth_header->mid(7)));
        }
        // The answer is 204 even when the header is missing or the token unknown, so logging out
        // twice does no harm.
        return Reply::empty(204);
    });
}

void installDemo(Server &server, DemoAuth &auth, const DemoChatOptions *chat)
{
    installAuthRoutes(server, auth);
    installGenomeRoutes(server, &auth);
    installBigWigAndReadsRoutes(server, &auth);
    installCatalogRoute(server, &auth);
    // The options are passed by value, so the caller's object need not outlive this call. auth
    // must, as the chat route refers to it.
    installChatRoutes(server, auth, chat ? *chat : DemoChatOptions());
    installGenomeWideRoutes(server, &auth);
}

} // namespace backend
