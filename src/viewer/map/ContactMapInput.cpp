// The contact map's input: wheel zoom with its commit, pointer tracking, the
// pan and drag-zoom gesture, the double click, and the hover and POI texts.

#include "viewer/map/ContactReadout.h"
#include "viewer/map/MultiRegionContactView.h"

#include "viewer/model/BasePairMath.h"

#include <QApplication>
#include <QCursor>
#include <QWheelEvent>

#include <cmath>

using contactmap::DragBlock;
using Coordinator = MultiRegionContactView::Coordinator;

namespace {

// A press this close above the diagonal pans, also where it could zoom.
constexpr double zoomMinPressHeight = 5;
// Double clicks that would frame less than this do nothing.
constexpr qint64 minZoomSpanBp = 100'000;
// An Option double click splits only this far inside the loaded window.
constexpr qint64 minSplitMarginBp = 500'000;

std::optional<qint64> sizeOf(const MultiRegionViewModel &vm, const QString &chrom)
{
    const auto it = vm.chromSizes().find(chrom);
    return it != vm.chromSizes().end() ? std::optional(it->second) : std::nullopt;
}

// An absent region and one without extent are treated alike, as no click can be turned into a
// locus in either.
bool hasSpan(const std::optional<RegionSpec> &r)
{
    return r && r->endBp > r->startBp;
}

// After a jump to new regions: the old ChIP-seq values no longer apply.
void refetchForNewRegions(MultiRegionViewModel &vm)
{
    vm.setChipDataA({});
    vm.setChipDataB({});
    vm.fetchTiles(0);
    vm.fetchTracks();
}

} // namespace

// Prefers the pixel distance that touchpads report. A wheel reports 120 per notch, so at three
// lines per notch one notch becomes 3. handleScrollWheel() turns that into a factor of exp(-0.15),
// about 0.86, and a notch back gives the inverse, so the two cancel out.
double Coordinator::scrollDeltaY(const QWheelEvent *event)
{
    if (const int pixels = event->pixelDelta().y(); pixels != 0)
        return pixels;
    return event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
}

// Each event changes the regions and asks for a frame at once, cancels the tile fetch and starts
// the wait again; the commit is left until the steps stop coming.
void Coordinator::handleScrollWheel(QWheelEvent *event)
{
    MultiRegionViewModel *vm = viewModel;
    if (!metalView || !vm)
        return;
    const double width = drawableWidth();
    const QPointF p = event->position();
    // Hidden until the pointer moves again.
    hoverPoint.reset();
    setHoverText(QString());
    if (QRectF(metalView->rect()).contains(p))
        updateGuides(p);

    // Wheel up (a positive delta) zooms in, as on Linux desktops and in the
    // Hi-C viewers researchers know.
    vm->zoom(std::exp(-0.05 * scrollDeltaY(event)), width);
    // The regions have just changed, so the renderer has to take over their geometry before the
    // next frame is asked for.
    syncRendererGeometry();
    metalView->requestFrame();

    vm->setIsDragging(true);
    // Stopped first so that a gesture committed by its end phase below is not followed by a second
    // commit from the timer. Ordinary mouse wheels report no phase and go on to the timer.
    scrollDebounceTask.stop();
    vm->cancelTileFetch();
    // Qt ends a gesture after its momentum: that is the moment to commit.
    if (event->phase() == Qt::ScrollEnd) {
        vm->commitNavigation(width);
        return;
    }
    scrollDebounceWidth = width;
    scrollDebounceTask.start();
}

void Coordinator::handleMouseMoved(QPointF point)
{
    if (!metalView)
        return;
    // Kept so that refreshReadout() can work out the text again for a pointer that has not moved.
    hoverPoint = point;
    setHoverText(hoverInfoText(point).value_or(QString()));
    if (svMarkersOverlay) {
        const auto hit = svMarkersOverlay->markerHit(point);
        svMarkersOverlay->setHoveredSvId(hit ? std::optional(hit->marker->id) : std::nullopt);
    }
    updateGuides(point); // also moves the guide overlay's cursor
}

// Undoes what handleMouseMoved() set: the stored point, the text, the highlighted marker and the
// guides, in the overlay as well as in the pan state.
void Coordinator::handleMouseExited()
{
    if (!metalView)
        return;
    if (metalView->window() && pointerIsOverMap())
        return; // a child took the pointer; it is still over the map
    hoverPoint.reset();
    if (guideOverlay)
        guideOverlay->setCursorPoint(std::nullopt);
    setHoverText(QString());
    if (svMarkersOverlay)
        svMarkersOverlay->setHoveredSvId(std::nullopt);
    if (viewModel)
        viewModel->panState()->setGuidePositions(std::nullopt);
}

