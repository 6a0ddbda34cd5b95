#pragma once
// The texts of the contact map's two badges: the contact under the pointer
// (its loci, their distance and the cell's value) and the point of interest.
// Pure functions of what the map shows.

#include "viewer/map/ContactMapLayout.h"
#include "viewer/model/ViewerTypes.h"

#include <QString>

#include <optional>

namespace contactmap {

// Digits grouped by three with "," whatever the locale: 1,234,567.
QString formatPosition(qint64 value);
// The absolute distance: "2.0 Mb", "12.5 kb", "640 bp" (and Gb from 10^9).
QString formatDistance(qint64 distance);
// "—" when not finite, the digits of an integral value, else two decimals.
QString formatValue(double value);
// Balanced and O/E values, far below 1 as often as not: "—" when not finite,
// else three significant digits ("0.00123", "-0.500", "12.3", "456"; below
// 0.001 as "4.56e-05").
QString formatNormalizedValue(double value);

// What the readout reads besides the point: the loaded tiles and windows.
struct ReadoutInput {
    bool singleMode = true;
    Pads pads;
    ShownGeometry shown;
    const std::optional<ContactTile> *tileAA = nullptr;
    const std::optional<ContactTile> *tileAB = nullptr;
    const std::optional<ContactTile> *tileBB = nullptr;
    std::optional<RegionSpec> loadedA;
    std::optional<RegionSpec> loadedB;
    bool loadedOeMode = false;
    // Balanced tiles; they and O/E tiles read with three significant digits.
    bool loadedBalanced = false;
};

// The hover text at a normalised point, lines joined with "\n"; nothing off
// the data, and nothing when a tile needed is missing or incomplete.
std::optional<QString> hoverInfoText(MatrixPoint point, const ReadoutInput &in);

// "POI: chr3:12,345,678" for the point of interest in region A (else B), or
// the empty text without one.
QString poiInfoText(std::optional<double> poiRegionAFrac, std::optional<double> poiRegionBFrac,
                    const RegionSpec &regionA, const RegionSpec &regionB);

} // namespace contactmap
