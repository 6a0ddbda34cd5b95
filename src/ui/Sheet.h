#pragma once
// Sheets: window-modal dialogs attached to the window they belong to. While
// one shows, a translucent scrim dims that window's content, and the sheet is
// edged by a hairline in the separator colour, so text behind a sheet
// narrower than the window never reads as part of it.

class QDialog;
class QWidget;

namespace ui {

// Makes the dialog window-modal and gives it the scrim and the border. The
// scrim goes over the top-level window of the dialog's parent, from each show
// until the dialog hides; a dialog without a parent gets the border only.
void makeSheet(QDialog *dialog);

// The scrim over this top-level window while a sheet of it shows, else null.
QWidget *sheetScrim(const QWidget *window);

} // namespace ui
