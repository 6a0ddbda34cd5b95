/*
 * Keeps the contact map widget in step with its view model: model signals, settings and resizes
 * ask for a sync, and a burst of requests collapses into one run of update_. That run hands the
 * frame settings to the renderer, then lets the Coordinator upload tiles and overlay tiles, place
 * them by zoom, pan and pads, and refresh the overlays. The Coordinator owns the renderer, whose
 * textures are created and dropped with the GL context current, and remembers what it last
 * uploaded so that unchanged tiles are skipped. Structural variant markers follow completed frames
 * instead of syncs, because they read the zoom and pan the renderer holds.
 */
#include "viewer/map/MultiRegionContactView.h"

#include "core/Settings.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

namespace {

// Read in the constructor and again in each update_; the settings listener compares changed keys
// with it, so other settings cause no sync.
const QString hideSvsKey = QStringLiteral("hideStructuralVariants");

// Makes the view's context current for a scope outside its paint function:
// uploads and snapshots run in it.
class CurrentContext {
public:
    explicit CurrentContext(ContactMapMetalView *view)
        : m_view(view)
    {
        // A view that is gone or has no context yet leaves m_view null, and the destructor then
        // releases nothing. The body of the scope still runs, so callers check for a renderer
        // before they touch textures.
        if (m_view && m_view->context())
            m_view->makeCurrent();
        else
            m_view = nullptr;
    }
    ~CurrentContext()
    {
        if (m_view)
            m_view->doneCurrent();
    }
    // A copy would call doneCurrent when it dies, while the first object's scope still needs the
    // context.
    CurrentContext(const CurrentContext &) = delete;
    CurrentContext &operator=(const CurrentContext &) = delete;

private:
    // A QPointer, so a view destroyed within the scope is not touched at its end.
    QPointer<ContactMapMetalView> m_view;
};

// A missing tile gives nullopt, which compares unequal to any shape, even an empty one; the upload
// checks rely on that difference.
std::optional<std::vector<int>> shapeOf(const std::optional<ContactTile> &tile)
{
    return tile ? std::optional(tile->shape) : std::nullopt;
}

// True for a shape with at least two dimensions, the first two of them 1 or more: {64, 64} passes,
// while {64}, {0, 64} and a missing shape do not.
bool isTextureShape(const std::optional<std::vector<int>> &shape)
{
    return shape && shape->size() >= 2 && (*shape)[0] >= 1 && (*shape)[1] >= 1;
}

} // namespace

// --- MultiRegionContactView ---

