#pragma once
// Corrected breakpoints written into an SV table row, so every reader of the
// row (the dashboard, the editor panel, the jump into the viewer) sees them.

#include "dataservice/SvAnnotation.h"
#include "samples/AnyCodable.h"

#include <optional>

// Without an override the row comes back unchanged. With one, "chrom1",
// "start1", "end1", "strand1" and the same four of the second end hold text
// values: positions in plain decimal, start and end of a breakend both its
// corrected position. Every other key is kept.
TableRow mergeBreakpointFields(TableRow row, const std::optional<SVCoordOverride> &coordOverride);
