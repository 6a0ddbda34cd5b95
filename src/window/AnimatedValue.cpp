/*
 * Eases a number towards a target and calls the owner back at each step. Animation ticks and
 * direct jumps both pass through set(), so the stored value and the callback stay together.
 */
#include "window/AnimatedValue.h"

#include <QVariantAnimation>

namespace window {

AnimatedValue::AnimatedValue(double initial, std::function<void()> onChange, QObject *parent)
    : QObject(parent), m_animation(new QVariantAnimation(this)), m_onChange(std::move(onChange)), m_value(initial),
      m_target(initial)
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { set(v.toDouble()); });
}

bool AnimatedValue::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

void AnimatedValue::animateTo(double target, const AnimationHint &hint)
{
    if (target == m_target && (isRunning() || m_value == target))
        return;
    // Stored before any callback can run, so the owner reads the new target from it.
    m_target = target;
    // A run still going would overwrite the jump below.
    m_animation->stop();
    if (!hint.isAnimated() || m_value == target) {
        set(target);
        return;
    }
    // Retargeting from 1 to 0 while 0.4 is shown starts at 0.4.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->setDuration(hint.durationMs());
    m_animation->setEasingCurve(hint.easingCurve());
    m_animation->start();
}

void AnimatedValue::set(double value)
{
    m_value = value;
    if (m_onChange)
        m_onChange();
}

} // namespace window
