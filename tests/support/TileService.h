#pragma once
// A genome data service for the view model's fetches, on the local back end:
// GET tile/bytes and POST tiles answer tiles of the requested windows. Every
// value of a tile is its bin size (plus 0.5 for an O/E tile), so a test can
// tell which request a published tile answers, unless the test sets `value`. Per-request delays and
// failures come from functions the test sets before fetching (they run on the
// server's threads and must only read).

#include "Backend.h"

#include "cloud/CloudClient.h"
#include "dataservice/TileClient.h"
#include "viewer/model/ViewerTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

// One tile request as the service saw it, from either endpoint.
struct TileCall {
    QString chrom;
    qint64 start = 0, end = 0;
    std::optional<QString> chrom2;
    std::optional<qint64> start2, end2;
    qint64 resolution = 0;
    QString normalization;
    bool oe = false;
    std::optional<qint64> blockSizeMb;
};

class TileService {
public:
    // Delay of the reply to a request (all tiles of a batch share the first's).
    std::function<std::chrono::milliseconds(const TileCall &)> delay = [](const TileCall &) {
        return std::chrono::milliseconds(0);
    };
    // A status to fail a request with instead of answering it.
    std::function<std::optional<int>(const TileCall &)> failure = [](const TileCall &) { return std::nullopt; };
    // How many entries a batch reply carries (normally all).
    std::function<int(int requested)> batchSize = [](int requested) { return requested; };
    // Server times of the batch entries, by position (absent: none sent).
    std::vector<std::optional<qint64>> batchServerMs;
    std::vector<std::optional<qint64>> batchCacheHit;
    // The value of bin (row, column) of a reply's tile, in place of the marker.
    std::function<float(const TileCall &, qint64 row, qint64 col)> value;

    TileService()
    {
        server.route("GET", "/tile/bytes", [this](const backend::Request &r) { return single(r); });
        server.route("POST", "/tiles", [this](const backend::Request &r) { return batch(r); });
        client = std::make_unique<CloudClient>(server.baseUrl());
        client->setTokens("A1", "R1", 3600);
        TileClient::setClient(client.get());
    }
    ~TileService()
    {
        for (core::UrlSession *s : {&TileClient::fastSession(), &TileClient::slowSession()})
            s->clearConnectionCache();
        TileClient::setClient(nullptr);
        server.stop();
    }

    // The tile requests received, in arrival order (a batch gives three).
    std::vector<TileCall> calls() const
    {
        std::vector<TileCall> out;
        for (const backend::Request &r : server.requests()) {
            if (r.path == u"/tile/bytes")
                out.push_back(fromQuery(r));
            else if (r.path == u"/tiles")
                for (const QJsonValue &t : QJsonDocument::fromJson(r.body).object().value("tiles").toArray())
                    out.push_back(fromJson(t.toObject()));
        }
        return out;
    }
    int requestCount() const { return int(server.requests().size()); }

    static qint64 bins(qint64 start, qint64 end, qint64 resolution)
    {
        return resolution > 0 ? std::max<qint64>((end - start + resolution - 1) / resolution, 0) : 0;
    }
    // The value of every bin of the tile that answers a request.
    static float marker(qint64 resolution, bool oe) { return float(resolution) + (oe ? 0.5f : 0.0f); }

    backend::Server server;
    std::unique_ptr<CloudClient> client;

private:
    static TileCall fromQuery(const backend::Request &r)
    {
        TileCall c;
        c.chrom = r.queryValue("chrom").value_or(QString());
        c.start = r.queryValue("start").value_or("0").toLongLong();
        c.end = r.queryValue("end").value_or("0").toLongLong();
        c.chrom2 = r.queryValue("chrom2");
        if (auto s = r.queryValue("start2"))
            c.start2 = s->toLongLong();
        if (auto e = r.queryValue("end2"))
            c.end2 = e->toLongLong();
        c.resolution = r.queryValue("resolution").value_or("0").toLongLong();
        c.normalization = r.queryValue("normalization").value_or(QString());
        c.oe = r.queryValue("oe") == QStringLiteral("true");
        if (auto b = r.queryValue("block_size_mb"))
            c.blockSizeMb = b->toLongLong();
        return c;
    }

