#pragma once
// The ideogram grid's picture kept in layers, so that a frame of the hover
// fade or of a label's colour easing repaints without stroking every SV
// again: the cells' bands, outlines and centromeres in one layer, with their
// profiles and veil over a copy of it in another (new rows draw only those);
// the SVs (the brackets, then the routed lines) at rest in another;
// and, while a hover shows, the SVs dimmed with the hovered ones emphasised
// over them. A fade frame mixes the rest and the hovered layers by the fade
// level. Each layer is drawn again only when what it shows changes. With
// many SVs the owner has their layers drawn on a worker (SvLayersJob) and
// the grid shows the ones it had, or none, until they are in.

#include "genomewide/views/IdeogramChromCell.h"
#include "genomewide/views/IdeogramOverlay.h"

#include "core/Async.h"

#include <QImage>
#include <QSize>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class QPainter;

namespace ideogram {

// Everything the cells' canvases and the SVs show on one paint.
struct GridPicture {
    QSize size; // the grid's, in its coordinates
    std::array<QRectF, 24> canvases;
    std::array<CellInput, 24> cells;
    OverlayInput overlay;
    // Raised by the owner whenever something the inputs point to changes:
    // bandsVersion for the bands and sizes, rowsVersion for the profiles'
    // and the veil's rows, svsVersion for the SV lists, their routes and
    // annotations.
    quint64 bandsVersion = 0;
    quint64 rowsVersion = 0;
    quint64 svsVersion = 0;
};

// The SVs of a picture at rest and dimmed, drawn on any thread from copies
// of what they are drawn from: the owner may change or drop its own inputs
// meanwhile. The calls the SV pointers lead to are kept alive, unchanged.
class SvLayersJob {
public:
    SvLayersJob(const GridPicture &g, qreal dpr, std::shared_ptr<const void> calls);
    SvLayersJob(const SvLayersJob &) = delete;
    SvLayersJob &operator=(const SvLayersJob &) = delete;

    // The layers' key of the owner's picture.
    quint64 key() const { return m_key; }
    struct Images {
        QImage rest, dimmed;
    };
    // Draws the layer at rest, then the dimmed one, on one thread of Qt's
    // pool, queued behind the window's own paint work there; none once
    // abandoned.
    Images draw() const;
    // Draws job's layers on a worker, in turn with the other jobs: one draws
    // at a time however many are on their way, in the order started.
    // Cancelling token resumes the caller at once with core::Cancelled.
    static QCoro::Task<Images> drawInTurn(std::shared_ptr<const SvLayersJob> job, core::CancelToken token);
    // The owner wants these layers no more (newer SVs or places, the view
    // gone): a draw not begun draws nothing, one waiting for its turn or
    // under way stops within an SV or a cell's brackets.
    void abandon() const { m_abandoned.store(true); }
    // How many jobs are drawing now (for tests).
    static int drawing() { return s_drawing.load(); }

private:
    static inline std::atomic<int> s_drawing = 0;
    mutable std::atomic<bool> m_abandoned = false;
    QSize m_pixels;
    qreal m_dpr;
    quint64 m_key;
    std::shared_ptr<const void> m_calls;
    std::vector<const SvCall *> m_inter, m_intra;
    OverlayGeometry m_geometry;
    ChromFrames m_frames;
    ChromSizes m_sizes;
    Cytoband::Table m_bands;
    SVAnnotations m_annotations;
    std::array<SVAnnotations, 24> m_cellAnnotations;
    GridPicture m_g; // points into the members above
};

class GridLayers {
public:
    GridLayers() = default;
    GridLayers(const GridLayers &) = delete;
    GridLayers &operator=(const GridLayers &) = delete;
    ~GridLayers();

    // Paints the canvases and the SVs (without the hover labels) as the
    // direct paint would, from the layers where the painter maps the grid to
    // whole device pixels; directly otherwise. With svsFromJob the SVs at
    // rest are not drawn here: the layer held is shown (the previous picture,
    // or none at another size) and svsWanted() says which one is missing.
    void paint(QPainter &p, const GridPicture &g, bool svsFromJob = false);
    void clear();

    // The SV layers' key for a picture at a device pixel ratio.
    static quint64 svsKey(const GridPicture &g, qreal dpr);
    // The key of the SV layers the last paint lacked; none once they are in.
    std::optional<quint64> svsWanted() const { return m_svsWanted; }
    bool holdsSvs(quint64 key) const { return m_rest.key == key; }
    // SV layers drawn by a job: shown from the next paint on.
    void installSvs(quint64 key, SvLayersJob::Images images);

    // How often each layer has been drawn (for tests); installed counts the
    // jobs' layers put in.
    struct Renders {
        int bands = 0, cells = 0, rest = 0, dimmed = 0, hovered = 0, installed = 0;
    };
    const Renders &renders() const { return m_renders; }
    // How many layer images were made afresh rather than taken from a gone
    // grid (for tests).
    int freshImages() const { return m_freshImages.load(); }

private:
    struct Layer {
        std::optional<quint64> key;
        QImage image;
    };
    QImage &begin(Layer &layer, QSize pixels, qreal dpr);
    QImage &copyInto(Layer &layer, const QImage &from);
    // Gives the layer pixels of that size, from a gone grid if one left them.
    void takeSpare(Layer &layer, QSize pixels);

    Layer m_bands, m_cells, m_rest, m_dimmed, m_hovered;
    QImage m_mixed;
    std::optional<quint64> m_svsWanted;
    Renders m_renders;
    std::atomic<int> m_freshImages = 0; // the paint's chains make them apiece
};

} // namespace ideogram
