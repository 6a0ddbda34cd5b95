#pragma once
// The linkage map's small vertical two-thumb slider: the matrix's whole colour
// range (log1p units) as a grey gradient bar, a thumb for the upper and one
// for the lower end of the user's range. Dragging a thumb writes the view
// model's user range at once; the thumbs keep 5 % of the range apart and stay
// inside it. Faint until hovered; the values show as contact counts while it
// is hovered or dragged.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class IdeogramViewModel;
class QGraphicsOpacityEffect;

class LinkageMapThresholdSlider final : public QWidget {
    Q_OBJECT
public:
    enum class ActiveThumb { min, max };

    static constexpr int trackWidth = 20;
    static constexpr int trackHeight = 80;
    static constexpr int thumbArea = 20;
    // Room left of the slider's own frame for its title, which may run past
    // its 30 px column: the widget starts this far left of the slider.
    static constexpr int leadingOverflow = 12;

    LinkageMapThresholdSlider(IdeogramViewModel *ivm, bool invertColors, QWidget *parent = nullptr);

    void setModel(IdeogramViewModel *ivm);
    void setInvertColors(bool invert);
    bool invertColors() const { return m_invert; }

    // "999", "1.0K", "12.5K", "2.3M": the contact count expm1(x).
    static QString contactCountText(double x);

    bool isHovering() const { return m_hovering; }
    bool isDragging() const { return m_active.has_value(); }
    std::optional<ActiveThumb> activeThumb() const { return m_active; }
    // 0 at rest, 1 while hovered or dragged (eased over 0.15 s).
    double emphasis() const { return m_emphasis; }
    // The bar's rectangle and a thumb's centre, in the widget's coordinates.
    QRectF trackRect() const;
    QPointF thumbCenter(ActiveThumb thumb) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    struct Range {
        float gMin, range, uMin, uMax;
    };
    Range range() const;
    double fractionY(float value, const Range &r) const;
    void dragTo(double y);
    void setHovering(bool hovering);
    void updateEmphasis();
    double titleHeight() const;

    QPointer<IdeogramViewModel> m_ivm;
    bool m_invert;
    bool m_hovering = false;
    std::optional<ActiveThumb> m_active;
    double m_emphasis = 0;
    QVariantAnimation m_emphasisAnimation;
    QGraphicsOpacityEffect *m_opacity;
};
