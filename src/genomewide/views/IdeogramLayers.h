#pragma once
// The ideogram grid's picture kept in layers, so that a frame of the hover
// fade or of a label's colour easing repaints without stroking every SV
// again: the cells' bands, outlines and centromeres in one layer, with their
// profiles and veil over a copy of it in another (new rows draw only those);
// the SVs (the brackets, then the routed lines) at rest in another;
// and, while a hover shows, the SVs dimmed with the hovered ones emphasised
// over them. A fade frame mixes the rest and the hovered layers by the fade
// level. Each layer is drawn again only when what it shows changes.

#include "genomewide/views/IdeogramChromCell.h"
#include "genomewide/views/IdeogramOverlay.h"

#include <QImage>
#include <QSize>

#include <array>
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

class GridLayers {
public:
    // Paints the canvases and the SVs (without the hover labels) as the
    // direct paint would, from the layers where the painter maps the grid to
    // whole device pixels; directly otherwise.
    void paint(QPainter &p, const GridPicture &g);
    void clear();

    // How often each layer has been drawn (for tests).
    struct Renders {
        int bands = 0, cells = 0, rest = 0, dimmed = 0, hovered = 0;
    };
    const Renders &renders() const { return m_renders; }

private:
    struct Layer {
        std::optional<quint64> key;
        QImage image;
    };
    QImage &begin(Layer &layer, QSize pixels, qreal dpr);
    static QImage &copyInto(Layer &layer, const QImage &from);

    Layer m_bands, m_cells, m_rest, m_dimmed, m_hovered;
    QImage m_mixed;
    Renders m_renders;
};

} // namespace ideogram
