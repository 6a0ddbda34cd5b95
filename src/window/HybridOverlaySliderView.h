#pragma once
// The small vertical "Overlay" slider beside the colour threshold control: it
// sets the view model's O/E hotspot threshold t (log2 of the observed/expected
// ratio, 1 to 4) and, while hovered or dragged, shows the ratio 2^t beside the
// thumb. Only the thumb starts a drag; every move writes the threshold. It
// keeps no value of its own and follows changes made elsewhere. Idle it shows
// at half opacity.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class MultiRegionViewModel;

namespace window {
class AnimatedValue;
}

class HybridOverlaySliderView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double trackHeight = 80;

    HybridOverlaySliderView(MultiRegionViewModel *viewModel, bool invertColors, QWidget *parent = nullptr);

    void setInvertColors(bool invert);
    bool invertColors() const { return m_invertColors; }

    // The thumb's distance below the track's top for a threshold.
    static double thumbPosition(float threshold, double h = trackHeight);
    // The threshold for a drag position below the track's top (clamped).
    static float threshold(double position, double h = trackHeight);
    // "8x", "16x", "5.7x".
    static QString readout(float threshold);

    bool isHovering() const { return m_hovering; }
    bool isDragging() const { return m_dragging; }
    bool isActive() const { return m_hovering || m_dragging; }
    // What is painted now (they ease while the active state changes).
    double shownOpacity() const;
    double shownReadoutOpacity() const;

    // The track area (20 × 80) and the thumb's square, in widget coordinates.
    QRectF trackArea() const;
    QRectF thumbRect() const;

    // Paints the control at the given opacities (the widget and the benchmark).
    void paintTo(QPainter &p, double opacity, double readoutOpacity) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

public:
    // One step of a drag at y in widget coordinates (the mouse handlers and
    // the benchmark).
    void dragTo(double y);

private:
    // The track, the full-height fill and the thumb, drawn once per colour
    // and pixel ratio and then only copied: the fill is cut at the thumb,
    // whose circle covers the cut.
    struct Sprites {
        QColor base, fill, thumb;
        qreal dpr = 0;
        QImage track, fillBar, dot;
    };
    const Sprites &sprites(const QColor &base, const QColor &fill, const QColor &thumb) const;
    void setActiveState(bool hovering, bool dragging);
    double labelHeight() const;

    mutable Sprites m_sprites;

    QPointer<MultiRegionViewModel> m_vm;
    bool m_invertColors;
    bool m_hovering = false;
    bool m_dragging = false;
    window::AnimatedValue *m_opacity;
    window::AnimatedValue *m_readoutOpacity;
};
