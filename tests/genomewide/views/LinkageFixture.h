#pragma once
// Small hand-made genome-wide layouts and matrices for the linkage map's
// tests: chr1, chr2 and chr3 of 10, 6 and 4 bins at 1 kb.

#include "genomewide/IdeogramViewModel.h"
#include "genomewide/views/LinkageCanvasLayout.h"

#include <functional>

inline std::vector<ChromBinInfo> smallLayout()
{
    return {{"chr1", 0, 10}, {"chr2", 10, 6}, {"chr3", 16, 4}};
}

// Installs an n = 20 matrix of value(i, j) (row sums of 1) on ivm.
inline void installSmallMatrix(IdeogramViewModel &ivm, std::function<float(qint64, qint64)> value)
{
    IdeogramViewModel::MatrixPayload p;
    p.nBins = 20;
    p.resolution = 1000;
    p.chromosomes = smallLayout();
    p.matrix.resize(400);
    for (qint64 i = 0; i < 20; ++i)
        for (qint64 j = 0; j < 20; ++j)
            p.matrix[size_t(i * 20 + j)] = value(i, j);
    p.rowSums.assign(20, 1.0f);
    ivm.applyMatrixPayload(std::move(p));
}
