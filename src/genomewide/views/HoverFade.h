#pragma once
// The hover emphasis of the genome-wide views. The hovered item changes at
// once; the item the drawings show (displayed) follows it at once when the
// pointer moves onto something, and its emphasis eases in over 0.15 s.
// Leaving eases the emphasis out and clears the displayed item 0.16 s later,
// unless a newer fade-out or a new hover has taken over in between (only the
// latest fade-out's token acts, and only while the hover is still none).

#include "core/Animation.h"

#include <QObject>
#include <QVariantAnimation>

#include <functional>

namespace genomewide {

// The 0…1 emphasis level and the delayed fade-out completion.
class HoverFade final : public QObject {
    Q_OBJECT
public:
    static constexpr AnimationHint fadeHint = AnimationHint::easeInOut(0.15);
    static constexpr int fadeOutCompletionMs = 160;

    explicit HoverFade(QObject *parent = nullptr);

    double value() const { return m_value; }
    // Animates the level towards target along the fade's curve.
    void animateTo(double target);
    // A fresh token; after 0.16 s complete runs when that token is still the
    // latest one.
    void scheduleFadeOut(std::function<void()> complete);
    quint64 fadeOutToken() const { return m_token; }
    // Level 0 at once, no animation, any pending fade-out disarmed.
    void reset();
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

signals:
    void valueChanged();

private:
    QVariantAnimation m_animation;
    double m_value = 0;
    quint64 m_token = 0;
};

// The hover state, the displayed state and their fade. S is the view's
// equality-comparable hover enumeration; S{} is its "none".
template <class S> class HoverStates {
public:
    // changed runs after every change of a state or the fade level.
    explicit HoverStates(QObject *owner, std::function<void()> changed)
        : m_changed(std::move(changed))
    {
        QObject::connect(&m_fade, &HoverFade::valueChanged, owner, [this] { m_changed(); });
    }

    const S &hover() const { return m_hover; }
    const S &displayed() const { return m_displayed; }
    double fade() const { return m_fade.value(); }
    HoverFade &fader() { return m_fade; }

    // The only way the hover changes; false when s equals the current one.
    bool set(const S &s)
    {
        if (s == m_hover)
            return false;
        m_hover = s;
        if (s == S{}) {
            m_fade.animateTo(0);
            m_fade.scheduleFadeOut([this] {
                if (m_hover == S{} && !(m_displayed == S{})) {
                    m_displayed = S{};
                    m_changed();
                }
            });
        } else {
            m_displayed = s;
            m_fade.animateTo(1);
        }
        m_changed();
        return true;
    }

    // Back to the initial state at once (a new model).
    void reset()
    {
        m_hover = S{};
        m_displayed = S{};
        m_fade.reset();
    }

private:
    S m_hover{};
    S m_displayed{};
    HoverFade m_fade;
    std::function<void()> m_changed;
};

} // namespace genomewide
