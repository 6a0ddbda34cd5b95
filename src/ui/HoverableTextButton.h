#pragma once
// A plain text button whose colour and size follow the pointer: the title is
// drawn in restColor at rest and in hoverColor, scaled by 1.05 about its
// centre, while the pointer is over it; the change eases in and out over
// 0.15 s. The title is always plain text. Clicks run the action and emit
// clicked() (QAbstractButton).

#include "ui/Palette.h"

#include <QAbstractButton>
#include <QFont>

#include <functional>

class QVariantAnimation;

namespace ui {

class HoverableTextButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double hoverScale = 1.05;
    static constexpr int animationMs = 150;

    HoverableTextButton(const QString &title, const QFont &font, AdaptiveColor restColor, AdaptiveColor hoverColor,
                        std::function<void()> action, QWidget *parent = nullptr);
    // Fixed colours (the same in light and dark).
    HoverableTextButton(const QString &title, const QFont &font, const QColor &restColor, const QColor &hoverColor,
                        std::function<void()> action, QWidget *parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString &title);

    bool isHovering() const { return m_hovering; }
    // What is painted now (they move while the hover change animates).
    QColor currentColor() const;
    double currentScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    AdaptiveColor m_rest;
    AdaptiveColor m_hover;
    std::function<void()> m_action;
    QVariantAnimation *m_animation;
    bool m_hovering = false;
    double m_progress = 0; // 0 resting, 1 hovered
};

} // namespace ui
