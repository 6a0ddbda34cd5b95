#pragma once
// What an AppState under test stands on: the local back end, a cloud client
// pointed at it, an in-memory secret store and settings, and a file server on
// a free port. The genome data service requests go through the same client.

#include "Backend.h"

#include "app/AppState.h"
#include "cloud/CloudClient.h"
#include "cloud/KeychainSession.h"
#include "cloud/SecretStore.h"
#include "core/Settings.h"
#include "dataservice/LocalFileServer.h"
#include "dataservice/TileClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>

struct AppFixture {
    backend::Server server;
    CloudClient client{server.baseUrl()};
    MemorySecretStore secrets;
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    LocalFileServer fileServer{0};

    AppFixture()
    {
        TileClient::setClient(&client);
        core::Settings::setInstance(&settings);
    }
    ~AppFixture()
    {
        // The shared sessions outlive the server: drop their kept-alive
        // connections, or the server waits them out.
        for (core::UrlSession *s : {&TileClient::fastSession(), &TileClient::slowSession(), &client.session(),
                                    &ideogramSession()})
            s->clearConnectionCache();
        server.stop();
        TileClient::setClient(nullptr);
        core::Settings::setInstance(nullptr);
    }

    std::unique_ptr<AppState> makeState()
    {
        return std::make_unique<AppState>(&client, &secrets, &settings, &fileServer);
    }

    void storeSession(const KeychainSession::Stored &stored)
    {
        secrets.write(KeychainSession::baseQuery(), json::encode(stored));
    }
    // A client with a live access token, as after a sign-in.
    void signIn() { client.setTokens(QStringLiteral("at-test"), QStringLiteral("rt-test"), 3600); }

    bool hasStoredSession() { return secrets.read(KeychainSession::baseQuery()).ok(); }
};

inline QByteArray compactJson(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
