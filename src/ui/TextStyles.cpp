#include "ui/TextStyles.h"

namespace ui::TextStyle {

namespace {

QFont sized(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

} // namespace

QFont title3() { return sized(15); }
QFont caption() { return sized(10); }
QFont caption2() { return sized(10); }

} // namespace ui::TextStyle
