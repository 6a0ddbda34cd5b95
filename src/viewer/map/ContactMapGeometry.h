#pragma once
// The contact map's view geometry: the matrix's upper triangle turned 45 degrees,
// its diagonal along the bottom edge of the view and its far corner (first row,
// last column) at the top centre. Every gesture, readout and overlay maps points
// with these functions, and the fragment program does the same sums.
//
// Points are in Qt's view coordinates (origin top left, y downward); su and sv
// are the fragment coordinates, 0 at the left and top edges, 1 at the right and
// bottom ones.

#include <QPointF>
#include <QSizeF>
#include <QtGlobal>

#include <optional>

namespace contactmap {

// Normalised matrix coordinates: fractions of the map's whole axis. In two-region
// mode region A owns [0, 0.5] of each axis and region B [0.5, 1].
struct MatrixPoint {
    double rowN = 0;
    double colN = 0;
};

MatrixPoint matrixPointFromUv(double su, double sv);

// Nothing for a view without area.
std::optional<MatrixPoint> matrixPointAt(QPointF viewPoint, QSizeF viewSize);

bool isInsideTriangle(MatrixPoint p);

// A point with y measured upward from the bottom edge (the diagonal) instead
// of downward from the top; the conversion is its own inverse. Formulas that
// speak of heights above the diagonal go through it.
QPointF bottomUp(QPointF viewPoint, double viewHeight);

// Where the normalised cell (rowN, colN), rowN ≤ colN, lies in the view.
QPointF viewPointOf(MatrixPoint cell, QSizeF viewSize);

// One axis of a region that is turning over: the coordinate as the foreshortened
// region shows it, or nothing when the point lies beside the narrowed region.
std::optional<float> flipAxis(float coord, float progress);

// The orientation drawn during a flip: the old face until half-way, then the new.
bool reverseNow(bool reverse, bool wasReverse, float progress);

// The bin of n that a texture coordinate in [0, 1] addresses (the last for 1).
int binAt(double t, int n);

// The base pair at texture coordinate t of a loaded window, t taken after the
// reversal flip (so 0 is always the window's start).
double basePairAt(double t, qint64 loadedStart, qint64 loadedEnd);

// The same from the coordinate before the reversal flip.
double basePairBeforeFlip(double t, qint64 loadedStart, qint64 loadedEnd, bool reversed);

} // namespace contactmap
