#pragma once
// The short cytogenetic notation (in the style of ISCN) of an SV display row:
// the kind of rearrangement, the chromosomes and the bands of the breakends,
// such as del(7)(q21.1q31.2) or t(9;22)(q34.12;q11.23). Shown only.

#include "dashboard/VariantRowHelpers.h"
#include "dataservice/Cytoband.h"
#include "samples/AnyCodable.h"

// The sort index of a chromosome name: after a leading lower-case "chr", 1 to
// 22 as they stand (a strict decimal reading), "X" 23, "Y" 24, anything else 100.
int chromosomeOrder(QStringView name);

// The two breakends of an SV display row as its notation and its
// Breakpoints column read them: the chromosome ("" when absent), the strand
// ("+" when absent) and the position, the end column on "+" and the start
// column otherwise (cellPosition: unknown when out of range).
// With them the SV type ("SVTYPE", else "svtype"), as it stands.
struct SvBreakends {
    QString chrom1, strand1, chrom2, strand2;
    std::optional<qint64> position1 = 0, position2 = 0;
    QString svType;
};
SvBreakends svBreakends(const TableRow &row);

// The notation of one SV display row against the band tables (keyed by the
// chromosome names as the tables spell them).
QString iscnText(const TableRow &row, const Cytoband::Table &bands);
