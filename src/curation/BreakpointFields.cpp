/*
 * Overlays corrected breakpoints on a row taken by value, so the caller's own copy stays as it
 * was.
 */
#include "curation/BreakpointFields.h"

TableRow mergeBreakpointFields(TableRow row, const std::optional<SVCoordOverride> &o)
{
    if (!o)
        return row;
    // A pos1 of 1500 becomes the text "1500" in both start1 and end1.
    const QString pos1 = QString::number(o->pos1);
    const QString pos2 = QString::number(o->pos2);
    row.insert(QStringLiteral("chrom1"), o->chrom1);
    row.insert(QStringLiteral("start1"), pos1);
    row.insert(QStringLiteral("end1"), pos1);
    row.insert(QStringLiteral("strand1"), o->strand1);
    row.insert(QStringLiteral("chrom2"), o->chrom2);
    row.insert(QStringLiteral("start2"), pos2);
    row.insert(QStringLiteral("end2"), pos2);
    row.insert(QStringLiteral("strand2"), o->strand2);
    return row;
}
