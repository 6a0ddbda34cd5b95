#pragma once
// The named text styles of the platform's type scale, as fonts at their pixel
// sizes; the one table every screen takes them from.

#include <QFont>

namespace ui::TextStyle {

QFont title3();   // 15 px
QFont caption();  // 10 px
QFont caption2(); // 10 px, the smallest

} // namespace ui::TextStyle
