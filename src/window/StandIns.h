#pragma once
// Plain screens in the window's slots whose real screens are not built yet.
// Each is deliberately bare and goes when its screen arrives.

#include <QString>
#include <QWidget>

namespace standin {

// One line naming the screen that is not here yet.
QWidget *oneLine(const QString &text, QWidget *parent = nullptr);

} // namespace standin
