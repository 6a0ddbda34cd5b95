/*
 * Starts a test signed out and supplies the JSON for scripted server answers; bodyOf reads a
 * recorded request back, and testUserId links a verify answer to later checks of the signed-in
 * user.
 */
#pragma once
// An application state on the local back end for the sign-in screens, its
// assistant conversations in a temporary folder.

#include "app/AppFixture.h"

#include <QJsonObject>
#include <QTemporaryDir>

struct SignInFixture : AppFixture {
    // Declared before state, so the folder is removed after the state that was given its path.
    QTemporaryDir chatDir;
    std::unique_ptr<AppState> state;

    SignInFixture()
    {
        state = makeState();
        state->chatEnvironment.dataLocation = chatDir.path();
        state->setAuthPhase(AuthPhase::unauthenticated());
    }
};

inline backend::Reply jsonBody(const QJsonObject &o, int status = 200)
{
    return backend::Reply::json(compactJson(o), status);
}

inline const QString testUserId = QStringLiteral("4f9a1c2e-8b7d-4e3f-a1b2-c3d4e5f60718");

inline QJsonObject verifyReply(const QString &username = QStringLiteral("ada"))
{
    return {{"access_token", "at-1"},
            {"refresh_token", "rt-1"},
            {"expires_in", 3600},
            {"user", QJsonObject{{"id", testUserId},
                                 {"email", "ada@lab.org"},
                                 {"username", username},
                                 {"first_name", "Ada"},
                                 {"last_name", "Lovelace"},
                                 {"role", "user"}}}};
}

// A body that is no JSON object reads as an empty object, not as an error.
inline QJsonObject bodyOf(const backend::Request &r) { return QJsonDocument::fromJson(r.body).object(); }
