/*
 * Works out the rectangle a popover may occupy, then clamps its wanted top-left corner into it.
 */
#include "ui/PopupPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ui {

QRect popupBounds(const QWidget *anchor)
{
    if (!anchor)
        return {};
    QRect bounds = anchor->window()->frameGeometry();
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        bounds = bounds.isValid() ? bounds.intersected(area) : area;
        if (bounds.isEmpty())
            bounds = area; // the window is off its screen: the screen at least
    }
    return bounds;
}

QPoint keptInside(QPoint wanted, QSize size, const QRect &bounds)
{
    if (!bounds.isValid())
        return wanted;
    // The inner max keeps the upper limit from falling below the lower, as std::clamp requires.
    // With left 0, right 99 and width 30 the limit is 70, so 90 becomes 70.
    const int x = std::clamp(wanted.x(), bounds.left(), std::max(bounds.left(), bounds.right() + 1 - size.width()));
    const int y = std::clamp(wanted.y(), bounds.top(), std::max(bounds.top(), bounds.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace ui
