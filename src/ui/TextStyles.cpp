#include "ui/TextStyles.h"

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

} // namespace ui::TextStyle
