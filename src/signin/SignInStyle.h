#pragma once
// Fonts and labels shared by the sign-in and profile screens.

#include <QFont>
#include <QLabel>
#include <QString>

namespace signin {

QFont textFont(int pixels, QFont::Weight weight = QFont::Normal, bool monospaced = false);

// A plain-text label (never rich text) in the font given; secondary: the
// secondary label colour. width > 0 fixes the width and wraps.
QLabel *label(const QString &text, const QFont &font, bool secondary = false, bool centred = false,
              int width = 0, QWidget *parent = nullptr);

// The application's logo for the backdrop watermark; null when the bundled
// image is missing or unreadable.
QImage loadLogo();
// Registers the bundled resources (the logo, the terms) once.
void loadBundledResources();

} // namespace signin
