/*
 * Computes the shapes laid over a triangular map and the data panel beneath it, and paints them in
 * three mouse-transparent widgets. The functions in overlays are pure geometry in logical pixels
 * with y growing downwards, so they can be checked without a widget. Each widget reads the view
 * model when it paints, while its signals and the size setters merely schedule a repaint. The view
 * model is held weakly, and with none left a widget paints nothing.
 */
#include "window/TransitionOverlays.h"

#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "window/MainWindowHelpers.h"

#include <QPainter>

namespace overlays {

namespace {

// Joins the points in the given order; the first one starts the outline and the closing edge back
// to it is added here, so callers don't repeat it.
QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    bool first = true;
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    path.closeSubpath();
    return path;
}

} // namespace

// The veils tile the whole triangle without overlap. For w = 400 its base runs from (0, 200) to
// (400, 200) with the apex at (200, 0): A-A takes the left corner up to (100, 100), B-B the right
// one up to (300, 100), and A-B the square between them, standing on (200, 200).
SplitShapes splitShapes(double w, double dataPanelHeight, double linesProgress)
{
    const double h = w / 2;
    const double m = w / 2;
    SplitShapes s;
    s.veilAA = polygon({{0, h}, {m, h}, {w / 4, h / 2}});
    s.veilAB = polygon({{w / 4, h / 2}, {m, 0}, {3 * w / 4, h / 2}, {m, h}});
    s.veilBB = polygon({{m, h}, {w, h}, {3 * w / 4, h / 2}});
    if (linesProgress > 0) {
        // Values above 1 draw the finished lines, never longer ones.
        const double p = std::min(linesProgress, 1.0);
        // Straight lines trimmed from the base middle: a shorter segment.
        window::splitMarkerLeftArmPath(s.lines, m, h, w * p);
        window::splitMarkerRightArmPath(s.lines, m, h, w * p);
        // A panel shorter than the map gives the guide no length instead of letting it run
        // upwards. With h = 200, a panel of 500 and p = 0.5 it ends at 200 + 300 * 0.5 = 350.
        const double bottom = std::max(h, dataPanelHeight);
        window::verticalGuidePath(s.lines, m, h, h + (bottom - h) * p);
    }
    return s;
}

bool regionsMeet(ViewMode mode, const RegionSpec &a, const RegionSpec &b)
{
    if (mode != ViewMode::multi)
        return false;
    // A lies on the left, so its inner edge is its right-hand one: the end when it reads forwards,
    // the start when reversed. For B it is the other way round. Forward regions 100-900 and
    // 900-1500 meet at 900.
    const qint64 innerA = a.reversed ? a.startBp : a.endBp;
    const qint64 innerB = b.reversed ? b.endBp : b.startBp;
    return innerA == innerB;
}

std::optional<std::pair<double, double>> dividerSpan(double w, bool meet, double refTracksBoundaryY,
                                                     double dataPanelHeight)
{
    const double h = w / 2;
    // Where the regions meet, the line starts 22 below the base instead of on it: at 222 for w =
    // 400.
    const double top = meet ? h + 22 : h;
    // A boundary at or above the top, such as the initial 0, can't end the line, so it runs to the
    // panel's bottom instead.
    const double bottom = refTracksBoundaryY > top ? refTracksBoundaryY : dataPanelHeight;
    if (bottom > top)
        return std::make_pair(top, bottom);
    return std::nullopt;
}

QPainterPath singleTransitionBlock(double w, double h, SingleTransitionAnchor anchor, double scale)
{
    const bool b = anchor == SingleTransitionAnchor::regionB;
    QPainterPath block = b ? polygon({{w / 2, h}, {w, h}, {3 * w / 4, h / 2}})
                           : polygon({{0, h}, {w / 2, h}, {w / 4, h / 2}});
    if (scale == 1.0)
        return block;
    // Qt applies the last call to a point first: the corner moves to the origin, the block is
    // scaled, and the corner moves back, so it stays fixed. With w = 400, h = 200, region A and
    // scale 2, the peak (100, 100) goes to (200, 0) and the block fills the whole map.
    QTransform t;
    const double ox = b ? w : 0;
    t.translate(ox, h);
    t.scale(scale, scale);
    t.translate(-ox, -h);
    return t.map(block);
}

} // namespace overlays

// --- Split overlay ---

SplitTransitionOverlay::SplitTransitionOverlay(MultiRegionViewModel *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("splitTransitionOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_vm) {
        using VM = MultiRegionViewModel;
        // The five signals share one type, which lets a single loop connect them. qOverload picks
        // the update() without arguments, as QWidget has several.
        for (auto signal : {&VM::splitRegionAAOpacityChanged, &VM::splitRegionABOpacityChanged,
                            &VM::splitRegionBBOpacityChanged, &VM::splitLinesProgressChanged,
                            &VM::splitLinesOpacityChanged})
            connect(m_vm, signal, this, qOverload<>(&QWidget::update));
    }
}

void SplitTransitionOverlay::setDataPanelHeight(double height)
{
    if (height == m_panelHeight)
        return;
    m_panelHeight = height;
    update();
}

