/*
 * Computes on the processor the colour that the map's fragment program gives for one point of the
 * view. referenceFragment() turns the point into row and column fractions, tileCoordinate() maps
 * these to a tile and a texture coordinate or to nothing, and the texture readers and colour
 * functions finish the work. The functions keep no state, so call order does not matter. A change
 * to a sum here has to be made in the GLSL text as well, or the two results part.
 */
#include "viewer/map/ContactMapShading.h"

#include "viewer/map/ContactMapGeometry.h"

#include <algorithm>
#include <cmath>

namespace contactmap {

namespace {

Rgb grey(float value)
{
    return {value, value, value};
}

bool inUnitSquare(float u, float v)
{
    return u >= 0 && u <= 1 && v >= 0 && v <= 1; // NaN is outside
}

// Clamp to edge: in a texture 4 wide, x = -1 reads column 0 and x = 4 reads column 3. Width and
// height must be at least 1, because std::clamp needs its lower bound not above its upper one;
// nearest() and linear() test this first.
float texel(const CpuTexture &t, int x, int y)
{
    x = std::clamp(x, 0, t.width - 1);
    y = std::clamp(y, 0, t.height - 1);
    // The index is widened before the multiplication, so a large texture cannot overflow int.
    return t.values[size_t(y) * size_t(t.width) + size_t(x)];
}

// floor(coordinate) as the sampler computes it, kept within int range.
int texelIndex(float coordinate)
{
    // The lower bound of -1 is enough because texel() clamps to 0 anyway, and the upper bound
    // leaves room for the + 1 that linear() adds.
    return int(std::clamp(std::floor(coordinate), -1.0f, 1.0e9f));
}

} // namespace

Rgb backgroundColor(bool invertColors)
{
    return grey(invertColors ? DARK_BG : 1.0f);
}

Rgb maskColor(bool invertColors)
{
    return grey(invertColors ? MASK_DARK : MASK_LIGHT);
}

// The column fraction picks the end to test: the right half is compared with the chromosome's end
// in B, the left half with its start in A.
Rgb padColor(const MultiRegionUniforms &u, float colN)
{
    const bool beyondChromosome = colN >= 0.5f ? colN > u.chromEndColB : colN < u.chromStartColA;
    return beyondChromosome ? maskColor(u.invertColors != 0) : backgroundColor(u.invertColors != 0);
}

// With logMin 0 and logMax 4, a value of 6.39 gives l = 2 and t = 0.5: mid grey on white, or
// halfway from DARK_BG to white when inverted.
Rgb sequentialColor(float v, float logMin, float logMax, bool invertColors)
{
    const float l = std::log(1.0f + (v > 0 ? v : 0.0f));
    float t = 0;
    // An empty or reversed range would divide by zero or turn the ramp round; t stays 0 instead,
    // the colour of no contact.
    if (logMax > logMin)
        t = std::clamp((l - logMin) / (logMax - logMin), 0.0f, 1.0f);
    return grey(invertColors ? DARK_BG + t * (1.0f - DARK_BG) : 1.0f - t);
}

// Each side has its own scale. With logMax 2, a value of 1 gives t = 0.5 and {1, 0.5, 0.5}; with
// logMin -2, a value of -1 gives {0.5, 0.5, 1}.
Rgb divergingColor(float v, float logMin, float logMax, bool invertColors)
{
    float t = 0;
    // NaN fails both comparisons and leaves t at 0. The 0.01 floors keep the divisors above zero
    // when a limit is 0 or has the wrong sign.
    if (v >= 0)
        t = std::clamp(v / std::max(logMax, 0.01f), 0.0f, 1.0f);
    else if (v < 0)
        t = std::clamp(v / std::max(-logMin, 0.01f), -1.0f, 0.0f);
    if (!invertColors)
        return t >= 0 ? Rgb{1.0f, 1.0f - t, 1.0f - t} : Rgb{1.0f + t, 1.0f + t, 1.0f};
    const float b = DARK_BG;
    // At t = 0 this gives DARK_BG in all three channels, the same grey the blue branch starts
    // from, so the ramp has no jump at zero.
    if (t >= 0)
        return {b + t * (1.0f - b), b * (1.0f - t), b * (1.0f - t)};
    const float a = -t;
    return {b * (1.0f - a), b * (1.0f - a), b + a * (1.0f - b)};
}

Rgb withOverlay(Rgb base, float overlay, float threshold, float thresholdSoft)
{
    // smoothstep(threshold, threshold + ramp, overlay); a zero width becomes a step.
    const float edge0 = threshold;
    const float edge1 = threshold + std::max(thresholdSoft, 0.0001f);
    float alpha = 0;
    // NaN fails this test too, so the base colour stays. With threshold 1 and soft width 0.5, an
    // overlay of 1.25 gives x = 0.5 and alpha = 0.25 * 2 = 0.5.
    if (overlay > edge0) {
        const float x = std::clamp((overlay - edge0) / (edge1 - edge0), 0.0f, 1.0f);
        alpha = x * x * (3.0f - 2.0f * x);
    }
    auto mix = [alpha](float a, float b) { return a * (1.0f - alpha) + b * alpha; };
    return {mix(base.r, OVERLAY_RED.r), mix(base.g, OVERLAY_RED.g), mix(base.b, OVERLAY_RED.b)};
}

std::optional<TileCoordinate> tileCoordinate(const MultiRegionUniforms &u, float rowN, float colN)
{
    // Zoom scales about the middle and pan shifts afterwards: norm 1 with zoom 0.5 and pan 0.1
    // gives 0.25 + 0.5 + 0.1 = 0.85.
    auto place = [](float norm, float zoom, float pan) { return (norm - 0.5f) * zoom + 0.5f + pan; };
    const float flipA = u.flipProgressA;
    const float flipB = u.flipProgressB;
    const bool reversedA = reverseNow(u.reverseA != 0, u.wasReverseA != 0, flipA);
    const bool reversedB = reverseNow(u.reverseB != 0, u.wasReverseB != 0, flipB);

    if (u.isSingleMode != 0) {
        // Only the column axis is foreshortened by a flip.
        const auto col = flipAxis(colN, flipA);
        if (!col)
            return std::nullopt;
        float texU = place(*col, u.zoomA, u.panOffsetA);
        float texV = place(rowN, u.zoomA, u.panOffsetA);
        if (!inUnitSquare(texU, texV))
            return std::nullopt;
        // Mirroring both axes moves a point from one side of the diagonal to the other, so the
        // tile must hold both halves of the matrix.
        if (reversedA) {
            texU = 1 - texU;
            texV = 1 - texV;
        }
        return TileCoordinate{MapBlock::aa, texU, texV};
    }

    // Region A fills [padA, 0.5] and region B fills [0.5, 1 - padB]. With padA 0.02 the width is
    // 0.48, and a fraction of 0.26 lands on 0.5, the middle of A.
    const float widthA = 0.5f - u.padA;
    const float widthB = 0.5f - u.padB;
    if (rowN < 0.5f && colN < 0.5f) {
        // The flip of A folds the row axis, in step with AB's A axis.
        const float normU = (colN - u.padA) / widthA;
        const auto normV = flipAxis((rowN - u.padA) / widthA, flipA);
        // A pad shows nothing: not even the loaded tiles' overscan.
        if (!normV || !inUnitSquare(normU, *normV))
            return std::nullopt;
        float texU = place(normU, u.zoomA, u.panOffsetA);
        float texV = place(*normV, u.zoomA, u.panOffsetA);
        if (!inUnitSquare(texU, texV))
            return std::nullopt;
        if (reversedA) {
            texU = 1 - texU;
            texV = 1 - texV;
        }
        return TileCoordinate{MapBlock::aa, texU, texV};
    }
    if (rowN < 0.5f && colN >= 0.5f) {
        // The AB tile's columns follow region A, its rows region B.
        const auto normU = flipAxis((rowN - u.padA) / widthA, flipA);
        const auto normV = flipAxis((colN - 0.5f) / widthB, flipB);
        if (!normU || !normV || !inUnitSquare(*normU, *normV))
            return std::nullopt;
        float texU = place(*normU, u.zoomA, u.panOffsetA);
        float texV = place(*normV, u.zoomB, u.panOffsetB);
        if (!inUnitSquare(texU, texV))
            return std::nullopt;
        // The axes belong to different regions here, so each is mirrored by its own region's flag.
        if (reversedA)
            texU = 1 - texU;
        if (reversedB)
            texV = 1 - texV;
        return TileCoordinate{MapBlock::ab, texU, texV};
    }
    if (rowN >= 0.5f && colN >= 0.5f) {
        // The flip of B folds the column axis, in step with AB's B axis.
        const auto normU = flipAxis((colN - 0.5f) / widthB, flipB);
        if (!normU)
            return std::nullopt;
        const float normV = (rowN - 0.5f) / widthB;
        if (!inUnitSquare(*normU, normV))
            return std::nullopt;
        float texU = place(*normU, u.zoomB, u.panOffsetB);
        float texV = place(normV, u.zoomB, u.panOffsetB);
        if (!inUnitSquare(texU, texV))
            return std::nullopt;
        if (reversedB) {
            texU = 1 - texU;
            texV = 1 - texV;
        }
        return TileCoordinate{MapBlock::bb, texU, texV};
    }
    // Reached when the row is in B and the column in A, which is below the diagonal, or when a
    // fraction is NaN.
    return std::nullopt;
}

float CpuTexture::nearest(float u, float v) const
{
    if (!values || width <= 0 || height <= 0)
        return 0;
    return texel(*this, texelIndex(u * float(width)), texelIndex(v * float(height)));
}

float CpuTexture::linear(float u, float v) const
{
    if (!values || width <= 0 || height <= 0)
        return 0;
    // Texel centres lie at half steps, hence the - 0.5. In a width of 4, u = 0.25 gives x = 0.5:
    // texels 0 and 1 in equal parts. At u = 0, x is -0.5 and both neighbours clamp to texel 0.
    const float x = u * float(width) - 0.5f;
    const float y = v * float(height) - 0.5f;
    const int x0 = texelIndex(x);
    const int y0 = texelIndex(y);
    const float fx = x - std::floor(x);
    const float fy = y - std::floor(y);
    const float top = texel(*this, x0, y0) * (1 - fx) + texel(*this, x0 + 1, y0) * fx;
    const float bottom = texel(*this, x0, y0 + 1) * (1 - fx) + texel(*this, x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

Rgb referenceFragment(const MultiRegionUniforms &u, const CpuTextures &textures, float su, float sv)
{
    const float vc = (1.0f - sv) / 2.0f;
    const float rowN = su - vc;
    const float colN = su + vc;
    // Written as a negated test so that NaN also ends up as background.
    if (!(rowN >= 0 && colN <= 1 && colN >= rowN))
        return backgroundColor(u.invertColors != 0);

    const auto at = tileCoordinate(u, rowN, colN);
    if (!at)
        return padColor(u, colN);
    // The enum order aa, ab, bb is the index order of both texture arrays; reordering one breaks
    // the other.
    const size_t block = size_t(at->block);
    const float value = textures.tiles[block].nearest(at->texU, at->texV);
    const float overlay = textures.overlays[block].linear(at->texU, at->texV);
    const bool invert = u.invertColors != 0;
    const Rgb base = u.isDifferential != 0 ? divergingColor(value, u.logMin, u.logMax, invert)
                                           : sequentialColor(value, u.logMin, u.logMax, invert);
    return withOverlay(base, overlay, u.oeOverlayThreshold, u.oeOverlayThresholdSoft);
}

} // namespace contactmap
