#pragma once
// The contact map's colours, and the fragment function computed on the
// processor: the same single-precision sums as the program in
// ContactMapShader.cpp, so tests can check the drawn pixels against it and the
// colour controls can show the same ramps.

#include "viewer/map/MultiRegionUniforms.h"

#include <array>
#include <optional>

namespace contactmap {

inline constexpr float DARK_BG = 30.0f / 255.0f;
inline constexpr float MASK_LIGHT = 1.0f;
inline constexpr float MASK_DARK = DARK_BG;

struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

inline constexpr Rgb OVERLAY_RED{200.0f / 255.0f, 40.0f / 255.0f, 40.0f / 255.0f};

Rgb backgroundColor(bool invertColors);
Rgb maskColor(bool invertColors);

// In-triangle fragments without data: the mask beyond the chromosome's ends,
// else the background (both have the same values).
Rgb padColor(const MultiRegionUniforms &u, float colN);

// Contact values: ln(1 + v) spread over [logMin, logMax], white (or the dark
// background) for no contact. NaN and negative values count as 0.
Rgb sequentialColor(float v, float logMin, float logMax, bool invertColors);

// log2(O/E) values: red above 0 saturating at logMax, blue below saturating at
// logMin; NaN is neutral.
Rgb divergingColor(float v, float logMin, float logMax, bool invertColors);

// The red O/E overlay over a base colour; NaN adds nothing.
Rgb withOverlay(Rgb base, float overlay, float threshold, float thresholdSoft);

enum class MapBlock { aa, ab, bb };

// The tile and texture coordinate (after the reversal flips) that a fragment
// samples: nothing for an in-triangle fragment that shows the pad colour.
struct TileCoordinate {
    MapBlock block = MapBlock::aa;
    float texU = 0; // the tile's columns
    float texV = 0; // the tile's rows
};
std::optional<TileCoordinate> tileCoordinate(const MultiRegionUniforms &u, float rowN, float colN);

// A row-major float texture sampled the way the program's samplers do it
// (normalised coordinates, clamp to edge). An empty one reads 0, like the 1 x 1
// placeholder the renderer binds in place of a missing overlay.
struct CpuTexture {
    const float *values = nullptr;
    int width = 0;
    int height = 0;

    float nearest(float u, float v) const;
    float linear(float u, float v) const;
};

struct CpuTextures {
    std::array<CpuTexture, 3> tiles;    // AA, AB, BB: nearest filtering
    std::array<CpuTexture, 3> overlays; // AA, AB, BB: linear filtering
};

// The colour of the fragment at (su, sv); alpha is always 1.
Rgb referenceFragment(const MultiRegionUniforms &u, const CpuTextures &textures, float su, float sv);

} // namespace contactmap
