/*
 * Builds the columns of the SV, CNV and SNV tables and holds the cell functions they call for
 * text, styled text, sort numbers, icons and popovers. A cell function gets its cells through
 * cellsOf, which shares one read of the row among its columns while the table has a RowWork open
 * on it. Annotations and edits are found by the row's variant key in maps that the column
 * functions captured by value. Since the table may call these functions from several threads, the
 * caches of finished type texts are per thread.
 */
#include "dashboard/VariantColumnSets.h"

#include "core/Text.h"
#include "dashboard/EditDetailsPopover.h"
#include "dashboard/Iscn.h"
#include "dashboard/NumberText.h"
#include "dashboard/VariantRows.h"
#include "samples/RecordJson.h"

#include <QFontMetricsF>
#include <QStringBuilder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VariantCells {

namespace {

// The sort keys of the SV columns, as records hold them, so the table's
// lookup finds its key by pointer (see sharedKey).
namespace key {
const QString peSupport = sharedKey(u"PE_SUPPORT"), score = sharedKey(u"score"), vaf = sharedKey(u"vaf"),
              svType = sharedKey(u"SVTYPE");
} // namespace key

// Every column of a row reads its cells from one pass over the row.
VariantRowCells cellsOf(const TableRow &row) { return rowShared<variantRowCells>(row); }

StyledText single(TextRun run)
{
    StyledText t;
    t.runs.reserve(1);
    t.runs.append(std::move(run));
    return t;
}

// The primary role is only a starting value: setColor replaces it with the secondary role or with
// the fixed colour.
TextRun boldMono(const QString &s, const VariantColor &color)
{
    TextRun r = monoRun(s, TextRun::Role::primary, QFont::Bold);
    r.setColor(color);
    return r;
}

TextRun linkRun(const QString &s, TextRun::Role role)
{
    TextRun r = monoRun(s, role);
    r.underline = true;
    return r;
}

// Points into the map passed in, so the result is good only while that map lives unchanged; null
// when the row has no entry.
const SVAnnotation *annotationOf(const TableRow &row, const SVAnnotations &annotations)
{
    if (annotations.isEmpty())
        return nullptr;
    const auto it = annotations.constFind(cellText(cellsOf(row).variantKey));
    return it == annotations.cend() ? nullptr : &*it;
}

const VariantEdit *editOf(const TableRow &row, const VariantEdits &edits)
{
    // Tables without edits are spared the key text and the lookup for every row.
    if (edits.isEmpty())
        return nullptr;
    const auto it = edits.constFind(cellText(cellsOf(row).variantKey));
    return it == edits.cend() ? nullptr : &*it;
}

} // namespace

QString text(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? QString() : it->stringValue();
}

// The second key counts only when the first is absent: a first cell that is present but empty
// gives its empty text, not the second cell's.
QString textOr(const TableRow &row, const QString &first, const QString &second)
{
    const auto it = row.constFind(first);
    return it != row.cend() ? it->stringValue() : text(row, second);
}

namespace {

// The number of an integer or finite double cell, read directly: its text
// reads back as exactly this number. None for any other cell.
std::optional<double> directNumber(const AnyCodable *it)
{
    if (const auto i = it->integerValue())
        return double(*i);
    if (const auto d = it->doubleValue(); d && std::isfinite(*d))
        return *d;
    return std::nullopt;
}

// A missing cell gives an empty text. Text that parses as a number is written in the same form as
// a numeric cell, and anything else is shown exactly as it came.
QString numericText(const AnyCodable *it)
{
    if (!it)
        return QString();
    if (const auto x = directNumber(it))
        return numberText(*x);
    const QString t = it->stringValue();
    const auto n = core::parseCDouble(t);
    return n ? numberText(*n) : t;
}

} // namespace

QString numericCellText(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return numericText(it == row.cend() ? nullptr : &*it);
}

