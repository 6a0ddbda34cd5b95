#pragma once
// How the regions on screen and the loaded tiles lay out on the contact map:
// the pads that keep both regions at one base-pair scale, the zoom and pan
// that tie each region to its loaded window, the block under a point, the
// guide positions, the contact (fractions and loci) under a point and the
// drag-zoom of region A. Pure functions, computed in double, so the view, its
// input handlers and the tests share them without a GL context.

#include "viewer/map/ContactMapGeometry.h"
#include "viewer/model/PanState.h"
#include "viewer/model/ViewerTypes.h"

#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace contactmap {

// Blank fractions of the view width at the outer ends of A's and B's axes,
// each in [0, 0.5).
struct Pads {
    double padA = 0;
    double padB = 0;

    friend bool operator==(const Pads &, const Pads &) = default;
};

// The shorter region is drawn at the longer one's scale, next to the centre;
// the part of a forward region A (B) that lies before (after) a loaded window
// ending (starting) at its inner edge becomes pad too. The view mode is not
// consulted.
Pads computePads(const RegionSpec &regionA, const RegionSpec &regionB, const std::optional<RegionSpec> &loadedA,
                 const std::optional<RegionSpec> &loadedB);

// What the map shows of its loaded tiles: zoom about the tile's centre, pan
// offset of the texture coordinate, and where the chromosome's first base of
// A and last base of B lie (col_n; 0 and 1: off the view).
struct Placement {
    double zoomA = 1;
    double zoomB = 1;
    double panOffsetA = 0;
    double panOffsetB = 0;
    double chromStartColA = 0;
    double chromEndColB = 1;

    friend bool operator==(const Placement &, const Placement &) = default;
};

// Nothing without both loaded windows of positive span (the map then keeps
// its placement). chromSizeB is the size of region B's chromosome when known.
std::optional<Placement> placementOf(const RegionSpec &regionA, const RegionSpec &regionB,
                                     const std::optional<RegionSpec> &loadedA, const std::optional<RegionSpec> &loadedB,
                                     std::optional<qint64> chromSizeB);

// The block of the map under a point; outside the triangle, in a pad band or
// left of padA it is none.
enum class DragBlock { aa, ab, bb, outside };

DragBlock blockAt(QPointF viewPoint, QSizeF viewSize, bool singleMode, Pads pads);
// The same from normalised coordinates.
DragBlock blockAt(MatrixPoint point, bool singleMode, Pads pads);

// The guide positions of a point: none outside the triangle or in a pad band
// (in both view modes).
std::optional<GuidePositions> guidePositionsAt(MatrixPoint point, Pads pads);

// The zoom, pan and orientation the map is drawn with.
struct ShownGeometry {
    double zoomA = 1;
    double zoomB = 1;
    double panOffsetA = 0;
    double panOffsetB = 0;
    bool reverseA = false;
    bool reverseB = false;
};

// The contact under a point: its block, the texture fractions of its row and
// column (in ascending genomic order of the loaded windows) and their loci.
// Rows and columns of AA (and the single mode) lie in loaded region A, of BB
// in loaded region B; AB's row lies in A and its column in B.
struct ContactPoint {
    DragBlock block = DragBlock::outside;
    double rowFrac = 0;
    double colFrac = 0;
    qint64 rowLocus = 0;
    qint64 colLocus = 0;
};

// Nothing outside the triangle or any block, for a fraction outside [0, 1],
// or without a loaded window of positive span for the mode (A in single mode,
// A and B in multi mode).
std::optional<ContactPoint> contactAt(MatrixPoint point, bool singleMode, Pads pads, const ShownGeometry &shown,
                                      const std::optional<RegionSpec> &loadedA,
                                      const std::optional<RegionSpec> &loadedB);

// Region A after a vertical drag from press to pointer (both measured upward
// from the bottom edge): the span scales by press height over pointer height
// and the locus under the press stays under the pointer's column, kept inside
// [0, chromSize] (no upper limit when the size is unknown) and never empty.
// Nothing when the view, the region or either height is not positive.
std::optional<RegionSpec> dragZoomRegion(const RegionSpec &startRegion, QPointF pressUp, QPointF pointerUp,
                                         QSizeF viewSize, std::optional<qint64> chromSize);

// An O/E overlay tile resampled onto the grid of the tiles it is drawn over.
// The overlay has windows of its own (whole bins of its coarser bin size), but
// the program samples it at the base tiles' texture coordinates; so each value
// is the overlay read with the program's linear filter at the base-pair centre
// of one base bin (columns along `cols`, rows along `rows`). Zeros when a
// window has no span or the overlay's values do not fill its shape.
std::vector<float> overlayOnGrid(const ContactTile &overlay, const RegionSpec &overlayCols,
                                 const RegionSpec &overlayRows, const RegionSpec &cols, int colBins,
                                 const RegionSpec &rows, int rowBins);

} // namespace contactmap
