#include "ui/TextStyles.h"

#include <QFontDatabase>

namespace ui::TextStyle {

QFont sized(int pixels, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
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
