/*
 * Provides two thin separators: a painted rule that looks up its colour at each paint, and a
 * ready-made line frame.
 */
#include "ui/HeaderRule.h"

#include "ui/Palette.h"

#include <QFrame>
#include <QPainter>

namespace ui {

HeaderRule::HeaderRule(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("headerRule"));
    setFixedHeight(2);
}

void HeaderRule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The rectangle is fractional, so the widget's height is rounded up to 2 to hold it.
    p.fillRect(QRectF(0, 0, width(), 1.5), Color::brandNavy.resolved(palette()));
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace ui
