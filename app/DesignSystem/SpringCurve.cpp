#include "app/DesignSystem/SpringCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvara {
namespace {

constexpr double minimumPositive = 1e-6;

}  // namespace

SpringCurve::SpringCurve(double response, double dampingFraction)
    : response_(std::max(response, minimumPositive)),
      damping_(std::max(dampingFraction, minimumPositive)),
      omega0_(2 * std::numbers::pi / response_) {
  // Bound on |x(t) − 1| that decays monotonically, solved for the tolerance.
  //   ζ < 1:  e^(−ζω₀t) / √(1 − ζ²)      (amplitude of the decaying cosine and sine)
  //   ζ = 1:  e^(−ω₀t)(1 + ω₀t)          (exact; decreasing for t > 0)
  //   ζ > 1:  the slow exponential dominates: e^(−(ζ − √(ζ² − 1))ω₀t) · (1 + r), r from the roots
  const double z = damping_;
  const double w = omega0_;
  const double tol = settleTolerance;
  if (z < 1) {
    duration_ = std::log(1.0 / (tol * std::sqrt(1 - z * z))) / (z * w);
  } else if (z == 1) {
    // Solve e^(−u)(1 + u) = tol for u = ω₀t by Newton's method from a point past the peak.
    double u = std::log(1 / tol) + 2;
    for (int i = 0; i < 50; ++i) {
      const double f = std::exp(-u) * (1 + u) - tol;
      const double df = -std::exp(-u) * u;
      u -= f / df;
    }
    duration_ = u / w;
  } else {
    const double s = std::sqrt(z * z - 1);
    const double slow = (z - s) * w;
    const double fast = (z + s) * w;
    // x − 1 = (fast·e^(−slow t) − slow·e^(−fast t)) / (slow − fast); bounded by fast/(fast − slow)·e^(−slow t).
    duration_ = std::log(fast / ((fast - slow) * tol)) / slow;
  }
  duration_ = std::max(duration_, minimumPositive);
  endValue_ = value(duration_);
}

double SpringCurve::value(double t) const {
  if (t <= 0) return 0;
  const double z = damping_;
  const double w = omega0_;
  if (z < 1) {
    const double wd = w * std::sqrt(1 - z * z);
    return 1 - std::exp(-z * w * t) * (std::cos(wd * t) + (z * w / wd) * std::sin(wd * t));
  }
  if (z == 1) return 1 - std::exp(-w * t) * (1 + w * t);
  const double s = std::sqrt(z * z - 1);
  const double slow = (z - s) * w;
  const double fast = (z + s) * w;
  return 1 - (fast * std::exp(-slow * t) - slow * std::exp(-fast * t)) / (fast - slow);
}

double SpringCurve::progress(double p) const {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  return value(p * duration_) / endValue_;
}

}  // namespace kelvara
