#pragma once
// The light and dark appearance: our own two palettes for the Fusion style,
// and the one switch that puts either on the application.

#include <QPalette>

#include <functional>

class QWidget;

namespace ui {

QPalette lightPalette();
QPalette darkPalette();

// Whether a palette is our dark one (a widget's palette inherits it from the
// application, so this tells how the widget is painted).
bool isDarkPalette(const QPalette &palette);

// Puts the light or dark palette on the application; every widget repaints.
void applyAppearance(bool dark);
bool isDarkAppearance();

// Runs apply now and, from the event loop, after every switch of the
// application's palette, once widget holds the new palette, for as long as
// widget lives (for looks that a palette alone cannot carry: style
// sheets, colours set on a widget's own palette).
void followAppearance(QWidget *widget, std::function<void()> apply);

} // namespace ui
