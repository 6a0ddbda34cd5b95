#pragma once
// Geometry every track area shares. In two-region mode both regions are drawn
// at one base-pair scale: the shorter region's strip leaves part of its width
// empty (region A on its left, region B on its right) so that the regions meet
// in the middle as they do in the map, and the map's guide fractions map into
// each strip from the part of the map's axis that strip covers.

#include "viewer/model/PanState.h"
#include "viewer/model/ViewerTypes.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tracks {

struct TrackPads {
    double a = 0;
    double b = 0;
};

// The empty fractions of region A's and B's strips; 0 outside multi mode and
// when either span is not positive.
TrackPads padFractions(ViewMode mode, const RegionSpec &regionA, const RegionSpec &regionB);

// The part of the map's axis, as fractions, that a strip covers.
struct GuideInterval {
    double from = 0;
    double to = 1;
};
GuideInterval guideIntervalA(ViewMode mode, const TrackPads &pads);
GuideInterval guideIntervalB(const TrackPads &pads);

// The base-pair positions of the map's guide lines (rowFrac, then colFrac)
// that fall in the interval, ends included: 0, 1 or 2 entries.
std::vector<qint64> guideBps(const RegionSpec &region, const std::optional<GuidePositions> &guides,
                             const GuideInterval &interval);

// The guides of both strips for the current view; B's is empty in single mode.
struct StripGuides {
    std::vector<qint64> a;
    std::vector<qint64> b;
};
StripGuides stripGuides(ViewMode mode, const PanState &pan);

// The two halves of an area of width w: region A's strip gets w/2 (kept
// fractional so the separator sits exactly at w/2), region B's the rest, of
// which one point less counts for its hover and pan fractions.
inline double regionAWidth(double w) { return w / 2; }
inline double regionBViewWidth(double w) { return std::max(0.0, w - w / 2 - 1); }

// How one strip maps base pairs to x and back.
struct StripMapping {
    RegionSpec region;
    double padFrac = 0;
    bool padLeft = true;

    qint64 span() const { return region.endBp - region.startBp; }
    // The x of a base-pair position on a canvas of width w; positions outside
    // the region map outside the data part, so callers clip.
    double xPosition(qint64 bp, double w) const;
    // The data part of a canvas of width w: [offset, offset + width].
    double dataOffset(double w) const { return padLeft ? w * padFrac : 0; }
    double dataWidth(double w) const { return w * (1 - padFrac); }
    double dataEnd(double w) const { return dataOffset(w) + dataWidth(w); }
    // The position of a fraction of the data width in screen order.
    std::optional<qint64> bpAt(std::optional<double> frac) const;
    // The pointer's fraction of the data width for a strip whose hover width
    // is viewWidth (1 when not positive); absent outside [0, 1].
    std::optional<double> hoverFraction(double x, double viewWidth) const;
};

// The centre of a label meant to stand at cx, reaching `before` to its left
// and `after` to its right, moved as little as needed to lie within
// [left + margin, right - margin]: a strip's labels stay inside its own data,
// clear of the neighbouring strip's. Absent when the label is wider than that.
std::optional<double> labelCentreWithin(double cx, double before, double after, double left, double right,
                                        double margin);

// Keeps a fraction inside [0, 1], else nothing.
std::optional<double> unitFraction(double frac);

} // namespace tracks
