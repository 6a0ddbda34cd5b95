/*
 * Turns a gene match into a region to show, appends line segments to painter paths, and runs the
 * actions behind the workspace's controls. The region arithmetic saturates instead of wrapping, so
 * extreme coordinates still compare correctly. The actions that take a view model pointer do
 * nothing on null. A key monitor is an event filter and a child of the object it watches.
 */
#include "window/MainWindowHelpers.h"

#include <QKeyEvent>
#include <QPainterPath>

#include <limits>

namespace window {

namespace {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    // Addition overflows only when both operands have the same sign, so the sign of b tells which
    // limit was passed.
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

void segment(QPainterPath &path, QPointF from, QPointF to)
{
    // moveTo begins a new subpath, so segments appended to one path stay unconnected.
    path.moveTo(from);
    path.lineTo(to);
}

} // namespace

std::optional<RegionSpec> regionAroundGene(const GeneMatch &gene, qint64 flankBp, const ChromSizes &chromSizes)
{
    qint64 start = saturatingSub(gene.start, flankBp);
    // A gene at 5,000 with a flank of 10,000 gives -5,000 and so starts at 0; a result of exactly
    // 1 is kept.
    if (start < 1)
        start = 0;
    qint64 end = saturatingAdd(gene.end, flankBp);
    if (const auto it = chromSizes.find(gene.chrom); it != chromSizes.end())
        end = std::min(end, it->second);
    if (end <= start)
        return std::nullopt;
    return RegionSpec{gene.chrom, start, end, false};
}

void verticalGuidePath(QPainterPath &path, qreal x, qreal y0, qreal y1) { segment(path, {x, y0}, {x, y1}); }

void dividerCenterLinePath(QPainterPath &path, qreal w, qreal y0, qreal y1)
{
    segment(path, {w / 2, y0}, {w / 2, y1});
}

void splitMarkerLeftArmPath(QPainterPath &path, qreal x, qreal y, qreal s)
{
    segment(path, {x, y}, {x - s / 4, y - s / 4});
}

void splitMarkerRightArmPath(QPainterPath &path, qreal x, qreal y, qreal s)
{
    segment(path, {x, y}, {x + s / 4, y - s / 4});
}

void centeredVerticalStrokePath(QPainterPath &path, qreal x, qreal y, qreal h)
{
    segment(path, {x, y - h / 2}, {x, y + h / 2});
}

void arrowShaftPath(QPainterPath &path, qreal x0, qreal y, qreal x1, qreal headSize)
{
    // With x0 = 0, x1 = 20 and a head of 10, the shaft ends at 16.5.
    segment(path, {x0, y}, {x1 - 0.35 * headSize, y});
}

bool isViewerBusy(const MultiRegionViewModel &vm)
{
    return vm.isLoading() || vm.isInSplitTransition() || vm.isInSingleTransition();
}

void expandRegionAAction(MultiRegionViewModel *vm)
{
    if (vm)
        vm->expandToSingle(SingleTransitionAnchor::regionA);
}

void expandRegionBAction(MultiRegionViewModel *vm)
{
    if (vm)
        vm->expandToSingle(SingleTransitionAnchor::regionB);
}

void splitRegionAction(MultiRegionViewModel *vm)
{
    if (!vm || isViewerBusy(*vm))
        return;
    vm->splitIntoRegions();
}

void orientationChangeFlashAction(bool reversed, const std::function<void(const QString &)> &flash)
{
    if (flash)
        flash(reversed ? QStringLiteral("Reverse") : QStringLiteral("Forward"));
}

KeyPressMonitor::KeyPressMonitor(QObject *watched, Handler handler)
    : QObject(watched), m_watched(watched), m_handler(std::move(handler))
{
    if (watched)
        watched->installEventFilter(this);
}

KeyPressMonitor::~KeyPressMonitor()
{
    // The pointer may already be cleared when the parent's own destruction deletes this child,
    // hence the check.
    if (m_watched)
        m_watched->removeEventFilter(this);
}

bool KeyPressMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // The type test has to come first: it makes the cast valid and keeps other events from the
    // handler.
    if (event->type() == QEvent::KeyPress && m_handler && m_handler(static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

KeyPressMonitor *locationFieldKeyMonitor(QObject *field, KeyPressMonitor::Handler handler)
{
    return new KeyPressMonitor(field, std::move(handler));
}

} // namespace window
