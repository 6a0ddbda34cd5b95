#pragma once
// The sample sidebar's rules without a screen: the variant key of a row of the
// active table, the search match with its type labels, the order of the
// visible rows, and every text, colour and mark a row shows. The sidebar
// keeps a SidebarIndex per table: the lower-cased texts and sort numbers are
// worked out once, when the record arrives, so a keystroke only filters.

#include "curation/VariantEdit.h"
#include "dashboard/VariantRowHelpers.h"
#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"
#include "samples/AnyCodable.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The table a sidebar row belongs to (the state's SampleVariantType).
enum class SidebarTable { sv, cnv, snvIndel };

namespace sidebar {

// "svs:", "cnv:" or "snv_indel:".
QString keyPrefix(SidebarTable table);
// The prefix followed by the row's index in its table.
QString variantKey(SidebarTable table, qint64 offset);
// The index of a key of this table: its prefix, then a strict decimal integer
// (optional sign, digits only, within 64 bits); nothing otherwise.
std::optional<qint64> keyOffset(SidebarTable table, const QString &key);

// "PE_SUPPORT", "copy_number" or "depth".
QString sortKey(SidebarTable table);
// The number of a sort cell: "," removed, spaces and tabs trimmed, the whole
// rest a C-notation number; NaN counts as none.
std::optional<double> sortNumber(const QString &cellText);

// The lower-cased type label tried when no cell matches: the SV type ("SVTYPE",
// else "svtype"; BND as TLOC), the CNV "type" (HOM_LOSS as HOMOZYGOUS LOSS);
// none for SNVs.
QString typeLabel(SidebarTable table, const TableRow &row);
// Whether a row view shows a detail text.
bool hasDetailText(SidebarTable table, const TableRow &row);
// Any cell's lower-cased text, or the type label, contains lowerQuery.
bool matchesSearch(SidebarTable table, const TableRow &row, const QString &lowerQuery);

// Highlighted 0 (also when hidden), plain 1, hidden 2.
int curationRank(const VariantEdit *edit);

// What filtering and ordering need of one table, worked out once.
class SidebarIndex {
public:
    SidebarIndex() = default;
    SidebarIndex(SidebarTable table, const QList<TableRow> &rows);

    SidebarTable table() const { return m_table; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The offsets shown for a query (as typed; lower-cased here) under the
    // edits: highlighted, plain, hidden; in each, the sort number largest
    // first, then the rows without a number, then table order.
    std::vector<qint64> visibleRows(const QString &query, const VariantEdits &edits) const;
    // Whether the row has a detail text (support, copy number, depth or VAF).
    bool hasDetail(qint64 offset) const
    {
        return offset >= 0 && size_t(offset) < m_entries.size() && m_entries[size_t(offset)].hasDetail;
    }

private:
    struct Entry {
        QString label; // the lower-cased type label
        std::optional<double> number;
        bool hasDetail = false;
    };
    SidebarTable m_table = SidebarTable::sv;
    QList<TableRow> m_rows;
    std::vector<Entry> m_entries;
    // Every row's lower-cased cells in one text, NUL-separated, so a query is
    // one scan; row i starts at m_rowStart[i].
    QString m_cells;
    std::vector<qsizetype> m_rowStart;
    // The rows by number, largest first, then those without one; ties in
    // table order. Worked out once: a query only filters it.
    std::vector<qint64> m_byNumber;
};

// One text run of the location line and the colour it is drawn in.
struct RowRun {
    enum class Tint { navy, orange, primary };
    QString text;
    Tint tint = Tint::navy;
    bool operator==(const RowRun &) const = default;
};

// Everything a row shows, apart from the selection and the edit button.
struct RowTexts {
    bool highlighted = false; // the star
    bool hidden = false;      // the crossed eye, and half opacity
    QString title;
    QString proteinChange; // SNV rows only
    QString badge;         // empty: no badge
    VariantColor badgeColor;
    QList<RowRun> location;
    std::optional<QString> annotation; // SV rows with an annotation entry
    bool annotationUnannotated = false;
    QString detail; // empty: none

    QString locationText() const;
};

// The row as it appears for the row's edit (absent: none), annotation and the
// bands of the open contact map.
RowTexts svRowTexts(const TableRow &row, const VariantEdit *edit, const SVAnnotation *annotation,
                    const Cytoband::Table &bands);
RowTexts cnvRowTexts(const TableRow &row, const VariantEdit *edit);
RowTexts snvRowTexts(const TableRow &row, const VariantEdit *edit);
RowTexts rowTexts(SidebarTable table, const TableRow &row, const VariantEdit *edit,
                  const SVAnnotation *annotation, const Cytoband::Table &bands);

// The row handed to a jump: for SVs with all six override fields of the edit,
// the corrected breakpoints; otherwise the row as delivered.
TableRow effectiveRow(SidebarTable table, const TableRow &row, const VariantEdit *edit);

} // namespace sidebar
