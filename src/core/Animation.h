#pragma once
// How a view should move to a value the model has just published. The model
// takes the target at once; the view animates towards it along this curve.

#include <QEasingCurve>

struct AnimationHint {
    enum class Curve { none, easeIn, easeOut, easeInOut };

    Curve curve = Curve::none; // none: show the new value at once
    double durationSeconds = 0;

    static constexpr AnimationHint none() { return {}; }
    static constexpr AnimationHint easeIn(double seconds) { return {Curve::easeIn, seconds}; }
    static constexpr AnimationHint easeOut(double seconds) { return {Curve::easeOut, seconds}; }
    static constexpr AnimationHint easeInOut(double seconds) { return {Curve::easeInOut, seconds}; }

    bool isAnimated() const { return curve != Curve::none && durationSeconds > 0; }
    int durationMs() const { return isAnimated() ? int(durationSeconds * 1000.0 + 0.5) : 0; }
    // The curve as a QEasingCurve for QVariantAnimation: the cubic Béziers of
    // the usual ease timing functions.
    QEasingCurve easingCurve() const;

    friend bool operator==(const AnimationHint &, const AnimationHint &) = default;
};
