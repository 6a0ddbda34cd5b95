/*
 * Holds the contact map's GLSL text and cuts it into stage sources. The vertex part spans the view
 * with two triangles and hands uv on; the fragment part turns uv into a row and column fraction,
 * picks the AA, AB or BB block from which side of 0.5 each lies on, undoes flip, zoom and pan to
 * get a texture coordinate, then colours the texel and lays the overlay on top. Every fragment
 * setting comes through one std140 uniform block, so the bound buffer must follow its member
 * order. Nothing is stored between calls.
 */
#include "viewer/map/ContactMapShader.h"

namespace contactmap {

namespace {

// Keep in step with ContactMapShading.cpp, the same sums on the processor.
constexpr char source[] = R"glsl(
// The contact map: one quad over the whole view whose fragments each choose the
// matrix cell they show. uv runs from (0, 0) at the top left to (1, 1) at the
// bottom right; the matrix's diagonal lies along the bottom edge.

#ifdef MULTIREGION_VERTEX

out vec2 uv;

const vec2 quadPositions[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0),
                                      vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
const vec2 quadUvs[6] = vec2[6](vec2(0.0, 1.0), vec2(1.0, 1.0), vec2(0.0, 0.0),
                                vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(1.0, 0.0));

// No vertex data: the vertex index picks the corner.
vec4 multiregion_vertex(int vertexId, out vec2 texCoord)
{
    texCoord = quadUvs[vertexId];
    return vec4(quadPositions[vertexId], 0.0, 1.0);
}

void main()
{
    gl_Position = multiregion_vertex(gl_VertexID, uv);
}

#endif

#ifdef MULTIREGION_FRAGMENT

layout(std140) uniform MultiRegionUniforms {
    float padA;
    float padB;
    float logMin;
    float logMax;
    uint reverseA;
    uint reverseB;
    float panOffsetA;
    float panOffsetB;
    float zoomA;
    float zoomB;
    uint invertColors;
    uint isDifferential;
    uint isSingleMode;
    float oeOverlayThreshold;
    float oeOverlayThresholdSoft;
    float flipProgressA;
    float flipProgressB;
    uint wasReverseA;
    uint wasReverseB;
    float chromStartColA;
    float chromEndColB;
} u;

// Contact values: nearest filtering, so every fragment shows exactly one bin.
uniform sampler2D texAA;
uniform sampler2D texAB;
uniform sampler2D texBB;
// log2(O/E) overlay values: linear filtering, so hot spots read as soft patches.
uniform sampler2D overlayAA;
uniform sampler2D overlayAB;
uniform sampler2D overlayBB;

in vec2 uv;
out vec4 fragColor;

const float DARK_BG = 30.0 / 255.0;
const float MASK_LIGHT = 1.0;
const float MASK_DARK = DARK_BG;
const vec3 OVERLAY_RED = vec3(200.0 / 255.0, 40.0 / 255.0, 40.0 / 255.0);
const float PI = 3.14159265358979;

// A region turning over is narrowed to |cos(progress·π)| of its width about its
// centre; false for a point beside it.
bool flipAxis(float coord, float progress, out float flipped)
{
    flipped = coord;
    if (progress <= 0.0)
        return true;
    float s = abs(cos(progress * PI));
    if (s <= 0.0001)
        return false;
    float c = coord - 0.5;
    if (abs(c) > s / 2.0)
        return false;
    flipped = c / s + 0.5;
    return true;
}

// The old face until half-way, then the new one.
bool reverseNow(uint reverse, uint wasReverse, float progress)
{
    if (progress <= 0.0)
        return reverse != 0u;
    if (progress < 0.5)
        return wasReverse != 0u;
    return reverse != 0u;
}

vec3 bgColor()
{
    return vec3(u.invertColors != 0u ? DARK_BG : 1.0);
}

vec3 maskColor()
{
    return vec3(u.invertColors != 0u ? MASK_DARK : MASK_LIGHT);
}

vec3 padColor(float colN)
{
    bool beyondChromosome = colN >= 0.5 ? colN > u.chromEndColB : colN < u.chromStartColA;
    return beyondChromosome ? maskColor() : bgColor();
}

bool inUnitSquare(vec2 t)
{
    return t.x >= 0.0 && t.x <= 1.0 && t.y >= 0.0 && t.y <= 1.0;
}

float place(float norm, float zoom, float pan)
{
    return (norm - 0.5) * zoom + 0.5 + pan;
}

// NaN and negative values count as no contact.
vec3 sequentialColor(float v)
{
    float l = log(1.0 + (v > 0.0 ? v : 0.0));
    float t = 0.0;
    if (u.logMax > u.logMin)
        t = clamp((l - u.logMin) / (u.logMax - u.logMin), 0.0, 1.0);
    return vec3(u.invertColors != 0u ? DARK_BG + t * (1.0 - DARK_BG) : 1.0 - t);
}

// log2(O/E): red above 0, blue below; NaN stays neutral.
vec3 divergingColor(float v)
{
    float t = 0.0;
    if (v >= 0.0)
        t = clamp(v / max(u.logMax, 0.01), 0.0, 1.0);
    else if (v < 0.0)
        t = clamp(v / max(-u.logMin, 0.01), -1.0, 0.0);
    if (u.invertColors == 0u)
        return t >= 0.0 ? vec3(1.0, 1.0 - t, 1.0 - t) : vec3(1.0 + t, 1.0 + t, 1.0);
    float b = DARK_BG;
    if (t >= 0.0)
        return vec3(b + t * (1.0 - b), b * (1.0 - t), b * (1.0 - t));
    float a = -t;
    return vec3(b * (1.0 - a), b * (1.0 - a), b + a * (1.0 - b));
}

// smoothstep from the threshold over the soft width; a zero width is a step.
// The 1 x 1 zero placeholder of an inactive overlay stays below a positive threshold.
vec3 withOverlay(vec3 base, float overlay)
{
    float edge0 = u.oeOverlayThreshold;
    float edge1 = u.oeOverlayThreshold + max(u.oeOverlayThresholdSoft, 0.0001);
    float alpha = 0.0;
    if (overlay > edge0) {
        float x = clamp((overlay - edge0) / (edge1 - edge0), 0.0, 1.0);
        alpha = x * x * (3.0 - 2.0 * x);
    }
    return mix(base, OVERLAY_RED, alpha);
}

vec4 multiregion_fragment(vec2 texCoord)
{
    float vc = (1.0 - texCoord.y) / 2.0;
    float rowN = texCoord.x - vc;
    float colN = texCoord.x + vc;
    if (!(rowN >= 0.0 && colN <= 1.0 && colN >= rowN))
        return vec4(bgColor(), 1.0);

    vec4 pad = vec4(padColor(colN), 1.0);
    bool reversedA = reverseNow(u.reverseA, u.wasReverseA, u.flipProgressA);
    bool reversedB = reverseNow(u.reverseB, u.wasReverseB, u.flipProgressB);
    float widthA = 0.5 - u.padA;
    float widthB = 0.5 - u.padB;
    vec2 tex;
    int block;

    if (u.isSingleMode != 0u) {
        // Only the column axis is foreshortened by a flip.
        float c;
        if (!flipAxis(colN, u.flipProgressA, c))
            return pad;
        tex = vec2(place(c, u.zoomA, u.panOffsetA), place(rowN, u.zoomA, u.panOffsetA));
        if (!inUnitSquare(tex))
            return pad;
        if (reversedA)
            tex = vec2(1.0) - tex;
        block = 0;
    } else if (rowN < 0.5 && colN < 0.5) {
        // AA: the flip of A folds the row axis, in step with AB's A axis.
        float normV;
        if (!flipAxis((rowN - u.padA) / widthA, u.flipProgressA, normV))
            return pad;
        float normU = (colN - u.padA) / widthA;
        // A pad shows nothing: not even the loaded tiles' overscan.
        if (!inUnitSquare(vec2(normU, normV)))
            return pad;
        tex = vec2(place(normU, u.zoomA, u.panOffsetA), place(normV, u.zoomA, u.panOffsetA));
        if (!inUnitSquare(tex))
            return pad;
        if (reversedA)
            tex = vec2(1.0) - tex;
        block = 0;
    } else if (rowN < 0.5) {
        // AB: the tile's columns follow region A, its rows region B.
        float normU;
        float normV;
        if (!flipAxis((rowN - u.padA) / widthA, u.flipProgressA, normU))
            return pad;
        if (!flipAxis((colN - 0.5) / widthB, u.flipProgressB, normV))
            return pad;
        if (!inUnitSquare(vec2(normU, normV)))
            return pad;
        tex = vec2(place(normU, u.zoomA, u.panOffsetA), place(normV, u.zoomB, u.panOffsetB));
        if (!inUnitSquare(tex))
            return pad;
        if (reversedA)
            tex.x = 1.0 - tex.x;
        if (reversedB)
            tex.y = 1.0 - tex.y;
        block = 1;
    } else if (colN >= 0.5) {
        // BB: the flip of B folds the column axis, in step with AB's B axis.
        float normU;
        if (!flipAxis((colN - 0.5) / widthB, u.flipProgressB, normU))
            return pad;
        float normV = (rowN - 0.5) / widthB;
        if (!inUnitSquare(vec2(normU, normV)))
            return pad;
        tex = vec2(place(normU, u.zoomB, u.panOffsetB), place(normV, u.zoomB, u.panOffsetB));
        if (!inUnitSquare(tex))
            return pad;
        if (reversedB)
            tex = vec2(1.0) - tex;
        block = 2;
    } else {
        return pad;
    }

    // Explicit level 0: the textures have no mipmaps, and the branches above
    // leave implicit derivatives undefined.
    float value;
    float overlay;
    if (block == 0) {
        value = textureLod(texAA, tex, 0.0).r;
        overlay = textureLod(overlayAA, tex, 0.0).r;
    } else if (block == 1) {
        value = textureLod(texAB, tex, 0.0).r;
        overlay = textureLod(overlayAB, tex, 0.0).r;
    } else {
        value = textureLod(texBB, tex, 0.0).r;
        overlay = textureLod(overlayBB, tex, 0.0).r;
    }
    vec3 base = u.isDifferential != 0u ? divergingColor(value) : sequentialColor(value);
    return vec4(withOverlay(base, overlay), 1.0);
}

void main()
{
    fragColor = multiregion_fragment(uv);
}

#endif
)glsl";

} // namespace

const char *multiRegionShaderSource()
{
    // The array has static storage, so the pointer stays valid for the whole run and the caller
    // must not free it. The uniform block in it is 21 scalars of four bytes, which std140 packs
    // without gaps: padA at byte 0, chromEndColB at byte 80. Adding a member in the middle moves
    // all those after it, so the structure that fills the buffer has to change in the same step.
    return source;
}

// Builds one stage by putting two lines in front of the shared text, so both stages keep one copy
// of it and the name uv that links them stays the same on both sides. The result is a new byte
// array owned by the caller; the shared text is not changed.
QByteArray multiRegionStageSource(ShaderStage stage)
{
    // GLSL lets only blanks and comments stand before #version, so this line has to be first, and
    // its newline has to stay because a directive ends with its line.
    QByteArray text("#version 330 core\n");
    // Just one define may be set. With both, the text would hold two main() functions, and with
    // none it would hold no main() at all. The define must also come before the text, since the
    // #ifdef tests read it in order. Any stage other than vertex is built as the fragment stage,
    // so a new enum value would need its own case here.
    text += stage == ShaderStage::vertex ? "#define MULTIREGION_VERTEX\n" : "#define MULTIREGION_FRAGMENT\n";
    text += source;
    return text;
}

} // namespace contactmap
