#include "dashboard/Iscn.h"

#include "core/Text.h"
#include "dashboard/VariantColumnDef.h"
#include "dataservice/SvCall.h"

#include <QStringBuilder>

namespace {

QStringView withoutChr(QStringView name)
{
    return name.size() >= 3 && name[0] == u'c' && name[1] == u'h' && name[2] == u'r' ? name.sliced(3) : name;
}

QString typeFromStrands(const QString &s1, const QString &s2, const QString &svtype)
{
    const bool plus1 = isCharacter(s1, u'+'), minus1 = isCharacter(s1, u'-'), plus2 = isCharacter(s2, u'+'),
               minus2 = isCharacter(s2, u'-');
    if (plus1 && minus2)
        return QStringLiteral("del");
    if (minus1 && plus2)
        return QStringLiteral("dup");
    if ((plus1 && plus2) || (minus1 && minus2))
        return QStringLiteral("inv");
    if (svtype.isEmpty())
        return QStringLiteral("sv");
    return svtype.toLower(); // DEL, DUP and INV included
}

// The name of the first band holding the position, in file order; empty for
// none. A view into the table: nothing is copied, so threads working out rows
// side by side don't contend for the shared names' reference counts.
QStringView bandName(qint64 position, const QString &chrom, const Cytoband::Table &bands)
{
    const auto it = bands.constFind(chrom);
    if (it == bands.cend())
        return {};
    for (const Cytoband &band : *it)
        if (band.start <= position && position < band.end)
            return band.name;
    return {};
}

} // namespace

int chromosomeOrder(QStringView name)
{
    const QStringView rest = withoutChr(name);
    if (const auto number = core::parseStrictInt64(rest); number && *number >= 1 && *number <= 22)
        return int(*number);
    if (rest == u"X")
        return 23;
    if (rest == u"Y")
        return 24;
    return 100;
}

namespace {

SvBreakends readBreakends(const TableRow &row)
{
    static const QString plus = QStringLiteral("+");
    const VariantRowCells cells = rowShared<variantRowCells>(row);
    SvBreakends b;
    b.svType = cellText(cells.svType);
    b.chrom1 = cellText(cells.chrom1);
    b.chrom2 = cellText(cells.chrom2);
    b.strand1 = cells.strand1 ? cells.strand1->stringValue() : plus;
    b.strand2 = cells.strand2 ? cells.strand2->stringValue() : plus;
    b.position1 = cellPosition(isCharacter(b.strand1, u'+') ? cells.end1 : cells.start1);
    b.position2 = cellPosition(isCharacter(b.strand2, u'+') ? cells.end2 : cells.start2);
    return b;
}

} // namespace

// Read once per row for the notation and the Breakpoints column.
SvBreakends svBreakends(const TableRow &row) { return rowShared<readBreakends>(row); }

QString iscnText(const TableRow &row, const Cytoband::Table &bands)
{
    const SvBreakends ends = svBreakends(row);
    const QString &c1 = ends.chrom1, &c2 = ends.chrom2, &s1 = ends.strand1, &s2 = ends.strand2;
    // An unknown position lies in no band.
    const qint64 p1 = ends.position1.value_or(-1), p2 = ends.position2.value_or(-1);
    // A present "SVTYPE" wins even when empty.
    const QString svtype = ends.svType.toUpper();

    const QStringView a1 = withoutChr(c1);
    const QStringView a2 = withoutChr(c2);
    const QStringView b1 = bandName(p1, c1, bands);
    const QStringView b2 = bandName(p2, c2, bands);

    // Each text is put together in one allocation (QStringBuilder).
    if (c1 == c2) {
        const QString type = typeFromStrands(s1, s2, svtype);
        if (b1.isEmpty() && b2.isEmpty())
            return type % u'(' % a1 % u')';
        const bool secondFirst = p2 < p1;
        const QStringView first = secondFirst ? b2 : b1;
        const QStringView second = secondFirst ? b1 : b2;
        if (first == second)
            return type % u'(' % a1 % QLatin1String(")(") % first % u')';
        if (type == u"inv")
            return type % u'(' % a1 % QLatin1String(")(") % first % u';' % second % u')';
        return type % u'(' % a1 % QLatin1String(")(") % first % second % u')';
    }

    const bool secondFirst = chromosomeOrder(c2) < chromosomeOrder(c1);
    const QStringView nameA = secondFirst ? a2 : a1;
    const QStringView nameB = secondFirst ? a1 : a2;
    if (b1.isEmpty() || b2.isEmpty())
        return QLatin1String("t(") % nameA % u';' % nameB % u')';
    return QLatin1String("t(") % nameA % u';' % nameB % QLatin1String(")(") % (secondFirst ? b2 : b1) % u';'
           % (secondFirst ? b1 : b2) % u')';
}
