#pragma once
// The column sets of the dashboard's three result tables (structural
// variants, copy-number variants, SNVs and indels) and the edit-icon column
// they share: every cell's text, styled text and sort value as pure functions
// of a display row, plus the band tables, annotations or edits captured when
// the set is built.

#include "curation/VariantEdit.h"
#include "dashboard/VariantColumnDef.h"
#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"

namespace VariantCells {

// The text under a key; "" when the row lacks it.
QString text(const TableRow &row, const QString &key);
// The first key's text whenever the row has it (even when empty), else the second's.
QString textOr(const TableRow &row, const QString &first, const QString &second);

// numberText of the key's text when it reads as a number, else the text.
QString numericCellText(const TableRow &row, const QString &key);
// "PE_SUPPORT" without "," and trimmed, as a number.
std::optional<double> supportSortValue(const TableRow &row);
// "vaf" (else "VAF") trimmed, without "%" and ",", as a number; not scaled.
std::optional<double> vafSortValue(const TableRow &row);
QString vafCellText(const TableRow &row);

// "SVTYPE" (else "svtype") upper-cased, BND shown as "TLOC".
QString svTypeLabel(const TableRow &row);
// The label coloured by the raw type.
StyledText svTypeText(const TableRow &row);
// "type" (else "cnv_type") upper-cased, HOM_LOSS shown as "HOMOZYGOUS LOSS".
QString cnvTypeLabel(const TableRow &row);
StyledText cnvTypeText(const TableRow &row);
StyledText snvTypeText(const TableRow &row);

// "chr1:1,000 → chr2:5,000", each end's position by its strand.
QString breakpointsText(const TableRow &row);
// The same, end 1 orange when strand 1 is "-", end 2 orange when strand 2 is
// "+", navy otherwise; underlined.
StyledText breakpointsStyledText(const TableRow &row);
QString regionText(const TableRow &row);
StyledText regionStyledText(const TableRow &row);
QString positionText(const TableRow &row);
StyledText positionStyledText(const TableRow &row);

QString geneText(const TableRow &row);
QString codingChangeText(const TableRow &row);
// "protein_change", else the consequence after its first word, else "variant_type".
QString proteinChangeText(const TableRow &row);
QString snvSupportText(const TableRow &row);

QString annotationCellText(const TableRow &row, const SVAnnotations &annotations);
StyledText annotationStyledText(const TableRow &row, const SVAnnotations &annotations);

// "bubble.left" for an edit that hides, has a note or overrides chromosome 1;
// none otherwise (a highlight alone shows nothing).
std::optional<QString> editIconName(const TableRow &row, const VariantEdits &edits);
// The edit's details card, or an empty widget without an edit.
QWidget *editPopover(const TableRow &row, const VariantEdits &edits);

} // namespace VariantCells

QList<VariantColumnDef> svColumns(const Cytoband::Table &cytobands, const SVAnnotations &annotations,
                                  const VariantEdits &edits);
QList<VariantColumnDef> cnvColumns(const VariantEdits &edits);
QList<VariantColumnDef> snvColumns(const VariantEdits &edits);
VariantColumnDef editIconColumn(const VariantEdits &edits);
