#pragma once
// The genome-wide ideogram of the open sample on its dashboard: the shared
// header band over a grid of the 24 chromosomes (eight columns, three rows),
// each cell with its bands, linkage profile, point-of-interest profile and
// veil and intra-chromosomal SV brackets, and over them the routed lines of
// the inter-chromosomal SVs. One grid widget lays out and paints the cells
// and the overlay and takes every pointer event. Hovering a chromosome asks
// the model for point-of-interest rows; a click opens an SV in the viewer.
// A new model from the application state starts the view afresh.

#include "genomewide/views/HoverFade.h"
#include "genomewide/views/IdeogramChromCell.h"
#include "genomewide/views/IdeogramLanes.h"
#include "genomewide/views/IdeogramLayers.h"
#include "genomewide/views/IdeogramOverlay.h"

#include "genomewide/IdeogramViewModel.h"

#include "core/Async.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class AppState;

namespace genomewide {
class GenomeWideHeader;
}

namespace ideogram {

// The cells' places in the grid's coordinates for a width.
struct GridLayout {
    double columnWidth = 10;
    double labelHeight = 0;
    std::array<QRectF, 24> labels;
    std::array<QRectF, 24> canvases;
    ChromFrames frames;
    double height = 0;
};
GridLayout gridLayout(double width, const std::array<double, 24> &canvasHeights, double labelHeight);

// chr1's length for the canvas heights: "chr1", else the largest size, else
// the GRCh38 chr1.
qint64 chr1Length(const ChromSizes &sizes);
// The mean of every average-linkage value (not clamped), raised to 0, then
// log1p unless linear; 0 without values.
float linkageMid(const QHash<QString, std::vector<float>> &avgLinkage, bool linear);

} // namespace ideogram

class KestrineIdeogramView final : public QWidget {
    Q_OBJECT
public:
    explicit KestrineIdeogramView(AppState *state, QWidget *parent = nullptr);
    ~KestrineIdeogramView() override;

    IdeogramViewModel *model() const { return m_ivm; }
    genomewide::GenomeWideHeader *header() const { return m_header; }
    QWidget *grid() const { return m_grid; }

    const ideogram::HoverState &hoverState() const { return m_hover.hover(); }
    const ideogram::HoverState &displayedHoverState() const { return m_hover.displayed(); }
    double hoverFade() const { return m_hover.fade(); }
    std::optional<qint64> lastPoiBin() const { return m_lastPoiBin; }
    std::optional<QPointF> hoverCursor() const { return m_hoverCursor; }
    const ideogram::PoiNormalization &poiNormalization() const { return m_norm; }
    const ideogram::LanesCache &lanesCache() const { return m_lanes; }
    const ideogram::GridLayers &layers() const { return m_layers; }
    // Whether the SVs' layers are being drawn on a worker.
    bool svLayersPending() const { return m_svLayersKey.has_value(); }
    // With this many SVs shown their layers are drawn on a worker.
    static constexpr size_t svLayersOffThreadFrom = 300;
    // What the layers paint for a layout (it points into this view).
    ideogram::GridPicture picture(const ideogram::GridLayout &layout);
    // The highlighted chromosomes (their labels are bold).
    QSet<QString> highlightedChromosomes() const;
    QString hoverLineText() const;

    // The grid's layout now, and the chromosome frames in its coordinates.
    ideogram::GridLayout gridLayout() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The only way the hover changes.
    void setHoverState(const ideogram::HoverState &state);
    // The pointer over the grid at p (grid coordinates), off it, a click.
    void hoverAt(QPointF p);
    void leaveGrid();
    void handleTap();

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void attachModel();
    void placeChildren();
    void refreshSvs();
    void refreshSvsLater();
    bool svLayersFromJob() const;
    // Has the SVs' layers for g drawn on a worker unless they are there or
    // on their way.
    void startSvLayers(const ideogram::GridPicture &g, qreal dpr);
    void startSvLayersLater();
    QCoro::Task<void> drawSvLayers(std::shared_ptr<const ideogram::SvLayersJob> job);
    // Cancels the SV layers' job and has it stop drawing.
    void dropSvLayersJob();
    void refreshSizes();
    void refreshPoi();
    void refreshLinkage();
    void refreshHeader();
    void refreshLabels();
    void updatePoi(const ideogram::HoverState &state);
    const ideogram::OverlayGeometry &overlayGeometry(const ideogram::GridLayout &layout);
    void paintGrid(QPainter &p);
    bool hideSVs() const;
    const SvCall *visibleCall(const QUuid &id) const;
    const Cytoband::Table &shownBands();
    template <class F> void later(F f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); }

    QPointer<AppState> m_state;
    QPointer<IdeogramViewModel> m_ivm;
    genomewide::GenomeWideHeader *m_header;
    QWidget *m_grid;

    genomewide::HoverStates<ideogram::HoverState> m_hover;
    std::optional<qint64> m_lastPoiBin;
    std::optional<QPointF> m_hoverCursor;

    // Worked out on a change, not per paint or pointer move. The visible
    // calls are the state's list, shared, not a copy.
    std::shared_ptr<const std::vector<SvCall>> m_visible;
    std::vector<const SvCall *> m_inter;
    std::vector<const SvCall *> m_intra;
    std::array<std::vector<const SvCall *>, 24> m_intraByCell; // in grid order
    bool m_svsQueued = false;
    ideogram::ChromSizes m_sizes;
    qint64 m_chr1Len = 0;
    ideogram::PoiNormalization m_norm;
    QHash<QString, std::vector<float>> m_scaledPoi;
    float m_linkageMid = 0;

    ideogram::LanesCache m_lanes;
    std::optional<quint64> m_geometryKey;
    ideogram::OverlayGeometry m_geometry;
    // The painted layers, and what they show beyond their inputs' values.
    ideogram::GridLayers m_layers;
    quint64 m_bandsVersion = 0;
    // The model's bands last seen, and the equal ones the band layer shows:
    // a load reads the same table anew and must not redraw it.
    Cytoband::Table m_seenBands, m_shownBands;
    quint64 m_rowsVersion = 0;
    quint64 m_svsVersion = 0;
    core::TaskSlot m_svLayersSlot;
    std::optional<quint64> m_svLayersKey; // of the job on its way
    std::shared_ptr<const ideogram::SvLayersJob> m_svLayersJob;
    bool m_svLayersQueued = false;

    // The labels' emphasis, eased over 0.14 s when a cell becomes active.
    std::array<double, 24> m_labelLevel{};
    std::array<bool, 24> m_labelActive{};
    std::array<QVariantAnimation *, 24> m_labelAnimations{};
};
