/*
 * Turns variant table rows into what the sidebar lists: which rows match a search, in what order,
 * and the texts and colours of each. SidebarIndex does the costly work once per table, joining the
 * lowercased cells into one string and sorting the rows by number, so that visibleRows() only
 * scans and groups for a given query and set of edits. The row text functions work on single rows
 * and keep no state. A row is known by its offset in the table, and edits are matched to it
 * through keys made of a table prefix and that offset.
 */
#include "dashboard/SidebarRows.h"

#include "core/Text.h"
#include "curation/BreakpointFields.h"
#include "dashboard/Iscn.h"
#include "dashboard/NumberText.h"
#include "dashboard/VariantRowHelpers.h"
#include "dashboard/VariantColumnSets.h"

#include <QStringMatcher>

#include <algorithm>
#include <cmath>

namespace sidebar {

namespace {

const QString plusText = QStringLiteral("+");
// Ends each cell in the joined search text, so that a query without this character cannot match
// across two cells or two rows.
const QChar separator = QChar(u'\0');

using VariantCells::text;
using VariantCells::textOr;

// A position of a row as the tables read it: unknown when out of range.
std::optional<qint64> integerCell(const TableRow &row, const QString &key)
{
    const auto cell = row.constFind(key);
    return cellPosition(cell == row.cend() ? nullptr : &*cell);
}

// A text that reads as a number shown by numberText, else as it is.
QString numberOrText(const QString &value)
{
    const auto x = core::parseCDouble(value);
    return x ? numberText(*x) : value;
}

void addMarks(RowTexts &out, const VariantEdit *edit)
{
    if (!edit)
        return;
    out.highlighted = edit->isHighlighted;
    out.hidden = edit->isHidden;
}

} // namespace

QString keyPrefix(SidebarTable table)
{
    switch (table) {
    case SidebarTable::sv:
        return QStringLiteral("svs:");
    case SidebarTable::cnv:
        return QStringLiteral("cnv:");
    case SidebarTable::snvIndel:
        break;
    }
    return QStringLiteral("snv_indel:");
}

QString variantKey(SidebarTable table, qint64 offset)
{
    return keyPrefix(table) + QString::number(offset);
}

// The reverse of variantKey(): "cnv:12" gives 12 for the CNV table and nothing for the other two.
// The offset is not checked against a table's size; that is left to the caller.
std::optional<qint64> keyOffset(SidebarTable table, const QString &key)
{
    const QString prefix = keyPrefix(table);
    if (!key.startsWith(prefix))
        return std::nullopt;
    return core::parseStrictInt64(QStringView(key).mid(prefix.size()));
}

QString sortKey(SidebarTable table)
{
    switch (table) {
    case SidebarTable::sv:
        return QStringLiteral("PE_SUPPORT");
    case SidebarTable::cnv:
        return QStringLiteral("copy_number");
    case SidebarTable::snvIndel:
        break;
    }
    return QStringLiteral("depth");
}

std::optional<double> sortNumber(const QString &cellText)
{
    QString t = cellText;
    t.remove(u',');
    const auto x = core::parseCDouble(core::trimSpacesTabs(t));
    // NaN counts as no number: it compares false with everything, which would break the ordering
    // the sort relies on.
    if (!x || std::isnan(*x))
        return std::nullopt;
    return x;
}

// The type in the words of the row's badge, but in lower case to suit a lowercased query: a BND
// row gives "tloc", so searching for what the badge says finds it. SNV/indel rows have no label
// and match by their cells alone.
QString typeLabel(SidebarTable table, const TableRow &row)
{
    switch (table) {
    case SidebarTable::sv: {
        static const QString upper = QStringLiteral("SVTYPE"), lower = QStringLiteral("svtype");
        const QString type = textOr(row, upper, lower).toUpper();
        return (type == QLatin1String("BND") ? QStringLiteral("TLOC") : type).toLower();
    }
    case SidebarTable::cnv: {
        const QString type = text(row, QStringLiteral("type")).toUpper();
        return (type == QLatin1String("HOM_LOSS") ? QStringLiteral("HOMOZYGOUS LOSS") : type).toLower();
    }
    case SidebarTable::snvIndel:
        break;
    }
    return {};
}

// Checks one row without the index. The query must be in lower case already, as only the cells are
// lowered here.
bool matchesSearch(SidebarTable table, const TableRow &row, const QString &lowerQuery)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it->stringValue().toLower().contains(lowerQuery))
            return true;
    return typeLabel(table, row).contains(lowerQuery);
}