// The pointer may have moved while the popup held the mouse, so its present position is asked for
// and handled as a move or an exit.
void Coordinator::handlePopupClosed()
{
    if (!metalView)
        return;
    const QPointF p = metalView->mapFromGlobal(QCursor::pos());
    if (QRectF(metalView->rect()).contains(p))
        handleMouseMoved(p);
    else
        handleMouseExited();
}

// Choices made at the start hold for the whole gesture: dragBlock names the part of the map that
// moves, even when the pointer crosses into another, and an empty dragMode means panning. The
// translation has to be the step since the previous call, because it is added to running offsets.
void Coordinator::handlePan(ContactMapMetalView::PanPhase phase, QPointF location, QPointF translation,
                            Qt::KeyboardModifiers modifiers)
{
    MultiRegionViewModel *vm = viewModel;
    if (!metalView || !vm)
        return;
    using Phase = ContactMapMetalView::PanPhase;
    const QSizeF size(metalView->size());

    switch (phase) {
    case Phase::began: {
        hoverPoint.reset();
        dragBlock = blockAt(location);
        vm->setIsDragging(true);
        updateGuides(location);
        setHoverText(QString());
        const double heightAboveDiagonal = contactmap::bottomUp(location, size.height()).y();
        // This leaves drag-zoom for one case: single mode, a press in block aa at least 5 px above
        // the diagonal, and no Alt key.
        const bool pan = (modifiers & Qt::AltModifier) || vm->viewMode() == ViewMode::multi ||
                         dragBlock != DragBlock::aa || heightAboveDiagonal < zoomMinPressHeight;
        // The start region and press point are stored because each move works out the zoom from
        // them anew, not from the region the previous move produced.
        dragMode = pan ? std::nullopt : std::optional(PanZoom{vm->regionA(), location});
        break;
    }
    case Phase::changed: {
        updateGuides(location);
        setHoverText(QString());
        if (!dragMode) {
            const double w = size.width();
            PanState *pan = vm->panState();
            switch (dragBlock) {
            // For A or B alone the track offset grows by what the pan call returns, not by the raw
            // pointer step.
            case DragBlock::aa: pan->setTrackPanOffsetA(pan->trackPanOffsetA() + vm->panRegionA(translation.x(), w)); break;
            case DragBlock::bb: pan->setTrackPanOffsetB(pan->trackPanOffsetB() + vm->panRegionB(translation.x(), w)); break;
            // A drag in this block moves both regions. The view's y grows downward, hence the
            // changed sign, and both directions are given the view's width as their scale.
            case DragBlock::ab:
                vm->panBlockABHorizontally(translation.x(), w);
                vm->panBlockABVertically(-translation.y(), w); // upward positive
                pan->setTrackPanOffsetA(pan->trackPanOffsetA() + translation.x());
                pan->setTrackPanOffsetB(pan->trackPanOffsetB() + translation.x());
                break;
            case DragBlock::outside: break;
            }
        } else {
            // When dragZoomRegion() returns nothing, the region from the last successful move
            // stays in place.
            const RegionSpec &r = dragMode->startRegion;
            if (auto zoomed = contactmap::dragZoomRegion(r, contactmap::bottomUp(dragMode->p0, size.height()),
                                                         contactmap::bottomUp(location, size.height()), size,
                                                         sizeOf(*vm, r.chrom)))
                vm->setRegionA(std::move(*zoomed));
        }
        syncRendererGeometry();
        metalView->requestFrame();
        break;
    }
    case Phase::ended:
        // The moves so far changed the regions without committing them; this one call does it for
        // the whole gesture.
        vm->commitNavigation(drawableWidth());
        dragBlock = DragBlock::outside;
        dragMode.reset();
        // The readout comes back without moving the mouse.
        if (QRectF(metalView->rect()).contains(location))
            handleMouseMoved(location);
        break;
    }
}

