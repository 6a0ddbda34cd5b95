#pragma once
// Small rules over result-table rows that the dashboard's columns, its
// infographics and the sample sidebar share: the SV and CNV type colours and
// the SNV variant type, protein change, label and colour.

#include "samples/AnyCodable.h"

#include <QColor>

#include <optional>

class QPalette;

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
