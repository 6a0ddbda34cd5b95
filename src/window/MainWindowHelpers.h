#pragma once
// Small pieces the main window's views share: the region around a gene found
// by the location field, the single path segments that the split overlay, the
// track divider, the split button and the swap icon stroke, and the actions
// and key handling that the workspace's controls run.

#include "dataservice/TrackRecords.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/model/ViewerTypes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QPainterPath;

namespace window {

// --- Gene region ---

// The gene widened by flankBp on both sides: the start is 0 when it would fall
// below 1; the end is cut at the chromosome's length when the table holds the
// chromosome. Forward. Absent when the result is empty or inverted (a gene
// that starts beyond its chromosome's length), so that nothing commits it.
std::optional<RegionSpec> regionAroundGene(const GeneMatch &gene, qint64 flankBp, const ChromSizes &chromSizes);

// --- Path builders: each appends one straight segment ---

// (x, y0) to (x, y1).
void verticalGuidePath(QPainterPath &path, qreal x, qreal y0, qreal y1);
// (w / 2, y0) to (w / 2, y1).
void dividerCenterLinePath(QPainterPath &path, qreal w, qreal y0, qreal y1);
// (x, y) to (x - s / 4, y - s / 4): with the right arm, a V whose vertex is (x, y).
void splitMarkerLeftArmPath(QPainterPath &path, qreal x, qreal y, qreal s);
// (x, y) to (x + s / 4, y - s / 4).
void splitMarkerRightArmPath(QPainterPath &path, qreal x, qreal y, qreal s);
// (x, y - h / 2) to (x, y + h / 2).
void centeredVerticalStrokePath(QPainterPath &path, qreal x, qreal y, qreal h);
// (x0, y) to (x1 - 0.35 H, y): a shaft that stops short of a head of size H
// whose tip lies at x1.
void arrowShaftPath(QPainterPath &path, qreal x0, qreal y, qreal x1, qreal headSize);

// --- Actions ---

// A fetch or either transition is running: the rotate and split controls
// ignore their clicks then.
bool isViewerBusy(const MultiRegionViewModel &vm);
// The expand buttons of the axis bar's rows.
void expandRegionAAction(MultiRegionViewModel *vm);
void expandRegionBAction(MultiRegionViewModel *vm);
// The split button: nothing while busy, else the split into A and B.
void splitRegionAction(MultiRegionViewModel *vm);
// The orientation button's flash when its reversed flag changes.
void orientationChangeFlashAction(bool reversed, const std::function<void(const QString &)> &flash);

// --- Location field key handling ---

// Hands every key press that reaches the watched object to a handler first and
// consumes it only when the handler took it; every other event passes on
// unchanged. Lives as long as the watched object, or until deleted.
class KeyPressMonitor final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool(QKeyEvent *)>;
    KeyPressMonitor(QObject *watched, Handler handler);
    ~KeyPressMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QObject> m_watched;
    Handler m_handler;
};

// The location field's monitor: the field's key handler sees each key press
// first. Owned by the field.
KeyPressMonitor *locationFieldKeyMonitor(QObject *field, KeyPressMonitor::Handler handler);

} // namespace window
