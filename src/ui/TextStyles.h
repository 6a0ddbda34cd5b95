#pragma once
// The named text styles of the platform's type scale, as fonts at their pixel
// sizes; the one table every screen takes them from.

#include <QFont>

namespace ui::TextStyle {

// The system font at a pixel size and weight.
QFont sized(int pixels, QFont::Weight weight = QFont::Normal);

QFont title3();   // 15 px
QFont caption();  // 10 px
QFont caption2(); // 10 px, the smallest
// The system's monospaced font at a pixel size and weight.
QFont monospaced(int pixels, QFont::Weight weight = QFont::Normal);

} // namespace ui::TextStyle