std::optional<double> supportSortValue(const TableRow &row)
{
    // The cells are pointers into the row, null where the row has no such cell, so they must not
    // outlive the row.
    const AnyCodable *it = cellsOf(row).peSupport;
    if (!it)
        return std::nullopt;
    if (const auto x = directNumber(it))
        return x;
    QString t = it->stringValue();
    // Grouping commas would stop the parse: "1,234" becomes "1234" and sorts as 1234. Text that is
    // still no number has no sort value.
    t.remove(QLatin1Char(','));
    return core::parseCDouble(core::trimSpacesTabs(t));
}

std::optional<double> vafSortValue(const TableRow &row)
{
    const AnyCodable *it = cellsOf(row).vaf;
    if (!it)
        return std::nullopt;
    if (const auto x = directNumber(it))
        return x;
    QString t = core::trimSpacesTabs(it->stringValue());
    if (t.isEmpty())
        return std::nullopt;
    // The sign is dropped without scaling, so "45 %" gives 45. Trimming again afterwards is needed
    // because removing the sign leaves "45 " with its space.
    t.remove(QLatin1Char('%'));
    t.remove(QLatin1Char(','));
    return core::parseCDouble(core::trimSpacesTabs(t));
}

QString vafCellText(const TableRow &row)
{
    const AnyCodable *it = cellsOf(row).vaf;
    if (!it)
        return QString();
    // A number goes to percentText as a number, any other cell as its text; the missing cell was
    // already answered with an empty text.
    if (const auto x = directNumber(it))
        return percentText(*x);
    return percentText(it->stringValue());
}

QString svTypeLabel(const TableRow &row)
{
    const QString t = cellText(cellsOf(row).svType).toUpper();
    return t == u"BND" ? QStringLiteral("TLOC") : t;
}

namespace {

StyledText svTypeTextOf(const QString &raw)
{
    const QString upper = raw.toUpper();
    // The colour is asked for with the raw cell text, not with the label: svTypeColor gets "BND"
    // even where the cell reads "TLOC".
    return single(boldMono(upper == u"BND" ? QStringLiteral("TLOC") : upper, svTypeColor(raw)));
}

} // namespace

StyledText svTypeText(const TableRow &row)
{
    // A table holds a handful of types: the text of each is made once per
    // thread and shared by its cells.
    thread_local QHash<QString, StyledText> made;
    const QString raw = cellText(cellsOf(row).svType);
    // Keyed by the raw text, so "bnd" and "BND" are two entries with the same letters. No palette
    // goes into an entry: a secondary colour is stored as a role and resolved when painted.
    if (const auto it = made.constFind(raw); it != made.cend())
        return *it;
    // The types come from the records, so their number has no fixed bound; dropping everything at
    // 64 keeps the cache small, and the next cells refill it.
    if (made.size() >= 64)
        made.clear();
    const StyledText t = svTypeTextOf(raw);
    made.insert(raw, t);
    return t;
}

namespace {

// The comparison follows the upper-casing, so "hom_loss" becomes "HOMOZYGOUS LOSS" as well; other
// types are only upper-cased.
QString cnvTypeLabelOf(const QString &raw)
{
    const QString t = raw.toUpper();
    return t == u"HOM_LOSS" ? QStringLiteral("HOMOZYGOUS LOSS") : t;
}

} // namespace

QString cnvTypeLabel(const TableRow &row) { return cnvTypeLabelOf(cellText(cellsOf(row).cnvType)); }

StyledText cnvTypeText(const TableRow &row)
{
    const QString raw = cellText(cellsOf(row).cnvType);
    return single(boldMono(cnvTypeLabelOf(raw), cnvTypeColor(raw)));
}

StyledText snvTypeText(const TableRow &row)
{
    // A table holds a handful of variant types: as for the SV type, each
    // text is made once per thread.
    thread_local QHash<QString, StyledText> made;
    // This text is the cache key, and both label and colour are worked out from it alone. If
    // either came to depend on more of the row, the key would have to grow with it.
    const QString v = snvVariantTypeText(row);
    if (const auto it = made.constFind(v); it != made.cend())
        return *it;
    if (made.size() >= 256)
        made.clear();
    const StyledText t = single(boldMono(snvConsequenceLabel(v), snvConsequenceColor(v)));
    made.insert(v, t);
    return t;
}

