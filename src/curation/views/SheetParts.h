#pragma once
// Pieces the curation sheets share: plain-text labels at a pixel size, the
// dividers between header, body and footer, and the header with its title
// and close button.

#include <QFont>
#include <QString>

class QDialog;
class QFrame;
class QLabel;
class QLayout;
class QWidget;

namespace sheetparts {

inline const QString redText = QStringLiteral("color: rgb(220, 50, 47);");
inline const QString secondaryText = QStringLiteral("color: palette(placeholder-text);");

// A label that shows its text as plain text.
QLabel *plainLabel(const QString &text, int pixels, QWidget *parent, QFont::Weight weight = QFont::Normal);
QFrame *divider(QWidget *parent);
// The title (its colour is the caller's) and a close button that rejects the
// sheet; the button's object name is closeName.
QLayout *header(QDialog *sheet, QLabel *title, const QString &closeTooltip, const QString &closeName);

} // namespace sheetparts
