#pragma once
// The demo genome's synthetic contact model, shared by the demo routes that
// serve it (tiles, genome-wide tiles).

#include <QString>

#include <vector>

namespace backend::contactmodel {

struct ChromosomeInfo {
    QString name;
    qint64 size = 0;
};

// The 24 GRCh38 primary chromosomes, chr1 to chrY.
const std::vector<ChromosomeInfo> &chromosomes();

// Whole chromosome `cols` against whole chromosome `rows` (indices into
// chromosomes()) at resolution bp per bin: rows × cols values, row-major.
std::vector<float> wholeBlock(int cols, int rows, qint64 resolution, bool balanced);

// The expected contacts between two different chromosomes' bins.
float transLevel(qint64 resolution, bool balanced);

} // namespace backend::contactmodel