// Joins the runs of the styled text, so the plain and the shown breakpoints cannot drift apart.
QString breakpointsText(const TableRow &row)
{
    const StyledText t = breakpointsStyledText(row);
    return t.plainText();
}

namespace {

// "chr1:1,000", put together in one allocation.
QString breakendText(const QString &chrom, std::optional<qint64> position)
{
    char16_t prefix[64];
    if (!position)
        return chrom % u':' % core::unknownNumberText;
    // The buffer has to take the name and its colon, so names of up to 63 characters fit; longer
    // ones are joined the ordinary way.
    if (chrom.size() >= qsizetype(std::size(prefix)))
        return chrom % u':' % core::formatGroupedInt(*position);
    std::copy(chrom.utf16(), chrom.utf16() + chrom.size(), prefix);
    prefix[chrom.size()] = u':';
    return core::formatGroupedInt(QStringView(prefix, chrom.size() + 1), *position, {});
}

} // namespace

StyledText breakpointsStyledText(const TableRow &row)
{
    const SvBreakends ends = svBreakends(row);
    const QString &s1 = ends.strand1, &s2 = ends.strand2;
    const QString end1 = breakendText(ends.chrom1, ends.position1);
    const QString end2 = breakendText(ends.chrom2, ends.position2);
    StyledText t;
    t.runs.reserve(3);
    // The two ends test for opposite strands: "-" turns the first end orange, "+" the second.
    // Strands "+" and "-" therefore give two navy ends, "-" and "+" two orange ones, and an end
    // whose strand does not match stays navy.
    t.runs.append(linkRun(end1, isCharacter(s1, u'-') ? TextRun::Role::accentOrange : TextRun::Role::brandNavy));
    t.runs.append(linkRun(QStringLiteral(" \u2192 "), TextRun::Role::primary));
    t.runs.append(linkRun(end2, isCharacter(s2, u'+') ? TextRun::Role::accentOrange : TextRun::Role::brandNavy));
    return t;
}

// Chromosome, colon, then start and end joined by an en dash, as in "chr1:1,000–2,000".
QString regionText(const TableRow &row)
{
    const VariantRowCells cells = cellsOf(row);
    return cellText(cells.chrom) % u':' % core::formatGroupedCount(cellPosition(cells.start)) % u'\u2013'
           % core::formatGroupedCount(cellPosition(cells.end));
}

StyledText regionStyledText(const TableRow &row) { return single(linkRun(regionText(row), TextRun::Role::brandNavy)); }

QString positionText(const TableRow &row)
{
    const VariantRowCells cells = cellsOf(row);
    return cellText(cells.chrom) % u':' % core::formatGroupedCount(cellPosition(cells.pos));
}

StyledText positionStyledText(const TableRow &row)
{
    return single(linkRun(positionText(row), TextRun::Role::brandNavy));
}

QString geneText(const TableRow &row) { return cellText(cellsOf(row).gene); }

// With both alleles the text reads "A > T". With one of them empty or missing the other stands
// alone, and with neither the cell is empty.
QString codingChangeText(const TableRow &row)
{
    const VariantRowCells cells = cellsOf(row);
    const QString r = cellText(cells.ref);
    const QString a = cellText(cells.alt);
    if (!r.isEmpty() && !a.isEmpty())
        return r + QStringLiteral(" > ") + a;
    return r.isEmpty() ? a : r;
}

QString proteinChangeText(const TableRow &row)
{
    const QString p = snvProteinChangeText(row);
    return p.isEmpty() ? cellText(cellsOf(row).variantType) : p;
}

