#pragma once
// A small indeterminate progress spinner: twelve spokes, the brightest one
// going round. It animates only while it is visible and running.

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPainter;

namespace ui {

class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    enum class Size { small = 16, large = 32 };

    explicit ActivitySpinner(Size size = Size::small, QWidget *parent = nullptr);

    // The spokes' colour; without one, the palette's text colour.
    void setColor(std::optional<QColor> color);
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

    // One frame of the spinner in box, the brightest spoke at step (0 to
    // spokes - 1; it goes round once every spokes frames): for views that
    // paint it themselves, such as list delegates.
    static void paint(QPainter &p, const QRectF &box, int step, const QColor &color);
    static constexpr int spokes = 12;
    static constexpr int frameMs = 80;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_side;
    int m_step = 0;
    std::optional<QColor> m_color;
    QTimer m_timer;
};

} // namespace ui