// Repeats the conditions under which the row text functions fill in the detail, without building
// the texts. A change to one must be made in the other.
bool hasDetailText(SidebarTable table, const TableRow &row)
{
    switch (table) {
    case SidebarTable::sv:
        return !text(row, QStringLiteral("PE_SUPPORT")).isEmpty();
    case SidebarTable::cnv:
        return !text(row, QStringLiteral("copy_number")).isEmpty();
    case SidebarTable::snvIndel:
        break;
    }
    return !text(row, QStringLiteral("depth")).isEmpty() ||
           !percentText(textOr(row, QStringLiteral("vaf"), QStringLiteral("VAF"))).isEmpty();
}

// The sort group of a row: highlighted 0, plain 1, hidden 2. A row both highlighted and hidden
// counts as highlighted.
int curationRank(const VariantEdit *edit)
{
    if (!edit)
        return 1;
    if (edit->isHighlighted)
        return 0;
    return edit->isHidden ? 2 : 1;
}

SidebarIndex::SidebarIndex(SidebarTable table, const QList<TableRow> &rows) : m_table(table), m_rows(rows)
{
    const QString key = sortKey(table);
    m_entries.reserve(size_t(rows.size()));
    m_rowStart.reserve(size_t(rows.size()) + 1);
    for (const TableRow &row : rows) {
        // Where the row's text begins. Rows with cells "A", "chr1" and then "B" are joined to 9
        // characters with their separators, and the starts are 0, 7 and, from the closing entry,
        // 9.
        m_rowStart.push_back(m_cells.size());
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            m_cells += it->stringValue().toLower();
            m_cells += separator;
        }
        Entry e;
        e.label = typeLabel(table, row);
        e.number = sortNumber(text(row, key));
        e.hasDetail = hasDetailText(table, row);
        m_entries.push_back(std::move(e));
    }
    // One start more than there are rows, so the last row has an end too.
    m_rowStart.push_back(m_cells.size());

    m_byNumber.resize(m_entries.size());
    for (size_t i = 0; i < m_byNumber.size(); ++i)
        m_byNumber[i] = qint64(i);
    // Largest number first, rows without a number last, ties in table order because the sort is
    // stable. Numbers 5, none, 9, 5 give the offsets 2, 0, 3, 1.
    std::stable_sort(m_byNumber.begin(), m_byNumber.end(), [&](qint64 a, qint64 b) {
        const auto &na = m_entries[size_t(a)].number, &nb = m_entries[size_t(b)].number;
        if (na.has_value() != nb.has_value())
            return na.has_value();
        return na && *na > *nb;
    });
}

