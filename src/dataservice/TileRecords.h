#pragma once
// The wire records of the contact-map tile requests: one decoded tile
// (BinaryTileResponse) and the JSON of the batch request and its reply.

#include "core/Json.h"

#include <QString>

#include <optional>
#include <vector>

// The service's times of one tile fetch, in milliseconds, and its cache value.
struct TilePhaseTiming {
    qint64 open = 0;
    qint64 metadata = 0;
    qint64 index = 0;
    qint64 pixel = 0;
    qint64 filter = 0;
    qint64 balance = 0;
    qint64 assemble = 0;
    qint64 finalize = 0;
    qint64 cacheHit = 0;

    friend bool operator==(const TilePhaseTiming &, const TilePhaseTiming &) = default;
};

// One tile as the service sent it. shape is {rows, columns} as reported; it is
// not checked against floats, so a reader must not assume rows × cols values.
struct BinaryTileResponse {
    std::vector<float> floats; // row-major
    std::vector<qint64> shape;
    QString mode;
    QString normalization;
    std::optional<QString> warning;
    std::optional<qint64> serverMs;
    std::optional<TilePhaseTiming> phaseTiming;
};

// One tile of a batch. The second window's keys are left out when absent; oe
// and block_size_mb are always written.
struct BatchTileRequest {
    QString src;
    QString chrom;
    qint64 start = 0;
    qint64 end = 0;
    qint64 resolution = 0;
    QString normalization;
    std::optional<QString> chrom2;
    std::optional<qint64> start2;
    std::optional<qint64> end2;
    bool oe = false;
    qint64 blockSizeMb = 0;

    QJsonValue toJson() const;
};

struct TileBatchBody {
    std::vector<BatchTileRequest> tiles;

    QJsonValue toJson() const;
};

// phase_ms of a batch entry: every key optional.
struct BatchTilePhaseMs {
    std::optional<qint64> open;
    std::optional<qint64> metadata;
    std::optional<qint64> index;
    std::optional<qint64> pixel;
    std::optional<qint64> filter;
    std::optional<qint64> balance;
    std::optional<qint64> assemble;
    std::optional<qint64> finalize;
    std::optional<qint64> cacheHit;

    static BatchTilePhaseMs fromJson(const json::Value &v);
};

// One entry of the batch reply: a tile (data in base64) or an error.
struct BatchTileResult {
    qint64 index = 0; // the position of its request; only orders the entries
    std::optional<QString> data;
    std::optional<std::vector<qint64>> shape;
    std::optional<QString> mode;
    std::optional<QString> normalization;
    std::optional<QString> warning;
    std::optional<QString> error;
    std::optional<qint64> statusCode;
    std::optional<qint64> serverMs;
    std::optional<BatchTilePhaseMs> phaseMs;

    static BatchTileResult fromJson(const json::Value &v);
};

struct TileBatchResponse {
    std::vector<BatchTileResult> results;

    static TileBatchResponse fromJson(const json::Value &v);
};
