#pragma once
// The record of one completed contact-map fetch, for the performance display.

#include "dataservice/TileRecords.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

struct TileFetchStats {
    QUuid id;                 // new for every record
    QDateTime at;             // when the fetch completed
    qint64 resolution = 0;    // bin size fetched, bp
    qint64 fetchMs = 0;       // from just before the request to its reply
    qint64 totalBytes = 0;    // 4 × the float values of all tiles of the set
    bool isRemote = false;
    std::optional<qint64> serverMs;
    bool isMultiRegion = false;
    std::optional<TilePhaseTiming> phaseTiming;
};
