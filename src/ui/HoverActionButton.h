#pragma once
// A plain button around any label widget: the label shows at full opacity
// while the pointer is over the button, dimmed (0.65) otherwise and at
// disabledOpacity while disabled; behind it a faint fill of the text colour
// (8 %) in a rounded rectangle while hovered. Both ease over 0.12 s. The
// padding belongs to the hit area. Hover is ignored while disabled.
//
// Clicks emit clicked() (QAbstractButton); a disabled button emits nothing.

#include <QAbstractButton>
#include <QPointer>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace ui {

class HoverActionButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double restingOpacity = 0.65;
    static constexpr double hoverFillOpacity = 0.08;
    static constexpr double cornerRadius = 4;
    static constexpr int animationMs = 120;

    // Takes over label (reparented, transparent for the mouse).
    HoverActionButton(QWidget *label, int horizontalPadding, int verticalPadding, double disabledOpacity,
                      QWidget *parent = nullptr);

    QWidget *label() const { return m_label; }
    double disabledOpacity() const { return m_disabledOpacity; }
    bool isHovering() const { return m_hovering; }
    // What is painted now (they move while the hover change animates).
    double labelOpacity() const;
    double fillOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovering(bool hovering);
    void applyProgress();

    QPointer<QWidget> m_label;
    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_animation;
    double m_disabledOpacity;
    bool m_hovering = false;
    double m_progress = 0; // 0 resting, 1 hovered
};

} // namespace ui
