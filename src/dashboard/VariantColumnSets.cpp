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

// The SV columns' names as records hold them, so a lookup finds its key by
// pointer (see sharedKey).
namespace key {
const QString peSupport = sharedKey(u"PE_SUPPORT"), score = sharedKey(u"score"), vaf = sharedKey(u"vaf"),
              vafUpper = sharedKey(u"VAF"), svType = sharedKey(u"SVTYPE"), svTypeLower = sharedKey(u"svtype"),
              strand1 = sharedKey(u"strand1"), strand2 = sharedKey(u"strand2"), chrom1 = sharedKey(u"chrom1"),
              chrom2 = sharedKey(u"chrom2"), start1 = sharedKey(u"start1"), start2 = sharedKey(u"start2"),
              end1 = sharedKey(u"end1"), end2 = sharedKey(u"end2");
} // namespace key

// A strict decimal integer, 0 for none; an integer cell is read as it is.
qint64 integerOf(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    if (it == row.cend())
        return 0;
    if (const auto n = it->integerValue())
        return *n;
    return core::parseStrictInt64(it->stringValue()).value_or(0);
}

StyledText single(TextRun run)
{
    StyledText t;
    t.runs.append(std::move(run));
    return t;
}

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

// The breakend position of one end: its end column on "+" (or no strand),
// else its start column.
QString breakend(const TableRow &row, const QString &strand, const QString &endKey, const QString &startKey)
{
    return core::formatGroupedInt(integerOf(row, strand == u"+" ? endKey : startKey));
}

QString strandOf(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? QStringLiteral("+") : it->stringValue();
}

const SVAnnotation *annotationOf(const TableRow &row, const SVAnnotations &annotations)
{
    const auto it = annotations.constFind(text(row, VariantRowKeys::variantKey));
    return it == annotations.cend() ? nullptr : &*it;
}

const VariantEdit *editOf(const TableRow &row, const VariantEdits &edits)
{
    const auto it = edits.constFind(text(row, VariantRowKeys::variantKey));
    return it == edits.cend() ? nullptr : &*it;
}

} // namespace

QString text(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? QString() : it->stringValue();
}

QString textOr(const TableRow &row, const QString &first, const QString &second)
{
    const auto it = row.constFind(first);
    return it != row.cend() ? it->stringValue() : text(row, second);
}

namespace {

// The number of an integer or finite double cell, read directly: its text
// reads back as exactly this number. None for any other cell.
std::optional<double> directNumber(TableRow::const_iterator it)
{
    if (const auto i = it->integerValue())
        return double(*i);
    if (const auto d = it->doubleValue(); d && std::isfinite(*d))
        return *d;
    return std::nullopt;
}

TableRow::const_iterator findEither(const TableRow &row, const QString &first, const QString &second)
{
    const auto it = row.constFind(first);
    return it != row.cend() ? it : row.constFind(second);
}

} // namespace

QString numericCellText(const TableRow &row, const QString &key)
{
    const auto it = row.constFind(key);
    if (it == row.cend())
        return QString();
    if (const auto x = directNumber(it))
        return numberText(*x);
    const QString t = it->stringValue();
    const auto n = core::parseCDouble(t);
    return n ? numberText(*n) : t;
}

std::optional<double> supportSortValue(const TableRow &row)
{
    const auto it = row.constFind(key::peSupport);
    if (it == row.cend())
        return std::nullopt;
    if (const auto x = directNumber(it))
        return x;
    QString t = it->stringValue();
    t.remove(QLatin1Char(','));
    return core::parseCDouble(core::trimSpacesTabs(t));
}

std::optional<double> vafSortValue(const TableRow &row)
{
    const auto it = findEither(row, key::vaf, key::vafUpper);
    if (it == row.cend())
        return std::nullopt;
    if (const auto x = directNumber(it))
        return x;
    QString t = core::trimSpacesTabs(it->stringValue());
    if (t.isEmpty())
        return std::nullopt;
    t.remove(QLatin1Char('%'));
    t.remove(QLatin1Char(','));
    return core::parseCDouble(core::trimSpacesTabs(t));
}

QString vafCellText(const TableRow &row)
{
    const auto it = findEither(row, key::vaf, key::vafUpper);
    if (it == row.cend())
        return QString();
    if (const auto x = directNumber(it))
        return percentText(*x);
    return percentText(it->stringValue());
}

QString svTypeLabel(const TableRow &row)
{
    const QString t = textOr(row, key::svType, key::svTypeLower).toUpper();
    return t == u"BND" ? QStringLiteral("TLOC") : t;
}

StyledText svTypeText(const TableRow &row)
{
    const QString raw = textOr(row, key::svType, key::svTypeLower);
    const QString upper = raw.toUpper();
    return single(boldMono(upper == u"BND" ? QStringLiteral("TLOC") : upper, svTypeColor(raw)));
}

QString cnvTypeLabel(const TableRow &row)
{
    const QString t = textOr(row, QStringLiteral("type"), QStringLiteral("cnv_type")).toUpper();
    return t == u"HOM_LOSS" ? QStringLiteral("HOMOZYGOUS LOSS") : t;
}

StyledText cnvTypeText(const TableRow &row)
{
    return single(boldMono(cnvTypeLabel(row), cnvTypeColor(textOr(row, QStringLiteral("type"), QStringLiteral("cnv_type")))));
}

StyledText snvTypeText(const TableRow &row)
{
    const QString v = snvVariantTypeText(row);
    return single(boldMono(snvConsequenceLabel(v), snvConsequenceColor(v)));
}

QString breakpointsText(const TableRow &row)
{
    const StyledText t = breakpointsStyledText(row);
    return t.plainText();
}

