#pragma once
// Message boxes that show outside text (a sample name, a path, a server's
// reason) as it stands. QMessageBox sniffs its informative text for markup on
// its own, whatever setTextFormat says, and both of its labels open links
// themselves; here neither does.

#include <QString>

class QMessageBox;

namespace ui {

// Sets the box's text and, when not empty, its informative text, both as
// plain text with link activation off.
void setPlainTexts(QMessageBox *box, const QString &text, const QString &informativeText = QString());

} // namespace ui