// With a modifier held the click goes to modifiedDoubleClick(). Otherwise single mode zooms to the
// interval between the clicked loci, and two-region mode splits a region or moves the junction,
// depending on the block hit.
void Coordinator::handleDoubleClick(QPointF point, Qt::KeyboardModifiers modifiers)
{
    const bool option = modifiers & Qt::AltModifier;
    const bool command = modifiers & Qt::ControlModifier;
    if (option || command) {
        modifiedDoubleClick(point, option, command);
        return;
    }
    MultiRegionViewModel *vm = viewModel;
    if (!metalView || !vm || !hasSpan(vm->loadedRegionA()))
        return;
    const std::optional<contactmap::MatrixPoint> m = contactmap::matrixPointAt(point, QSizeF(metalView->size()));
    if (!m)
        return;
    const bool single = vm->viewMode() == ViewMode::single;
    // The loci are looked up in the loaded regions, not in regionA() and regionB(), which can
    // differ from them.
    const std::optional<contactmap::ContactPoint> c =
        contactmap::contactAt(*m, single, computePads(), shown, vm->loadedRegionA(), vm->loadedRegionB());
    if (!c)
        return;

    if (single) {
        // Zoom region A to the interval between the two loci.
        const qint64 lo = std::min(c->rowLocus, c->colLocus);
        const qint64 hi = std::max(c->rowLocus, c->colLocus);
        // Close to the diagonal the two loci nearly coincide: 10.00 and 10.05 Mb are 50 kb apart,
        // under the 100 kb limit, so the view stays as it is.
        if (hi - lo < minZoomSpanBp)
            return;
        // History gets one entry before the change and one after it, so that both views are on
        // record.
        vm->pushNavSnapshot();
        vm->setRegionA(RegionSpec{vm->loadedRegionA()->chrom, lo, hi, false});
        vm->pushNavSnapshot();
        refetchForNewRegions(*vm);
        return;
    }
    switch (c->block) {
    case DragBlock::aa:
        vm->pushNavSnapshot();
        vm->splitFromRegionA(c->rowLocus, c->colLocus);
        vm->pushNavSnapshot();
        break;
    // The row gives A's locus and the column B's, so each region gets its own new inner edge.
    case DragBlock::ab:
        // The clicked contact becomes the junction of A and B.
        vm->pushNavSnapshot();
        vm->setRegionAInnerEdge(c->rowLocus);
        vm->setRegionBInnerEdge(c->colLocus);
        vm->fetchTiles(0);
        vm->fetchTracks();
        vm->pushNavSnapshot();
        break;
    case DragBlock::bb:
        vm->pushNavSnapshot();
        vm->splitFromRegionB(c->rowLocus, c->colLocus);
        vm->pushNavSnapshot();
        break;
    case DragBlock::outside: break;
    }
}

// In single mode Option splits the region, also when both modifiers are held, and Command alone
// zooms. In two-region mode each block zooms by a factor of 0.5, and the modifiers decide whether
// the other region takes part and whether the spans are evened out.
void Coordinator::modifiedDoubleClick(QPointF point, bool option, bool command)
{
    MultiRegionViewModel *vm = viewModel;
    if (!metalView || !vm || !hasSpan(vm->loadedRegionA()))
        return;
    const std::optional<contactmap::MatrixPoint> m = contactmap::matrixPointAt(point, QSizeF(metalView->size()));
    if (!m || !contactmap::isInsideTriangle(*m))
        return;
    const bool single = vm->viewMode() == ViewMode::single;
    const double w = drawableWidth();

    if (single) {
        const std::optional<contactmap::ContactPoint> c =
            contactmap::contactAt(*m, true, computePads(), shown, vm->loadedRegionA(), vm->loadedRegionB());
        if (!c)
            return;
        const RegionSpec loaded = *vm->loadedRegionA();
        // With 10 to 20 Mb loaded and loci at 12 and 17 Mb, Option makes A 10 to 12 and B 17 to 20
        // Mb; the stretch between is in neither. Loci at 10.3 and 15 Mb do nothing, as A would be
        // shorter than 0.5 Mb.
        const qint64 lo = std::min(c->rowLocus, c->colLocus);
        const qint64 hi = std::max(c->rowLocus, c->colLocus);
        if (option) {
            // Split into A and B at the two loci.
            if (lo - loaded.startBp < minSplitMarginBp || loaded.endBp - hi < minSplitMarginBp)
                return;
            // Taken before the mode changes, so that the entry still describes the single view.
            vm->pushNavSnapshot();
            vm->setViewMode(ViewMode::multi); // before the regions: single mode mirrors A into B
            vm->setRegionA(RegionSpec{loaded.chrom, loaded.startBp, lo, false});
            vm->setRegionB(RegionSpec{loaded.chrom, hi, loaded.endBp, false});
            // Framed by history like every other navigation, so Back returns
            // to the single view.
            vm->pushNavSnapshot();
            refetchForNewRegions(*vm);
            return;
        }
        // Command alone: region A halves about the middle of the two loci.
        vm->pushNavSnapshot();
        vm->zoomRegionA(bp::midpoint(c->rowLocus, c->colLocus), 0.5, w);
        vm->pushNavSnapshot();
        vm->fetchTiles(w);
        vm->fetchTracks();
        return;
    }

    if (!hasSpan(vm->loadedRegionB()))
        return;
    const std::optional<contactmap::ContactPoint> c =
        contactmap::contactAt(*m, false, computePads(), shown, vm->loadedRegionA(), vm->loadedRegionB());
    if (!c)
        return;
    // With Option held, a click in block aa or bb zooms that block's region only. Command alone
    // zooms both about the same position and then makes their spans equal.
    const bool commandOnly = command && !option;
    switch (c->block) {
    case DragBlock::aa: {
        const qint64 mid = bp::midpoint(c->rowLocus, c->colLocus);
        vm->pushNavSnapshot();
        vm->zoomRegionA(mid, 0.5, w);
        if (commandOnly) {
            vm->zoomRegionB(mid, 0.5, w);
            vm->equalizeSpans();
        }
        break;
    }
    case DragBlock::bb: {
        const qint64 mid = bp::midpoint(c->rowLocus, c->colLocus);
        vm->pushNavSnapshot();
        if (commandOnly)
            vm->zoomRegionA(mid, 0.5, w);
        vm->zoomRegionB(mid, 0.5, w);
        if (commandOnly)
            vm->equalizeSpans();
        break;
    }
    // Here each region has its own locus, so both are zoomed whichever modifier is held, and
    // Command evens out the spans with or without Option.
    case DragBlock::ab:
        vm->pushNavSnapshot();
        vm->zoomRegionA(c->rowLocus, 0.5, w);
        vm->zoomRegionB(c->colLocus, 0.5, w);
        if (command)
            vm->equalizeSpans();
        break;
    // Returns instead of breaking: nothing was changed and no first snapshot was pushed, so the
    // closing snapshot and the fetches must not run.
    case DragBlock::outside: return;
    }
    vm->pushNavSnapshot();
    vm->fetchTiles(w);
    vm->fetchTracks();
}

