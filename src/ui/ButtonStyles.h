#pragma once
// The two looks of a push button on the application's own screens: a
// prominent one filled with a tint (white label), and a borderless one whose
// label is the tint. Both follow the light/dark switch.

#include "ui/Palette.h"

class QPushButton;

namespace ui {

void styleProminentButton(QPushButton *button, AdaptiveColor tint = Color::brandNavy, int fontPixels = 13);
void styleBorderlessButton(QPushButton *button, AdaptiveColor tint = Color::brandNavy, int fontPixels = 13);

} // namespace ui
