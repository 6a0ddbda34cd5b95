#pragma once
// The record of one completed contact-map tile fetch, kept by the view model
// for the performance display and the status bar.

#include "dataservice/TileRecords.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

struct TileFetchStats {
    QUuid id = QUuid::createUuid(); // new for every record
    QDateTime at;                   // when the fetch completed
    qint64 resolution = 0;          // bin size, bp
    qint64 fetchMs = 0;             // request to reply, truncated
    qint64 totalBytes = 0;          // 4 × the float values of all tiles (decoded, not on the wire)
    bool isRemote = false;
    std::optional<qint64> serverMs;
    bool isMultiRegion = false;
    std::optional<TilePhaseTiming> phaseTiming;

    // "999 bp", "5 kb", "2 Mb": integer division, no separators.
    QString resolutionLabel() const;
    // "1023 KB" below 1 MiB, else "1.0 MB".
    QString sizeLabel() const;

    friend bool operator==(const TileFetchStats &, const TileFetchStats &) = default;
};

Q_DECLARE_METATYPE(TileFetchStats)
