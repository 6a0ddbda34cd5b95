/*
 * Builds the rows a result table displays, leaving the delivered rows untouched. Each row is
 * copied and given a key made from a prefix and its index in the delivered list; curatedSvRow also
 * finds the user's edit by that key. An SV row with a full override takes the corrected
 * breakpoints, and the values they replace are stored beside them.
 */
#include "dashboard/VariantRows.h"

#include "curation/BreakpointFields.h"
#include "samples/RecordJson.h"

namespace {

// The breakpoint columns in the order their delivered values are kept.
const QString breakpointColumns[] = {sharedKey(u"chrom1"), sharedKey(u"start1"), sharedKey(u"end1"),
                                     sharedKey(u"strand1"), sharedKey(u"chrom2"), sharedKey(u"start2"),
                                     sharedKey(u"end2"), sharedKey(u"strand2")};
// Paired with breakpointColumns by position, so the two lists must keep the same length and order.
const QString originalKeys[] = {sharedKey(u"__orig_chrom1"), sharedKey(u"__orig_start1"),
                                sharedKey(u"__orig_end1"),   sharedKey(u"__orig_strand1"),
                                sharedKey(u"__orig_chrom2"), sharedKey(u"__orig_start2"),
                                sharedKey(u"__orig_end2"),   sharedKey(u"__orig_strand2")};

} // namespace

// The index must be the row's place in the delivered table, not its place on screen, or another
// row's edit is applied.
TableRow curatedSvRow(qint64 index, const TableRow &row, const VariantEdits &edits)
{
    const QString key = VariantRowKeys::svPrefix + QString::number(index);
    std::optional<SVCoordOverride> coordOverride;
    if (const auto edit = edits.constFind(key); edit != edits.cend())
        coordOverride = edit->coordOverride(); // only with all six fields
    TableRow display = mergeBreakpointFields(row, coordOverride);
    display.insert(VariantRowKeys::variantKey, key);
    // The originals are read from row, as display has already been merged with the override. A
    // column the row lacked gets no original key.
    if (coordOverride)
        for (size_t i = 0; i < std::size(breakpointColumns); ++i)
            if (const auto delivered = row.constFind(breakpointColumns[i]); delivered != row.cend())
                display.insert(originalKeys[i], *delivered);
    return display;
}

QList<TableRow> curatedSvRows(const QList<TableRow> &data, const VariantEdits &edits)
{
    QList<TableRow> out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i)
        out.append(curatedSvRow(i, data[i], edits));
    return out;
}

QList<TableRow> keyedRows(const QList<TableRow> &data, const QString &prefix)
{
    QList<TableRow> out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The key goes into a copy, because data belongs to the caller and is const.
        TableRow row = data[i];
        row.insert(VariantRowKeys::variantKey, prefix + QString::number(i));
        out.append(std::move(row));
    }
    return out;
}
