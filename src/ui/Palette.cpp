/*
 * Chooses between an adaptive colour's light and dark components by testing a palette with
 * isDarkPalette; the widget and application variants only supply that palette. The fixed colours
 * are built on each call, and chip picks one of them by name.
 */
#include "ui/Palette.h"

#include "ui/Appearance.h"

#include <QApplication>
#include <QWidget>

namespace ui {

QColor AdaptiveColor::resolved(const QPalette &palette) const
{
    return resolved(isDarkPalette(palette));
}

QColor AdaptiveColor::resolved(const QWidget *widget) const
{
    // Without a widget the application's palette decides.
    return widget ? resolved(widget->palette()) : current();
}

QColor AdaptiveColor::current() const
{
    return resolved(QGuiApplication::palette());
}

namespace Color {

QColor accentOrange() { return QColor::fromRgbF(232 / 255.0f, 100 / 255.0f, 57 / 255.0f); }
QColor svPurple() { return QColor::fromRgbF(0.55f, 0.30f, 0.85f); }
QColor svLavender() { return QColor::fromRgbF(0.78f, 0.58f, 0.95f); }
QColor chipRed() { return QColor::fromRgbF(0.82f, 0.15f, 0.18f); }
QColor chipAmber() { return QColor::fromRgbF(0.93f, 0.58f, 0.13f); }
QColor chipTeal() { return QColor::fromRgbF(0.14f, 0.65f, 0.54f); }
QColor chipBlue() { return QColor::fromRgbF(0.20f, 0.45f, 0.85f); }

QColor chip(const std::optional<QString> &named)
{
    if (!named)
        return chipBlue();
    // Lower-casing makes the match ignore case. The name "chipblue" needs no test of its own,
    // since it reaches the same final return as an unknown name.
    const QString key = named->toLower();
    if (key == QLatin1String("chipred"))
        return chipRed();
    if (key == QLatin1String("chipamber"))
        return chipAmber();
    if (key == QLatin1String("chipteal"))
        return chipTeal();
    return chipBlue();
}

} // namespace Color

} // namespace ui