void SplitTransitionOverlay::setMapWidth(double width)
{
    if (width == m_mapWidth)
        return;
    m_mapWidth = width;
    update();
}

// The lines count by their progress alone, the veils by their opacity.
bool SplitTransitionOverlay::drawsAnything() const
{
    return m_vm && (m_vm->splitRegionAAOpacity() > 0 || m_vm->splitRegionABOpacity() > 0 ||
                    m_vm->splitRegionBBOpacity() > 0 || m_vm->splitLinesProgress() > 0);
}

void SplitTransitionOverlay::paintEvent(QPaintEvent *)
{
    if (!drawsAnything())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Until a map width is set, the map is taken to be as wide as the widget.
    const double w = m_mapWidth > 0 ? m_mapWidth : width();
    const auto shapes = overlays::splitShapes(w, m_panelHeight, m_vm->splitLinesProgress());
    const QColor veil = ui::isDarkPalette(palette()) ? Qt::black : Qt::white;
    // Opacity is painter state that stays set, so each veil, and later the lines, sets its own
    // before drawing.
    auto fill = [&](const QPainterPath &path, double opacity) {
        if (opacity <= 0)
            return;
        p.setOpacity(opacity);
        p.fillPath(path, veil);
    };
    fill(shapes.veilAA, m_vm->splitRegionAAOpacity());
    fill(shapes.veilAB, m_vm->splitRegionABOpacity());
    fill(shapes.veilBB, m_vm->splitRegionBBOpacity());
    if (m_vm->splitLinesProgress() > 0) {
        p.setOpacity(m_vm->splitLinesOpacity());
        QPen pen(ui::Color::brandNavy.resolved(this), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(shapes.lines);
    }
}

// --- Track divider ---

MultiModeTrackDivider::MultiModeTrackDivider(MultiRegionViewModel *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("multiModeTrackDivider"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_vm) {
        connect(m_vm->panState(), &PanState::regionAChanged, this, qOverload<>(&QWidget::update));
        connect(m_vm->panState(), &PanState::regionBChanged, this, qOverload<>(&QWidget::update));
    }
}

void MultiModeTrackDivider::setInputs(double dataPanelHeight, double refTracksBoundaryY)
{
    if (dataPanelHeight == m_panelHeight && refTracksBoundaryY == m_boundary)
        return;
    m_panelHeight = dataPanelHeight;
    m_boundary = refTracksBoundaryY;
    update();
}

// Worked out afresh at each call from the current regions, view mode and width; nothing is cached
// that could go stale.
std::optional<std::pair<double, double>> MultiModeTrackDivider::span() const
{
    if (!m_vm)
        return std::nullopt;
    const bool meet = overlays::regionsMeet(m_vm->viewMode(), m_vm->regionA(), m_vm->regionB());
    return overlays::dividerSpan(width(), meet, m_boundary, m_panelHeight);
}

void MultiModeTrackDivider::paintEvent(QPaintEvent *)
{
    const auto s = span();
    if (!s)
        return;
    QPainter p(this);
    QPainterPath line;
    window::dividerCenterLinePath(line, width(), s->first, s->second);
    QPen pen(ui::Color::brandNavy.resolved(this), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPath(line);
}

// --- Single-transition mask ---

SingleTransitionMask::SingleTransitionMask(MultiRegionViewModel *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("singleTransitionMask"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_vm) {
        connect(m_vm, &MultiRegionViewModel::isInSingleTransitionChanged, this, &SingleTransitionMask::refresh);
        connect(m_vm, &MultiRegionViewModel::singleTransitionAnchorChanged, this, &SingleTransitionMask::refresh);
        // Progress changes step by step during the zoom, so it costs a repaint only while the mask
        // shows. Visibility depends on the transition flag and is left to refresh().
        connect(m_vm, &MultiRegionViewModel::contactMapZoomProgressChanged, this, [this] {
            if (isMasking())
                update();
        });
    }
    // Sets the visibility at once: a mask created outside a transition is explicitly hidden and
    // doesn't appear along with its parent.
    refresh();
}

bool SingleTransitionMask::isMasking() const
{
    return m_vm && m_vm->isInSingleTransition();
}

void SingleTransitionMask::refresh()
{
    setVisible(isMasking());
    update();
}

void SingleTransitionMask::paintEvent(QPaintEvent *)
{
    if (!isMasking())
        return;
    QPainter p(this);
    paint(p);
}

void SingleTransitionMask::paint(QPainter &p) const
{
    // Checked here as well as in paintEvent(), since paint() can be called directly with another
    // painter.
    if (!isMasking())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    // The block grows with the map, which is scaled about the same corner.
    const double scale = 1.0 + m_vm->contactMapZoomProgress();
    // The widget's rectangle minus the block, so the block stays unpainted and the map shows
    // through it. At progress 0.5 the scale is 1.5; at 1 the hole is the full triangle.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    outside = outside.subtracted(
        overlays::singleTransitionBlock(width(), height(), m_vm->singleTransitionAnchor(), scale));
    p.fillPath(outside, palette().color(QPalette::Window));
}
