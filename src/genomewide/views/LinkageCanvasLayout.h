#pragma once
// The geometry of the linkage map's canvas: the matrix triangle standing on
// its base line, and under it the label band, the chromosome strip and the
// "Avg Link" track. One layout is made per paint and per pointer event and
// handed unchanged to every layer and to the hit test. Also the hover state
// and the hit test itself, pure so that tests and benchmarks use them alone.

#include "genomewide/GenomeTile.h"

#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <map>
#include <vector>

// What the pointer is over on the linkage map.
struct LinkageHoverState {
    enum class Kind { none, chrom, block, sv };
    Kind kind = Kind::none;
    QString chromA;       // chrom: the chromosome; block: the row bin's
    QString chromB;       // block: the column bin's
    qint64 position = 0;  // chrom: base pairs from the chromosome's start
    QUuid id;             // sv: the call's id

    static LinkageHoverState chrom(QString name, qint64 position) { return {Kind::chrom, std::move(name), {}, position, {}}; }
    static LinkageHoverState block(QString a, QString b) { return {Kind::block, std::move(a), std::move(b), 0, {}}; }
    static LinkageHoverState sv(QUuid id) { return {Kind::sv, {}, {}, 0, id}; }
    bool isNone() const { return kind == Kind::none; }
    friend bool operator==(const LinkageHoverState &, const LinkageHoverState &) = default;
};

// The lookups of one bin layout, built once: the first entry of a name, and
// the first entry holding a bin.
class ChromLookup {
public:
    ChromLookup() = default;
    explicit ChromLookup(std::vector<ChromBinInfo> entries);

    const std::vector<ChromBinInfo> &entries() const { return m_entries; }
    const ChromBinInfo *byName(const QString &name) const;
    const ChromBinInfo *atBin(qint64 bin) const;

private:
    std::vector<ChromBinInfo> m_entries;
    QHash<QString, int> m_firstByName;
    std::vector<int> m_entryAtBin; // empty: scan the entries
};

struct LinkageCanvasLayout {
    static constexpr double defaultContainerWidth = 800;

    double matrixW = 200;
    double triH = 100;
    double topPad = 12;
    double trackGap = 5;
    double labelTopGap = 2;
    double avgTrackH = 36;
    double chromStripH = 12;
    double labelBandH = 14;
    double sidePad = 14;
    qint64 totalBins = 0;
    std::vector<ChromBinInfo> chromBins;
    bool hasMatrix = false;

    static constexpr double bottomPad = 12;

    // The geometry for a container width (the triangle at least 200 wide).
    static LinkageCanvasLayout make(double containerWidth, std::vector<ChromBinInfo> chromBins, qint64 totalBins,
                                    bool hasMatrix);
    // 93 + the triangle's height: the canvas height under the header.
    static double canvasHeight(double containerWidth);

    double baseY() const { return topPad + triH; }
    // Bin width along the base; 0 without bins.
    double cell() const { return totalBins >= 1 ? matrixW / double(totalBins) : 0; }
    double stripTop() const { return baseY() + labelTopGap + labelBandH; }
    double trackTop() const { return stripTop() + chromStripH + trackGap; }
    double trackBottom() const { return trackTop() + avgTrackH; }
    double height() const { return trackBottom() + bottomPad; }
    // The matrix point of row bin i and column bin j.
    QPointF matrixPoint(double i, double j) const
    {
        const double c = cell();
        return {sidePad + c * (i + j) / 2, baseY() - c * (j - i) / 2};
    }
    QPainterPath trianglePath() const;
};

// The layout along the base when no matrix layout is held: sizes (else the
// GRCh38 lengths) at 5 Mb per bin.
std::vector<ChromBinInfo> fallbackLinkageLayout(const std::map<QString, qint64> &chromSizes);

// An SV call's place in the matrix: bins lo ≤ hi, or none (valid false) when
// a chromosome is not in the matrix layout.
struct LinkageSvMark {
    QUuid id;
    qint64 lo = 0;
    qint64 hi = 0;
    bool valid = false;
};
LinkageSvMark linkageSvMark(const QUuid &id, const QString &chrom1, qint64 bp1, const QString &chrom2, qint64 bp2,
                            const ChromLookup &matrix, qint64 resolution);

// What the hit test reads besides the layout.
struct LinkageHitInput {
    const ChromLookup *matrix = nullptr;        // the matrix layout (may be empty)
    qint64 matrixResolution = 0;
    bool hideSVs = false;
    const std::vector<LinkageSvMark> *marks = nullptr; // in the SV calls' order
};

// SV marks within 8 px (the earlier wins), then the strip and the track, then
// the triangle (its base line included), else none.
LinkageHoverState linkageHoverTarget(QPointF p, const LinkageCanvasLayout &layout, const LinkageHitInput &in);

// The matrix bin of a position, or -1.
qint64 linkagePoiBin(const ChromLookup &matrix, qint64 resolution, const QString &chrom, qint64 position);
