#pragma once
// The step response of a damped spring, as an animation curve.
//
// A spring of response R (seconds) and damping fraction ζ is the oscillator
// x'' = −ω₀²(x − 1) − 2ζω₀x' with ω₀ = 2π / R, starting at rest at 0 and settling at 1.
// `duration()` is its settle time: the first time after which |x − 1| is certain to stay at or
// below `settleTolerance` (found from the decay envelope, so it is the same on every machine).
// `progress(p)` maps animation progress p ∈ [0, 1] to x(p · duration) / x(duration): 0 at 0 and
// exactly 1 at 1, with the spring's overshoot in between when ζ < 1. A QEasingCurve can use it
// through a custom-type function (DSMotion.h).
//
// Pure function of its parameters; thread-safe.

namespace kelvara {

class SpringCurve {
 public:
  static constexpr double settleTolerance = 0.001;

  /// response > 0 and dampingFraction > 0; other values are raised to the smallest positive ones.
  SpringCurve(double response, double dampingFraction);

  double response() const { return response_; }
  double dampingFraction() const { return damping_; }

  /// Displacement at time t seconds (0 at t ≤ 0).
  double value(double t) const;

  /// Settle time in seconds.
  double duration() const { return duration_; }

  /// Normalised curve on [0, 1] (p is clamped).
  double progress(double p) const;

 private:
  double response_;
  double damping_;
  double omega0_;
  double duration_;
  double endValue_;
};

}  // namespace kelvara