MultiRegionContactView::MultiRegionContactView(MultiRegionViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_coordinator(std::make_unique<Coordinator>(viewModel))
{
    setObjectName(QStringLiteral("multiRegionContactView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_metalView = new ContactMapMetalView(this);
    layout->addWidget(m_metalView);

    Coordinator *c = m_coordinator.get();
    c->metalView = m_metalView;
    c->hideSVsGlobalRef = core::Settings::instance().boolValue(hideSvsKey, false);

    // The overlays, lowest first.
    c->deactivatedView = new DeactivatedContactMapView(m_metalView);
    c->svMarkersOverlay = new ContactSVMarkersOverlay(m_metalView);
    c->guideOverlay = new ContactGuidelineOverlay(m_metalView);
    c->hoverOverlay = new ContactHoverOverlay(m_metalView);
    c->poiOverlay = new ContactPoiOverlay(m_metalView);
    // The closure also captures this for m_metalView and requestSync, so the test of the weak
    // coordinator comes first: once the destructor has reset it, nothing else is touched.
    m_metalView->onResized = [weak = QPointer<Coordinator>(c), this](QSize size) {
        if (!weak)
            return;
        // These three cover the whole map and take its size. The hover and POI overlays are left
        // out; the POI badge gets its position from stackBadges.
        for (QWidget *overlay : {static_cast<QWidget *>(weak->deactivatedView.data()),
                                 static_cast<QWidget *>(weak->svMarkersOverlay.data()),
                                 static_cast<QWidget *>(weak->guideOverlay.data())})
            if (overlay)
                overlay->setGeometry(QRect(QPoint(0, 0), size));
        // The first fetch waits for this width; the sync our own resize asked
        // for may have run before the layout passed it on. The queued sync
        // can come after the window's first paint: a fetch placed before it
        // is sized for this width already.
        if (!weak->initialFetchTriggered && size.width() > 0) {
            if (weak->viewModel)
                weak->viewModel->takeFirstViewWidth(m_metalView->drawableWidth());
            requestSync();
        }
    };

    // Every closure holds the coordinator weakly and does nothing once it is gone.
    const QPointer<Coordinator> weak(c);
    m_metalView->onInitialize = [weak, this] {
        if (!weak)
            return;
        // The renderer must exist before the sync it asks for, since uploadTiles records shapes
        // even without one; initializeRenderer clears those records, so this sync uploads again.
        weak->initializeRenderer(m_metalView->context());
        requestSync();
    };
    m_metalView->onPaint = [weak](QSize pixelSize) {
        if (weak)
            weak->paint(pixelSize);
    };
    m_metalView->onContextLost = [weak] {
        if (weak)
            weak->dropRenderer();
    };
    m_metalView->onFailure = [](const RendererError &error) { Coordinator::reportRendererError(error); };
    m_metalView->onScrollWheel = [weak](QWheelEvent *event) {
        if (weak)
            weak->handleScrollWheel(event);
    };
    m_metalView->onMouseMoved = [weak](QPointF p) {
        if (weak)
            weak->handleMouseMoved(p);
    };
    m_metalView->onMouseExited = [weak] {
        if (weak)
            weak->handleMouseExited();
    };
    m_metalView->onPan = [weak](ContactMapMetalView::PanPhase phase, QPointF location, QPointF translation,
                                Qt::KeyboardModifiers modifiers) {
        if (weak)
            weak->handlePan(phase, location, translation, modifiers);
    };
    m_metalView->onDoubleClick = [weak](QPointF p, Qt::KeyboardModifiers modifiers) {
        if (weak)
            weak->handleDoubleClick(p, modifiers);
    };
    // The result tells the map whether a ring took the press. With the coordinator or the overlay
    // gone it is false, and the press counts as not taken.
    m_metalView->onPressMarker = [weak](QPointF p) {
        return weak && weak->svMarkersOverlay && weak->svMarkersOverlay->pressAt(p);
    };
    c->svMarkersOverlay->onMarkerClicked = [weak](const SVMarkersState::SVMarker &marker, QRectF rect) {
        if (weak)
            weak->markerClicked(marker, rect);
    };
    c->onSvMarkerPopover = [this](const SVMarkerPopoverState &state) { emit svMarkerClicked(state); };

    if (viewModel) {
        using VM = MultiRegionViewModel;
        // The braced list works because these signals share one member pointer type. A signal with
        // another signature needs a connect of its own. Many of them may fire for one load;
        // requestSync turns them into a single sync.
        for (auto signal : {&VM::tileAAChanged, &VM::tileABChanged, &VM::tileBBChanged, &VM::tileAA_oeChanged,
                            &VM::tileAB_oeChanged, &VM::tileBB_oeChanged, &VM::loadedOverlayRegionAChanged,
                            &VM::loadedOverlayRegionBChanged, &VM::viewModeChanged, &VM::oeModeChanged,
                            &VM::matrixModeChanged, &VM::oeOverlayThresholdChanged, &VM::poiRegionAFracChanged,
                            &VM::poiRegionBFracChanged, &VM::userLogMinChanged, &VM::userLogMaxChanged,
                            &VM::refreshFadeChanged, &VM::contactMapZoomProgressChanged,
                            &VM::singleTransitionAnchorChanged})
            connect(viewModel, signal, this, &MultiRegionContactView::requestSync);
        connect(viewModel->panState(), &PanState::regionAChanged, this, &MultiRegionContactView::requestSync);
        connect(viewModel->panState(), &PanState::regionBChanged, this, &MultiRegionContactView::requestSync);
    }
    connect(&core::Settings::instance(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == hideSvsKey)
            requestSync();
    });
    // Queued, so it runs from the event loop after construction. The first fetch may still have to
    // wait, as it needs a width above 0.
    requestSync();
}

// Child widgets, the GL view among them, are deleted by QWidget's own destructor, which runs after
// this body. Resetting the coordinator here also nulls the weak pointers in the closures, so late
// events from the GL view do nothing.
MultiRegionContactView::~MultiRegionContactView()
{
    // The renderer's textures go while the context still exists.
    m_coordinator.reset();
}

MultiRegionViewModel *MultiRegionContactView::viewModel() const
{
    return m_coordinator->viewModel;
}

ContactMapMetalView *MultiRegionContactView::metalView() const
{
    return m_metalView;
}

// Only stores the flag; update_ later copies it to the coordinator, the renderer and the clear
// colour together, so the three change in the same sync.
void MultiRegionContactView::setInvertColors(bool invert)
{
    m_invertColors = invert;
    requestSync();
}

QImage MultiRegionContactView::captureContactMapImage() const
{
    return m_coordinator->captureContactMapImage();
}

QImage MultiRegionContactView::captureGuidelineOverlayImage() const
{
    const Coordinator *c = m_coordinator.get();
    return c->guideOverlay ? c->guideOverlay->image() : QImage();
}

void MultiRegionContactView::popupClosed()
{
    m_coordinator->handlePopupClosed();
}

// Replaces all three inputs at once and marks the derived markers stale. The conversion waits for
// rebuildSVMarkers after the next completed frame, so several calls before that frame cost one
// conversion.
void MultiRegionContactView::setSvMarkerInputs(std::vector<SvCall> calls, VariantEdits edits,
                                               SVAnnotations annotations)
{
    m_coordinator->svInputs = Coordinator::SvInputs{std::move(calls), std::move(edits), std::move(annotations)};
    m_coordinator->markersStale = true;
    // The markers follow frames: ask for one.
    if (m_metalView)
        m_metalView->requestFrame();
}

// Safe to call repeatedly: while a sync is queued, further calls return at once. Ten signals from
// one load therefore lead to one update_, which reads the model's state as it is when it runs.
void MultiRegionContactView::requestSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    // What is posted during an event is delivered in the next pass of the
    // loop, after an update request already due: that frame would be drawn
    // without the new tiles and the sync would wait a whole frame, under a
    // software renderer 20-90 ms. The window's update request runs it first.
    if (QWidget *w = window(); w != m_syncWindow) {
        // The view may have been moved to another top-level window; the filter follows it, so that
        // update requests of the old window no longer run the sync.
        if (m_syncWindow)
            m_syncWindow->removeEventFilter(this);
        m_syncWindow = w;
        w->installEventFilter(this);
    }
    // This call stays posted even when eventFilter runs the sync earlier. It then finds
    // m_syncQueued false and returns, so the sync is not done twice.
    QMetaObject::invokeMethod(this, &MultiRegionContactView::runQueuedSync, Qt::QueuedConnection);
}

void MultiRegionContactView::runQueuedSync()
{
    if (!m_syncQueued)
        return;
    // Cleared before update_, so a change signalled during the sync queues a new one instead of
    // being dropped.
    m_syncQueued = false;
    update_();
}

bool MultiRegionContactView::eventFilter(QObject *watched, QEvent *event)
{
    // Runs ahead of the window's own handling of the update request, and the event is passed on
    // afterwards, so the window still paints. The sync comes before drawDueFrame so that the frame
    // contains the new tiles.
    if (event->type() == QEvent::UpdateRequest && watched == m_syncWindow) {
        runQueuedSync();
        // Its frame is read back while the window paints.
        if (m_metalView)
            m_metalView->drawDueFrame();
    }
    return QWidget::eventFilter(watched, event);
}

void MultiRegionContactView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    requestSync();
}

