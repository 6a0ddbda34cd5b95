#pragma once
// One chromosome of the ideogram: its canvas (63 px wide, as tall as the
// chromosome is long against chr1) with the body, its cytobands, arm outlines
// and centromere; left of the body the average-linkage profile and the
// point-of-interest profile; over the body the point-of-interest veil; right
// of it the intra-chromosomal SVs as brackets. A paint function over its
// inputs: the cell keeps no state of its own.

#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"
#include "dataservice/SvCall.h"

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace ideogram {

constexpr double canvasWidth = 63;

// 160 × length ÷ chr1Len, or 16 when either is below 1.
double canvasHeight(qint64 length, qint64 chr1Len);
// The body inside a canvas of that height (x 28, width 11.25).
QRectF bodyRect(double canvasHeight);

// A polyline whose interior corners are rounded with quadratic curves.
QPainterPath roundedPolylinePath(const std::vector<QPointF> &points, double radius);

// The point-of-interest rows normalised: every value times scale gives the
// cells' rows; floor and ceil bound the POI profile, the veil bounds are the
// 84th and 99th percentiles of the scaled values' logs.
struct PoiNormalization {
    float scale = 1;
    float floor = 0;
    float ceil = 0;
    float floorVeil = 0;
    float ceilVeil = 0;
    friend bool operator==(const PoiNormalization &, const PoiNormalization &) = default;
};
PoiNormalization normalizePoi(const QHash<QString, std::vector<float>> &rows);

struct CellInput {
    QString chrom;
    qint64 length = 0; // L
    qint64 chr1Len = 0;
    const QList<Cytoband> *bands = nullptr;
    const std::vector<float> *avgLinkage = nullptr;
    float linkageMid = 0;
    bool linearScale = false;
    std::vector<const SvCall *> intraSVs;
    std::optional<QString> hoveredChrom;
    QUuid activeSVID;
    // A hover is on but emphasises none of the brackets (the dimmed layer).
    bool dimAll = false;
    double hoverFade = 0;
    const std::vector<float> *poi = nullptr; // scaled; none when absent
    PoiNormalization norm;
    qint64 poiResolution = 0;
    bool opacityByLinkage = false;
    const SVAnnotations *annotations = nullptr;
    QColor navy = QColor(13, 54, 81);
    QColor window = Qt::white;
};

// Paints the cell's canvas with its top-left corner at origin: the body
// (everything but the brackets), then the brackets.
void paintCellCanvas(QPainter &p, QPointF origin, const CellInput &in);
void paintCellBody(QPainter &p, QPointF origin, const CellInput &in);
// The body in two parts: the bands, arm outlines and centromere, which
// change only with the bands, the size and the colours; then over them the
// veil and the profiles, which change with the rows.
void paintCellStatic(QPainter &p, QPointF origin, const CellInput &in);
void paintCellProfiles(QPainter &p, QPointF origin, const CellInput &in);
// emphasisedOnly draws just the brackets the hover emphasises.
void paintCellBrackets(QPainter &p, QPointF origin, const CellInput &in, bool emphasisedOnly = false);

// The bracket's width and opacity for a hover fade.
struct BracketStyle {
    double width, opacity;
};
BracketStyle bracketStyle(bool annotated, bool hoverActive, bool emphasised, double fade);

} // namespace ideogram
