#include "ui/HeaderRule.h"

#include "ui/Palette.h"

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
    p.fillRect(QRectF(0, 0, width(), 1.5), Color::brandNavy.resolved(palette()));
}

} // namespace ui
