/*
 * Draws a ring of spokes whose brightest one advances with each timer tick. Showing the widget
 * starts the timer and hiding it stops it, keeping the step reached. Painting goes through a
 * static function that holds no state, so callers can supply their own step.
 */
#include "ui/ActivitySpinner.h"

#include <QPainter>

namespace ui {

ActivitySpinner::ActivitySpinner(Size size, QWidget *parent)
    : QWidget(parent), m_side(int(size))
{
    setFixedSize(m_side, m_side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(frameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void ActivitySpinner::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

QSize ActivitySpinner::sizeHint() const { return {m_side, m_side}; }

void ActivitySpinner::showEvent(QShowEvent *) { m_timer.start(); }

void ActivitySpinner::hideEvent(QHideEvent *) { m_timer.stop(); }

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_side, m_side), m_step, m_color.value_or(palette().color(QPalette::WindowText)));
}

void ActivitySpinner::paint(QPainter &p, const QRectF &box, int step, const QColor &base)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    const qreal r = side / 2.0;
    const qreal width = std::max(1.5, side / 10.0);
    p.translate(box.center());
    for (int i = 0; i < spokes; ++i) {
        // The spoke at step is brightest; those behind it fade out.
        const int age = ((step - i) % spokes + spokes) % spokes;
        QColor c = base;
        // Alpha falls evenly from the base's own at age 0 to a quarter of it at age 11; at step 0,
        // spoke 11 has age 1.
        c.setAlphaF(float(base.alphaF() * (1.0 - 0.75 * age / (spokes - 1.0))));
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / spokes);
        // The round cap adds half the pen's width, so the line ends that much short: at side 16 it
        // stops 7.2 px out, not 8.
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r + width / 2));
        p.restore();
    }
    p.restore();
}

} // namespace ui
