#include "ui/TextStyles.h"

#include <QFontDatabase>
#include <QHash>

namespace ui::TextStyle {

QFont sized(int pixels, QFont::Weight weight)
{
    // Lists ask for the same few fonts many times: each is resolved once,
    // until the application font changes.
    static QHash<QPair<int, int>, QFont> cache;
    static QFont base;
    const QFont app;
    if (app != base) {
        base = app;
        cache.clear();
    }
    const QPair<int, int> key(pixels, int(weight));
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    cache.insert(key, f);
    return f;
}

QFont title3() { return sized(15); }
QFont caption() { return sized(10); }
QFont caption2() { return sized(10); }

QFont monospaced(int pixels, QFont::Weight weight)
{
    // Asking the platform for its fixed font is slow; its answer does not change.
    static const QFont base = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

} // namespace ui::TextStyle
