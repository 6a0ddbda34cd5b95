#pragma once
// The split control of single-region mode: a diamond button with the split
// arrows between two equal widths (an invisible copy of the caption, and the
// caption), so the diamond stays centred. Hover raises it; while a split runs
// it pulses and reads "Splitting the current view into two regions". While
// the view model loads or a transition runs it rests and ignores clicks.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class MultiRegionViewModel;
class QGraphicsOpacityEffect;
class QLabel;
class QPainter;
class QVariantAnimation;

// The five shapes of the split icon in a w × h frame, in `color`.
void paintSplitArrowsIcon(QPainter &p, const QRectF &frame, const QColor &color);

class SplitArrowsIcon final : public QWidget {
    Q_OBJECT
public:
    explicit SplitArrowsIcon(const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

class SplitRegionButton final : public QWidget {
    Q_OBJECT
public:
    static constexpr double restScale = 0.74;
    static constexpr double raisedScale = 0.9;
    static constexpr double restOpacity = 0.35;
    static constexpr int buttonSide = 44; // room for the diamond's diagonal

    SplitRegionButton(MultiRegionViewModel *viewModel, double pulseHalfPeriod, QWidget *parent = nullptr);

    bool isDisabled() const;
    bool isHovering() const { return m_hovering; }
    bool isPressed() const { return m_pressed; }
    double pulsePhase() const { return m_pulsePhase; }
    // The scale and opacity the icon settles at in the current state.
    double iconScale() const;
    double iconOpacity() const;
    // What is drawn now (moving while a change animates).
    double shownScale() const { return m_shownScale; }
    double shownOpacity() const { return m_shownOpacity; }
    QString caption() const;
    QAbstractButton *button() const { return m_button; }
    QLabel *captionLabel() const { return m_caption; }
    bool isPulsing() const;

private:
    friend class SplitDiamondButton;
    void setHovering(bool hovering);
    void setPressed(bool pressed);
    void splitTransitionChanged();
    void refresh();
    // Moves the shown scale and opacity to the targets over ms (0: at once).
    void retarget(int ms, QEasingCurve curve);
    void applyShown();

    QPointer<MultiRegionViewModel> m_vm;
    double m_halfPeriodMs;
    QAbstractButton *m_button;
    QLabel *m_ghost;
    QLabel *m_caption;
    QGraphicsOpacityEffect *m_captionEffect;
    QVariantAnimation *m_pulse;
    QVariantAnimation *m_settle;
    QVariantAnimation *m_shownAnimation;
    bool m_hovering = false;
    bool m_pressed = false;
    bool m_wasDisabled = false;
    bool m_wasSplitting = false;
    double m_pulsePhase = 0;
    double m_shownScale = restScale;
    double m_shownOpacity = restOpacity;
};