// Depth d and VAF v are joined as "d (v)". Without a VAF the depth stands alone, without a depth
// the VAF does so without brackets, and with neither the text is empty.
QString snvSupportText(const TableRow &row)
{
    const VariantRowCells cells = cellsOf(row);
    // A numeric cell is read directly: its text would read back as the same number.
    QString d;
    if (const auto x = cells.depth ? directNumber(cells.depth) : std::nullopt) {
        d = numberText(*x);
    } else {
        d = cellText(cells.depth);
        // Depth text that is no number stays as it came.
        if (const auto n = core::parseCDouble(d))
            d = numberText(*n);
    }
    QString v;
    if (const auto x = cells.vaf ? directNumber(cells.vaf) : std::nullopt)
        v = percentText(*x);
    else if (const QString t = cellText(cells.vaf); !t.isEmpty())
        v = percentText(t);
    else
        return d;
    return d.isEmpty() ? v : d % QLatin1String(" (") % v % u')';
}

QString annotationCellText(const TableRow &row, const SVAnnotations &annotations)
{
    const SVAnnotation *a = annotationOf(row, annotations);
    return a ? SVAnnotation::displayLabel(a) : QString();
}

StyledText annotationStyledText(const TableRow &row, const SVAnnotations &annotations)
{
    const SVAnnotation *a = annotationOf(row, annotations);
    // No entry for the row gives an empty cell; an entry that counts as unannotated still shows
    // its label, in italics and the secondary colour.
    if (!a)
        return {};
    const bool none = SVAnnotation::isUnannotated(a);
    TextRun r = monoRun(SVAnnotation::displayLabel(a), none ? TextRun::Role::secondary : TextRun::Role::primary);
    r.italic = none;
    return single(std::move(r));
}

std::optional<QString> editIconName(const TableRow &row, const VariantEdits &edits)
{
    const VariantEdit *e = editOf(row, edits);
    if (!e)
        return std::nullopt;
    // Only a hidden row, a note with text or a first-chromosome override earns the icon. An edit
    // that holds none of these leaves the cell empty.
    if (e->isHidden || (e->notes && !e->notes->isEmpty()) || e->chrom1Override)
        return QStringLiteral("bubble.left");
    return std::nullopt;
}

// Returns a new widget on each call, owned by the caller, and never null: a row without an edit
// gets a blank one.
QWidget *editPopover(const TableRow &row, const VariantEdits &edits)
{
    const VariantEdit *e = editOf(row, edits);
    return e ? static_cast<QWidget *>(new EditDetailsPopover(*e, row)) : new QWidget;
}

} // namespace VariantCells

namespace {

using namespace VariantCells;
constexpr double unbounded = std::numeric_limits<double>::infinity();

// An empty value function is allowed when a styled text follows, and without a sort key the header
// takes no clicks.
VariantColumnDef column(const QString &label, std::function<QString(const TableRow &)> value,
                        std::optional<QString> sortKey, double minWidth, double maxWidth)
{
    VariantColumnDef c;
    c.label = label;
    c.value = std::move(value);
    c.sortKey = std::move(sortKey);
    c.minWidth = minWidth;
    c.maxWidth = maxWidth;
    return c;
}

// A column shown as a styled text whose letters are its value: the text is
// worked out once, for both.
VariantColumnDef styled(const QString &label, std::function<StyledText(const TableRow &)> styledText,
                        std::optional<QString> sortKey, double minWidth, double maxWidth)
{
    // The value stays unset on purpose: valueText then takes the letters from the styled text, so
    // search and display agree.
    VariantColumnDef c = column(label, {}, std::move(sortKey), minWidth, maxWidth);
    c.styledText = std::move(styledText);
    return c;
}

VariantColumnDef geneColumn()
{
    return column(QStringLiteral("Gene"), geneText, QStringLiteral("gene"), 70, 120);
}

// 55 cuts "HOMOZYGOUS LOSS" to "HOMOZ…": the Type column may grow to hold the
// longest type whole, in its own font, beside the table's cell padding.
double cnvTypeMaxWidth()
{
    constexpr double cellPadding = 2 * 6;
    // Measured on the first call and kept, so the application's fonts must be available by then,
    // and a later font change does not alter it.
    static const double width = [] {
        const TextRun longest = boldMono(QStringLiteral("HOMOZYGOUS LOSS"), cnvTypeColor(QStringLiteral("HOM_LOSS")));
        // An advance of 97.3 px gives 98 + 12 = 110; one of 43 px or less stays at the floor of
        // 55.
        return std::max(55.0, std::ceil(QFontMetricsF(longest.font()).horizontalAdvance(longest.text)) + cellPadding);
    }();
    return width;
}

} // namespace

