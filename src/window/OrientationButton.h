#pragma once
// The arrow of a multi-region row that turns its region between forward and
// reversed: "→" (brand navy) forward, "←" (accent orange) reversed, larger
// while hovered. Every change of the region's flag, whatever caused it,
// flashes "Forward" or "Reverse" above the arrow: in over 0.1 s, held until
// 0.55 s after the last change, out over 0.35 s.

#include "viewer/model/ViewerTypes.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
#include <QLabel>
class QVariantAnimation;

class OrientationButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 36;
    static constexpr double hoverScale = 1.25;
    static constexpr int flashInMs = 100;
    static constexpr int flashHoldMs = 550;
    static constexpr int flashOutMs = 350;

    // flashHost: where the flash is drawn (it stands above the button, beyond
    // its own rectangle); the button's parent when null.
    OrientationButton(RegionSpec region, std::function<void(const RegionSpec &)> onCommit,
                      QWidget *flashHost = nullptr, QWidget *parent = nullptr);
    ~OrientationButton() override;

    const RegionSpec &region() const { return m_region; }
    // The row's region, as it now stands; a change of its flag flashes.
    void setRegion(const RegionSpec &region);

    void flash(const QString &text);
    std::optional<QString> flashText() const { return m_flashText; }
    double flashOpacity() const { return m_flashOpacity; }
    bool isFadePending() const { return m_fadeWork.isActive(); }
    QLabel *flashLabel() const { return m_flashLabel; }
    bool isHovering() const { return m_hovering; }
    double labelScale() const { return m_scale; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void animateFlash(double to, int ms, QEasingCurve curve);
    void placeFlash();
    QColor tint() const;

    RegionSpec m_region;
    std::function<void(const RegionSpec &)> m_onCommit;
    bool m_hovering = false;
    double m_scale = 1.0;
    QVariantAnimation *m_hoverAnimation;
    std::optional<QString> m_flashText;
    double m_flashOpacity = 0;
    QTimer m_fadeWork;
    QVariantAnimation *m_flashAnimation;
    QPointer<QLabel> m_flashLabel;
    QGraphicsOpacityEffect *m_flashEffect = nullptr;
};