// Filters by the query, then lists the kept rows group by group. Hidden rows are not dropped; they
// go to the end.
std::vector<qint64> SidebarIndex::visibleRows(const QString &query, const VariantEdits &edits) const
{
    const QString q = query.toLower();
    const size_t n = m_entries.size();
    std::vector<char> keep(n, q.isEmpty() ? 1 : 0);
    if (!q.isEmpty()) {
        if (q.contains(separator)) {
            // The joined cells could match across a separator: cell by cell.
            for (size_t i = 0; i < n; ++i)
                keep[i] = matchesSearch(m_table, m_rows[qsizetype(i)], q);
        } else {
            const QStringMatcher matcher(q);
            qsizetype from = 0;
            while ((from = matcher.indexIn(m_cells, from)) >= 0) {
                // The row of a match is the one before the first start beyond it: with starts 0,
                // 7, 9 a match at 7 finds 9, hence row 1. The scan then jumps to that next start,
                // as one match per row is enough.
                const auto next = std::upper_bound(m_rowStart.begin(), m_rowStart.end(), from);
                keep[size_t(next - m_rowStart.begin() - 1)] = 1;
                from = next == m_rowStart.end() ? m_cells.size() : *next;
            }
            // Labels are not part of the joined text, so a word such as "tloc" that stands in no
            // cell is looked for here.
            for (size_t i = 0; i < n; ++i)
                if (!keep[i] && !m_entries[i].label.isEmpty() && m_entries[i].label.contains(q))
                    keep[i] = 1;
        }
    }

    // Ranks from the few edits of this table, not a lookup per row.
    std::vector<quint8> rank(n, 1);
    // Edits of other tables give no offset, and the range check keeps a key beyond this table's
    // rows from writing outside the vector.
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        if (const auto offset = keyOffset(m_table, it.key()); offset && *offset >= 0 && *offset < size())
            rank[size_t(*offset)] = quint8(curationRank(&it.value()));

    std::vector<qint64> out;
    out.reserve(n);
    // One pass per group over the sorted offsets keeps the number order within each. From 2, 0, 3,
    // 1 with row 3 highlighted and row 2 hidden comes 3, 0, 1, 2.
    for (quint8 group = 0; group < 3; ++group)
        for (qint64 i : m_byNumber)
            if (keep[size_t(i)] && rank[size_t(i)] == group)
                out.push_back(i);
    return out;
}

QString RowTexts::locationText() const
{
    QString s;
    for (const RowRun &run : location)
        s += run.text;
    return s;
}

// Name, type and support come from the row as given; strands, chromosomes, positions and the ISCN
// title come from the row with the edit's coordinates merged in, so an override shows in both
// title and location.
RowTexts svRowTexts(const TableRow &row, const VariantEdit *edit, const SVAnnotation *annotation,
                    const Cytoband::Table &bands)
{
    RowTexts out;
    addMarks(out, edit);
    const QString name = text(row, QStringLiteral("name"));
    const QString type = textOr(row, QStringLiteral("svtype"), QStringLiteral("SVTYPE"));
    const QString support = text(row, QStringLiteral("PE_SUPPORT"));

    const TableRow at = effectiveRow(SidebarTable::sv, row, edit);
    // A missing strand column counts as "+"; one that is present is taken as it reads.
    auto strand = [&](const QString &key) { return at.contains(key) ? text(at, key) : plusText; };
    const QString strand1 = strand(QStringLiteral("strand1"));
    const QString strand2 = strand(QStringLiteral("strand2"));
    const QString chrom1 = text(at, QStringLiteral("chrom1"));
    const QString chrom2 = text(at, QStringLiteral("chrom2"));
    // A "+" breakend is placed at its end, any other at its start. With "+" and 100 to 200 on the
    // first side, and "-" and 500 to 600 on the second, the positions are 200 and 500.
    const std::optional<qint64> pos1 =
        integerCell(at, strand1 == plusText ? QStringLiteral("end1") : QStringLiteral("start1"));
    const std::optional<qint64> pos2 =
        integerCell(at, strand2 == plusText ? QStringLiteral("end2") : QStringLiteral("start2"));

    const QString iscn = iscnText(at, bands);
    out.title = !iscn.isEmpty() ? iscn : !name.isEmpty() ? name : type;
    if (!type.isEmpty()) {
        const QString upper = type.toUpper();
        out.badge = upper == QLatin1String("BND") ? QStringLiteral("TLOC") : upper;
        out.badgeColor = svTypeColor(type);
    }
    using Tint = RowRun::Tint;
    // The two sides colour opposite strands: orange is "-" on the first and "+" on the second. So
    // "+" then "-" is navy throughout, and "-" then "+" is orange on both sides.
    out.location = {
        {chrom1 + u':' + core::formatGroupedCount(pos1), strand1 == QLatin1String("-") ? Tint::orange : Tint::navy},
        {QStringLiteral(" \u2192 "), Tint::primary},
        {chrom2 + u':' + core::formatGroupedCount(pos2), strand2 == plusText ? Tint::orange : Tint::navy}};
    if (annotation) {
        out.annotation = SVAnnotation::displayLabel(annotation);
        out.annotationUnannotated = SVAnnotation::isUnannotated(annotation);
    }
    if (!support.isEmpty())
        out.detail = numberOrText(support) + QStringLiteral(" Pairs");
    return out;
}