VariantColumnDef editIconColumn(const VariantEdits &edits)
{
    // The value is always empty, so a search never matches this column, and equal minimum and
    // maximum widths fix it at 28 px.
    VariantColumnDef c = column(QString(), [](const TableRow &) { return QString(); }, std::nullopt, 28, 28);
    // Both functions hold their own copy of the edits, so the column shows the edits as they were
    // when it was built; new edits need new columns.
    c.icon = [edits](const TableRow &row) { return editIconName(row, edits); };
    c.popoverContent = [edits](const TableRow &row) { return editPopover(row, edits); };
    return c;
}

QList<VariantColumnDef> svColumns(const Cytoband::Table &cytobands, const SVAnnotations &annotations,
                                  const VariantEdits &edits)
{
    VariantColumnDef support = column(
        QStringLiteral("Support"), [](const TableRow &r) { return numericText(cellsOf(r).peSupport); },
        key::peSupport, 54, 81);
    // The sort key makes the header clickable, while this number decides the order. VAF is set up
    // the same way.
    support.sortValue = supportSortValue;
    VariantColumnDef vaf = column(QStringLiteral("VAF"), vafCellText, key::vaf, 33, 48);
    vaf.sortValue = vafSortValue;
    // The list order is the order of the columns. ISCN, Breakpoints and Annotation have no sort
    // key, so they cannot be sorted, and the Breakpoints column has no upper width.
    return {
        column(QStringLiteral("ISCN"), [cytobands](const TableRow &r) { return iscnText(r, cytobands); },
               std::nullopt, 100, 160),
        styled(QStringLiteral("Type"), svTypeText, key::svType, 36, 54),
        column(QStringLiteral("Score"), [](const TableRow &r) { return numericText(cellsOf(r).score); },
               key::score, 44, 64),
        support,
        vaf,
        styled(QStringLiteral("Breakpoints"), breakpointsStyledText, std::nullopt, 200, unbounded),
        styled(QStringLiteral("Annotation"),
               [annotations](const TableRow &r) { return annotationStyledText(r, annotations); }, std::nullopt, 59,
               109),
        editIconColumn(edits),
    };
}

QList<VariantColumnDef> cnvColumns(const VariantEdits &edits)
{
    // Region is built from several cells and has no sort key. Est. Copy Number has a key but no
    // sort number, so its order comes from the "copy_number" cell.
    return {
        geneColumn(),
        styled(QStringLiteral("Type"), cnvTypeText, QStringLiteral("type"), 40, cnvTypeMaxWidth()),
        column(QStringLiteral("Est. Copy Number"),
               [](const TableRow &r) { return numericText(cellsOf(r).copyNumber); },
               QStringLiteral("copy_number"), 90, 130),
        styled(QStringLiteral("Region"), regionStyledText, std::nullopt, 180, unbounded),
        editIconColumn(edits),
    };
}

QList<VariantColumnDef> snvColumns(const VariantEdits &edits)
{
    // Some columns sort by another cell than the text they show: Type by "consequence", and
    // Support by "depth" alone, so the VAF in its brackets does not affect the order.
    return {
        geneColumn(),
        column(QStringLiteral("Coding Change"), codingChangeText, std::nullopt, 110, 180),
        styled(QStringLiteral("Type"), snvTypeText, QStringLiteral("consequence"), 72, 96),
        column(QStringLiteral("Protein Change"), proteinChangeText, QStringLiteral("protein_change"), 110, 180),
        column(QStringLiteral("Support"), snvSupportText, QStringLiteral("depth"), 56, 98),
        styled(QStringLiteral("Position"), positionStyledText, std::nullopt, 120, unbounded),
        editIconColumn(edits),
    };
}
