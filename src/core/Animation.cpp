/*
 * Maps the curve of an AnimationHint to a Qt easing curve; the eased ones are a single cubic
 * Bézier segment ending at (1, 1).
 */
#include "core/Animation.h"

#include <QPointF>

QEasingCurve AnimationHint::easingCurve() const
{
    auto bezier = [](QPointF c1, QPointF c2) {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
        return curve;
    };
    switch (curve) {
    case Curve::none: return QEasingCurve(QEasingCurve::Linear);
    case Curve::easeIn: return bezier({0.42, 0}, {1, 1});
    case Curve::easeOut: return bezier({0, 0}, {0.58, 1});
    case Curve::easeInOut: return bezier({0.42, 0}, {0.58, 1});
    }
    // Reached only by a value outside the enum.
    return QEasingCurve(QEasingCurve::Linear);
}
