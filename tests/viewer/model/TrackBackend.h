#pragma once
// The local back end behind TileClient for the view model's loads, and small
// helpers to script and read its track, bigWig and reads routes.

#include "Await.h"
#include "Backend.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <memory>

// A back end for one test: TileClient sends to it while the object lives.
class TrackBackend {
public:
    TrackBackend()
    {
        client.setTokens(QStringLiteral("A1"), QStringLiteral("R1"), 3600);
        TileClient::setClient(&client);
    }
    ~TrackBackend()
    {
        // Connections kept alive would outlast the server.
        for (core::UrlSession *s : {&TileClient::fastSession(), &TileClient::slowSession(), &TileClient::longSession(),
                                    &client.session()})
            s->manager()->clearConnectionCache();
        TileClient::setClient(nullptr);
        server.stop();
    }

    std::vector<backend::Request> requests(const QString &path) const { return server.requests("GET", path); }
    int count(const QString &path) const { return server.count("GET", path); }

    backend::Server server;
    CloudClient client{server.baseUrl()};
};

inline backend::Reply jsonReply(const QJsonObject &o, int status = 200)
{
    return backend::Reply::json(QJsonDocument(o).toJson(QJsonDocument::Compact), status);
}

// The query items of a request as (name, value) pairs, in the order sent.
inline QList<std::pair<QString, QString>> queryOf(const backend::Request &r)
{
    QList<std::pair<QString, QString>> items;
    for (const backend::QueryItem &q : r.query)
        items.append({q.name, q.value});
    return items;
}

inline qint64 queryInt(const backend::Request &r, const QString &name)
{
    return r.queryValue(name).value_or(QString()).toLongLong();
}
