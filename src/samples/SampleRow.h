#pragma once
// One row of the sample list answer (GET /db/samples), with the sort and
// scope values the list sends. Decoded with the cloud decoder (snake-case
// record keys); the keys of the two maps are kept exactly as sent.

#include "samples/AnyCodable.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

struct FindingsSummary {
    QMap<QString, qint64> variantCounts; // by table key: "svs", "cnv", "snv_indel"
    AnyCodable::Map metrics;             // "Mean Coverage", "Purity", ...
    QList<QString> highlights;

    static FindingsSummary fromJson(const json::Value &v);
    bool operator==(const FindingsSummary &) const = default;
};

struct SampleRow {
    QUuid sampleId;
    QString sampleName;
    std::optional<QString> tumorType;
    std::optional<QString> reportId;
    std::optional<QString> reportDate; // as sent
    std::optional<bool> isPublic;
    std::optional<bool> isYours;
    std::optional<QString> ownerUsername;
    FindingsSummary findingsSummary;

    static SampleRow fromJson(const json::Value &v);
    bool operator==(const SampleRow &) const = default;
};

// The list answer; decoded with the cloud decoder. limit and offset are
// required but not used.
struct SamplesResponse {
    QList<SampleRow> samples;
    qint64 total = 0;
    std::optional<qint64> totalInDb;
    qint64 limit = 0;
    qint64 offset = 0;

    static SamplesResponse fromJson(const json::Value &v);
};

enum class SortColumn { sampleName, tumorType, reportDate };
enum class SortDirection { asc, desc };
enum class SampleScope { owned, shared, all };

// The wire values of the query items sort, order and scope.
QString wireValue(SortColumn column);
QString wireValue(SortDirection direction);
QString wireValue(SampleScope scope);

struct SortState {
    SortColumn column = SortColumn::reportDate;
    SortDirection direction = SortDirection::desc;
    bool operator==(const SortState &) const = default;
};