    static TileCall fromJson(const QJsonObject &o)
    {
        TileCall c;
        c.chrom = o.value("chrom").toString();
        c.start = o.value("start").toInteger();
        c.end = o.value("end").toInteger();
        if (o.contains("chrom2"))
            c.chrom2 = o.value("chrom2").toString();
        if (o.contains("start2"))
            c.start2 = o.value("start2").toInteger();
        if (o.contains("end2"))
            c.end2 = o.value("end2").toInteger();
        c.resolution = o.value("resolution").toInteger();
        c.normalization = o.value("normalization").toString();
        c.oe = o.value("oe").toBool();
        if (o.contains("block_size_mb"))
            c.blockSizeMb = o.value("block_size_mb").toInteger();
        return c;
    }

    // rows: the second window's bins, columns: the first's.
    static std::pair<qint64, qint64> shapeOf(const TileCall &c)
    {
        const qint64 cols = bins(c.start, c.end, c.resolution);
        const qint64 rows = c.chrom2 ? bins(c.start2.value_or(0), c.end2.value_or(0), c.resolution) : cols;
        return {rows, cols};
    }

    QByteArray values(const TileCall &c, qint64 rows, qint64 cols) const
    {
        std::vector<float> v(size_t(rows * cols), marker(c.resolution, c.oe));
        if (value)
            for (qint64 r = 0; r < rows; ++r)
                for (qint64 col = 0; col < cols; ++col)
                    v[size_t(r * cols + col)] = value(c, r, col);
        return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size() * sizeof(float)));
    }

    backend::Reply single(const backend::Request &r)
    {
        const TileCall c = fromQuery(r);
        if (auto status = failure(c)) {
            backend::Reply fail = backend::Reply::text("boom", *status);
            return fail.after(delay(c));
        }
        const auto [rows, cols] = shapeOf(c);
        backend::Reply reply = backend::Reply::empty(200);
        reply.body = values(c, rows, cols);
        reply.withHeader("Content-Type", "application/octet-stream")
            .withHeader("X-Shape-Rows", QByteArray::number(rows))
            .withHeader("X-Shape-Cols", QByteArray::number(cols))
            .withHeader("X-Mode", c.oe ? "oe" : "observed")
            .withHeader("X-Normalization", c.normalization.toUtf8())
            .withHeader("X-Server-Ms", "7");
        return reply.after(delay(c));
    }

    backend::Reply batch(const backend::Request &r)
    {
        const QJsonArray tiles = QJsonDocument::fromJson(r.body).object().value("tiles").toArray();
        QJsonArray results;
        std::chrono::milliseconds wait{0};
        for (qsizetype i = 0; i < tiles.size() && i < batchSize(int(tiles.size())); ++i) {
            const TileCall c = fromJson(tiles.at(i).toObject());
            if (i == 0)
                wait = delay(c);
            if (auto status = failure(c))
                return backend::Reply::text("boom", *status).after(wait);
            const auto [rows, cols] = shapeOf(c);
            QJsonObject entry{{"index", i},
                              {"data", QString::fromLatin1(values(c, rows, cols).toBase64())},
                              {"shape", QJsonArray{rows, cols}},
                              {"mode", "observed"},
                              {"normalization", c.normalization}};
            if (size_t(i) < batchServerMs.size() && batchServerMs[size_t(i)])
                entry.insert("server_ms", *batchServerMs[size_t(i)]);
            if (size_t(i) < batchCacheHit.size() && batchCacheHit[size_t(i)])
                entry.insert("phase_ms", QJsonObject{{"open", 10 * (i + 1)}, {"cache_hit", *batchCacheHit[size_t(i)]}});
            results.append(entry);
        }
        // Entries need not come in request order.
        QJsonArray reversed;
        for (qsizetype i = results.size() - 1; i >= 0; --i)
            reversed.append(results.at(i));
        return backend::Reply::json(QJsonDocument(QJsonObject{{"results", reversed}}).toJson(QJsonDocument::Compact))
            .after(wait);
    }
};

// The first value of a published tile (-1 without one): the marker that tells
// which request the tile answers.
inline float firstValue(const std::optional<ContactTile> &tile)
{
    return tile && !tile->floats.empty() ? tile->floats.front() : -1.0f;
}
