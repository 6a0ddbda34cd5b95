#pragma once
// Named symbols as bundled SVG icons, drawn as templates in the colour asked
// for. Rendered pixmaps are cached by name, size, colour and pixel ratio.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace ui {

class Symbols {
public:
    // Whether a symbol of that name is bundled.
    static bool contains(const QString &name);
    // Every bundled symbol name, sorted.
    static QStringList names();

    // The symbol at size × size logical pixels in color, for a device pixel
    // ratio. An unknown name gives a null pixmap (and one log line per name).
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    // An icon that renders the tinted symbol at whatever size and pixel ratio
    // it is asked for; empty for an unknown name.
    static QIcon icon(const QString &name, const QColor &color);

    static void clearCache();
};

} // namespace ui
