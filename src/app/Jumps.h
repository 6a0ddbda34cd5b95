#pragma once
// The regions a jump from a variant into the viewer places: free functions so
// they can be checked without an application state.

#include "dataservice/SvCall.h"
#include "samples/AnyCodable.h"
#include "samples/SampleInfo.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/model/ViewerTypes.h"

#include <functional>
#include <optional>

namespace jumps {

inline constexpr qint64 svWindowMax = 5'000'000;
inline constexpr qint64 svWindowMin = 50'000;
inline constexpr qint64 cnvFlank = 1'000'000;
inline constexpr qint64 snvIndelFlank = 50;

struct Breakend {
    QString chrom;
    qint64 pos = 0;
    QString strand;
};

struct RegionPair {
    RegionSpec a;
    std::optional<RegionSpec> b;
    friend bool operator==(const RegionPair &, const RegionPair &) = default;
};

// Regions A and B beside two breakends so that they meet at the border
// between A and B: A turned on a "-" first strand, B turned on a "+" second
// strand; a window of 5 Mb, or half the distance (or the distance) clamped to
// 50 kb–5 Mb for a same-chromosome SV. Positions are kept within [0, size] and
// every region is non-empty when its chromosome is.
RegionPair svWindowRegions(const Breakend &e1, qint64 size1, const Breakend &e2, qint64 size2);

// The SV window of a table row; nothing when its first chromosome is not in
// sizes. Absent cells: chromosome 2 is chromosome 1, an end is its start, a
// strand is "+"; an absent second size is the first.
std::optional<RegionPair> svRowRegions(const TableRow &row, const ChromSizes &sizes);

// A position with a flank on each side, within [0, size].
RegionSpec flankedRegion(const QString &chrom, qint64 start, qint64 end, qint64 flank, qint64 size);

// The SV window of a call's breakpoints; nothing unless both chromosomes are
// in sizes.
std::optional<RegionPair> svCallRegions(const SvCall &call, const ChromSizes &sizes);

// The whole first chromosome as A and, when given, different and in sizes,
// the whole second as B; nothing when the first is not in sizes.
std::optional<RegionPair> chromosomePairRegions(const QString &chrom1, const std::optional<QString> &chrom2,
                                                const ChromSizes &sizes);

// What a focus jump places on the loaded map, or the message saying which
// chromosome the file lacks.
struct Placement {
    std::optional<RegionPair> regions;
    QString missing;
};
using Placer = std::function<Placement(const ChromSizes &)>;

inline const QString noMcoolMessage = QStringLiteral("No mcool file configured in sample_info.json");
inline const QString svChromosomeMissing = QStringLiteral("SV chromosome not found in loaded assembly");
QString chromosomeMissing(const QString &chrom);

// The record's contact-map path; nothing when absent or empty.
std::optional<QString> mcoolPath(const SampleInfo &info);

// A cell as the jumps read it: its text, and a strict decimal integer.
std::optional<QString> cellText(const TableRow &row, const QString &key);
std::optional<qint64> cellInt(const TableRow &row, const QString &key);

} // namespace jumps
