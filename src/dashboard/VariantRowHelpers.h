#pragma once
// Small rules over result-table rows that the dashboard's columns, its
// infographics and the sample sidebar share: the SV and CNV type colours and
// the SNV variant type, protein change, label and colour.

#include "samples/AnyCodable.h"

#include <QColor>

#include <optional>

class QPalette;

// The cells of a display row that the dashboard's columns and sidebar read,
// found in one pass over the row; null where the row lacks the key. Where a
// rule reads the first of two keys, the second stands in only when the first
// is absent (an empty first one wins).
struct VariantRowCells {
    const AnyCodable *variantKey = nullptr;
    // Structural variants.
    const AnyCodable *chrom1 = nullptr, *start1 = nullptr, *end1 = nullptr, *strand1 = nullptr;
    const AnyCodable *chrom2 = nullptr, *start2 = nullptr, *end2 = nullptr, *strand2 = nullptr;
    const AnyCodable *svType = nullptr; // "SVTYPE", else "svtype"
    const AnyCodable *score = nullptr, *peSupport = nullptr;
    const AnyCodable *vaf = nullptr; // "vaf", else "VAF"
    // Copy-number variants, SNVs and indels.
    const AnyCodable *gene = nullptr;    // "gene", else "genes"
    const AnyCodable *cnvType = nullptr; // "type", else "cnv_type"
    const AnyCodable *copyNumber = nullptr;
    const AnyCodable *chrom = nullptr, *start = nullptr, *end = nullptr, *pos = nullptr;
    const AnyCodable *ref = nullptr; // "ref", else "REF"
    const AnyCodable *alt = nullptr; // "alt", else "ALT"
    const AnyCodable *variantType = nullptr, *consequence = nullptr, *proteinChange = nullptr, *depth = nullptr;
};
VariantRowCells variantRowCells(const TableRow &row);

// A cell's display text; "" for none.
inline QString cellText(const AnyCodable *cell) { return cell ? cell->stringValue() : QString(); }
// A position: an integer cell, or a strict decimal integer text. A missing
// cell, one that holds no integer, or a number outside 0 … 2^53 (negative,
// past what a double holds exactly, 2^64 or 1.5e308 as doubles) is unknown
// (logged once), never 0.
std::optional<qint64> cellPosition(const AnyCodable *cell);
// The text is that one character (a strand "+" or "-").
inline bool isCharacter(const QString &text, char16_t c) { return text.size() == 1 && text.front() == c; }

// A colour as a role: one of the fixed system colours, or the secondary text
// colour, which is resolved against the palette at paint time (so a light/dark
// switch needs no recomputation).
struct VariantColor {
    std::optional<QColor> fixed; // absent: the secondary text colour

    static VariantColor secondary() { return {}; }
    bool isSecondary() const { return !fixed; }
    QColor resolved(const QPalette &palette) const;
    bool operator==(const VariantColor &) const = default;
};

// On the upper-cased type: DEL light blue, DUP red, INV orange, BND purple.
VariantColor svTypeColor(const QString &type);
// On the upper-cased type: HOM_LOSS purple, LOSS light blue, GAIN orange, AMP red.
VariantColor cnvTypeColor(const QString &type);

// "variant_type", else the first blank-separated part of "consequence"
// (empty when it begins with a blank), else "".
QString snvVariantTypeText(const TableRow &row);
// "protein_change", else the parts of "consequence" after the first, else "".
QString snvProteinChangeText(const TableRow &row);
// "MISSENSE", "NONSENSE", "FRAME SHIFT", "IN FRAME", "SPLICE SITE", or the
// text upper-cased.
QString snvConsequenceLabel(const QString &consequence);
VariantColor snvConsequenceColor(const QString &consequence);
