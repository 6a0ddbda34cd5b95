#pragma once
// The contact map as the workspace places it: one ContactMapMetalView bound to
// one MultiRegionViewModel for its life. Its Coordinator hands the renderer
// the view model's tiles, regions, modes and colour range (once per event-loop
// turn, after anything the map reads changed), publishes the colour range of
// new tiles back to the view model, and turns wheel, drag, double click and
// pointer movement into the view model's navigation.

#include "viewer/map/ContactMapLayout.h"
#include "viewer/map/ContactMapMetalView.h"
#include "viewer/map/ContactMapOverlays.h"
#include "viewer/map/ContactSVMarkersOverlay.h"
#include "viewer/map/MultiRegionRenderer.h"
#include "viewer/map/SVMarkersState.h"
#include "viewer/model/MultiRegionViewModel.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MultiRegionContactView final : public QWidget {
    Q_OBJECT

public:
    class Coordinator;

    explicit MultiRegionContactView(MultiRegionViewModel *viewModel, QWidget *parent = nullptr);
    ~MultiRegionContactView() override;

    MultiRegionViewModel *viewModel() const;
    Coordinator *coordinator() const { return m_coordinator.get(); }
    ContactMapMetalView *metalView() const;

    // The dark appearance: black where the light one is white.
    void setInvertColors(bool invert);
    bool invertColors() const { return m_invertColors; }

    // The map at its drawable size, or a null image without view or renderer.
    QImage captureContactMapImage() const;
    // The guide overlay at its size; a null image until the overlay exists.
    QImage captureGuidelineOverlayImage() const;

    // Runs the sync once the event loop turns, or just before the window's
    // next paint when that comes first; repeated requests coalesce.
    void requestSync();

    // A popup over the map closed. The leave that came as it opened was no
    // exit (the pointer was still over the map) and none comes after it, so
    // the pointer is looked at now: outside, the readout and guides go.
    void popupClosed();

    // The open sample's SV calls with their curation and annotations, drawn as
    // markers from the next frame on.
    void setSvMarkerInputs(std::vector<SvCall> calls, VariantEdits edits, SVAnnotations annotations);

signals:
    // A marker was clicked: show its popover.
    void svMarkerClicked(const SVMarkerPopoverState &state);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update_();
    void runQueuedSync();

    std::unique_ptr<Coordinator> m_coordinator;
    QPointer<ContactMapMetalView> m_metalView;
    bool m_invertColors = false;
    bool m_syncQueued = false;
    // The window whose update requests run a queued sync first.
    QPointer<QWidget> m_syncWindow;
};

class MultiRegionContactView::Coordinator final : public QObject {
public:
    explicit Coordinator(MultiRegionViewModel *viewModel);
    ~Coordinator() override;

    // --- Services of the input handlers and the sync ---
    contactmap::Pads computePads() const;
    // Zoom, pan, pads, chromosome-edge columns and the user range into the
    // renderer (and the shown geometry the input reads).
    void syncRendererGeometry();
    contactmap::DragBlock blockAt(QPointF point) const;
    void updateGuides(QPointF point);

    // The per-turn sync of the view model into the renderer.
    void syncFromViewModel();
    void frameDidComplete();
    QImage captureContactMapImage();

    // --- Input ---
    void handleScrollWheel(QWheelEvent *event);
    void handleMouseMoved(QPointF point);
    void handleMouseExited();
    // The pointer where it is now: a move when over the map, else an exit.
    void handlePopupClosed();
    void handlePan(ContactMapMetalView::PanPhase phase, QPointF location, QPointF translation,
                   Qt::KeyboardModifiers modifiers);
    void handleDoubleClick(QPointF point, Qt::KeyboardModifiers modifiers);
    void modifiedDoubleClick(QPointF point, bool option, bool command);

    // --- SV markers ---
    // Builds the marker state after a frame and hands it to the overlay when
    // it changed; the markers themselves are rebuilt only when their inputs
    // changed.
    void rebuildSVMarkers(bool hideAll);
    void markerClicked(const SVMarkersState::SVMarker &marker, QRectF rect);
    std::function<void(const SVMarkerPopoverState &)> onSvMarkerPopover;

