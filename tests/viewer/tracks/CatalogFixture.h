/*
 * Sets up process-wide state for a test and takes it down again. Construction adds the routes to
 * the server, points a client at the server's address, and registers that client and the settings
 * globally before the store is built. The destructor works back from the store and stops the
 * server last. It also sets both globals to null, so two fixtures must not be alive at the same
 * time. The request counters tell a test whether an action reached the server.
 */
#pragma once
// The set-up the reference-track tests share: the local back end with the
// demo catalogue and the demo bigWig route, a signed-in cloud client that the
// track requests go through, in-memory settings, and a small view model.

#include "Backend.h"
#include "Demo.h"

#include "cloud/CloudClient.h"
#include "core/Settings.h"
#include "dataservice/TileClient.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/tracks/PublicCatalogStore.h"
#include "viewer/tracks/ReferenceTracks.h"

#include <QNetworkAccessManager>

#include <memory>

struct CatalogFixture {
    backend::Server server;
    std::unique_ptr<CloudClient> client;
    core::Settings settings{std::make_unique<core::MemoryStorage>()};
    std::unique_ptr<PublicCatalogStore> store;

    // Pass false to run without the catalogue route; the bigWig and genome routes are installed
    // either way.
    explicit CatalogFixture(bool demoCatalog = true)
    {
        if (demoCatalog)
            backend::installCatalogRoute(server);
        backend::installBigWigAndReadsRoutes(server);
        backend::installGenomeRoutes(server);
        client = std::make_unique<CloudClient>(server.baseUrl());
        client->setTokens("A1", "R1", 3600);
        TileClient::setClient(client.get());
        core::Settings::setInstance(&settings);
        store = std::make_unique<PublicCatalogStore>(*client);
    }
    ~CatalogFixture()
    {
        // The store was built on the client, so it has to go first.
        store.reset();
        // One of these four sessions belongs to the client, so the connections are dropped while
        // the client still exists.
        for (core::UrlSession *s : {&TileClient::fastSession(), &TileClient::slowSession(), &TileClient::longSession(),
                                    &client->session()})
            s->clearConnectionCache();
        // Unregistered before the client is deleted, or the global would be left pointing at a
        // dead object.
        TileClient::setClient(nullptr);
        client.reset();
        core::Settings::setInstance(nullptr);
        server.stop();
    }

    static std::unique_ptr<MultiRegionViewModel> makeViewModel()
    {
        return std::make_unique<MultiRegionViewModel>(QStringLiteral("/data/sample.mcool"),
                                                      std::vector<qint64>{1'000, 10'000, 100'000},
                                                      ChromSizes{{"chr1", 1'000'000}}, QStringList{"chr1"},
                                                      QString(), std::nullopt, std::nullopt);
    }

    // An empty optional means that nothing is stored under the key, which a test can tell apart
    // from a stored empty text.
    std::optional<QString> storedIDs() const
    {
        const auto v = settings.value(preferredReferenceTrackIDsKey);
        return v ? std::optional(v->toString()) : std::nullopt;
    }
    int bigWigRequests() const { return server.count("GET", "/track/bigwig"); }
    int catalogRequests() const { return server.count("GET", "/public_catalog"); }
};

// The catalog ids of a view model's user tracks, in order ("-" for none).
inline QStringList catalogIDs(const MultiRegionViewModel &vm)
{
    QStringList out;
    for (const ChipTrackDef &t : vm.userBigWigTracks())
        out << t.catalogID.value_or(QStringLiteral("-"));
    return out;
}
