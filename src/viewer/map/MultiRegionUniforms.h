#pragma once
// The constant record the contact-map program reads: 21 four-byte fields in this
// order, laid out exactly like the std140 uniform block of the same name.

#include <QtGlobal>

#include <cstddef>

struct MultiRegionUniforms {
    float padA = 0;  // blank fraction at the outer end of region A's axis (two-region mode)
    float padB = 0;  // the same at region B's outer end
    float logMin = 0;
    float logMax = 1;
    quint32 reverseA = 0;
    quint32 reverseB = 0;
    float panOffsetA = 0;
    float panOffsetB = 0;
    float zoomA = 1;
    float zoomB = 1;
    quint32 invertColors = 0;   // dark appearance
    quint32 isDifferential = 0; // values are log2(O/E): diverging colour map
    quint32 isSingleMode = 0;
    float oeOverlayThreshold = 3.5f;
    float oeOverlayThresholdSoft = 0.5f;
    float flipProgressA = 0; // 0: not flipping; in (0, 1): progress of the flip
    float flipProgressB = 0;
    quint32 wasReverseA = 0; // orientation before the running flip
    quint32 wasReverseB = 0;
    float chromStartColA = 0; // col_n of region A's chromosome start; 0 or less: not in view
    float chromEndColB = 1;   // col_n of region B's chromosome end; 1 or more: not in view
};

static_assert(sizeof(MultiRegionUniforms) == 84);
static_assert(offsetof(MultiRegionUniforms, chromEndColB) == 80);
