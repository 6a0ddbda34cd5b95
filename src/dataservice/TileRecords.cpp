/*
 * Writes the batch tile request as JSON and reads its reply back into records. Going out,
 * TileBatchBody puts its BatchTileRequest list under "tiles". Coming back, TileBatchResponse reads
 * "results" as BatchTileResult entries, whose phase times are decoded by BatchTilePhaseMs. The
 * records share no state, and no relation between their fields is checked here.
 */
#include "dataservice/TileRecords.h"

QJsonValue BatchTileRequest::toJson() const
{
    return json::ObjectWriter()
        .put(QStringLiteral("src"), src)
        .put(QStringLiteral("chrom"), chrom)
        .put(QStringLiteral("start"), start)
        .put(QStringLiteral("end"), end)
        .put(QStringLiteral("resolution"), resolution)
        .put(QStringLiteral("normalization"), normalization)
        .put(QStringLiteral("chrom2"), chrom2)
        .put(QStringLiteral("start2"), start2)
        .put(QStringLiteral("end2"), end2)
        .put(QStringLiteral("oe"), oe)
        .put(QStringLiteral("block_size_mb"), blockSizeMb);
}

QJsonValue TileBatchBody::toJson() const
{
    return json::ObjectWriter().put(QStringLiteral("tiles"), tiles);
}

BatchTilePhaseMs BatchTilePhaseMs::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    // The times stay optional here, so an absent key stays distinct from a measured 0.
    BatchTilePhaseMs p;
    p.open = o.opt<qint64>(u"open");
    p.metadata = o.opt<qint64>(u"metadata");
    p.index = o.opt<qint64>(u"index");
    p.pixel = o.opt<qint64>(u"pixel");
    p.filter = o.opt<qint64>(u"filter");
    p.balance = o.opt<qint64>(u"balance");
    p.assemble = o.opt<qint64>(u"assemble");
    p.finalize = o.opt<qint64>(u"finalize");
    p.cacheHit = o.opt<qint64>(u"cache_hit");
    return p;
}

BatchTileResult BatchTileResult::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    BatchTileResult r;
    // The one required key; the rest are optional, so the same record fits a tile and an error.
    r.index = o.get<qint64>(u"index");
    r.data = o.opt<QString>(u"data");
    r.shape = o.opt<std::vector<qint64>>(u"shape");
    r.mode = o.opt<QString>(u"mode");
    r.normalization = o.opt<QString>(u"normalization");
    r.warning = o.opt<QString>(u"warning");
    r.error = o.opt<QString>(u"error");
    r.statusCode = o.opt<qint64>(u"status_code");
    r.serverMs = o.opt<qint64>(u"server_ms");
    r.phaseMs = o.opt<BatchTilePhaseMs>(u"phase_ms");
    return r;
}

TileBatchResponse TileBatchResponse::fromJson(const json::Value &v)
{
    return {v.toObject().get<std::vector<BatchTileResult>>(u"results")};
}
