#pragma once
// The secondary and tertiary text colours and the separator colour of the platform's label hierarchy,
// resolved against the palette a widget paints with (so they follow the
// light/dark switch at paint time).

#include <QColor>

class QPalette;

namespace ui {

QColor secondaryLabel(const QPalette &palette);
QColor tertiaryLabel(const QPalette &palette);
// The thin lines between rows, columns and bars.
QColor separatorColor(const QPalette &palette);

} // namespace ui