// The edit gives only the marks here; coordinates are read from the row itself, as overrides apply
// to SVs alone.
RowTexts cnvRowTexts(const TableRow &row, const VariantEdit *edit)
{
    RowTexts out;
    addMarks(out, edit);
    const QString gene = textOr(row, QStringLiteral("gene"), QStringLiteral("genes"));
    const QString type = textOr(row, QStringLiteral("type"), QStringLiteral("cnv_type"));
    const QString chrom = text(row, QStringLiteral("chrom"));
    const QString copyNumber = text(row, QStringLiteral("copy_number"));
    out.title = gene.isEmpty() ? chrom : gene;
    if (!type.isEmpty()) {
        const QString upper = type.toUpper();
        out.badge = upper == QLatin1String("HOM_LOSS") ? QStringLiteral("HOMOZYGOUS LOSS") : upper;
        out.badgeColor = cnvTypeColor(type);
    }
    out.location = {{chrom + u':' + core::formatGroupedCount(integerCell(row, QStringLiteral("start"))) + u'\u2013' +
                         core::formatGroupedCount(integerCell(row, QStringLiteral("end"))),
                     RowRun::Tint::navy}};
    if (!copyNumber.isEmpty())
        out.detail = QStringLiteral("Copy Number: ") + numberOrText(copyNumber);
    return out;
}

RowTexts snvRowTexts(const TableRow &row, const VariantEdit *edit)
{
    RowTexts out;
    addMarks(out, edit);
    const QString gene = textOr(row, QStringLiteral("gene"), QStringLiteral("genes"));
    const QString chrom = text(row, QStringLiteral("chrom"));
    const QString depth = text(row, QStringLiteral("depth"));
    const QString vaf = percentText(textOr(row, QStringLiteral("vaf"), QStringLiteral("VAF")));
    out.proteinChange = snvProteinChangeText(row);
    const QString variantType = snvVariantTypeText(row);
    if (!variantType.isEmpty()) {
        out.badge = snvConsequenceLabel(variantType);
        out.badgeColor = snvConsequenceColor(variantType);
    }
    out.title = gene.isEmpty() ? chrom : gene;
    out.location = {{chrom + u':' + core::formatGroupedCount(integerCell(row, QStringLiteral("pos"))),
                     RowRun::Tint::navy}};
    // The parts are joined by spaces, so a missing depth or VAF leaves no gap, and with neither
    // there is no "Support:" on its own.
    if (!depth.isEmpty() || !vaf.isEmpty()) {
        QStringList parts{QStringLiteral("Support:")};
        if (!depth.isEmpty())
            parts << numberOrText(depth) + QStringLiteral(" reads");
        if (!vaf.isEmpty())
            parts << QStringLiteral("(VAF ") + vaf + u')';
        out.detail = parts.join(u' ');
    }
    return out;
}

// Picks the builder for the table. The annotation and the bands matter to SV rows only.
RowTexts rowTexts(SidebarTable table, const TableRow &row, const VariantEdit *edit,
                  const SVAnnotation *annotation, const Cytoband::Table &bands)
{
    switch (table) {
    case SidebarTable::sv:
        return svRowTexts(row, edit, annotation, bands);
    case SidebarTable::cnv:
        return cnvRowTexts(row, edit);
    case SidebarTable::snvIndel:
        break;
    }
    return snvRowTexts(row, edit);
}

// Returns a copy with the edit's breakpoint coordinates merged in, or the row unchanged for other
// tables, without an edit, or when the edit overrides no coordinates.
TableRow effectiveRow(SidebarTable table, const TableRow &row, const VariantEdit *edit)
{
    if (table != SidebarTable::sv || !edit)
        return row;
    const std::optional<SVCoordOverride> coords = edit->coordOverride();
    return coords ? mergeBreakpointFields(row, coords) : row;
}

} // namespace sidebar
