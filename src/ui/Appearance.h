#pragma once
// The light and dark appearance: our own two palettes for the Fusion style,
// and the one switch that puts either on the application.

#include <QPalette>

namespace ui {

QPalette lightPalette();
QPalette darkPalette();

// Whether a palette is our dark one (a widget's palette inherits it from the
// application, so this tells how the widget is painted).
bool isDarkPalette(const QPalette &palette);

// Puts the light or dark palette on the application; every widget repaints.
void applyAppearance(bool dark);
bool isDarkAppearance();

} // namespace ui
