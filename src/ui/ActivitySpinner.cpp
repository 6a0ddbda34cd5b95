#include "ui/ActivitySpinner.h"

#include <QPainter>

namespace ui {

namespace {
constexpr int spokes = 12;
constexpr int frameMs = 80; // about one turn a second
} // namespace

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
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = m_color.value_or(palette().color(QPalette::WindowText));
    const qreal r = m_side / 2.0;
    const qreal width = std::max(1.5, m_side / 10.0);
    p.translate(r, r);
    for (int i = 0; i < spokes; ++i) {
        // The spoke at m_step is brightest; those behind it fade out.
        const int age = (m_step - i + spokes) % spokes;
        QColor c = base;
        c.setAlphaF(float(base.alphaF() * (1.0 - 0.75 * age / (spokes - 1.0))));
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / spokes);
        p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r + width / 2));
        p.restore();
    }
}

} // namespace ui