std::optional<QString> Coordinator::hoverInfoText(QPointF point) const
{
    MultiRegionViewModel *vm = viewModel;
    if (!renderer || !metalView || !vm || tilesOfAnotherChromosome())
        return std::nullopt;
    const std::optional<contactmap::MatrixPoint> m = contactmap::matrixPointAt(point, QSizeF(metalView->size()));
    if (!m)
        return std::nullopt;
    contactmap::ReadoutInput in;
    in.singleMode = vm->viewMode() == ViewMode::single;
    in.pads = computePads();
    in.shown = shown;
    // Only addresses are passed, so the tiles are not copied. They belong to the view model, and
    // this input is used within the call.
    in.tileAA = &vm->tileAA();
    in.tileAB = &vm->tileAB();
    in.tileBB = &vm->tileBB();
    in.loadedA = vm->loadedRegionA();
    in.loadedB = vm->loadedRegionB();
    // Taken from the loaded state rather than the chosen settings, because the text has to
    // describe the values in the tiles passed above.
    in.loadedOeMode = vm->loadedOeMode();
    in.loadedBalanced = vm->loadedMatrixMode() == MatrixMode::ice;
    return contactmap::hoverInfoText(*m, in);
}

void Coordinator::refreshReadout()
{
    // A pointer that left without a mouse event is noticed here, so no text is rebuilt for a place
    // it no longer points at.
    if (hoverPoint && !pointerIsOverMap())
        hoverPoint.reset();
    setHoverText(hoverPoint ? hoverInfoText(*hoverPoint).value_or(QString()) : QString());
}

bool Coordinator::pointerIsOverMap() const
{
    if (!metalView || !metalView->isVisible())
        return false;
    const QPoint global = QCursor::pos();
    if (!metalView->rect().contains(metalView->mapFromGlobal(global)))
        return false;
    // A popup over the map (a marker's popover) leaves the hover with the
    // map; a widget of the map's own window over it has taken the pointer.
    const QWidget *under = QApplication::widgetAt(global);
    // No widget of this application under the pointer counts as over the map, and so does a widget
    // of another window. Within the map's own window only the map and its children count, so a
    // sibling laid over it does not.
    return !under || under->window() != metalView->window() || under == metalView || metalView->isAncestorOf(under);
}

// Works with the displayed regions, where hoverInfoText() uses the loaded ones, because these
// fractions are shares of regionA() and regionB(), as in the mini map's ticks.
QString Coordinator::poiInfoText() const
{
    MultiRegionViewModel *vm = viewModel;
    if (!vm)
        return {};
    return contactmap::poiInfoText(vm->poiRegionAFrac(), vm->poiRegionBFrac(), vm->regionA(), vm->regionB());
}
