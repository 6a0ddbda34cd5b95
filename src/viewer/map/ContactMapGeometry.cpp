/*
 * Stateless conversions between view points and matrix fractions, and from texture coordinates to
 * bins and base pairs. Height above the diagonal stands for the distance between row and column.
 * The top centre (su 0.5, sv 0) thus becomes row 0, column 1, while on the bottom edge both equal
 * su.
 */
#include "viewer/map/ContactMapGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace contactmap {

MatrixPoint matrixPointFromUv(double su, double sv)
{
    const double vc = (1 - sv) / 2; // half the height above the bottom edge
    return {su - vc, su + vc};
}

std::optional<MatrixPoint> matrixPointAt(QPointF viewPoint, QSizeF viewSize)
{
    if (!(viewSize.width() > 0 && viewSize.height() > 0))
        return std::nullopt;
    return matrixPointFromUv(viewPoint.x() / viewSize.width(), viewPoint.y() / viewSize.height());
}

bool isInsideTriangle(MatrixPoint p)
{
    return p.rowN >= 0 && p.colN <= 1 && p.colN >= p.rowN;
}

QPointF bottomUp(QPointF viewPoint, double viewHeight)
{
    return {viewPoint.x(), viewHeight - viewPoint.y()};
}

QPointF viewPointOf(MatrixPoint cell, QSizeF viewSize)
{
    const double x = viewSize.width() * (cell.rowN + cell.colN) / 2;
    const double heightAboveBottom = viewSize.height() * (cell.colN - cell.rowN);
    return {x, viewSize.height() - heightAboveBottom};
}

std::optional<float> flipAxis(float coord, float progress)
{
    if (progress <= 0)
        return coord;
    // The width shrinks to nothing at half-way and grows back. At progress 0.25 s is about 0.71,
    // so 0.2 maps to about 0.08, while 0.1 lies beside the region.
    const float s = std::abs(std::cos(progress * std::numbers::pi_v<float>));
    if (s <= 0.0001f)
        return std::nullopt; // collapsed onto its mid-line
    const float c = coord - 0.5f;
    if (std::abs(c) > s / 2)
        return std::nullopt;
    return c / s + 0.5f;
}

bool reverseNow(bool reverse, bool wasReverse, float progress)
{
    if (progress <= 0)
        return reverse;
    return progress < 0.5f ? wasReverse : reverse;
}

int binAt(double t, int n)
{
    if (n <= 0)
        return 0;
    if (!(t > 0)) // NaN too
        return 0;
    if (t >= 1)
        return n - 1;
    // For t just below 1 the product can round up to n, hence the cap.
    return std::min(n - 1, int(std::floor(t * n)));
}

double basePairAt(double t, qint64 loadedStart, qint64 loadedEnd)
{
    return double(loadedStart) + t * double(loadedEnd - loadedStart);
}

double basePairBeforeFlip(double t, qint64 loadedStart, qint64 loadedEnd, bool reversed)
{
    if (!reversed)
        return basePairAt(t, loadedStart, loadedEnd);
    return double(loadedEnd) - t * double(loadedEnd - loadedStart);
}

} // namespace contactmap
