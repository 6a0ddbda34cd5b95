/*
 * Hosts the two region strips side by side, feeds them from the view model and turns mouse input
 * into panning, a point of interest and gene popovers. Model signals, resizes and the dark mode
 * setting all lead to sync, which copies the state into both tracks, then settles the height, the
 * label rectangles and a repaint. Mouse handlers write to the view model and its pan state, whose
 * change signals lead back to sync. Press, move and release share the press side, press position
 * and panning flag, which decide between a tap and a pan.
 */
#include "viewer/tracks/CytobandTrackArea.h"

#include "core/Settings.h"
#include "ui/Palette.h"
#include "viewer/tracks/TrackPaint.h"
#include "viewer/tracks/GeneDescriptionPopover.h"
#include "viewer/tracks/RegionStripArea.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace tracks {

namespace {

// Long enough for the spring to settle within a thousandth.
constexpr double springDurationSeconds = 0.6;

// Maps the animation's progress to spring time: 0.5 stands for 0.3 seconds. The end returns
// exactly 1, since the spring itself is only very close to it by then and the final height must
// equal the target.
double springEasing(qreal progress)
{
    if (progress >= 1)
        return 1;
    return CytobandTrackArea::springValue(progress * springDurationSeconds);
}

} // namespace

// Position of a damped spring released from rest at 0 and pulled towards 1. The formula holds for
// a damping ratio below 1 only: at 1 omegaD becomes 0 and the division breaks down. Such a spring
// runs slightly past 1 before it settles, so callers must accept values above the target.
double CytobandTrackArea::springValue(double seconds)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / springResponse;
    const double zeta = springDamping;
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * seconds);
    return 1 - envelope * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

CytobandTrackArea::CytobandTrackArea(MultiRegionViewModel *vm, QWidget *parent)
    : QWidget(parent), m_heightAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("cytobandTrackArea"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(collapsedHeight);
    QEasingCurve spring;
    spring.setCustomType(springEasing);
    m_heightAnimation->setEasingCurve(spring);
    m_heightAnimation->setDuration(int(springDurationSeconds * 1000));
    // Each step resizes the widget and so passes through resizeEvent and sync. Rounding gives
    // whole pixels, and the lower limit keeps an overshoot on the way down from asking for a
    // negative height.
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        setFixedHeight(std::max(0, int(std::lround(v.toDouble()))));
    });
    connect(&core::Settings::instance(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == u"isDarkMode")
            sync();
    });
    setViewModel(vm);
}

// Closes the popover while the members its dismissed handler reads still exist; they are gone by
// the time QWidget deletes its children.
CytobandTrackArea::~CytobandTrackArea()
{
    if (m_popover)
        m_popover->close();
}

// Connections to the previous model are cut first, so its signals can no longer reach this widget.
// A null model is allowed and leaves an empty background.
void CytobandTrackArea::setViewModel(MultiRegionViewModel *vm)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_vm = vm;
    if (vm) {
        auto redraw = [this] { sync(); };
        // Gene changes raise the version before syncing. Without that, sync would keep the old
        // transcripts and label rectangles.
        auto genes = [this] {
            ++m_genesVersion;
            sync();
        };
        using VM = MultiRegionViewModel;
        // Looping over a braced list works because these signals share one member pointer type.
        for (auto signal : {&VM::viewModeChanged, &VM::cytobandsAChanged, &VM::cytobandsBChanged,
                            &VM::poiRegionAFracChanged, &VM::poiRegionBFracChanged, &VM::isDraggingChanged,
                            &VM::tileAAChanged, &VM::tileABChanged, &VM::tileBBChanged})
            m_connections << connect(vm, signal, this, redraw);
        m_connections << connect(vm, &VM::genesAChanged, this, genes);
        m_connections << connect(vm, &VM::genesBChanged, this, genes);
        PanState *pan = vm->panState();
        for (auto signal : {&PanState::regionAChanged, &PanState::regionBChanged, &PanState::guidePositionsChanged})
            m_connections << connect(pan, signal, this, redraw);
    }
    // Raised for a new model too, as its region and strip size may match the old ones while its
    // genes differ.
    ++m_genesVersion;
    sync();
}

