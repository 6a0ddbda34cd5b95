#pragma once
// One region's strip of the cytoband and gene track: the chromosome cartoon
// with its bands and centromere, the gene models inside the expanded box, the
// guide and point-of-interest lines, and the gene label rectangles that taps
// and presses hit. A plain painter: the area sets its inputs and keeps it.

#include "dataservice/Cytoband.h"
#include "dataservice/TrackRecords.h"
#include "viewer/model/ViewerTypes.h"
#include "viewer/tracks/TrackLayout.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace tracks {

// A tap and press target of one gene label.
struct GeneHitRect {
    QString name;
    QString transcriptId;
    QRectF hitRect;
    QRectF labelRect;
};

// One piece of the chromosome cartoon, in base pairs.
struct ChromosomeSegment {
    enum class Kind { arm, pArm, centromere, qArm };
    qint64 start = 0;
    qint64 end = 0;
    Kind kind = Kind::arm;

    friend bool operator==(const ChromosomeSegment &, const ChromosomeSegment &) = default;
};

// An exon number under a detailed gene model.
struct ExonLabel {
    double mid = 0; // centre of the exon on screen
    QString text;
};

// How the intron between two exons shows the downstream exon's phase.
struct IntronMark {
    enum class Style { dashed, single, double_, triple };
    double left = 0;
    double right = 0;
    Style style = Style::single;
};

// A transcript placed in a gene row (0, 1 or 2).
struct PlacedTranscript {
    const GenomicTranscript *transcript = nullptr;
    int row = 0;
};

// The colours of one drawing, resolved from the palette painted with.
struct TrackColors {
    QColor navy;       // forward region, right-pointing genes, guides
    QColor orange;     // reversed region, left-pointing genes, POI
    QColor background; // the window background
    QColor lavender;
    QColor purple;
};

// What the strip's height makes of the box: t, the box's top and height.
struct CytobandLayout {
    double t = 0;
    double bandH = 12;
    double top = 2;
    static CytobandLayout forHeight(double h);
};

class CytobandRegionTrack {
public:
    static constexpr double highlightZoneFrac = 0.05;

    // --- inputs, set by the area ---
    RegionSpec region;
    QList<Cytoband> bands;
    std::vector<qint64> guideBps;
    double padFrac = 0;
    bool padLeft = true;
    std::optional<qint64> loadedExtentStartBp;
    std::optional<qint64> loadedExtentEndBp;
    std::optional<double> poiFrac;
    double viewWidth = 0; // for hover and pan fractions
    bool skipExons = false;
    bool isDarkMode = false;
    std::optional<QString> pressedGeneName;

    // The region's transcripts; only those with a coding sequence of at least
    // 500 bp are kept, in list order: the others are neither drawn nor hit.
    void setGenes(const std::vector<GenomicTranscript> &transcripts);
    const std::vector<GenomicTranscript> &codingTranscripts() const { return m_coding; }

    // --- mapping ---
    StripMapping mapping() const { return StripMapping{region, padFrac, padLeft}; }
    qint64 span() const { return region.endBp - region.startBp; }
    double xPosition(qint64 bp, double width) const { return mapping().xPosition(bp, width); }
    std::optional<qint64> poiBp() const { return mapping().bpAt(poiFrac); }
    // Whether the screen-left and screen-right ends of [startBp, endBp] lie in
    // the loaded extent (the region itself before any load).
    std::pair<bool, bool> loadedEndFlags(qint64 startBp, qint64 endBp) const;
    // The pointer's fraction of the data width, absent outside [0, 1].
    std::optional<double> hoverFraction(double x) const { return mapping().hoverFraction(x, viewWidth); }

    // --- chromosome ---
    static std::vector<ChromosomeSegment> chromosomeSegments(const QList<Cytoband> &bands);
    static QPainterPath capsulePath(const QRectF &rect, bool capLeft, bool capRight, double radius);
    // Which screen ends of a segment are rounded: the loaded ends of an arm,
    // never the end at the centromere, never the centromere.
    std::pair<bool, bool> segmentCaps(const ChromosomeSegment &segment) const;
    QColor bandLabelColor(double shade) const;

    // --- genes ---
    std::vector<qint64> allGuides() const;
    qint64 zoneBp() const;
    QSet<QString> highlightedTranscriptIds(const std::vector<qint64> &guides) const;
    // Coding transcripts in start order with their rows; those that fit no
    // row are left out.
    std::vector<PlacedTranscript> packGeneRows(double width) const;
    double geneEmphasis(const GenomicTranscript &t, const std::vector<qint64> &guides,
                        const QSet<QString> &highlighted) const;
    // The numbers of the visible exons in transcription order, by screen
    // position (a minus-strand gene counts from its last exon; malformed
    // exons count but get no number).
    std::vector<ExonLabel> exonLabels(const GenomicTranscript &t, double w) const;
    // The introns wide enough to show a phase, with the phase of the exon
    // downstream in transcription order.
    std::vector<IntronMark> intronMarks(const GenomicTranscript &t, double w) const;
    // The label rectangles for a strip of that size, estimated from character
    // counts so that no text is measured.
    std::vector<GeneHitRect> computeGeneHitRects(QSizeF size) const;
    // The last entry whose hit rectangle holds the point.
    static const GeneHitRect *hitTest(const std::vector<GeneHitRect> &rects, QPointF point);

    // Draws the strip into [0, size] of the painter.
    void draw(QPainter &p, QSizeF size, const TrackColors &colors) const;

    // Fonts of the strip, by the region's span.
    static QFont monoFont(double pixelSize, bool bold = false);

private:
    void drawChromosome(QPainter &p, double w, const CytobandLayout &lay, const TrackColors &colors,
                        bool hasGuides, const QSet<QString> &guideBandNames, const QColor &regionColor) const;
    void drawGenes(QPainter &p, double w, const CytobandLayout &lay, const TrackColors &colors,
                   const std::vector<qint64> &guides) const;
    void addExonRects(qint64 es, qint64 ee, const GenomicTranscript &t, double w, double y, double hU, double hC,
                      QVector<QRectF> &utr, QVector<QRectF> &cds) const;
    void drawBandNames(QPainter &p, double w, const CytobandLayout &lay, bool hasGuides,
                       const QSet<QString> &guideBandNames) const;

    std::vector<GenomicTranscript> m_coding;
};

} // namespace tracks
