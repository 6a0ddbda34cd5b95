/*
 * Builds a bare widget with one line of plain text, held at the top by a stretch that takes the
 * spare height.
 */
#include "window/StandIns.h"

#include <QLabel>
#include <QVBoxLayout>

namespace standin {

QWidget *oneLine(const QString &text, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *layout = new QVBoxLayout(w);
    auto *label = new QLabel(w);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    layout->addWidget(label);
    layout->addStretch(1);
    return w;
}

} // namespace standin