bool CytobandTrackArea::hasGenes() const
{
    return m_vm && (!m_vm->genesA().empty() || !m_vm->genesB().empty());
}

bool CytobandTrackArea::isHeightAnimating() const
{
    return m_heightAnimation->state() == QAbstractAnimation::Running;
}

QRectF CytobandTrackArea::stripRect(Side side) const
{
    const double w = width(), h = height();
    const bool multi = m_vm && m_vm->viewMode() == ViewMode::multi;
    if (!multi)
        return side == Side::A ? QRectF(0, 0, w, h) : QRectF();
    // B takes whatever A leaves, so the two strips meet without a gap. In the other modes B's
    // rectangle is empty, which also empties its label list.
    return side == Side::A ? QRectF(0, 0, regionAWidth(w), h) : QRectF(regionAWidth(w), 0, w - regionAWidth(w), h);
}

const std::vector<GeneHitRect> &CytobandTrackArea::hitRects(Side side) const
{
    return side == Side::A ? m_hitA.rects : m_hitB.rects;
}

// Brings both tracks in line with the model. It can be called at any time and repeated freely:
// transcripts, label rectangles and the height animation are touched only when something they
// depend on has changed.
void CytobandTrackArea::sync()
{
    if (!m_vm) {
        update();
        return;
    }
    const MultiRegionViewModel &vm = *m_vm;
    const PanState &pan = *vm.panState();
    const ViewMode mode = vm.viewMode();
    const double w = width();
    const TrackPads pads = padFractions(mode, pan.regionA(), pan.regionB());
    const StripGuides guides = stripGuides(mode, pan);
    const bool dark = core::Settings::instance().boolValue(QStringLiteral("isDarkMode"), false);

    auto fill = [&](CytobandRegionTrack &t, Side side) {
        const bool a = side == Side::A;
        const std::optional<RegionSpec> &loaded = a ? vm.loadedRegionA() : vm.loadedRegionB();
        t.region = a ? pan.regionA() : pan.regionB();
        t.bands = a ? vm.cytobandsA() : vm.cytobandsB();
        t.guideBps = a ? guides.a : guides.b;
        t.padFrac = a ? pads.a : pads.b;
        // Strip A carries its pad on the left and strip B on the right.
        t.padLeft = a;
        // Before a load the extent stays absent, and the track then treats the region itself as
        // loaded when it rounds the arms' ends.
        t.loadedExtentStartBp = loaded ? std::optional(loaded->startBp) : std::nullopt;
        t.loadedExtentEndBp = loaded ? std::optional(loaded->endBp) : std::nullopt;
        t.poiFrac = a ? vm.poiRegionAFrac() : vm.poiRegionBFrac();
        t.viewWidth = mode == ViewMode::multi ? (a ? regionAWidth(w) : regionBViewWidth(w)) : w;
        t.skipExons = vm.isDragging();
        t.isDarkMode = dark;
    };
    fill(m_trackA, Side::A);
    fill(m_trackB, Side::B);
    // Filtering and copying transcripts is limited to version changes. It must precede
    // refreshHitRects, which computes from these lists and then stores the version that ends this
    // condition.
    if (m_hitA.genesVersion != m_genesVersion || m_hitB.genesVersion != m_genesVersion) {
        m_trackA.setGenes(vm.genesA());
        m_trackB.setGenes(vm.genesB());
    }
    // The height comes before the rectangles because it may change at once, and they are computed
    // for the strip's current size.
    updateHeight();
    refreshHitRects();
    update();
}

void CytobandTrackArea::refreshHitRects()
{
    auto refresh = [this](HitRects &hits, const CytobandRegionTrack &track, Side side) {
        // The side of the pad is not part of the comparison below, since it is fixed for each
        // strip.
        const QSizeF size = stripRect(side).size();
        // Recomputed when the strip, its region or its transcripts change; a
        // new transcript list always counts as a change.
        if (hits.size == size && hits.region == track.region && hits.padFrac == track.padFrac &&
            hits.genesVersion == m_genesVersion)
            return;
        hits.rects = size.isEmpty() ? std::vector<GeneHitRect>() : track.computeGeneHitRects(size);
        hits.size = size;
        hits.region = track.region;
        hits.padFrac = track.padFrac;
        hits.genesVersion = m_genesVersion;
    };
    refresh(m_hitA, m_trackA, Side::A);
    refresh(m_hitB, m_trackB, Side::B);
}

