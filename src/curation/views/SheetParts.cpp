#include "curation/views/SheetParts.h"

#include "ui/Symbols.h"
#include "ui/TextStyles.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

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

QLayout *header(QDialog *sheet, QLabel *title, const QString &closeTooltip, const QString &closeName)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(title);
    row->addStretch(1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(closeName);
    close->setAutoRaise(true);
    close->setIcon(ui::Symbols::icon(QStringLiteral("xmark.circle.fill"), sheet->palette().color(QPalette::PlaceholderText)));
    close->setIconSize(QSize(14, 14));
    close->setToolTip(closeTooltip);
    QObject::connect(close, &QToolButton::clicked, sheet, &QDialog::reject);
    row->addWidget(close);
    return row;
}

} // namespace sheetparts
