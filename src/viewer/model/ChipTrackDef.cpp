#include "viewer/model/ChipTrackDef.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Cuts at the first "/" that ends a non-empty piece; empty pieces are dropped
// ("/a/b" gives a and b, "a//b" gives a and "/b").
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
        start = i + 1;
        if (nonEmpty)
            break;
    }
    if (start < id.size())
        pieces << id.mid(start);
    return pieces;
}

} // namespace

ChipTrackDef::SortKey ChipTrackDef::referenceSortKey(const QStringList &order) const
{
    if (!catalogID)
        return {QStringLiteral("~~~"), order.size() + 1, name};
    const QStringList pieces = splitCatalogID(*catalogID);
    const QString cellLine = pieces.value(0);
    const qsizetype rank = order.indexOf(pieces.value(1));
    return {cellLine, rank < 0 ? order.size() : rank, name};
}

bool ChipTrackDef::referenceOrder(const ChipTrackDef &a, const ChipTrackDef &b, const QStringList &order)
{
    return a.referenceSortKey(order) < b.referenceSortKey(order);
}

QString compactNumber(double value)
{
    if (!(value > 0))
        return {};
    if (value < 10)
        return QString::asprintf("%.1f", value);
    if (value < 1'000)
        return QString::asprintf("%.0f", value);
    if (value < 1'000'000)
        return QString::asprintf("%.1fK", value / 1'000);
    return QString::asprintf("%.1fM", value / 1'000'000);
}

QString guideValueText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QString::asprintf("%g", value);
    const double magnitude = std::abs(value);
    const int k = int(std::floor(std::log10(magnitude)));
    if (magnitude < 0.01 || magnitude >= 10'000) {
        QString mantissa = QString::asprintf("%.1f", value / std::pow(10.0, k));
        if (mantissa.endsWith(QLatin1String(".0")))
            mantissa.chop(2);
        return mantissa + u'e' + QString::number(k);
    }
    return QString::asprintf("%.*f", std::max(1 - k, 0), value);
}

std::vector<GuideLabelSide> guideLabelSides(const std::vector<double> &xs, const std::vector<double> &widths,
                                            bool preferLeading, double width, double gap)
{
    const size_t n = std::min(xs.size(), widths.size());
    auto fitsLeading = [&](size_t i) { return xs[i] - gap - widths[i] >= 0; };
    auto fitsTrailing = [&](size_t i) { return width >= xs[i] + gap + widths[i]; };
    auto leftmost = [&](size_t i) { return fitsLeading(i) ? GuideLabelSide::leading : GuideLabelSide::trailing; };
    auto other = [&](size_t i) { return fitsTrailing(i) ? GuideLabelSide::trailing : GuideLabelSide::leading; };

    std::vector<GuideLabelSide> sides(n);
    if (n == 1) {
        sides[0] = preferLeading ? leftmost(0) : other(0);
        return sides;
    }
    if (n == 0)
        return sides;
    std::vector<size_t> byX(n);
    std::iota(byX.begin(), byX.end(), size_t(0));
    std::stable_sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return xs[a] < xs[b]; });
    sides[byX.front()] = leftmost(byX.front());
    for (size_t k = 1; k < n; ++k)
        sides[byX[k]] = other(byX[k]);
    return sides;
}
