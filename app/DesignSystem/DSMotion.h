#pragma once
// Motion tokens: the animation curves of press, expand and hover feedback.
//
// A spring token is a SpringCurve (response, damping fraction; blend duration 0) played over its
// settle time; a timed token is a cubic-Bézier ease over a fixed duration (ease-out is
// (0, 0, 0.58, 1), ease-in-out (0.42, 0, 0.58, 1)). `easing()` gives the curve as a QEasingCurve
// for QML animations (`easing: DS.motionPress.easing; duration: DS.motionPress.duration`).
// Tokens are built once (thread-safe) and never change.

#include <QEasingCurve>

#include <optional>

#include "app/DesignSystem/SpringCurve.h"

namespace kelvara {

struct MotionToken {
  enum class Curve { spring, easeOut, easeInOut };

  Curve curve;
  /// Springs only: the spring; timed curves have none.
  std::optional<SpringCurve> spring;
  double blendDuration = 0;
  /// Seconds: the settle time of a spring, the fixed duration of a timed curve.
  double duration;
  /// Springs only: QEasingCurve's custom type takes a plain function, so each spring token
  /// names one that evaluates it.
  QEasingCurve::EasingFunction springFunction = nullptr;

  static MotionToken makeSpring(double response, double dampingFraction, QEasingCurve::EasingFunction function);
  static MotionToken makeTimed(Curve curve, double seconds);

  /// Whole milliseconds, rounded up (an animation never ends before the curve has settled).
  int durationMs() const;

  /// The curve's value at progress p ∈ [0, 1].
  double valueAt(double progress) const;

  QEasingCurve easing() const;
};

struct DSMotion {
  static const MotionToken& press();   ///< spring, response 0.28 s, damping fraction 0.82
  static const MotionToken& expand();  ///< spring, response 0.45 s, damping fraction 0.9
  static const MotionToken& hover();   ///< ease-out 0.16 s
};

}  // namespace kelvara
