/*
 * Turns typed location text into a region and writes a region back as text. resolve takes the
 * typed text: with a colon in it parse alone decides, and other text is tried as a chromosome name
 * before the gene lookup, so a known chromosome costs no request. Both parse and the caller of
 * displayText work with startBp below endBp and keep direction in the reversed flag.
 */
#include "window/RegionLocation.h"

#include "core/Text.h"
#include "dataservice/TileClient.h"
#include "window/MainWindowHelpers.h"

#include <QLocale>

#include <algorithm>

namespace regionspec {

// Splits once at sep, dropping empty pieces: a separator that would only cut
// off an empty piece neither counts nor stops the search ("-1-2" gives 1 and 2).
QStringList splitOnce(const QString &text, QChar sep)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != sep)
            continue;
        if (i > start) {
            pieces << text.mid(start, i - start);
            start = i + 1;
            break;
        }
        start = i + 1;
    }
    // A separator at the very end leaves nothing here: "chr1:" gives the single piece "chr1",
    // which parse then reads as the whole chromosome.
    if (start < text.size())
        pieces << text.mid(start);
    return pieces;
}

QString displayText(const RegionSpec &region, bool reverseCoordDisplay)
{
    const bool endFirst = reverseCoordDisplay && region.reversed;
    const qint64 first = endFirst ? region.endBp : region.startBp;
    const qint64 second = endFirst ? region.startBp : region.endBp;
    return region.chrom + u':' + core::formatGroupedInt(first) + u'-' + core::formatGroupedInt(second);
}

std::optional<RegionSpec> parse(const QString &text, const ChromSizes &chromSizes, bool allowReversed)
{
    QString cleaned = text;
    cleaned.remove(u',');
    // The shown text is grouped in the current locale; it must read back.
    const QString group = QLocale().groupSeparator();
    // A locale that groups with ":" or "-" must not have it removed, or the text could no longer
    // be split below.
    if (!group.isEmpty() && group != QStringLiteral(":") && group != QStringLiteral("-"))
        cleaned.remove(group);
    cleaned = core::trimSpacesTabs(cleaned);

    const QStringList pieces = splitOnce(cleaned, u':');
    if (pieces.isEmpty())
        return std::nullopt;
    const QString chrom = core::trimSpacesTabs(pieces.at(0));
    const auto size = chromSizes.find(chrom);
    if (chromSizes.empty() || size == chromSizes.end())
        return std::nullopt;
    const qint64 length = size->second;
    if (pieces.size() == 1)
        return RegionSpec{chrom, 0, length, false};

    const QStringList numbers = splitOnce(pieces.at(1), u'-');
    if (numbers.size() != 2)
        return std::nullopt;
    const auto a = core::parseStrictInt64(core::trimSpacesTabs(numbers.at(0)));
    const auto b = core::parseStrictInt64(core::trimSpacesTabs(numbers.at(1)));
    if (!a || !b)
        return std::nullopt;
    if (*b < *a && !allowReversed)
        return std::nullopt;
    // The range is cut to the chromosome: with a length of 1,000, "900-1200" becomes 900 to 1,000,
    // while "1000-1200" becomes empty and is refused.
    const qint64 start = std::max<qint64>(0, std::min(*a, *b));
    const qint64 end = std::min(std::max(*a, *b), length);
    if (start >= end)
        return std::nullopt;
    return RegionSpec{chrom, start, end, *b < *a};
}

// The text and sizes come by value because they must stay alive while the coroutine is suspended
// in the lookup.
QCoro::Task<std::optional<RegionSpec>> resolve(QString text, ChromSizes chromSizes, bool rowReversed,
                                               bool reverseCoordDisplay, core::CancelToken token)
{
    const QString trimmed = core::trimSpacesTabs(text);
    if (trimmed.isEmpty())
        co_return std::nullopt;
    if (trimmed.contains(u':'))
        co_return parse(trimmed, chromSizes, reverseCoordDisplay);
    if (auto whole = parse(trimmed, chromSizes, false)) {
        whole->reversed = rowReversed;
        co_return whole;
    }
    std::optional<GeneMatch> gene;
    try {
        gene = co_await TileClient::lookupGene(trimmed, token);
    } catch (...) {
        co_return std::nullopt;
    }
    // A cancel can arrive during the lookup, so it is tested again before the result is used.
    if (!gene || token.isCancelled())
        co_return std::nullopt;
    auto region = window::regionAroundGene(*gene, geneFlankBp, chromSizes);
    if (!region)
        co_return std::nullopt;
    region->reversed = rowReversed;
    co_return region;
}

} // namespace regionspec
