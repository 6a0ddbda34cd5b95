#pragma once
// The colour range the renderer derives from freshly loaded tiles: the outer
// limits for the threshold slider, the default upper end (a high percentile of
// the contacts) and a 64-bin histogram of ln(1 + v).
//
// Only finite positive values count: NaN (unbalanced bins), zeros, negatives
// and infinities are skipped.

#include <span>
#include <vector>

namespace contactmap {

// The values of one upload, tile after tile, read in place.
using ValueParts = std::span<const std::span<const float>>;

struct ColorRange {
    float globalLogMin = 0;
    float globalLogMax = 1;
    float defaultLogMax = 1;
    std::vector<float> histogramBins;
};

inline constexpr int histogramBinCount = 64;
// ln 1.02 and ln 1.01: the fixed range of balanced matrices.
inline constexpr float tightGlobalLogMax = 0.019802626f;
inline constexpr float tightDefaultLogMax = 0.0099503305f;

ColorRange colorRangeOf(ValueParts parts, bool isDifferential, bool useTightDefault);

// The value at index min(n − 1, floor(n·q)) of the n positive values in
// ascending order; 0 when there is none. Found by selection, not a full sort.
float positivePercentile(ValueParts parts, double q);

// Counts of ln(1 + v) over [0, maxLog) in `bins` bins, values beyond maxLog in
// the last one, divided by the largest count (all zeros stay zeros). bins zeros
// when maxLog is not above 0; empty when bins < 1.
std::vector<float> logHistogram(ValueParts parts, int bins, float maxLog);
std::vector<float> logHistogram(std::span<const float> values, int bins, float maxLog);

} // namespace contactmap
