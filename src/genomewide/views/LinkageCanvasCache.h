#pragma once
// The linkage map's frame painted from pictures kept between frames. Most of
// a frame stays the same from one to the next: the matrix turned on its side
// with the chromosome boundaries over it, the chromosome strip, the "Avg Link"
// track. Each is drawn once into a picture of its own rows of the canvas (in
// device pixels, over the window colour the canvas is filled with) and copied
// while its inputs stay the same; the SV marks, the block highlight, the
// labels above the strip and the point-of-interest marker are drawn on every
// frame, in the renderer's order. A cross-fade copies the pictures of both
// matrix images. Painters that are not a plain copy onto the device grid
// (rotated or scaled, a clip of their own, off the pixel grid) get the layers
// drawn straight away.

#include "genomewide/views/LinkageCanvasLayout.h"
#include "genomewide/views/LinkageLayers.h"

#include <QFont>
#include <QImage>

#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

class LinkageCanvasCache {
public:
    LinkageCanvasCache();
    ~LinkageCanvasCache();
    LinkageCanvasCache(const LinkageCanvasCache &) = delete;
    LinkageCanvasCache &operator=(const LinkageCanvasCache &) = delete;

    // The frame paintLinkageCanvas paints, onto a canvas filled with in.window.
    // The first frame of each layout is drawn straight away; the pictures are
    // made from the second on. The first picture of a layout or of its
    // colours also starts the cell map and the boundaries' record on a
    // worker, so the next image (a threshold step) finds them made.
    void paint(QPainter &p, const LinkageCanvasLayout &layout, const LinkageLayerInput &in);
    // Drops every picture.
    void clear();

    // How often each picture was drawn anew, and frames drawn straight away.
    struct Counts {
        int matrix = 0;    // of which from the cell map:
        int mapped = 0;
        int maps = 0;
        int boundaries = 0; // records of the boundaries' blends, of which
        int boundariesExact = 0; // matched the painter (else it draws them)
        int madeAhead = 0;  // maps and records made on a worker, taken together
        int strip = 0;
        int track = 0;
        int direct = 0;
    };
    const Counts &counts() const { return m_counts; }

    // What a picture depends on besides its own inputs: where it lies.
    struct Geometry {
        double matrixW = 0, triH = 0, topPad = 0, sidePad = 0, labelTopGap = 0, labelBandH = 0, chromStripH = 0,
               trackGap = 0, avgTrackH = 0, canvasWidth = 0, dpr = 1;
        qint64 totalBins = 0;
        std::vector<ChromBinInfo> chromBins;
        friend bool operator==(const Geometry &, const Geometry &) = default;
    };

private:
    struct Picture {
        QImage image;
        int x = 0, y = 0; // device pixels from the canvas's origin
    };
    struct MatrixPicture {
        Geometry geometry;
        qint64 imageKey = 0;
        QRgb window = 0, navy = 0;
        Picture picture;
        qint64 side = 0; // of the image drawn, 0 for none
    };
    struct StripKey {
        Geometry geometry;
        QRgb window = 0, navy = 0, secondary = 0;
        QString emphasizedA, emphasizedB;
        bool blockHover = false;
        std::map<QString, qint64> chromSizes;
        bool hasSizes = false;
        Cytoband::Table bands;
        size_t bandsPrint = 0;
        bool hasBands = false;
        QFont regular, bold;
    };
    struct TrackKey {
        Geometry geometry;
        QRgb window = 0, label = 0, navy = 0, orange = 0;
        bool linear = true;
        std::vector<quint32> rowSums, poiRow; // the floats' bits: a NaN equals itself
        bool hasRowSums = false, hasPoiRow = false;
        std::vector<ChromBinInfo> matrixEntries;
        bool hasMatrix = false;
        QFont font;
        friend bool operator==(const TrackKey &, const TrackKey &) = default;
    };

    // Where each device pixel of the matrix picture takes its grey from, as
    // the painter samples it (learnt by drawing pictures of coordinates the
    // same way): a new matrix image on the same layout is then filled in
    // without drawing the image, and the boundaries are blended over it.
    struct CellMap {
        Geometry geometry;
        qint64 n = 0;
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<int> first, last;  // per row, the covered columns [first, last)
        std::vector<quint32> cells;    // per covered pixel, row by row: its byte's offset in the image
    };

    // The chromosome boundaries over a cell map's picture: each stroke's own
    // premultiplied colour per pixel it touches on the covered pixels, blended
    // stroke after stroke as the painter blends them (so crossings round as
    // its do), and the final colour of the pixels around the triangle, whose
    // background never changes. Used only where blending it over a test
    // picture gave the painter's levels.
    struct BoundaryBlends {
        QRgb window = 0, navy = 0;
        bool exact = false;
        std::vector<std::pair<quint32, QRgb>> strokes, around; // pixel index, colour
    };

    // A cell map (unless one fits already) and the boundaries' record for
    // one layout and its colours, made on a worker; see Ahead in the .cpp.
    struct Ahead;

    // Null where the painter's sampling cannot be mapped.
    static std::shared_ptr<const CellMap> buildCellMap(const LinkageCanvasLayout &l, const LinkageLayerInput &in,
                                                       const Geometry &g, qint64 n);
    // exact is false where the record cannot stand in for the painter.
    static BoundaryBlends recordBoundaries(const CellMap &map, const LinkageCanvasLayout &l,
                                           const LinkageLayerInput &in);
    void keepMap(std::shared_ptr<const CellMap> map);
    void keepBoundaries(BoundaryBlends b);
    // Starts making what a mapped picture of this layout and these colours
    // lacks, unless that is under way already.
    void prepareAhead(const LinkageCanvasLayout &l, const LinkageLayerInput &in, const Geometry &g, qint64 n);
    // Takes what was made ahead for this layout and these colours once it is
    // there; with now, at once (waiting for a worker that is making it).
    void takeAhead(const Geometry &g, qint64 n, QRgb window, QRgb navy, bool now);
    // Over a picture's pixels; around: the pixels around the triangle too.
    // Only those of the pixel indices [from, to).
    static void blendBoundaries(QRgb *out, const BoundaryBlends &b, bool around, quint32 from = 0,
                                quint32 to = std::numeric_limits<quint32>::max());
    QImage mappedPicture(const QImage &image, const LinkageCanvasLayout &l, const LinkageLayerInput &in,
                         QImage spare, bool spareFits);
    const Picture &matrixPicture(const LinkageCanvasLayout &l, const LinkageLayerInput &in, const Geometry &g,
                                 const QImage *image);
    bool sameStrip(const StripKey &key) const;

    std::list<MatrixPicture> m_matrix; // the latest first
    std::shared_ptr<const CellMap> m_map;       // shared with a worker recording boundaries
    std::optional<BoundaryBlends> m_boundaries; // for m_map
    std::shared_ptr<Ahead> m_ahead;
    Geometry m_lastGeometry;
    std::optional<StripKey> m_stripKey;
    Picture m_strip;
    std::optional<TrackKey> m_trackKey;
    Picture m_track;
    Counts m_counts;
};
