#pragma once
// The SV table of the open sample as a BEDPE file (two breakend intervals, a
// name, a score and two strands per line), extended by the curation state:
// the SV annotation, the highlight or hidden status and a summary of the edit.
// Pure text rules, and saveSVTable, which asks for a destination and writes.

#include "curation/VariantEdit.h"
#include "dataservice/SvAnnotation.h"
#include "samples/AnyCodable.h"

#include <QList>
#include <QStringList>

class QWidget;

namespace BedpeExport {

// The 13 column names of the header line ("stop1" and "stop2", not end1/end2).
const QStringList &headerFields();

// Tabs, line feeds and carriage returns each become one space.
QString sanitized(const QString &text);

// A coordinate: "." when missing or empty, a strict decimal integer written
// plainly (leading zeros and "+" dropped), any other text sanitized.
QString coordinateCell(const TableRow &row, const QString &key);

// "SVTYPE" when not empty, else the variant key when not empty, else ".".
QString nameCell(const TableRow &row, const QString &variantKey);

// notes, original breakpoints, curator and time of the row's edit; "." when
// there is no edit or nothing to say.
QString curationSummary(const TableRow &row, const VariantEdit *edit);

// The whole file: the header line, one line per row, each ended by a line feed.
QString bedpeText(const QList<TableRow> &rows, const SVAnnotations &annotations, const VariantEdits &edits);

// The file name the save dialog suggests: the sample name and ".bedpe", made
// safe by core::safeFileName.
QString suggestedFileName(const QString &sampleName);

// Builds the text from what is passed, asks for a destination with a save
// dialog (window-modal on parent) and writes it atomically as UTF-8. Cancel does
// nothing; a failed write is logged and shown in a warning, and leaves no file.
void saveSVTable(QWidget *parent, const QString &sampleName, const QList<TableRow> &rows,
                 const SVAnnotations &annotations, const VariantEdits &edits);

} // namespace BedpeExport
