#pragma once
// One user's curation of one row of a sample's result tables ("svs", "cnv" or
// "snv_indel"): highlight, hide, a note and, for SV rows, corrected breakpoints,
// with who changed it last and when. Only ever decoded, with the cloud client's
// snake-case decoder; one faulty edit fails the whole answer.

#include "dataservice/SvAnnotation.h"

#include "core/Json.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

struct VariantEdit {
    QString resultType;
    QString variantKey; // "svs:12": the table prefix, a colon and the row index
    bool isHighlighted = false;
    bool isHidden = false;
    std::optional<QString> notes;
    std::optional<QString> chrom1Override;
    std::optional<qint64> pos1Override;
    std::optional<QString> orientation1Override;
    std::optional<QString> chrom2Override;
    std::optional<qint64> pos2Override;
    std::optional<QString> orientation2Override;
    std::optional<QString> editedBy;
    std::optional<QString> editedByUsername;
    std::optional<QString> editedAt; // ISO 8601, with or without a fraction

    static VariantEdit fromJson(const json::Value &v);
    friend bool operator==(const VariantEdit &, const VariantEdit &) = default;

    // The corrected breakpoints, only when all six override fields are present;
    // a partial set counts as none. Every reader of an override asks this.
    std::optional<SVCoordOverride> coordOverride() const;

    // "2 hr. ago" for editedAt; empty when absent or not an internet date-time.
    QString editedAgo(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
};

// The open sample's edits by variant key.
using VariantEdits = QHash<QString, VariantEdit>;
