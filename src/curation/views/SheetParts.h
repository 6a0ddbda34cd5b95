#pragma once
// Pieces the curation sheets share: plain-text labels at a pixel size, the
// dividers between header, body and footer, and the header with its title
// and close button.

#include <QFont>
#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace sheetparts {

inline const QString redText = QStringLiteral("color: rgb(220, 50, 47);");
inline const QString secondaryText = QStringLiteral("color: palette(placeholder-text);");

// A label that shows its text as plain text.
QLabel *plainLabel(const QString &text, int pixels, QWidget *parent, QFont::Weight weight = QFont::Normal);
QFrame *divider(QWidget *parent);
// Makes sheet a window-modal sheet of the given width whose height follows
// its content, and lays out its header (the title, which it returns for the
// caller to colour, and a close button named closeName that rejects the
// sheet) and the divider under it. The column takes the rest.
QLabel *begin(QDialog *sheet, QVBoxLayout *column, int width, const QString &title, const QString &closeTooltip,
              const QString &closeName);

} // namespace sheetparts
