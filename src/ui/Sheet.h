#pragma once
// Sheets: window-modal dialogs attached to the window they belong to, and
// always inside it. While one shows, a translucent scrim dims that window's
// content, and the sheet is edged by a hairline in the separator colour, so
// text behind a sheet narrower than the window never reads as part of it.

class QDialog;
class QWidget;

namespace ui {

// The least room between a sheet and the edges of its window.
inline constexpr int sheetMargin = 20;

// Makes the dialog window-modal and gives it the scrim and the border. The
// scrim goes over the top-level window of the dialog's parent, from each show
// until the dialog hides; a dialog without a parent gets the border only.
//
// The sheet also fits inside that window (without one, the screen), at least
// sheetMargin from each edge, and stays so when the window or the content
// changes size: it takes the size it was given or its layout asks for, cut to
// the room there is, and what is cut scrolls inside the sheet. For that, when
// first shown, the dialog's layout and its size limits move onto a body in a
// scroll area ("sheetScroll"); a dialog without a layout is only sized.
void makeSheet(QDialog *dialog);

// The scrim over this top-level window while a sheet of it shows, else null.
QWidget *sheetScrim(const QWidget *window);

} // namespace ui