StyledText breakpointsStyledText(const TableRow &row)
{
    const QString s1 = strandOf(row, key::strand1);
    const QString s2 = strandOf(row, key::strand2);
    const QString end1 = text(row, key::chrom1) % u':'
                         % breakend(row, s1, key::end1, key::start1);
    const QString end2 = text(row, key::chrom2) % u':'
                         % breakend(row, s2, key::end2, key::start2);
    StyledText t;
    t.runs.append(linkRun(end1, s1 == u"-" ? TextRun::Role::accentOrange : TextRun::Role::brandNavy));
    t.runs.append(linkRun(QStringLiteral(" \u2192 "), TextRun::Role::primary));
    t.runs.append(linkRun(end2, s2 == u"+" ? TextRun::Role::accentOrange : TextRun::Role::brandNavy));
    return t;
}

QString regionText(const TableRow &row)
{
    return text(row, QStringLiteral("chrom")) + u':' + core::formatGroupedInt(integerOf(row, QStringLiteral("start")))
           + u'\u2013' + core::formatGroupedInt(integerOf(row, QStringLiteral("end")));
}

StyledText regionStyledText(const TableRow &row) { return single(linkRun(regionText(row), TextRun::Role::brandNavy)); }

QString positionText(const TableRow &row)
{
    return text(row, QStringLiteral("chrom")) + u':' + core::formatGroupedInt(integerOf(row, QStringLiteral("pos")));
}

StyledText positionStyledText(const TableRow &row)
{
    return single(linkRun(positionText(row), TextRun::Role::brandNavy));
}

QString geneText(const TableRow &row) { return textOr(row, QStringLiteral("gene"), QStringLiteral("genes")); }

QString codingChangeText(const TableRow &row)
{
    const QString r = textOr(row, QStringLiteral("ref"), QStringLiteral("REF"));
    const QString a = textOr(row, QStringLiteral("alt"), QStringLiteral("ALT"));
    if (!r.isEmpty() && !a.isEmpty())
        return r + QStringLiteral(" > ") + a;
    return r.isEmpty() ? a : r;
}

QString proteinChangeText(const TableRow &row)
{
    const QString p = snvProteinChangeText(row);
    return p.isEmpty() ? text(row, QStringLiteral("variant_type")) : p;
}

QString snvSupportText(const TableRow &row)
{
    QString d = text(row, QStringLiteral("depth"));
    if (const auto n = core::parseCDouble(d))
        d = numberText(*n);
    const QString v = textOr(row, key::vaf, key::vafUpper);
    if (v.isEmpty())
        return d;
    return d.isEmpty() ? percentText(v) : d + QStringLiteral(" (") + percentText(v) + u')';
}

QString annotationCellText(const TableRow &row, const SVAnnotations &annotations)
{
    const SVAnnotation *a = annotationOf(row, annotations);
    return a ? SVAnnotation::displayLabel(a) : QString();
}

StyledText annotationStyledText(const TableRow &row, const SVAnnotations &annotations)
{
    const SVAnnotation *a = annotationOf(row, annotations);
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
    if (e->isHidden || (e->notes && !e->notes->isEmpty()) || e->chrom1Override)
        return QStringLiteral("bubble.left");
    return std::nullopt;
}

QWidget *editPopover(const TableRow &row, const VariantEdits &edits)
{
    const VariantEdit *e = editOf(row, edits);
    return e ? static_cast<QWidget *>(new EditDetailsPopover(*e, row)) : new QWidget;
}

} // namespace VariantCells

namespace {

using namespace VariantCells;
constexpr double unbounded = std::numeric_limits<double>::infinity();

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
    static const double width = [] {
        const TextRun longest = boldMono(QStringLiteral("HOMOZYGOUS LOSS"), cnvTypeColor(QStringLiteral("HOM_LOSS")));
        return std::max(55.0, std::ceil(QFontMetricsF(longest.font()).horizontalAdvance(longest.text)) + cellPadding);
    }();
    return width;
}

} // namespace

VariantColumnDef editIconColumn(const VariantEdits &edits)
{
    VariantColumnDef c = column(QString(), [](const TableRow &) { return QString(); }, std::nullopt, 28, 28);
    c.icon = [edits](const TableRow &row) { return editIconName(row, edits); };
    c.popoverContent = [edits](const TableRow &row) { return editPopover(row, edits); };
    return c;
}

QList<VariantColumnDef> svColumns(const Cytoband::Table &cytobands, const SVAnnotations &annotations,
                                  const VariantEdits &edits)
{
    VariantColumnDef support = column(
        QStringLiteral("Support"), [](const TableRow &r) { return numericCellText(r, key::peSupport); },
        key::peSupport, 54, 81);
    support.sortValue = supportSortValue;
    VariantColumnDef vaf = column(QStringLiteral("VAF"), vafCellText, key::vaf, 33, 48);
    vaf.sortValue = vafSortValue;
    return {
        column(QStringLiteral("ISCN"), [cytobands](const TableRow &r) { return iscnText(r, cytobands); },
               std::nullopt, 100, 160),
        styled(QStringLiteral("Type"), svTypeText, key::svType, 36, 54),
        column(QStringLiteral("Score"), [](const TableRow &r) { return numericCellText(r, key::score); },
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
    return {
        geneColumn(),
        styled(QStringLiteral("Type"), cnvTypeText, QStringLiteral("type"), 40, cnvTypeMaxWidth()),
        column(QStringLiteral("Est. Copy Number"),
               [](const TableRow &r) { return numericCellText(r, QStringLiteral("copy_number")); },
               QStringLiteral("copy_number"), 90, 130),
        styled(QStringLiteral("Region"), regionStyledText, std::nullopt, 180, unbounded),
        editIconColumn(edits),
    };
}

QList<VariantColumnDef> snvColumns(const VariantEdits &edits)
{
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
