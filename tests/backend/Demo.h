#pragma once
// Demo data served by the local back end: what devcloud shows a developer, and
// what tests use where they need a believable back end rather than a script.

#include "Backend.h"

#include <QJsonObject>

#include <functional>
#include <map>
#include <memory>

namespace backend {

struct DemoUser {
    QString id; // lower-case UUID
    QString email;
    QString username;
    QString firstName;
    QString lastName;
    QString affiliation;
    QString role = QStringLiteral("user");
};

// Sign-in state shared by the demo routes; safe to use from the server's threads.
class DemoAuth {
public:
    DemoAuth();
    ~DemoAuth();

    // Where sign-in codes are announced (devcloud prints them on the console).
    void setCodeSink(std::function<void(const QString &email, const QString &code)> sink);
    // Told (on a server thread) about a user created by signing in.
    void setNewUserSink(std::function<void(const DemoUser &)> sink);
    // Access-token lifetime handed out, in seconds.
    void setTokenLifetime(qint64 seconds);

    DemoUser addUser(const QString &email, const QString &username, const QString &role = "user");
    // The user behind a request's bearer token, when it is valid.
    std::optional<DemoUser> userFor(const Request &request) const;

    std::optional<DemoUser> userByEmail(const QString &email) const;
    // The user of that address, added with this name when there is none yet
    // (seeds that share a colleague must all get the same one).
    DemoUser userOrAdd(const QString &email, const QString &username);
    std::map<QString, QString> usernamesById() const;
    std::map<QString, QString> emailsById() const;
    // Signs a known user in without a code (tests): his access and refresh token.
    std::pair<QString, QString> signIn(const QString &email);

    static QJsonObject meJson(const DemoUser &user);

    // What outlives a restart (users and refresh tokens), and its restoring;
    // access tokens and pending codes are dropped.
    QJsonObject stateJson() const;
    void restoreState(const QJsonObject &state);

    // Check-email answers "requires profile setup" for this address (the
    // sign-in screen shows "Account not found") and 403 for the other.
    static constexpr const char *notFoundEmail = "nobody@kestrine.io";
    static constexpr const char *notInvitedEmail = "uninvited@kestrine.io";

    struct State;
    std::shared_ptr<State> state;
};

// /auth/check-email, /auth/magic-link/request and verify, /auth/refresh,
// /auth/cognito/me (GET and PATCH) and /auth/logout/cognito.
void installAuthRoutes(Server &server, DemoAuth &auth);

class DemoFaults; // DemoFaults.h

// The genome data service on a synthetic GRCh38 sample, the same for every
// source: info, tile/bytes, tiles, genes/lookup, genes/search,
// genes/description, track/bed, track/vcf and track/genes. With auth, each
// route wants a signed-in user; faults, when given, break or delay requests.
void installGenomeRoutes(Server &server, const DemoAuth *auth = nullptr, std::shared_ptr<DemoFaults> faults = nullptr);

// GET /track/bigwig (a synthetic ChIP-seq signal per source) and GET /reads
// (reads with mismatches, insertions and deletions over a synthetic
// reference). With auth, each route wants a signed-in user.
void installBigWigAndReadsRoutes(Server &server, const DemoAuth *auth = nullptr,
                                 std::shared_ptr<DemoFaults> faults = nullptr);

// The demo public reference-track catalogue (assembly "hg38"), and GET
// /public_catalog serving it. With auth, the route wants a signed-in user.
QByteArray demoPublicCatalog();
void installCatalogRoute(Server &server, const DemoAuth *auth = nullptr);

// GET /genome_tile (the whole genome at 1 to 100 Mb per bin, with the matrix
// up to 2,048 bins) and GET /poi_row (one row of it). With auth, each route
// wants a signed-in user; faults, when given, break or delay requests.
void installGenomeWideRoutes(Server &server, const DemoAuth *auth = nullptr,
                             std::shared_ptr<DemoFaults> faults = nullptr);

struct DemoChatOptions; // DemoChat.h

// Everything devcloud serves; chat absent: the assistant's defaults.
void installDemo(Server &server, DemoAuth &auth, const DemoChatOptions *chat = nullptr);

} // namespace backend
