/*
 * Builds the small widgets that the curation sheets have in common. A sheet passes itself and its
 * empty column layout to begin(), which sets up the dialog and adds a header and a divider; the
 * caller then appends body and footer to the same column. Nothing is kept here between calls: the
 * widgets belong to their Qt parents.
 */
#include "curation/views/SheetParts.h"

#include "ui/Symbols.h"
#include "ui/Sheet.h"
#include "ui/TextStyles.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace sheetparts {

QLabel *plainLabel(const QString &text, int pixels, QWidget *parent, QFont::Weight weight)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::TextStyle::sized(pixels, weight));
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel *begin(QDialog *sheet, QVBoxLayout *column, int width, const QString &title, const QString &closeTooltip,
              const QString &closeName)
{
    sheet->setWindowTitle(title);
    ui::makeSheet(sheet);
    sheet->setFixedWidth(width);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With this constraint the layout fixes the sheet to its size hint each time it is activated,
    // so content that grows or shrinks resizes the sheet. The content has to ask for the wanted
    // width itself.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 16, 12);
    QLabel *label = plainLabel(title, 14, sheet, QFont::DemiBold);
    row->addWidget(label);
    row->addStretch(1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(closeName);
    close->setAutoRaise(true);
    close->setIcon(
        ui::Symbols::icon(QStringLiteral("xmark.circle.fill"), sheet->palette().color(QPalette::PlaceholderText)));
    close->setIconSize(QSize(14, 14));
    close->setToolTip(closeTooltip);
    QObject::connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    row->addWidget(close);
    column->addLayout(row);
    column->addWidget(divider(sheet));
    return label;
}

} // namespace sheetparts