void CytobandTrackArea::updateHeight()
{
    const int target = hasGenes() ? expandedHeight : collapsedHeight;
    // Also stops recursion: setting the height triggers resizeEvent, sync and this method again,
    // and the stored target ends it here. It likewise keeps each animation step from restarting
    // the animation.
    if (m_heightTarget == target)
        return;
    m_heightTarget = target;
    // Before the first show the height jumps to its target, so the widget does not open with an
    // animation.
    if (!m_shownOnce) {
        m_heightAnimation->stop();
        setFixedHeight(target);
        return;
    }
    m_heightAnimation->stop();
    // Starts from the present height, so a change of target halfway continues from there without a
    // jump.
    m_heightAnimation->setStartValue(double(height()));
    m_heightAnimation->setEndValue(double(target));
    m_heightAnimation->start();
}

void CytobandTrackArea::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        // Forgetting the target forces updateHeight to apply the height again. The flag is set
        // only afterwards, so this first time goes without animation.
        m_heightTarget.reset();
        updateHeight();
        m_shownOnce = true;
    }
}

void CytobandTrackArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    sync();
}

// Resolved at every paint, so a theme change needs no more than a repaint.
TrackColors CytobandTrackArea::colors() const
{
    return TrackColors{ui::Color::brandNavy.resolved(this), ui::Color::accentOrange(),
                       palette().color(QPalette::Window), ui::Color::svLavender(), ui::Color::svPurple()};
}

// Paints into any painter and size, with the inputs left by the last sync. The background is
// filled first, even without a model.
void CytobandTrackArea::paintStrips(QPainter &p, QSizeF size)
{
    const double w = size.width(), h = size.height();
    p.fillRect(QRectF(0, 0, w, h), palette().color(QPalette::Window));
    if (!m_vm)
        return;
    const TrackColors c = colors();
    paintRegionStrips(p, size, m_vm->viewMode() == ViewMode::multi, palette().color(QPalette::Mid),
                      [&](QPainter &sp, bool regionB, QSizeF s) { (regionB ? m_trackB : m_trackA).draw(sp, s, c); });
}

void CytobandTrackArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintStrips(p, size());
}

CytobandTrackArea::Strip CytobandTrackArea::strip(Side side)
{
    return Strip{side, stripRect(side), side == Side::A ? &m_trackA : &m_trackB};
}

std::optional<CytobandTrackArea::Strip> CytobandTrackArea::stripAt(QPointF pos)
{
    if (!m_vm)
        return std::nullopt;
    // Only x decides. A position exactly at A's width belongs to B, in line with stripRect.
    if (m_vm->viewMode() != ViewMode::multi || pos.x() < regionAWidth(width()))
        return strip(Side::A);
    return strip(Side::B);
}

void CytobandTrackArea::setPoi(Side side, std::optional<double> frac)
{
    if (m_vm)
        setPoiFraction(*m_vm, side, frac);
}

// Takes the movement since the last call, not since the press. Raising the dragging flag makes
// sync set skipExons for the duration, and endTrackPan must follow to lower it. The caller has to
// make sure there is a model.
void CytobandTrackArea::applyTrackPan(Side side, double dx)
{
    m_vm->setIsDragging(true);
    const double w = width();
    PanState *pan = m_vm->panState();
    if (side == Side::A)
        pan->setTrackPanOffsetA(pan->trackPanOffsetA() + m_vm->panRegionA(dx, w));
    else
        pan->setTrackPanOffsetB(pan->trackPanOffsetB() + m_vm->panRegionB(dx, w));
}

void CytobandTrackArea::endTrackPan()
{
    m_vm->setIsDragging(false);
    m_vm->commitNavigation(width());
}

void CytobandTrackArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_vm) {
        QWidget::mousePressEvent(event);
        return;
    }
    const auto s = stripAt(event->position());
    // A press only records where it began; whether it becomes a tap or a pan is decided by later
    // movement.
    m_pressSide = s ? std::optional(s->side) : std::nullopt;
    m_pressPos = event->position();
    m_panning = false;
    m_lastDragTranslation = 0;
    if (s) {
        // The press shrinks the label under it.
        const QPointF local = event->position() - s->rect.topLeft();
        if (const GeneHitRect *hit = CytobandRegionTrack::hitTest(hitRects(s->side), local)) {
            s->track->pressedGeneName = hit->name;
            update();
        }
    }
}

void CytobandTrackArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_vm)
        return;
    const QPointF pos = event->position();
    if (m_pressSide && (event->buttons() & Qt::LeftButton)) {
        // The strip of the press stays in charge, so a drag that crosses into the other strip goes
        // on panning the first.
        const Strip s = strip(*m_pressSide);
        // Distance counts in both directions, so a vertical move of 3 also starts a pan. Once set,
        // the flag holds until release, even if the pointer returns to its start.
        if (!m_panning && QLineF(m_pressPos, pos).length() >= 3)
            m_panning = true;
        if (!m_panning)
            return;
        // Movement before the threshold is not lost: pressed at 100, a move to 102 does nothing,
        // 105 pans by 5 and 109 by 4 more.
        const double translation = pos.x() - m_pressPos.x();
        const double dx = translation - m_lastDragTranslation;
        m_lastDragTranslation = translation;
        applyTrackPan(s.side, dx);
        setPoi(s.side, s.track->hoverFraction(pos.x() - s.rect.left()));
        return;
    }
    const auto s = stripAt(pos);
    if (!s)
        return;
    // Clears the strip the pointer has left, so that hovering marks one strip at a time.
    if (m_hoverSide && *m_hoverSide != s->side)
        setPoi(*m_hoverSide, std::nullopt);
    m_hoverSide = s->side;
    setPoi(s->side, s->track->hoverFraction(pos.x() - s->rect.left()));
}

void CytobandTrackArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressSide || !m_vm) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Side side = *m_pressSide;
    // Cleared before anything else follows, so later moves count as hovering again.
    m_pressSide.reset();
    const bool hadPress = m_trackA.pressedGeneName || m_trackB.pressedGeneName;
    m_trackA.pressedGeneName.reset();
    m_trackB.pressedGeneName.reset();
    if (hadPress)
        update();
    // A finished pan returns here, so releasing over a label does not open its gene.
    if (m_panning) {
        m_panning = false;
        m_lastDragTranslation = 0;
        endTrackPan();
        return;
    }
    // A tap: the last label rectangle under the pointer opens its gene.
    const Strip s = strip(side);
    const QPointF local = event->position() - s.rect.topLeft();
    if (const GeneHitRect *hit = CytobandRegionTrack::hitTest(hitRects(side), local))
        openPopover(*hit, s.rect);
}

void CytobandTrackArea::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // While a press is held the drag keeps its point of interest, even with the pointer outside
    // the widget.
    if (m_hoverSide && !m_pressSide) {
        setPoi(*m_hoverSide, std::nullopt);
        m_hoverSide.reset();
    }
}

void CytobandTrackArea::openPopover(const GeneHitRect &hit, const QRectF &stripRect)
{
    if (m_popover)
        m_popover->close();
    // The label rectangle is relative to its strip. Adding the strip's corner gives widget
    // coordinates, which are mapped to the screen below.
    const QRectF anchor = hit.labelRect.translated(stripRect.topLeft());
    m_activeGene = ActiveGene{hit.name, anchor, QUuid::createUuid()};
    emit activeGeneChanged();
    auto *popover = new GeneDescriptionPopover(hit.name, this);
    m_popover = popover;
    // The handler remembers the id of its own opening. A dismissal that arrives after another
    // popover has opened finds a different id and leaves the newer gene active, even when both
    // show the same name.
    const QUuid id = m_activeGene->id;
    connect(popover, &GeneDescriptionPopover::dismissed, this, [this, id] {
        if (m_activeGene && m_activeGene->id == id) {
            m_activeGene.reset();
            emit activeGeneChanged();
        }
    });
    const QRect global(mapToGlobal(anchor.topLeft().toPoint()), anchor.size().toSize());
    popover->popUp(global);
}

} // namespace tracks
