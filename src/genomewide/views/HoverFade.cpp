/*
 * Drives the hover level with one restartable animation and guards delayed completions with a
 * counter.
 */
#include "genomewide/views/HoverFade.h"

#include <QTimer>

namespace genomewide {

HoverFade::HoverFade(QObject *parent) : QObject(parent)
{
    m_animation.setDuration(fadeHint.durationMs());
    m_animation.setEasingCurve(fadeHint.easingCurve());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        emit valueChanged();
    });
}

void HoverFade::animateTo(double target)
{
    // Stopping comes before the comparison, so a run heading elsewhere ends even when the level
    // already equals target.
    m_animation.stop();
    if (m_value == target)
        return;
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_animation.start();
}

void HoverFade::scheduleFadeOut(std::function<void()> complete)
{
    const quint64 token = ++m_token;
    // Passing this as context drops the callback if the object is destroyed first.
    QTimer::singleShot(fadeOutCompletionMs, this, [this, token, complete = std::move(complete)] {
        if (token == m_token)
            complete();
    });
}

void HoverFade::reset()
{
    m_animation.stop();
    // Makes any pending completion's token stale.
    ++m_token;
    if (m_value != 0) {
        m_value = 0;
        emit valueChanged();
    }
}

} // namespace genomewide
