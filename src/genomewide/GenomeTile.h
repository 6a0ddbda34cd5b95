#pragma once
// The genome data service's genome-wide replies: the genome tile (a bin layout
// of whole chromosomes, its row sums and, when asked for, the whole matrix) and
// one point-of-interest row. Keys are read as written.

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// One chromosome's run of bins in a genome-wide layout.
struct ChromBinInfo {
    QString chrom;
    qint64 startBin = 0;
    qint64 nBins = 0;

    static ChromBinInfo fromJson(const json::Value &v);
    QJsonValue toJson() const;
    friend bool operator==(const ChromBinInfo &, const ChromBinInfo &) = default;
};

struct GenomeTileResponse {
    qint64 nBins = 0;
    qint64 resolution = 0; // as the service used it
    std::vector<ChromBinInfo> chromosomes;
    QString rowSums; // base64 float32, nBins values
    std::optional<QString> matrix; // base64 float32, nBins × nBins, row-major

    static GenomeTileResponse fromJson(const json::Value &v);
    QJsonValue toJson() const;
};

struct PoiRowResponse {
    qint64 nBins = 0;
    qint64 bin = 0;
    QString row; // base64 float32

    static PoiRowResponse fromJson(const json::Value &v);
    QJsonValue toJson() const;
};

// The GRCh38 primary chromosome lengths in base pairs.
const std::map<QString, qint64> &grch38ChromosomeLengths();
// "chr1" to "chr22", "chrX", "chrY".
const QStringList &primaryChromosomeNames();
