#pragma once
// A genome data service for the genome-wide model on the local back end, and
// helpers to script its replies.

#include "Await.h"
#include "Backend.h"
#include "Demo.h"
#include "LogCapture.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"
#include "genomewide/IdeogramViewModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>


inline QString floatsBase64(const std::vector<float> &values)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)))
            .toBase64());
}

inline QJsonArray layoutJson(const std::vector<ChromBinInfo> &layout)
{
    QJsonArray a;
    for (const ChromBinInfo &c : layout)
        a.append(c.toJson());
    return a;
}

// A genome tile reply; the matrix holds value(i, j) when given.
inline QByteArray tileReply(qint64 nBins, qint64 resolution, const std::vector<ChromBinInfo> &layout,
                            std::function<float(qint64, qint64)> value = {})
{
    std::vector<float> rowSums(static_cast<size_t>(nBins), 1.0f);
    QJsonObject o{{"n_bins", nBins},
                  {"resolution", resolution},
                  {"chromosomes", layoutJson(layout)},
                  {"row_sums", floatsBase64(rowSums)}};
    if (value) {
        std::vector<float> m(static_cast<size_t>(nBins * nBins));
        for (qint64 i = 0; i < nBins; ++i)
            for (qint64 j = 0; j < nBins; ++j)
                m[size_t(i * nBins + j)] = value(i, j);
        o.insert("matrix", floatsBase64(m));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

inline QByteArray infoReply(const QJsonArray &resolutions, const QJsonObject &sizes,
                            std::optional<QString> assembly = std::nullopt)
{
    QJsonArray chroms;
    for (auto it = sizes.begin(); it != sizes.end(); ++it)
        chroms.append(it.key());
    QJsonObject o{{"resolutions", resolutions}, {"chromosomes", chroms}, {"chromsizes", sizes}};
    if (assembly)
        o.insert("assembly", *assembly);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The server and a client signed in to it, installed as the tile client.
struct GenomeWideService {
    backend::Server server;
    backend::DemoAuth auth;
    std::unique_ptr<CloudClient> client;

    explicit GenomeWideService(bool demo)
    {
        client = std::make_unique<CloudClient>(server.baseUrl());
        if (demo) {
            backend::installAuthRoutes(server, auth);
            backend::installGenomeRoutes(server, &auth);
            backend::installGenomeWideRoutes(server, &auth);
            const backend::DemoUser user = auth.addUser("demo@kestrine.io", "demo");
            const auto [access, refresh] = auth.signIn(user.email);
            client->setTokens(access, refresh, 3600);
        } else {
            client->setTokens("acc", "ref", 3600);
        }
        TileClient::setClient(client.get());
    }
    ~GenomeWideService()
    {
        TileClient::setClient(nullptr);
        server.stop();
        // Kept-alive connections to this server must not outlive it.
        ideogramSession().clearConnectionCache();
        client->session().clearConnectionCache();
    }
    std::vector<backend::Request> tierRequests() const
    {
        std::vector<backend::Request> out;
        for (const auto &r : server.requests("GET", "/genome_tile"))
            if (r.queryValue("with_matrix"))
                out.push_back(r);
        return out;
    }
};

// Collects the "[LinkageMap] " lines while it lives; seen, when given, is told
// of each as it is written, on the thread that writes it.
struct LinkageLog : LogCapture {
    explicit LinkageLog(std::function<void(const QString &)> seen = {})
        : LogCapture(Filter([seen = std::move(seen)](const QMessageLogContext &, const QString &text) {
              if (!text.startsWith(QStringLiteral("[LinkageMap] ")))
                  return false;
              if (seen)
                  seen(text);
              return true;
          }))
    {
    }
};
