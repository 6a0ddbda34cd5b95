#pragma once
// The local back end with a signed-in cloud client that TileClient sends through.

#include "Backend.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"

#include <QNetworkAccessManager>

#include <memory>

inline void startTileBackend(std::unique_ptr<backend::Server> &server,
                             std::unique_ptr<CloudClient> &client)
{
    server = std::make_unique<backend::Server>();
    client = std::make_unique<CloudClient>(server->baseUrl());
    client->setTokens("A1", "R1", 3600);
    TileClient::setClient(client.get());
}

inline void stopTileBackend(std::unique_ptr<backend::Server> &server,
                            std::unique_ptr<CloudClient> &client)
{
    // The sessions outlive the server: drop their kept-alive connections.
    for (core::UrlSession *s : {&TileClient::fastSession(), &TileClient::slowSession()})
        s->clearConnectionCache();
    TileClient::setClient(nullptr);
    client.reset();
    server->stop();
    server.reset();
}