    // --- Readout ---
    std::optional<QString> hoverInfoText(QPointF point) const;
    QString poiInfoText() const;
    // The readout read again at the pointer, for what is drawn now (after new
    // tiles, a mode, a zoom or a jump); hidden once the pointer is gone.
    void refreshReadout();
    // The pointer over the map, also when it rests on one of the map's own
    // overlays; not when another widget of the window (the colour threshold,
    // say) lies over the map there.
    bool pointerIsOverMap() const;
    // The point the readout describes: where the pointer last hovered over
    // the map; none once it left, pressed or scrolled.
    std::optional<QPointF> hoverPoint;

    // The wheel's vertical delta: pixels from touchpads, else notches × lines.
    static double scrollDeltaY(const QWheelEvent *event);

    // --- GL lifetime (the context is current) ---
    // The line a renderer that cannot draw leaves in the log.
    static void reportRendererError(const RendererError &error);
    // Builds the renderer in the view's context (none: it could not be made).
    void initializeRenderer(QOpenGLContext *context);
    void paint(QSize pixelSize);
    void dropRenderer();
    // The view model's refresh fade and transition zoom onto the renderer.
    void applyFrame();

    // --- State ---
    std::unique_ptr<MultiRegionRenderer> renderer;
    QPointer<ContactMapMetalView> metalView;
    QPointer<ContactGuidelineOverlay> guideOverlay;
    QPointer<DeactivatedContactMapView> deactivatedView;
    QPointer<ContactHoverOverlay> hoverOverlay;
    QPointer<ContactPoiOverlay> poiOverlay;
    QPointer<ContactSVMarkersOverlay> svMarkersOverlay;
    SVMarkersState lastSVMarkersState;
    // The SV inputs the host gave (none: no markers are built).
    struct SvInputs {
        std::vector<SvCall> calls;
        VariantEdits edits;
        SVAnnotations annotations;
    };
    std::optional<SvInputs> svInputs;
    QList<SVMarkersState::SVMarker> markerCache;
    bool markersStale = true;
    bool hideSVsGlobalRef = false;
    bool invertColors = false;
    QColor frameBackground = Qt::white; // the window behind the faded map
    QPointer<MultiRegionViewModel> viewModel;
    bool initialFetchTriggered = false;
    // Uploads whose colour range is still on its way to the view model.
    int rangePublishesPending = 0;
    std::optional<std::vector<int>> lastUploadedShapeAA, lastUploadedShapeAB, lastUploadedShapeBB;
    std::optional<RegionSpec> lastLoadedRegionA;
    // The pending scroll commit and the width it commits with.
    QTimer scrollDebounceTask;
    double scrollDebounceWidth = 0;
    std::optional<RegionSpec> lastLoadedRegionB;
    // The modes of the tiles last uploaded.
    bool lastOeMode = false;
    MatrixMode lastMatrixMode = MatrixMode::raw;
    std::optional<std::vector<int>> lastUploadedOverlayShapeAA, lastUploadedOverlayShapeAB, lastUploadedOverlayShapeBB;
    std::optional<bool> lastOverlayReadyState;
    // The loaded and overlay windows, and the base tile shapes, that the
    // overlay textures were resampled onto.
    std::vector<std::optional<RegionSpec>> lastOverlayWindows;
    std::vector<std::vector<int>> lastOverlayGrids;
    std::optional<RegionSpec> lastSyncedRegionA, lastSyncedRegionB;
    contactmap::DragBlock dragBlock = contactmap::DragBlock::outside;
    // The drag: a pan, or (single mode) a zoom of region A about the press.
    struct PanZoom {
        RegionSpec startRegion;
        QPointF p0;
    };
    std::optional<PanZoom> dragMode; // none: pan
    // What the map is drawn with, kept also without a renderer so that input
    // still acts on the view model.
    contactmap::ShownGeometry shown;
    // Redraws while a flip animates.
    QTimer flipTimer;

private:
    void forgetUploads();
    // Whether the loaded tiles belong to a chromosome a region has left.
    bool tilesOfAnotherChromosome() const;
    void setHoverText(const QString &text);
    void stackBadges();
    void uploadTiles();
    void syncOverlayTiles();
    double drawableWidth() const;
};
