/*
 * Turns a fetch's bin size and decoded byte count into short labels, choosing the unit by
 * magnitude.
 */
#include "dataservice/TileFetchStats.h"

QString TileFetchStats::resolutionLabel() const
{
    if (resolution < 1'000)
        return QStringLiteral("%1 bp").arg(resolution);
    if (resolution < 1'000'000)
        return QStringLiteral("%1 kb").arg(resolution / 1'000);
    return QStringLiteral("%1 Mb").arg(resolution / 1'000'000);
}

QString TileFetchStats::sizeLabel() const
{
    constexpr qint64 mebibyte = 1'048'576;
    if (totalBytes < mebibyte)
        return QStringLiteral("%1 KB").arg(totalBytes / 1'024);
    // Rounds to one decimal: 1'572'864 bytes give "1.5 MB".
    return QString::asprintf("%.1f MB", double(totalBytes) / double(mebibyte));
}
