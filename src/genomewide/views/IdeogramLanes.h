#pragma once
// The ideogram's grid order and the routing of its SV lines: the 24
// chromosomes in eight columns and three rows, the channels in the gaps
// between the cells, the lane each inter-chromosomal SV takes in them, and
// each SV's orthogonal route from its first breakpoint to its second. Pure
// functions over the chromosome frames (the canvases' rectangles in the grid's
// coordinates) and a cache that keeps the lanes while nothing they depend on
// changes.

#include "dataservice/SvCall.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

namespace ideogram {

// "chr1" … "chr22", "chrX", "chrY": index i in column i mod 8, row i div 8.
const QStringList &gridOrder();
// The index of a name in the grid order; a name outside it counts as 0.
int gridIndex(const QString &name);
inline int gridColumn(const QString &name) { return gridIndex(name) % 8; }
inline int gridRow(const QString &name) { return gridIndex(name) / 8; }

using ChromFrames = QHash<QString, QRectF>;
using ChromSizes = std::map<QString, qint64>;

// The size the routes use: the handed-in size, else the GRCh38 length, else 1.
qint64 routeChromSize(const ChromSizes &sizes, const QString &chrom);
// Whether both breakpoints of an SV lie on their chromosomes, within 0 … the
// length where one is known (handed in, else GRCh38's): one past the end
// would hang below its chromosome. Logs each one left out, once.
bool breakpointsOnChromosomes(const SvCall &call, const ChromSizes &sizes);
// minY + height × (bp ÷ size) of a chromosome with a frame and a positive size.
std::optional<double> breakpointY(const ChromFrames &frames, const ChromSizes &sizes, const QString &chrom,
                                  qint64 bp);
// 45 px right of the canvas's left edge, just right of the chromosome body.
double anchorX(const QRectF &frame);

struct VChannel {
    double left, mid, right;
};
struct HChannel {
    double top, mid, bottom;
};
struct VLaneSrc {
    int lane = 0, n = 0;
    bool half = false;
};
struct VLaneDst {
    int lane = 0, n = 0;
};
struct HLane {
    int lane = 0, n = 0, hRow = 0;
    bool half = false;
};

struct CachedLanes {
    std::map<int, VChannel> vChannels; // right of grid column k
    std::map<int, HChannel> hChannels; // 0, 1 between rows, 2 below row 2
    QHash<QUuid, VLaneSrc> vLaneSrc;
    QHash<QUuid, VLaneDst> vLaneDst;
    QHash<QUuid, HLane> hLane;
};

enum class RouteKind { sameColumn, sameRow, down, up };
RouteKind routeKind(const SvCall &call);

// The first frame among grid indices k, k + 8 and k + 16.
std::optional<QRectF> columnFrame(const ChromFrames &frames, int k);
std::optional<HChannel> rowGapChannel(const ChromFrames &frames, int a);
std::optional<HChannel> bottomChannel(const ChromFrames &frames);

CachedLanes computeLanes(const std::vector<const SvCall *> &svs, const ChromFrames &frames, const ChromSizes &sizes);
// The SV's route (4 points within a column, else 6); none when a frame, a
// size, a channel or a lane it needs is missing.
std::optional<std::vector<QPointF>> routePoints(const SvCall &call, const ChromFrames &frames,
                                                const CachedLanes &lanes, const ChromSizes &sizes);

// Everything the lanes depend on, hashed: every SV's id, chromosomes and
// breakpoints in order, the frames to whole pixels, the sizes of the grid's
// chromosomes and the overlay's size.
quint64 lanesKey(const std::vector<const SvCall *> &svs, const ChromFrames &frames, const ChromSizes &sizes,
                 QSizeF overlaySize);

// The lanes held for one key; recomputed only when the key changes.
class LanesCache {
public:
    const CachedLanes &lanes(const std::vector<const SvCall *> &svs, QSizeF overlaySize, const ChromSizes &sizes,
                             const ChromFrames &frames);
    std::optional<quint64> key() const { return m_key; }
    int computations() const { return m_computations; }
    void clear()
    {
        m_key.reset();
        m_lanes.reset();
    }

private:
    std::optional<quint64> m_key;
    std::optional<CachedLanes> m_lanes;
    int m_computations = 0;
};

} // namespace ideogram
