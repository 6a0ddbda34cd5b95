#pragma once
// The drawn layers of the linkage map's canvas, in the renderer's order:
// matrix pictures (with their cross-fade) and chromosome boundaries, block
// highlight, SV marks with the hovered mark's label, the "Avg Link" frame and
// profile (with the virtual-4C profile of the point of interest), the
// chromosome strip with its bands, the separators and the point-of-interest
// marker. Free functions over a QPainter and the frame's layout, so that tests
// and benchmarks paint into a QImage.

#include "genomewide/views/LinkageCanvasLayout.h"

#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"
#include "dataservice/SvCall.h"

#include <QColor>
#include <QImage>
#include <QLineF>

#include <map>
#include <vector>

class QPainter;

// One SV call as the canvas draws it; built once per change of the calls.
struct LinkageSvEntry {
    const SvCall *call = nullptr;
    LinkageSvMark mark;
    QColor color;
    bool hidden = false;    // hidden by curation: a cross
    bool annotated = false;
};

// Everything the layers read, besides the layout.
struct LinkageLayerInput {
    const ChromLookup *matrix = nullptr;           // the matrix layout
    qint64 matrixResolution = 0;
    const std::vector<float> *rowSums = nullptr;
    const std::vector<float> *poiRow = nullptr;
    const std::map<QString, qint64> *chromSizes = nullptr;
    const Cytoband::Table *cytobands = nullptr;
    const std::vector<LinkageSvEntry> *svs = nullptr;
    const SVAnnotations *annotations = nullptr;
    LinkageHoverState hover;
    LinkageHoverState displayed;
    double hoverFade = 0;
    bool hideSVs = false;
    bool dark = false;
    bool linear = true;
    double canvasWidth = 0;
    // Read from the palette at paint time.
    QColor window = Qt::white;
    QColor label = Qt::black;
    QColor secondary = Qt::gray;
    QColor navy = QColor(13, 54, 81);
    // The matrix pictures and the cross-fade progress.
    const QImage *previousImage = nullptr;
    const QImage *currentImage = nullptr;
    double fadeProgress = 1;
};

// The chromosomes the hover emphasises (at most two).
struct EmphasizedChromosomes {
    QString a, b;
    bool contains(const QString &name) const { return !name.isEmpty() && (name == a || name == b); }
};
EmphasizedChromosomes emphasizedChromosomes(const LinkageHoverState &hover, const std::vector<LinkageSvEntry> *svs);

// The outline of a block of the matrix, (chromA, chromA) a diagonal triangle;
// empty when a chromosome is not in the matrix layout.
QPainterPath linkageBlockPath(const QString &chromA, const QString &chromB, const LinkageCanvasLayout &layout,
                              const ChromLookup &matrix);

// The whole frame, every layer in order.
void paintLinkageCanvas(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);

void drawMatrixImages(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawChromosomeBoundaries(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
// The boundaries are strokes drawn one after another: a line in the window
// colour on each side of every chromosome start, in this order, then the
// triangle's outline. Each stroke stays within its line's or the triangle's
// bounds widened by 2 px.
std::vector<QLineF> chromosomeBoundaryLines(const LinkageCanvasLayout &layout);
void drawChromosomeBoundaryLine(QPainter &p, const QLineF &line, const LinkageLayerInput &in);
void drawTriangleOutline(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawBlockHighlight(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawSvMarks(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawAvgLinkFrame(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawAvgLinkProfile(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawChromosomeStrip(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
// The strip's two parts alone: the pills with their bands, the labels above.
void drawChromosomePills(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawChromosomeLabels(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawChromosomeSeparators(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
void drawPoiMarker(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
