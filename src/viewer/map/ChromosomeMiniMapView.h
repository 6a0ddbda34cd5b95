#pragma once
// A passive overview beside the viewer's controls: a cartoon of region A's
// chromosome (and B's below it in two-region mode) with its bands, the viewed
// part, the centromere, a label, the point of interest and, between A and B,
// a connector of the loci under the map's guide cursor. Takes no input.

#include "dataservice/Cytoband.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <utility>

namespace minimap {

struct Config {
    double panelWidth = 190;
    double cartoonH = 11;
    double labelAreaW = 58;
    double rowGap = 10;
    double overrun = 2;
    double labelReservedW = 58;
    double labelChromGap = 4;

    double avail() const { return panelWidth - labelAreaW - 5; }
};

double miniMapHeight(bool single, const Config &c);
// The connector's pads: the shorter region's blank share of its half.
std::pair<double, double> padFractions(bool single, const RegionSpec &a, const RegionSpec &b);
// chr1's length, else the longest, else 1.
double referenceLength(const ChromSizes &sizes);
std::optional<qint64> lengthOf(const ChromSizes &sizes, const QString &chrom);
// Right-aligned at one scale; empty without a known length.
QRectF cartoonRect(std::optional<qint64> length, double reference, double y, const Config &c);
std::optional<qint64> centromerePosition(const QList<Cytoband> &bands);
// Both cartoons placed so that their centromeres share one x.
std::optional<std::pair<QRectF, QRectF>> centromereAlignedRects(qint64 cA, qint64 sA, qint64 cB, qint64 sB,
                                                                double reference, double yA, double yB,
                                                                const Config &c);
// The x range of the viewed part, reaching an end within 1 % of it; none when empty.
std::optional<std::pair<double, double>> viewedRange(const QRectF &rect, const RegionSpec &region, qint64 length);
// The x of the connector's ends in A's and B's cartoons.
std::pair<double, double> bridgeXs(const QRectF &rectA, const QRectF &rectB, const RegionSpec &a, const RegionSpec &b,
                                   qint64 lengthA, qint64 lengthB, const std::optional<GuidePositions> &guides,
                                   std::pair<double, double> pads);

} // namespace minimap

class ChromosomeMiniMapView final : public QWidget {
    Q_OBJECT
public:
    explicit ChromosomeMiniMapView(MultiRegionViewModel *viewModel, QWidget *parent = nullptr,
                                   minimap::Config config = {});

    const minimap::Config &config() const { return m_config; }
    // The cartoons' rectangles as drawn (B empty in single mode).
    std::pair<QRectF, QRectF> cartoonRects() const;
    // The labels' left edge.
    double labelX() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    QPointer<MultiRegionViewModel> m_viewModel;
    minimap::Config m_config;
};
