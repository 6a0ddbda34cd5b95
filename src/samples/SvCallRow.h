#pragma once
// The structural-variant call of one row of a sample's SV table: what the
// application state keeps for every row of an opened sample.

#include "dataservice/SvCall.h"
#include "samples/AnyCodable.h"

#include <optional>

// The call of the row at `index` (its source index); absent when "chrom1",
// "chrom2", "start1", "end1", "start2" or "end2" is missing. Texts are cell
// texts (an empty one counts as missing); a position is a JSON integer, a
// finite JSON double within 64 bits truncated toward zero, or a text holding a
// strict decimal integer ("1,500" is none). Missing strands are "+", a missing
// name is empty, "score" is its text read as a number, and every other column
// with a non-empty text goes into extra.
std::optional<SvCall> svCallFromRow(const TableRow &row, qint64 index);
