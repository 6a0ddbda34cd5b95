/*
 * Gives ChIP-seq tracks their sort order, and formats and places the small numbers drawn on
 * tracks. Sort keys are built from the pieces of the catalogue id, and the number texts share one
 * locale-independent formatter. Label placement is separate and works on positions and widths
 * alone.
 */
#include "viewer/model/ChipTrackDef.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace {

// value with `decimals` digits after the point, as printf's "%.Nf" writes it
// in the C locale (exact ties round to even: 0.25 gives "0.2"); neither
// QString::asprintf nor the user's locale may change that.
QString fixed(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Enough for the largest double, which has 309 digits before the point, with a sign and up to
    // 89 decimals.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return {};
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace

QStringList splitCatalogID(const QString &id)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < id.size(); ++i) {
        if (id[i] != u'/')
            continue;
        const bool nonEmpty = i > start;
        if (nonEmpty)
            pieces << id.mid(start, i - start);
        // Moves past the slash before the loop can end, so the rest starts after it: "a//b" leaves
        // "/b".
        start = i + 1;
        if (nonEmpty)
            break;
    }
    if (start < id.size())
        pieces << id.mid(start);
    return pieces;
}

ChipTrackDef::SortKey ChipTrackDef::referenceSortKey(const QStringList &order) const
{
    // "~" sorts after ASCII letters and digits, which puts these tracks last; among themselves
    // they sort by name.
    if (!catalogID)
        return {QStringLiteral("~~~"), order.size() + 1, name};
    const QStringList pieces = splitCatalogID(*catalogID);
    const QString cellLine = pieces.value(0);
    // value() gives an empty string for a missing piece, where indexing would be out of range.
    const qsizetype rank = order.indexOf(pieces.value(1));
    return {cellLine, rank < 0 ? order.size() : rank, name};
}

bool ChipTrackDef::referenceOrder(const ChipTrackDef &a, const ChipTrackDef &b, const QStringList &order)
{
    return a.referenceSortKey(order) < b.referenceSortKey(order);
}

QString compactNumber(double value)
{
    // Written as a negation so that NaN is caught as well.
    if (!(value > 0))
        return {};
    if (value < 10)
        return fixed(value, 1);
    if (value < 1'000)
        return fixed(value, 0);
    if (value < 1'000'000)
        return fixed(value / 1'000, 1) + u'K';
    return fixed(value / 1'000'000, 1) + u'M';
}

QString guideValueText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    // Like zero above, these must return before the logarithm, whose result could not be converted
    // to an int.
    if (!std::isfinite(value))
        return fixed(value, 0);
    const double magnitude = std::abs(value);
    // The decimal exponent: 4 for 12,345 and -2 for 0.05.
    const int k = int(std::floor(std::log10(magnitude)));
    if (magnitude < 0.01 || magnitude >= 10'000) {
        // 12,345 becomes 1.2345 and so "1.2e4"; 20,000 gives "2.0", shortened to "2e4".
        QString mantissa = fixed(value / std::pow(10.0, k), 1);
        if (mantissa.endsWith(QLatin1String(".0")))
            mantissa.chop(2);
        return mantissa + u'e' + QString::number(k);
    }
    // One decimal for 1.5, three for 0.05 ("0.050") and none from 10 on.
    return fixed(value, std::max(1 - k, 0));
}

std::vector<GuideLabelSide> guideLabelSides(const std::vector<double> &xs, const std::vector<double> &widths,
                                            bool preferLeading, double width, double gap)
{
    const size_t n = std::min(xs.size(), widths.size());
    auto fitsLeading = [&](size_t i) { return xs[i] - gap - widths[i] >= 0; };
    auto fitsTrailing = [&](size_t i) { return width >= xs[i] + gap + widths[i]; };
    // Each label flips to its other side when the preferred one lacks room; whether that other
    // side has room is not checked.
    auto leftmost = [&](size_t i) { return fitsLeading(i) ? GuideLabelSide::leading : GuideLabelSide::trailing; };
    auto other = [&](size_t i) { return fitsTrailing(i) ? GuideLabelSide::trailing : GuideLabelSide::leading; };

    std::vector<GuideLabelSide> sides(n);
    if (n == 1) {
        // preferLeading counts only for a single label; with several, the leftmost goes left and
        // the others right.
        sides[0] = preferLeading ? leftmost(0) : other(0);
        return sides;
    }
    if (n == 0)
        return sides;
    // Sorts indices rather than positions, as the sides are returned in the order of the input.
    // The stable sort lets the earlier of two equal positions count as leftmost.
    std::vector<size_t> byX(n);
    std::iota(byX.begin(), byX.end(), size_t(0));
    std::stable_sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return xs[a] < xs[b]; });
    sides[byX.front()] = leftmost(byX.front());
    for (size_t k = 1; k < n; ++k)
        sides[byX[k]] = other(byX[k]);
    return sides;
}
