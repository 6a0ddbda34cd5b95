/*
 * Turns a point on the contact map, or a point of interest, into the text of a badge. For hover
 * text, contactAt() gives the block, the fractions and the loci; the fractions pick a cell of the
 * loaded tile, the loci give the position and distance lines, and the format functions write the
 * numbers. The point of interest needs only a fraction and its region. Missing data ends in no
 * text rather than in a partial one.
 */
#include "viewer/map/ContactReadout.h"

#include "viewer/model/BasePairMath.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace contactmap {

namespace {

const QString times = QStringLiteral(" \u00d7 ");

// A tile the readout may index: at least one row and column, all its values.
const ContactTile *readableTile(const std::optional<ContactTile> *tile)
{
    // Two things can be absent: the pointer itself and the tile inside the optional.
    if (!tile || !*tile)
        return nullptr;
    const ContactTile &t = **tile;
    return t.isComplete() && t.rows() >= 1 && t.cols() >= 1 ? &t : nullptr;
}

// Maps a fraction of 0 to 1 to a cell. With 10 cells, 0.37 gives 3, and 1.0 gives 10, which the
// minimum pulls back to 9. The fraction must not be negative, as only the upper end is limited.
int indexAt(int count, double frac)
{
    return int(std::min<qint64>(count - 1, bp::truncate(double(count) * frac)));
}

QString locusText(const QString &chrom, qint64 position)
{
    return chrom + QLatin1Char(':') + formatPosition(position);
}

} // namespace

QString formatPosition(qint64 value)
{
    // The magnitude as unsigned, so the smallest integer keeps its digits.
    const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0)
        out += QLatin1Char('-');
    // A comma goes in wherever the digits left are a multiple of three. For 1234567 that is before
    // index 1 (six left) and index 4 (three left); i > 0 prevents a leading comma for 123456.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

QString formatDistance(qint64 distance)
{
    // Negating as unsigned avoids overflow for the smallest integer. The sign is dropped, so
    // callers may subtract in either order.
    const quint64 d = distance < 0 ? 0 - quint64(distance) : quint64(distance);
    const double v = double(d);
    if (d >= 1'000'000'000)
        return QString::asprintf("%.1f Gb", v / 1e9);
    if (d >= 1'000'000)
        return QString::asprintf("%.1f Mb", v / 1e6);
    if (d >= 1'000)
        return QString::asprintf("%.1f kb", v / 1e3);
    return QString::number(d) + QStringLiteral(" bp");
}

QString formatValue(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    // Through printf, never a 64-bit integer: a huge value must not overflow.
    if (value == std::trunc(value))
        return QString::asprintf("%.0f", value);
    return QString::asprintf("%.2f", value);
}

// Works out the decimals from the size of the number: 0.0123 has exponent -2, so 2 + 2 = 4
// decimals, and 12.34 has exponent 1, so one decimal, "12.3".
QString formatNormalizedValue(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    // Zero has no leading digit to count from and would otherwise read "0.00e+00".
    if (value == 0)
        return QStringLiteral("0");
    // The magnitude after rounding, so 9.996 reads 10.0 and not 10.00.
    const double rounded = QString::asprintf("%.2e", value).toDouble();
    const double magnitude = std::abs(rounded);
    if (magnitude < 1e-3)
        return QString::asprintf("%.2e", value);
    const int exponent = int(std::floor(std::log10(magnitude)));
    // From 100 up no decimals are left to show, and 2 - exponent would turn negative from 1000 on.
    // Whole digits are kept, so 1234.6 reads "1235".
    if (exponent >= 2)
        return QString::asprintf("%.0f", value);
    return QString::asprintf("%.*f", 2 - exponent, value);
}

std::optional<QString> hoverInfoText(MatrixPoint point, const ReadoutInput &in)
{
    const std::optional<ContactPoint> c = contactAt(point, in.singleMode, in.pads, in.shown, in.loadedA, in.loadedB);
    if (!c)
        return std::nullopt;

    const ContactTile *tile = nullptr;
    if (in.singleMode) {
        tile = readableTile(in.tileAA);
    } else {
        // All three tiles must be readable even though only one is read, so no block shows text
        // while another is still missing.
        const ContactTile *aa = readableTile(in.tileAA);
        const ContactTile *ab = readableTile(in.tileAB);
        const ContactTile *bb = readableTile(in.tileBB);
        if (!aa || !ab || !bb)
            return std::nullopt;
        tile = c->block == DragBlock::aa ? aa : c->block == DragBlock::ab ? ab : bb;
    }
    if (!tile)
        return std::nullopt;

    // AB's rows follow region B (the column fraction) and its columns region A.
    const bool ab = c->block == DragBlock::ab && !in.singleMode;
    // A swap here would still give valid indices in a square tile but read the wrong cell. In the
    // other blocks rows and columns follow the point directly.
    const int row = indexAt(tile->rows(), ab ? c->colFrac : c->rowFrac);
    const int col = indexAt(tile->cols(), ab ? c->rowFrac : c->colFrac);
    const float value = tile->floats[size_t(row) * size_t(tile->cols()) + size_t(col)];

    const QString valueLine = (in.loadedOeMode ? QStringLiteral("Observed / Expected (log\u2082): ")
                                               : QStringLiteral("Contacts: ")) +
                              (in.loadedOeMode || in.loadedBalanced ? formatNormalizedValue(value) : formatValue(value));

    QStringList lines;
    if (ab) {
        const QString &chrA = in.loadedA->chrom;
        const QString &chrB = in.loadedB->chrom;
        lines << locusText(chrA, c->rowLocus) + times + locusText(chrB, c->colLocus);
        // A distance has meaning only within one chromosome, so the line is left out when the
        // names differ.
        if (chrA == chrB)
            lines << QStringLiteral("Distance: ") + formatDistance(bp::sub(c->colLocus, c->rowLocus));
    } else {
        const bool inB = !in.singleMode && c->block == DragBlock::bb;
        const QString &chrom = inB ? in.loadedB->chrom : in.loadedA->chrom;
        const bool reversed = inB ? in.shown.reverseB : in.shown.reverseA;
        qint64 first = std::min(c->rowLocus, c->colLocus);
        qint64 second = std::max(c->rowLocus, c->colLocus);
        // A reversed region runs from high to low positions across the map, so the larger locus is
        // named first. The distance is the same either way.
        if (reversed)
            std::swap(first, second);
        lines << locusText(chrom, first) + times + locusText(chrom, second);
        lines << QStringLiteral("Distance: ") + formatDistance(bp::sub(second, first));
    }
    lines << valueLine;
    return lines.join(QLatin1Char('\n'));
}

QString poiInfoText(std::optional<double> poiRegionAFrac, std::optional<double> poiRegionBFrac,
                    const RegionSpec &regionA, const RegionSpec &regionB)
{
    const RegionSpec *region = nullptr;
    double f = 0;
    if (poiRegionAFrac) {
        region = &regionA;
        f = *poiRegionAFrac;
    } else if (poiRegionBFrac) {
        region = &regionB;
        f = *poiRegionBFrac;
    } else {
        return {};
    }
    const qint64 span = bp::sub(region->endBp, region->startBp);
    if (span < 1)
        return {};
    const qint64 offset = bp::truncate(f * double(span));
    const qint64 position = region->reversed ? bp::sub(region->endBp, offset) : bp::add(region->startBp, offset);
    return QStringLiteral("POI: ") + locusText(region->chrom, position);
}

} // namespace contactmap
