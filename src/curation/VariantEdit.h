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

#include <array>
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
    // The wire fields, camelCase, in the order they are read: through r,
    // whose r.required<T>(k) and r.optional<T>(k) read fields[k] as
    // json::required and json::optional do.
    static const std::array<QStringView, 14> fields;
    template <class Reader> static VariantEdit read(const Reader &r);
    friend bool operator==(const VariantEdit &, const VariantEdit &) = default;

    // The corrected breakpoints, only when all six override fields are present;
    // a partial set counts as none. Every reader of an override asks this.
    std::optional<SVCoordOverride> coordOverride() const;

    // "2 hr. ago" for editedAt; empty when absent or not an internet date-time.
    QString editedAgo(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
};

template <class Reader> VariantEdit VariantEdit::read(const Reader &r)
{
    VariantEdit e;
    e.resultType = r.template required<QString>(0);
    e.variantKey = r.template required<QString>(1);
    e.isHighlighted = r.template required<bool>(2);
    e.isHidden = r.template required<bool>(3);
    e.notes = r.template optional<QString>(4);
    e.chrom1Override = r.template optional<QString>(5);
    e.pos1Override = r.template optional<qint64>(6);
    e.orientation1Override = r.template optional<QString>(7);
    e.chrom2Override = r.template optional<QString>(8);
    e.pos2Override = r.template optional<qint64>(9);
    e.orientation2Override = r.template optional<QString>(10);
    e.editedBy = r.template optional<QString>(11);
    e.editedByUsername = r.template optional<QString>(12);
    e.editedAt = r.template optional<QString>(13);
    return e;
}

// The open sample's edits by variant key.
using VariantEdits = QHash<QString, VariantEdit>;
