#pragma once
// The drawing surface of a genome-wide view: it hands painting and every
// pointer event to its view (a move, leaving, and a click without a drag).

#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace genomewide {

class PointerCanvas final : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(QPainter &)> paint;
        std::function<void(QPointF)> hover;
        std::function<void()> leave;
        std::function<void()> tap;
    };

    PointerCanvas(Handlers handlers, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Handlers m_handlers;
    std::optional<QPointF> m_press;
};

} // namespace genomewide
