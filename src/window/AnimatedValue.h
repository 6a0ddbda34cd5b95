#pragma once
// One number of a control's look that eases towards its target: the control
// sets the target with the curve of that change and paints value(). A new
// target starts from the value shown, so nothing jumps.

#include "core/Animation.h"

#include <QObject>

#include <functional>

class QVariantAnimation;

namespace window {

class AnimatedValue final : public QObject {
    Q_OBJECT
public:
    // onChange runs after every step (typically the owner's update()).
    AnimatedValue(double initial, std::function<void()> onChange, QObject *parent);

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isRunning() const;
    // Moves to target along hint; a hint without animation jumps. The same
    // target again leaves a running animation alone.
    void animateTo(double target, const AnimationHint &hint);

private:
    void set(double value);

    QVariantAnimation *m_animation;
    std::function<void()> m_onChange;
    double m_value;
    double m_target;
};

} // namespace window
