#pragma once
// The dashboard's display rows: a result table's rows with their variant key
// ("svs:3", "cnv:12", "snv_indel:0": the table's prefix and the row's index as
// delivered) and, on SV rows, the user's corrected breakpoints together with
// the delivered values they replace ("__orig_chrom1" … "__orig_strand2").

#include "curation/VariantEdit.h"
#include "samples/AnyCodable.h"

#include <QList>

namespace VariantRowKeys {
inline const QString variantKey = QStringLiteral("__variant_key");
inline const QString svPrefix = QStringLiteral("svs:");
inline const QString cnvPrefix = QStringLiteral("cnv:");
inline const QString snvIndelPrefix = QStringLiteral("snv_indel:");
} // namespace VariantRowKeys

// The SV display row of the row at `index`: with its key, and when its edit
// carries all six override fields, the corrected breakpoints and the delivered
// values of the breakpoint columns the row had. Rebuilds one row, so a saved
// edit costs one row, not the table.
TableRow curatedSvRow(qint64 index, const TableRow &row, const VariantEdits &edits);
// Every SV row so, in table order.
QList<TableRow> curatedSvRows(const QList<TableRow> &data, const VariantEdits &edits);
// CNV and SNV/indel rows with their key only.
QList<TableRow> keyedRows(const QList<TableRow> &data, const QString &prefix);
