/*
 * Forwards painting and pointer events to the handlers given at construction. They are called
 * without a check, so all four must be set. A left press is kept in m_press and becomes a tap if
 * it is still there on release.
 */
#include "genomewide/views/PointerCanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace genomewide {

PointerCanvas::PointerCanvas(Handlers handlers, QWidget *parent) : QWidget(parent), m_handlers(std::move(handlers))
{
    // Without tracking, moves would arrive only while a button is held.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void PointerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_handlers.paint(p);
}

void PointerCanvas::mouseMoveEvent(QMouseEvent *e)
{
    m_handlers.hover(e->position());
    // A drag is no click.
    if (m_press && (e->position() - *m_press).manhattanLength() > QApplication::startDragDistance())
        m_press.reset();
}

void PointerCanvas::leaveEvent(QEvent *) { m_handlers.leave(); }

void PointerCanvas::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_press = e->position();
}

void PointerCanvas::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_press)
        return;
    m_press.reset();
    m_handlers.tap();
}

} // namespace genomewide
