#include "dashboard/Iscn.h"

#include "core/Text.h"
#include "dataservice/SvCall.h"
#include "samples/RecordJson.h"

#include <QStringBuilder>

namespace {

QStringView withoutChr(QStringView name) { return name.startsWith(u"chr") ? name.sliced(3) : name; }

QString cellText(const TableRow &row, const QString &key, const QString &absent = {})
{
    const auto it = row.constFind(key);
    return it == row.cend() ? absent : it->stringValue();
}

// The breakend position: the end on "+", else the start; a cell that is no
// strict decimal integer reads as 0. An integer cell is read as it is, not
// through its text.
qint64 position(const TableRow &row, const QString &strand, const QString &endKey, const QString &startKey)
{
    const auto it = row.constFind(strand == u"+" ? endKey : startKey);
    if (it == row.cend())
        return 0;
    if (const auto n = it->integerValue())
        return *n;
    return core::parseStrictInt64(it->stringValue()).value_or(0);
}

QString typeFromStrands(const QString &s1, const QString &s2, const QString &svtype)
{
    const bool plus1 = s1 == u"+", minus1 = s1 == u"-", plus2 = s2 == u"+", minus2 = s2 == u"-";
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

QString iscnText(const TableRow &row, const Cytoband::Table &bands)
{
    static const QString chrom1Key = sharedKey(u"chrom1"), chrom2Key = sharedKey(u"chrom2"),
                         strand1Key = sharedKey(u"strand1"), strand2Key = sharedKey(u"strand2"),
                         start1Key = sharedKey(u"start1"), end1Key = sharedKey(u"end1"),
                         start2Key = sharedKey(u"start2"), end2Key = sharedKey(u"end2"),
                         upperType = sharedKey(u"SVTYPE"), lowerType = sharedKey(u"svtype"),
                         plus = QStringLiteral("+");
    const QString c1 = cellText(row, chrom1Key);
    const QString c2 = cellText(row, chrom2Key);
    const QString s1 = cellText(row, strand1Key, plus);
    const QString s2 = cellText(row, strand2Key, plus);
    const qint64 p1 = position(row, s1, end1Key, start1Key);
    const qint64 p2 = position(row, s2, end2Key, start2Key);
    // A present "SVTYPE" wins even when empty.
    QString svtype;
    if (const auto it = row.constFind(upperType); it != row.cend())
        svtype = it->stringValue().toUpper();
    else if (const auto lower = row.constFind(lowerType); lower != row.cend())
        svtype = lower->stringValue().toUpper();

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
