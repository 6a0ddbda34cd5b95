#pragma once
// The ideogram's SV overlay over its grid: the inter-chromosomal SVs as
// routed lines with the hovered one's breakpoint and display labels, the
// hover labels of an intra-chromosomal SV, and the hit test that finds an SV
// line or a chromosome position under the pointer. The routes and brackets
// are worked out once per change of the lanes, not per pointer move.

#include "genomewide/views/IdeogramLanes.h"

#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"

#include <QColor>

#include <atomic>
#include <optional>
#include <vector>

class QPainter;

namespace ideogram {

// What the pointer is over on the ideogram.
struct HoverState {
    enum class Kind { none, chromosome, svLine };
    Kind kind = Kind::none;
    QString chrom;
    qint64 position = 0;
    std::optional<QString> cytoband;
    QUuid svID;

    static HoverState chromosome(QString chrom, qint64 position, std::optional<QString> band)
    {
        return {Kind::chromosome, std::move(chrom), position, std::move(band), {}};
    }
    static HoverState svLine(QUuid id) { return {Kind::svLine, {}, 0, std::nullopt, id}; }
    bool isNone() const { return kind == Kind::none; }
    friend bool operator==(const HoverState &, const HoverState &) = default;
};

// The overlay's geometry for one set of SVs, frames and sizes.
struct OverlayGeometry {
    std::vector<std::optional<std::vector<QPointF>>> routes; // per inter SV, without stubs
    struct Bracket {
        double x = 0, yLo = 0, yHi = 0;
    };
    std::vector<std::optional<Bracket>> brackets; // per intra SV

    static OverlayGeometry make(const std::vector<const SvCall *> &inter, const std::vector<const SvCall *> &intra,
                                const ChromFrames &frames, const CachedLanes &lanes, const ChromSizes &sizes);
};

// Distance from p to the segment a–b.
double segmentDistance(QPointF p, QPointF a, QPointF b);

// SVs within 3 px (a strictly nearer one replaces, intra-chromosomal ones
// first), then the chromosome whose frame holds p (bottom and right edges
// exclusive), else none.
HoverState overlayHoverTarget(QPointF p, const ChromFrames &frames, const std::vector<const SvCall *> &inter,
                              const std::vector<const SvCall *> &intra, const OverlayGeometry &geometry,
                              const ChromSizes &sizes, const Cytoband::Table &bands);

struct OverlayInput {
    const std::vector<const SvCall *> *inter = nullptr;
    const std::vector<const SvCall *> *intra = nullptr;
    const OverlayGeometry *geometry = nullptr;
    const ChromFrames *frames = nullptr;
    const ChromSizes *sizes = nullptr;
    const Cytoband::Table *bands = nullptr;
    const SVAnnotations *annotations = nullptr;
    HoverState displayed;
    // A hover is on but highlights none of the lines (the dimmed layer).
    bool dimAll = false;
    // Just the lines the hover highlights.
    bool emphasisedOnly = false;
    // The hovered line's labels drawn right after it.
    bool withLabels = true;
    double hoverFade = 0;
    std::optional<QPointF> hoverCursor;
    QColor window = Qt::white;
    // Set from another thread: the lines not yet drawn are left out.
    const std::atomic<bool> *stop = nullptr;
};

void drawRoutedSvLines(QPainter &p, const OverlayInput &in);
// The hovered inter-chromosomal SV's breakpoint and display labels.
void drawInterSvHoverLabels(QPainter &p, const OverlayInput &in);
void drawIntraSvHoverLabels(QPainter &p, const OverlayInput &in);

// "22q11.23": the name without a leading "chr" and the band holding bp.
QString breakpointLabel(const QString &chrom, qint64 bp, const Cytoband::Table &bands);

} // namespace ideogram
