/*
 * Turns pointer input over a strip area into point-of-interest writes and pans on the view model.
 * Without a press, moves go to hoverAt(); a left press records a start point, and once the pointer
 * has travelled far enough each move pans by the step since the previous one. Release ends the
 * drag and commits it. The press position, the panning flag and the last translation carry this
 * state between the handlers. Signals from the model and its pan state come back through
 * modelChanged().
 */
#include "viewer/tracks/RegionStripArea.h"

#include <QMouseEvent>

namespace tracks {

RegionStripArea::RegionStripArea(QWidget *parent) : QWidget(parent)
{
    // Hovering needs move events while no button is down.
    setMouseTracking(true);
}

RegionStripArea::~RegionStripArea() = default;

void RegionStripArea::setViewModel(MultiRegionViewModel *vm)
{
    // The old model's connections must go before the list is refilled, or it would keep triggering
    // modelChanged(). Only connections that connectModel() adds to the list are dropped here.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_vm = vm;
    if (vm)
        connectModel(*vm, m_connections);
    modelChanged();
}

// An override that does not call this one loses the updates for view mode, POI, dragging, regions
// and guides.
void RegionStripArea::connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections)
{
    using VM = MultiRegionViewModel;
    auto changed = [this] { modelChanged(); };
    for (auto signal : {&VM::viewModeChanged, &VM::poiRegionAFracChanged, &VM::poiRegionBFracChanged,
                        &VM::isDraggingChanged})
        connections << connect(&vm, signal, this, changed);
    PanState *pan = vm.panState();
    for (auto signal : {&PanState::regionAChanged, &PanState::regionBChanged, &PanState::guidePositionsChanged})
        connections << connect(pan, signal, this, changed);
}

bool RegionStripArea::isMulti() const
{
    return m_vm && m_vm->viewMode() == ViewMode::multi;
}

TrackPads RegionStripArea::pads() const
{
    if (!m_vm)
        return {};
    return padFractions(m_vm->viewMode(), m_vm->regionA(), m_vm->regionB());
}

RegionStripArea::Side RegionStripArea::dragSide(double startX) const
{
    return isMulti() && startX >= width() / 2.0 ? Side::B : Side::A;
}

// The empty pad gives no fraction. With width 400 in multi mode and p.a = 0.5, region A's data
// spans x 100 to 200: x = 150 gives 0.5, while x = 50 gives -0.5 and so nothing.
std::optional<double> RegionStripArea::hoverFraction(Side side, double x) const
{
    const double w = width();
    const TrackPads p = pads();
    if (side == Side::A) {
        const double c = isMulti() ? w / 2 : w;
        return unitFraction((x - p.a * c) / ((1 - p.a) * c));
    }
    const double c = w / 2;
    return unitFraction((x - c) / ((1 - p.b) * c));
}

std::optional<double> RegionStripArea::dragFraction(Side side, double x) const
{
    if (side == Side::A)
        return hoverFraction(Side::A, x);
    const double w = width();
    // With width 400 and no pad the divisor is 199, not the 200 used for hovering: x = 300 gives
    // about 0.5025 instead of 0.5, and x = 399.5 gives nothing where hovering gives 0.9975.
    return unitFraction((x - w / 2) / ((1 - pads().b) * regionBViewWidth(w)));
}

void setPoiFraction(MultiRegionViewModel &vm, MultiRegionViewModel::Side side, std::optional<double> frac)
{
    if (side == MultiRegionViewModel::Side::A)
        vm.setPoiRegionAFrac(frac);
    else
        vm.setPoiRegionBFrac(frac);
}

void RegionStripArea::setPoi(Side side, std::optional<double> frac)
{
    if (m_vm)
        setPoiFraction(*m_vm, side, frac);
}

void RegionStripArea::hoverAt(double x)
{
    if (!m_vm || !m_poiFollows)
        return;
    // At most one region holds a POI: A is written first.
    if (!isMulti() || x < width() / 2.0) {
        setPoi(Side::A, hoverFraction(Side::A, x));
        setPoi(Side::B, std::nullopt);
    } else {
        setPoi(Side::B, hoverFraction(Side::B, x));
        setPoi(Side::A, std::nullopt);
    }
}

void RegionStripArea::hoverEnded()
{
    if (!m_vm || !m_poiFollows)
        return;
    setPoi(Side::A, std::nullopt);
    setPoi(Side::B, std::nullopt);
}

void RegionStripArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_vm || !panStartsAt(event->position())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPos = event->position();
    m_panning = false;
    // Translation is counted from the press, so each drag must start again at 0.
    m_lastDragTranslation = 0;
}

void RegionStripArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (!m_pressPos || !(event->buttons() & Qt::LeftButton) || !m_vm) {
        // Hovering is held back while a press is pending, so it cannot move the POI to the other
        // region.
        if (!m_pressPos)
            hoverAt(pos.x());
        return;
    }
    // The distance counts both axes, though only x pans. Once panning, the pointer may come back
    // near the start without stopping the drag.
    if (!m_panning && QLineF(*m_pressPos, pos).length() < 3)
        return;
    m_panning = true;
    // The side comes from the press position, so a drag that crosses the middle keeps panning the
    // region it began on.
    const Side side = dragSide(m_pressPos->x());
    m_vm->setIsDragging(true);
    const double translation = pos.x() - m_pressPos->x();
    // Only the new step is passed on. After a press at x = 100, a move to 102 is ignored, one to
    // 105 gives dx = 5, and one to 109 gives dx = 4.
    const double dx = translation - m_lastDragTranslation;
    PanState *pan = m_vm->panState();
    if (side == Side::A)
        pan->setTrackPanOffsetA(pan->trackPanOffsetA() + m_vm->panRegionA(dx, panWidth()));
    else
        pan->setTrackPanOffsetB(pan->trackPanOffsetB() + m_vm->panRegionB(dx, panWidth()));
    if (m_poiFollows)
        setPoi(side, dragFraction(side, pos.x()));
    m_lastDragTranslation = translation;
}

void RegionStripArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressPos) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF start = *m_pressPos;
    m_pressPos.reset();
    m_lastDragTranslation = 0;
    // A click that never became a pan changes nothing in the model.
    if (!m_panning || !m_vm)
        return;
    m_panning = false;
    // The dragging flag is cleared before the last POI write, so that the drag no longer holds
    // back the profiles.
    m_vm->setIsDragging(false);
    if (m_poiFollows) {
        const Side side = dragSide(start.x());
        setPoi(side, dragFraction(side, event->position().x()));
    }
    m_vm->commitNavigation(panWidth());
}

void RegionStripArea::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // During a press the drag owns the POI, so leaving the area does not clear it.
    if (!m_pressPos)
        hoverEnded();
}

} // namespace tracks
