#pragma once
// The public reference-track catalogue of the genome data service: cell lines
// with their signal tracks (ChIP-seq, ATAC-seq, WGBS and others). Keys are
// matched exactly as the service writes them ("cell_lines", "display_name"),
// never through the cloud client's snake-case rule. A reference-track id names
// one track everywhere: the cell line's id, "/" and the track's id.

#include "core/Json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct PublicTrack {
    QString id;
    QString displayName;
    std::optional<QString> shortLabel;
    QString category; // "histone_chip", "tf_chip", "atac", "wgbs" or any other text
    std::optional<QString> description;
    std::optional<QString> sourceId;
    std::optional<QString> sourceExperiment;
    QString file; // the signal file's source, sent as a ChIP-seq track's src
    std::optional<QString> colorHint;

    // The short label, else the display name.
    const QString &label() const { return shortLabel ? *shortLabel : displayName; }

    static PublicTrack fromJson(const json::Value &v);
    bool operator==(const PublicTrack &) const = default;
};

struct PublicCellLine {
    QString id;
    QString displayName;
    std::optional<QString> description;
    std::optional<QString> source; // the picker's grouping; absent means "Public"
    std::vector<PublicTrack> tracks;

    static PublicCellLine fromJson(const json::Value &v);
    bool operator==(const PublicCellLine &) const = default;
};

struct PublicCatalog {
    QString version;
    QString assembly;
    std::vector<PublicCellLine> cellLines;

    // The cell line and track that a reference-track id names: only the first
    // cell line with the id is searched, and the track id must match exactly.
    std::optional<std::pair<const PublicCellLine *, const PublicTrack *>> lookup(const QString &id) const;

    static PublicCatalog fromJson(const json::Value &v);
    // Compact JSON with every object's keys in the order of the wire format
    // (QJsonObject would sort them) and absent optional fields left out.
    QByteArray encoded() const;
    bool operator==(const PublicCatalog &) const = default;
};

// Hashes over every field, so records can key sets.
size_t qHash(const PublicTrack &t, size_t seed = 0);
size_t qHash(const PublicCellLine &c, size_t seed = 0);