void MultiRegionContactView::update_()
{
    Coordinator *c = m_coordinator.get();
    // The coordinator keeps its own copies because the renderer may not exist yet;
    // initializeRenderer takes them from there. The background has to be set before applyFrame,
    // which passes it on.
    c->invertColors = m_invertColors;
    c->frameBackground = palette().color(QPalette::Window);
    if (c->renderer)
        c->renderer->invertColors = m_invertColors;
    c->applyFrame();
    c->syncFromViewModel();
    c->hideSVsGlobalRef = core::Settings::instance().boolValue(hideSvsKey, false);
    if (m_metalView) {
        m_metalView->setClearColor(m_invertColors ? Qt::black : Qt::white);
        m_metalView->requestFrame();
    }
}

// --- Coordinator: state, GL lifetime and sync ---

MultiRegionContactView::Coordinator::Coordinator(MultiRegionViewModel *viewModel)
    : viewModel(viewModel)
{
    // Starting a running timer restarts it, so navigation is committed 400 ms after the last start
    // and not once per start. The width used is whatever scrollDebounceWidth holds when the timer
    // fires.
    scrollDebounceTask.setSingleShot(true);
    scrollDebounceTask.setInterval(400);
    connect(&scrollDebounceTask, &QTimer::timeout, this, [this] {
        if (this->viewModel)
            this->viewModel->commitNavigation(scrollDebounceWidth);
    });
    // One link in the flip's loop: paint starts the timer while a flip progress is above 0, the
    // timeout asks for a frame, and that frame calls paint again. The loop ends when both
    // progresses are 0. An interval of 16 ms gives about 60 frames a second.
    flipTimer.setSingleShot(true);
    flipTimer.setInterval(16);
    connect(&flipTimer, &QTimer::timeout, this, [this] {
        if (metalView)
            metalView->requestFrame();
    });
}

MultiRegionContactView::Coordinator::~Coordinator()
{
    // The renderer is reset by hand because members are destroyed after this body, when the scope
    // object has already released the context. Without a renderer there is nothing to free, and
    // the context is left alone.
    CurrentContext current(renderer ? metalView.data() : nullptr);
    renderer.reset();
}

double MultiRegionContactView::Coordinator::drawableWidth() const
{
    return metalView ? metalView->drawableWidth() : 0;
}

void MultiRegionContactView::Coordinator::initializeRenderer(QOpenGLContext *context)
{
    // A failed construction is reported and leaves renderer null. The rest of the class tests for
    // that, and paint falls back to a plain clear.
    try {
        renderer = std::make_unique<MultiRegionRenderer>(context);
    } catch (const RendererError &error) {
        reportRendererError(error);
        renderer.reset();
    }
    if (renderer) {
        const QPointer<Coordinator> weak(this);
        // This callback links drawing to the markers: each completed frame reports to
        // frameDidComplete, which reads the zoom and pan it was drawn with.
        renderer->onFrameCompleted = [weak] {
            if (weak)
                weak->frameDidComplete();
        };
        renderer->invertColors = invertColors;
        applyFrame();
    }
    // A new context starts without textures: upload everything again.
    forgetUploads();
}

