/*
 * Derives each colour from the palette's window text by replacing only the alpha, so the same text
 * colour appears at three strengths over any background.
 */
#include "ui/LabelColors.h"

#include <QPalette>

namespace ui {

QColor secondaryLabel(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

QColor tertiaryLabel(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.32f);
    return c;
}

QColor separatorColor(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    return c;
}

} // namespace ui
