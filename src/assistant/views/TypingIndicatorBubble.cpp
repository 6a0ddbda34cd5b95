/*
 * Draws a small bubble with three dots and animates it by timer. Showing the widget starts the
 * timer, each tick advances the phase and requests a repaint, and painting reads the phase to
 * choose the strong dot.
 */
#include "assistant/views/TypingIndicatorBubble.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int dot = 6;
constexpr int spacing = 4;
constexpr int padX = 10;
constexpr int padY = 8;

} // namespace

TypingIndicatorBubble::TypingIndicatorBubble(QWidget *parent) : QWidget(parent)
{
    m_timer.setInterval(400);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The phase runs 0, 1, 2, 0 and is not reset on hiding, so the animation resumes where it
        // stopped.
        m_phase = (m_phase + 1) % 3;
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TypingIndicatorBubble::sizeHint() const
{
    // Works out to 46 by 22: 18 for dots, 8 for gaps and 20 for side padding; 6 plus 16 in height.
    return {3 * dot + 2 * spacing + 2 * padX, dot + 2 * padY};
}

void TypingIndicatorBubble::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void TypingIndicatorBubble::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void TypingIndicatorBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bubble keeps its hinted size at the left edge even when the layout makes the widget
    // wider.
    const QSize size = sizeHint();
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(QPointF(0, 0), size), 10, 10);
    p.fillPath(bubble, palette().color(QPalette::Base));
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.6f);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        QColor c = secondary;
        // The active dot keeps alpha 0.6; the others get 0.6 × 0.3 = 0.18.
        c.setAlphaF(c.alphaF() * (i == m_phase ? 1.0f : 0.3f));
        p.setBrush(c);
        // The dots start at x = 10, 20 and 30; the last ends at 36, leaving the right padding of
        // 10.
        p.drawEllipse(QRectF(padX + i * (dot + spacing), padY, dot, dot));
    }
}