void MultiRegionContactView::Coordinator::reportRendererError(const RendererError &error)
{
    qInfo().noquote() << QStringLiteral("[plexar] MultiRegionRenderer init FAILED: ") + error.description();
}

void MultiRegionContactView::Coordinator::applyFrame()
{
    // A zoom progress of 0 gives a scale of 1 and a progress of 0.25 gives 1.25. The anchor flag
    // is true for region B and false for other anchors.
    MultiRegionViewModel *vm = viewModel;
    if (!renderer || !vm)
        return;
    // The refresh fade and the single transition's zoom, drawn by the map
    // itself: an opacity effect does not reach a GL surface.
    renderer->frameScale = float(1.0 + vm->contactMapZoomProgress());
    renderer->frameAnchorRight = vm->singleTransitionAnchor() == SingleTransitionAnchor::regionB;
    renderer->frameOpacity = float(vm->refreshFade());
    renderer->frameBackground = frameBackground;
}

// The upload records are cleared together with the textures they describe; otherwise uploadTiles
// would find nothing changed and leave the map empty.
void MultiRegionContactView::Coordinator::dropRenderer()
{
    renderer.reset();
    forgetUploads();
}

void MultiRegionContactView::Coordinator::forgetUploads()
{
    // Without a recorded AA shape, uploadTiles sees a change for any loaded tile, whatever the
    // other records hold.
    lastUploadedShapeAA.reset();
    lastUploadedShapeAB.reset();
    lastUploadedShapeBB.reset();
    lastLoadedRegionA.reset();
    lastLoadedRegionB.reset();
    lastOeMode = false;
    lastMatrixMode = MatrixMode::raw;
    lastUploadedOverlayShapeAA.reset();
    lastUploadedOverlayShapeAB.reset();
    lastUploadedOverlayShapeBB.reset();
    // Reset to no value and not to false: syncOverlayTiles returns early when the last state
    // equals the current one, and an empty optional equals neither true nor false, so the next
    // call does its work in either case.
    lastOverlayReadyState.reset();
    lastOverlayWindows.clear();
    lastOverlayGrids.clear();
}

