#pragma once
// Where a popover may stand: inside the window it belongs to and on the
// screen that window is on, so no part of it hangs past the window's edge.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ui {

// The global rectangle a popover anchored in `anchor` must stay within: the
// anchor's window (its frame) intersected with that screen's available area.
QRect popupBounds(const QWidget *anchor);

// The top-left closest to `wanted` that keeps a popover of `size` inside
// `bounds`; a popover larger than the bounds keeps its top-left corner in.
QPoint keptInside(QPoint wanted, QSize size, const QRect &bounds);

} // namespace ui
