#pragma once
// The local back end behind TileClient for the view model's track and reads
// loads, and small helpers to script and read their routes.

#include "Await.h"
#include "Backend.h"
#include "TileService.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

// The tile service of the view model tests, with the track, bigWig and reads
// routes left to each test.
class TrackBackend : public TileService {
public:
    ~TrackBackend()
    {
        // The sessions the tile service does not use keep no connection to
        // a server that is going away.
        for (core::UrlSession *s : {&TileClient::longSession(), &client->session()})
            s->clearConnectionCache();
    }

    std::vector<backend::Request> requests(const QString &path) const { return server.requests("GET", path); }
    int count(const QString &path) const { return server.count("GET", path); }
    // Gene lookups answer with no transcripts.
    void answerNoGenes()
    {
        server.route("GET", "/track/genes", [](const backend::Request &) {
            return backend::Reply::json(R"({"transcripts":[],"truncated":false})");
        });
    }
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