void MultiRegionContactView::Coordinator::paint(QSize pixelSize)
{
    if (renderer) {
        // The flip progresses are read after the draw, so the timer is started for a flip that is
        // still running once this frame is done.
        renderer->draw(pixelSize);
        // Draw on demand, and on a timer only while a flip animates.
        if (renderer->flipProgressA > 0 || renderer->flipProgressB > 0)
            flipTimer.start();
        return;
    }
    // Without a renderer the map is the plain background.
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    const float level = invertColors ? 0.0f : 1.0f;
    gl->glClearColor(level, level, level, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// Runs after each completed frame. The rings are hidden while either region's flip is in progress,
// and come back with the first frame that finds both progresses at 0.
void MultiRegionContactView::Coordinator::frameDidComplete()
{
    if (svMarkersOverlay)
        svMarkersOverlay->setHiddenForFlip(renderer && (renderer->flipProgressA > 0 || renderer->flipProgressB > 0));
    if (svInputs)
        rebuildSVMarkers(hideSVsGlobalRef);
}

void MultiRegionContactView::Coordinator::rebuildSVMarkers(bool hideAll)
{
    MultiRegionViewModel *vm = viewModel;
    if (!vm || !svInputs)
        return;
    // Converting calls, edits and annotations is done only after new inputs arrive. The other
    // frames reuse markerCache and refresh just the placement, which keeps this cheap enough to
    // run per frame.
    if (markersStale) {
        markerCache = SVMarkersState::markersOf(svInputs->calls, svInputs->edits, svInputs->annotations,
                                                vm->allCytobands());
        markersStale = false;
    }
    SVMarkersState state;
    state.svCalls = markerCache;
    state.isSingleMode = vm->viewMode() == ViewMode::single;
    state.loadedRegionA = vm->loadedRegionA();
    state.loadedRegionB = vm->loadedRegionB();
    const contactmap::Pads pads = computePads();
    state.padA = pads.padA;
    state.padB = pads.padB;
    // The placement comes from the renderer and not from the view model, so the rings sit where
    // the map was actually drawn. Without a renderer the state keeps its default zoom, pan and
    // orientation.
    if (renderer) {
        state.zoomA = renderer->zoomA;
        state.panA = renderer->panOffsetA;
        state.zoomB = renderer->zoomB;
        state.panB = renderer->panOffsetB;
        state.reverseA = renderer->reverseA;
        state.reverseB = renderer->reverseB;
    }
    state.hideAll = hideAll;
    // Most frames during idle redraws change nothing here; returning early avoids handing the
    // overlay a state it already has.
    if (state == lastSVMarkersState)
        return;
    lastSVMarkersState = state;
    if (svMarkersOverlay)
        svMarkersOverlay->setState(state);
}

// A new id is made for each click, so two clicks on the same ring give two distinct popover
// states.
void MultiRegionContactView::Coordinator::markerClicked(const SVMarkersState::SVMarker &marker, QRectF rect)
{
    // The anchor is the ring's centre, from the map's left and top edges.
    if (onSvMarkerPopover)
        onSvMarkerPopover(SVMarkerPopoverState{QUuid::createUuid(), marker, rect.center().x(), rect.center().y()});
}

void MultiRegionContactView::Coordinator::setHoverText(const QString &text)
{
    if (hoverOverlay)
        hoverOverlay->setInfoText(text);
    // The new text can change whether the readout is shown and how tall it is, so the POI badge is
    // placed again.
    stackBadges();
}

void MultiRegionContactView::Coordinator::stackBadges()
{
    if (!poiOverlay)
        return;
    // The POI badge goes below a shown readout: neither covers the other.
    double top = ContactPoiOverlay::topMargin;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A readout at y = 10
    // with height 20 has bottom() 29, so the POI badge starts at 30 plus the gap, or at topMargin
    // if that is lower down.
    if (hoverOverlay && !hoverOverlay->isHidden())
        top = std::max(top, hoverOverlay->geometry().bottom() + 1 + ContactBadgeOverlay::stackGap);
    poiOverlay->setTopMargin(top);
}

// Gives a null image without a view or a renderer. Called outside the paint function, so the
// context has to be made current for the snapshot.
QImage MultiRegionContactView::Coordinator::captureContactMapImage()
{
    if (!metalView || !renderer)
        return {};
    CurrentContext current(metalView);
    const QSize size = metalView->drawableSize();
    return renderer->snapshotImage(size.width(), size.height());
}

contactmap::Pads MultiRegionContactView::Coordinator::computePads() const
{
    if (!viewModel)
        return {};
    return contactmap::computePads(viewModel->regionA(), viewModel->regionB(), viewModel->loadedRegionA(),
                                   viewModel->loadedRegionB());
}

// Copies pads, colour range, zoom and pan to the renderer. syncFromViewModel calls it after
// uploadTiles, because an upload raises rangePublishesPending and the range must then not be
// overwritten with the model's older one.
void MultiRegionContactView::Coordinator::syncRendererGeometry()
{
    MultiRegionViewModel *vm = viewModel;
    if (!vm)
        return;
    const contactmap::Pads pads = computePads();
    if (renderer) {
        // Until the new tiles' range reaches the view model, it holds the
        // previous tiles' (or none): drawn with it, the map is all one shade.
        if (rangePublishesPending == 0) {
            renderer->userLogMin = vm->userLogMin();
            renderer->userLogMax = vm->userLogMax();
        }
        renderer->padA = float(pads.padA);
        renderer->padB = float(pads.padB);
    }
    std::optional<qint64> chromSizeB;
    // A chromosome missing from the table leaves the size empty, and placementOf is called without
    // it.
    if (auto it = vm->chromSizes().find(vm->regionB().chrom); it != vm->chromSizes().end())
        chromSizeB = it->second;
    const std::optional<contactmap::Placement> placement = contactmap::placementOf(
        vm->regionA(), vm->regionB(), vm->loadedRegionA(), vm->loadedRegionB(), chromSizeB);
    // With no placement the earlier zoom and pan stay in force, both in shown and in the renderer;
    // the pads have been updated by then.
    if (!placement)
        return;
    // Stored as the renderer stores them, so the input reads what is drawn.
    shown.zoomA = float(placement->zoomA);
    shown.zoomB = float(placement->zoomB);
    shown.panOffsetA = float(placement->panOffsetA);
    shown.panOffsetB = float(placement->panOffsetB);
    // The values in shown are set even without a renderer, so code that reads the placement for
    // input does not depend on one.
    if (renderer) {
        renderer->zoomA = float(placement->zoomA);
        renderer->zoomB = float(placement->zoomB);
        renderer->panOffsetA = float(placement->panOffsetA);
        renderer->panOffsetB = float(placement->panOffsetB);
        renderer->chromStartColA = float(placement->chromStartColA);
        renderer->chromEndColB = float(placement->chromEndColB);
    }
}

// Without a view or a model a point counts as outside, so no block is picked for a drag.
contactmap::DragBlock MultiRegionContactView::Coordinator::blockAt(QPointF point) const
{
    if (!metalView || !viewModel)
        return contactmap::DragBlock::outside;
    return contactmap::blockAt(point, QSizeF(metalView->size()), viewModel->viewMode() == ViewMode::single,
                               computePads());
}

// The overlay gets the raw cursor point, while the pan state gets fractions worked out from the
// matrix point and the current pads.
void MultiRegionContactView::Coordinator::updateGuides(QPointF point)
{
    if (!metalView || !viewModel)
        return;
    if (guideOverlay)
        guideOverlay->setCursorPoint(point);
    const std::optional<contactmap::MatrixPoint> m = contactmap::matrixPointAt(point, QSizeF(metalView->size()));
    if (!m)
        return; // an empty view leaves the guides as they were
    viewModel->panState()->setGuidePositions(contactmap::guidePositionsAt(*m, computePads()));
}

void MultiRegionContactView::Coordinator::syncFromViewModel()
{
    MultiRegionViewModel *vm = viewModel;
    if (!vm)
        return;
    const RegionSpec &rA = vm->regionA();
    const RegionSpec &rB = vm->regionB();
    const bool single = vm->viewMode() == ViewMode::single;

    // The first fetch, once the view has a width to size it for (made after
    // the sync below).
    std::optional<double> firstFetchWidth;
    // The flag is set before the fetch is made, so a later sync cannot start a second first fetch
    // and onResized stops asking for one.
    if (!initialFetchTriggered && metalView && metalView->width() > 0) {
        initialFetchTriggered = true;
        firstFetchWidth = drawableWidth();
    }

    // Only a pure orientation toggle animates; a move never does.
    if (renderer) {
        auto flip = [](const std::optional<RegionSpec> &last, const RegionSpec &now, bool &wasReverse,
                       float &progress) {
            // A flip needs the same chromosome, start and end with only the direction changed.
            // Going from 1,000-2,000 forward to 1,000-2,000 reversed animates; 1,000-2,000 to
            // 1,500-2,500 reversed does not. On the first sync there is no last region, so nothing
            // animates.
            if (last && last->chrom == now.chrom && last->startBp == now.startBp && last->endBp == now.endBp &&
                last->reversed != now.reversed) {
                wasReverse = last->reversed;
                // Just above 0, because paint and frameDidComplete take any progress above 0 as a
                // running flip.
                progress = 0.001f;
            }
        };
        // Has to run before lastSyncedRegionA and lastSyncedRegionB are overwritten below, or old
        // and new would always match.
        flip(lastSyncedRegionA, rA, renderer->wasReverseA, renderer->flipProgressA);
        flip(lastSyncedRegionB, rB, renderer->wasReverseB, renderer->flipProgressB);
        renderer->reverseA = rA.reversed;
        renderer->reverseB = rB.reversed;
        // The mode of the loaded tiles, not the requested one: until a new fetch arrives the map
        // still shows the old tiles. isSingleMode is set here as well because syncOverlayTiles
        // reads it from the renderer.
        renderer->isDifferential = vm->loadedOeMode();
        renderer->isSingleMode = single;
    }
    shown.reverseA = rA.reversed;
    shown.reverseB = rB.reversed;
    lastSyncedRegionA = rA;
    lastSyncedRegionB = rB;

    if (guideOverlay)
        guideOverlay->setSingleMode(single);
    // Active in single mode for spans below 1,000 bp: 10,000 to 10,999 is a span of 999 and
    // qualifies, 10,000 to 11,000 does not.
    if (deactivatedView)
        deactivatedView->setActive(single && rA.endBp - rA.startBp < 1'000);

    // Comes before the overlay and geometry steps, which depend on it: dropped base textures, the
    // new colour range and the pending publish count must be settled first.
    uploadTiles();

    if (renderer) {
        renderer->oeOverlayThreshold = vm->oeOverlayThreshold();
        renderer->oeOverlayThresholdSoft = 0; // a sharp edge
    }
    syncOverlayTiles();

    // The point of interest on the diagonal: A's data spans [padA, 0.5] of
    // the width, B's [0.5, 1 − padB].
    const contactmap::Pads pads = computePads();
    if (guideOverlay) {
        std::optional<double> poi;
        // Region A's fraction wins when both are set. In multi mode with padA 0.1, a fraction of
        // 0.5 gives 0.1 + 0.4 · 0.5 = 0.3; for B with padB 0.1, a fraction of 0.25 gives 0.5 + 0.4
        // · 0.25 = 0.6. In single mode A's fraction is used unchanged.
        if (const auto a = vm->poiRegionAFrac())
            poi = single ? *a : pads.padA + (0.5 - pads.padA) * *a;
        else if (const auto b = vm->poiRegionBFrac())
            poi = 0.5 + (0.5 - pads.padB) * *b;
        guideOverlay->setPoiFrac(poi);
    }
    if (poiOverlay)
        poiOverlay->setInfoText(poiInfoText());
    syncRendererGeometry();
    // The readout is refreshed after the geometry it depends on, and the badges are stacked last,
    // once both texts are final.
    refreshReadout();
    stackBadges();

    // Now rather than queued: a new map's sync runs just before the window's
    // first paint, which the software renderer may take a third of a second
    // to compose, and the tiles can be on their way meanwhile.
    if (firstFetchWidth)
        vm->fetchTilesForViewWidth(*firstFetchWidth);
}

bool MultiRegionContactView::Coordinator::tilesOfAnotherChromosome() const
{
    const MultiRegionViewModel *vm = viewModel;
    if (!vm)
        return false;
    // A region that has not been loaded does not count as another chromosome, and region B matters
    // only in multi mode, so a leftover B in single mode does not empty the map.
    const std::optional<RegionSpec> &la = vm->loadedRegionA(), &lb = vm->loadedRegionB();
    return (la && la->chrom != vm->regionA().chrom) ||
           (vm->viewMode() == ViewMode::multi && lb && lb->chrom != vm->regionB().chrom);
}

void MultiRegionContactView::Coordinator::uploadTiles()
{
    MultiRegionViewModel *vm = viewModel;
    const std::optional<ContactTile> &aa = vm->tileAA();
    if (!aa)
        return;
    // A region moved to another chromosome: the tiles it left would be placed
    // by base position alone, another chromosome's contacts under its name.
    // The map stays empty until its own tiles come.
    if (tilesOfAnotherChromosome()) {
        // Tested first so that repeated syncs during a pending fetch do not make the context
        // current for nothing.
        if (renderer && (renderer->texAA || renderer->texAB || renderer->texBB)) {
            CurrentContext current(metalView);
            renderer->texAA.reset();
            renderer->texAB.reset();
            renderer->texBB.reset();
        }
        lastUploadedShapeAA.reset(); // uploaded again should the region come back
        return;
    }
    const bool single = vm->viewMode() == ViewMode::single;
    // A missing AB or BB tile is recorded as an empty shape, so its later arrival counts as a
    // change.
    const std::vector<int> sAA = aa->shape;
    const std::vector<int> sAB = vm->tileAB() ? vm->tileAB()->shape : std::vector<int>();
    const std::vector<int> sBB = vm->tileBB() ? vm->tileBB()->shape : std::vector<int>();

    // Compared with the modes the loaded tiles were fetched with: while a new
    // mode's fetch is pending the same tiles are not uploaded again (which
    // would reset the user's range on every update).
    const bool changed = lastUploadedShapeAA != sAA ||
                         (!single && (lastUploadedShapeAB != sAB || lastUploadedShapeBB != sBB)) ||
                         vm->loadedRegionA() != lastLoadedRegionA || vm->loadedRegionB() != lastLoadedRegionB ||
                         vm->loadedOeMode() != lastOeMode || vm->loadedMatrixMode() != lastMatrixMode;
    // The test covers shapes, loaded regions and modes, not the tile values themselves. In single
    // mode the AB and BB shapes are ignored.
    if (!changed)
        return;
    lastUploadedShapeAA = sAA;
    lastUploadedShapeAB = sAB;
    lastUploadedShapeBB = sBB;
    lastLoadedRegionA = vm->loadedRegionA();
    lastLoadedRegionB = vm->loadedRegionB();
    lastOeMode = vm->loadedOeMode();
    lastMatrixMode = vm->loadedMatrixMode();

    // These defaults are what gets published when there is no renderer to derive a range.
    float gMin = 0, gMax = 1, dMax = 1;
    std::vector<float> histogram;
    float userMin = 0, userMax = 1;
    if (renderer) {
        CurrentContext current(metalView);
        // Passed in place of a missing AB or BB tile, together with its empty shape.
        static const std::vector<float> none;
        const ContactTile *ab = vm->tileAB() ? &*vm->tileAB() : nullptr;
        const ContactTile *bb = vm->tileBB() ? &*vm->tileBB() : nullptr;
        renderer->useTightDefault = vm->loadedMatrixMode() == MatrixMode::ice;
        renderer->setTiles(aa->floats, sAA, ab ? ab->floats : none, sAB, bb ? bb->floats : none, sBB);
        // Read back after setTiles, so that the model receives the range belonging to the new
        // tiles.
        gMin = renderer->globalLogMin;
        gMax = renderer->globalLogMax;
        dMax = renderer->defaultLogMax;
        histogram = renderer->histogramBins;
        userMin = renderer->userLogMin;
        userMax = renderer->userLogMax;
    }
    // A range stored for this resolution and matrix mode replaces the renderer's, clamped to the
    // new limits: with limits 0 to 5, a stored pair of -1 and 7 becomes 0 and 5.
    if (const auto stored = vm->storedColorRange(vm->currentResolution(), vm->loadedMatrixMode())) {
        userMin = std::max(gMin, std::min(gMax, stored->first));
        userMax = std::max(gMin, std::min(gMax, stored->second));
        // Given to the renderer at once, since syncRendererGeometry does not copy the range until
        // the publish below has run.
        if (renderer) {
            renderer->userLogMin = userMin;
            renderer->userLogMax = userMax;
        }
    }
    // Published after the sync, never from inside it.
    ++rangePublishesPending;
    QMetaObject::invokeMethod(
        vm,
        [self = QPointer(this), vm = QPointer(vm), gMin, gMax, dMax, histogram = std::move(histogram), userMin,
         userMax]() mutable {
            // A counter and not a flag, because a second upload can queue its publish before the
            // first has run; the model's range is trusted again only at 0. It is lowered before
            // the setters, so the syncs they ask for can see that.
            if (self)
                --self->rangePublishesPending;
            if (!vm)
                return;
            vm->setGlobalLogMin(gMin);
            vm->setGlobalLogMax(gMax);
            vm->setDefaultLogMax(dMax);
            vm->setHistogramBins(std::move(histogram));
            vm->setUserLogMin(userMin);
            vm->setUserLogMax(userMax);
        },
        Qt::QueuedConnection);
}

void MultiRegionContactView::Coordinator::syncOverlayTiles()
{
    MultiRegionViewModel *vm = viewModel;
    const bool single = vm->viewMode() == ViewMode::single;
    const std::optional<RegionSpec> &la = vm->loadedRegionA(), &lb = vm->loadedRegionB();
    const std::optional<RegionSpec> &oa = vm->loadedOverlayRegionA(), &ob = vm->loadedOverlayRegionB();
    // False when either region is missing, so a true result also guarantees that both can be
    // dereferenced.
    const auto sameChrom = [](const std::optional<RegionSpec> &x, const std::optional<RegionSpec> &y) {
        return x && y && x->chrom == y->chrom;
    };
    // The overlay covers windows of its own, in whole bins of its coarser bin
    // size; it is drawn resampled onto the grid of the tiles it lies over.
    const bool ready = vm->tileAA_oe() && vm->tileAA() && sameChrom(oa, la) &&
                       (single || (sameChrom(ob, lb) && vm->tileAB() && vm->tileBB()));
    const auto oAA = shapeOf(vm->tileAA_oe());
    const auto oAB = shapeOf(vm->tileAB_oe());
    const auto oBB = shapeOf(vm->tileBB_oe());
    // The resampled textures depend on the loaded windows and the base tiles' grids as well as on
    // the overlay, so both are part of the comparison: a new base tile of another size forces a
    // resample even if the overlay tile stayed the same.
    const std::vector<std::optional<RegionSpec>> windows{la, lb, oa, ob};
    const std::vector<std::vector<int>> grids{shapeOf(vm->tileAA()).value_or(std::vector<int>()),
                                              shapeOf(vm->tileAB()).value_or(std::vector<int>()),
                                              shapeOf(vm->tileBB()).value_or(std::vector<int>())};

    if (ready) {
        if (oAA == lastUploadedOverlayShapeAA && oAB == lastUploadedOverlayShapeAB &&
            oBB == lastUploadedOverlayShapeBB && lastOverlayReadyState == true && windows == lastOverlayWindows &&
            grids == lastOverlayGrids)
            return;
        lastUploadedOverlayShapeAA = oAA;
        lastUploadedOverlayShapeAB = oAB;
        lastUploadedOverlayShapeBB = oBB;
        lastOverlayReadyState = true;
        lastOverlayWindows = windows;
        lastOverlayGrids = grids;
        if (renderer) {
            CurrentContext current(metalView);
            // Overlay columns lie along `oc`, rows along `orow`; the base tile's along `c` and `r`.
            auto make = [this](const std::optional<ContactTile> &overlay, const RegionSpec &oc, const RegionSpec &orow,
                               const std::optional<ContactTile> &base, const RegionSpec &c, const RegionSpec &r) {
                // Resampled to the base tile's own columns and rows, so the overlay texture has
                // exactly the base tile's dimensions.
                const std::vector<float> values =
                    contactmap::overlayOnGrid(*overlay, oc, orow, c, base->cols(), r, base->rows());
                return renderer->makeTexture(values, base->cols(), base->rows());
            };
            // The dereferences of oa and la are covered by ready; so are those of ob and lb below,
            // which are reached in multi mode only.
            if (isTextureShape(oAA) && isTextureShape(shapeOf(vm->tileAA())))
                renderer->overlayTexAA = make(vm->tileAA_oe(), *oa, *oa, vm->tileAA(), *la, *la);
            if (renderer->isSingleMode) {
                renderer->overlayTexAB.reset();
                renderer->overlayTexBB.reset();
            } else {
                // AB: columns follow region A, rows region B.
                if (isTextureShape(oAB) && isTextureShape(shapeOf(vm->tileAB())))
                    renderer->overlayTexAB = make(vm->tileAB_oe(), *oa, *ob, vm->tileAB(), *la, *lb);
                if (isTextureShape(oBB) && isTextureShape(shapeOf(vm->tileBB())))
                    renderer->overlayTexBB = make(vm->tileBB_oe(), *ob, *ob, vm->tileBB(), *lb, *lb);
            }
        }
    } else {
        // True only if the textures were already dropped by an earlier pass. After forgetUploads
        // the state is empty, so this branch runs once more before it starts returning early.
        if (lastOverlayReadyState == false)
            return;
        lastUploadedOverlayShapeAA.reset();
        lastUploadedOverlayShapeAB.reset();
        lastUploadedOverlayShapeBB.reset();
        lastOverlayReadyState = false;
        lastOverlayWindows.clear();
        lastOverlayGrids.clear();
        if (renderer) {
            CurrentContext current(metalView);
            renderer->overlayTexAA.reset();
            renderer->overlayTexAB.reset();
            renderer->overlayTexBB.reset();
        }
    }
    // Reached only when the overlay textures or their records changed; the early returns above
    // skip the extra frame request.
    if (metalView)
        metalView->requestFrame();
}
