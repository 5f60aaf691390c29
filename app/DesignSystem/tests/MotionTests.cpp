// Springs and timed curves of the motion tokens.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/DesignSystem/ButtonStyles.h"
#include "app/DesignSystem/DSMotion.h"
#include "app/DesignSystem/SpringCurve.h"

namespace kelvara {
namespace {

// The oscillator integrated numerically (RK4), independent of the closed forms.
double integrate(double response, double damping, double t) {
  // The undamped angular frequency: response is the undamped period in seconds, so 0.5 gives about
  // 12.57 rad/s.
  const double w = 2 * std::numbers::pi / response;
  double x = 0, v = 0;
  // With a fixed step count h scales with t: the longest time compared, 0.6, gives steps of
  // 0.00003, which keeps the integration error far under the 1e-6 allowed.
  const int steps = 20000;
  const double h = t / steps;
  // A unit mass pulled towards 1, with damping given as a fraction of critical.
  auto acc = [&](double px, double pv) { return -w * w * (px - 1) - 2 * damping * w * pv; };
  for (int i = 0; i < steps; ++i) {
    // Position and velocity advance together: slopes are taken at the start, twice at the midpoint
    // and at the end of the step, then weighted 1, 2, 2, 1.
    const double k1x = v, k1v = acc(x, v);
    const double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
    const double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
    const double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
    x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
    v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
  }
  return x;
}

struct SpringCase {
  double response;
  double damping;
};

// The tokens' springs, an undamped-ish one, the critical case and an overdamped one.
const SpringCase springs[] = {{0.28, 0.82}, {0.45, 0.9}, {0.5, 0.3}, {0.4, 1.0}, {0.3, 1.6}};

TEST(SpringCurve, FollowsTheDampedOscillator) {
  for (const auto& s : springs) {
    SCOPED_TRACE(testing::Message() << "response " << s.response << " damping " << s.damping);
    const SpringCurve spring(s.response, s.damping);
    for (double t : {0.01, 0.05, 0.1, 0.2, 0.35, 0.6}) {
      EXPECT_NEAR(spring.value(t), integrate(s.response, s.damping, t), 1e-6) << "t = " << t;
    }
  }
}

TEST(SpringCurve, SettlesWithinToleranceAfterItsDuration) {
  for (const auto& s : springs) {
    SCOPED_TRACE(testing::Message() << "response " << s.response << " damping " << s.damping);
    const SpringCurve spring(s.response, s.damping);
    const double d = spring.duration();
    for (int i = 0; i <= 400; ++i) {
      // Covers one to five durations in steps of 1 %, so an underdamped spring that swings back
      // out of the tolerance later is caught.
      const double t = d * (1 + i / 100.0);
      ASSERT_LE(std::abs(spring.value(t) - 1), SpringCurve::settleTolerance * (1 + 1e-9)) << "t = " << t;
    }
    // And not long after it has settled: somewhere in the last quarter it is still moving visibly.
    double largest = 0;
    // Samples the second half of the duration, up to its end. A duration far too long would leave
    // only tiny residues here and fail the check below.
    for (int i = 0; i <= 200; ++i) largest = std::max(largest, std::abs(spring.value(d * (0.5 + i / 400.0)) - 1));
    EXPECT_GT(largest, SpringCurve::settleTolerance / 4);
  }
}

TEST(SpringCurve, NormalisedCurveStartsAtZeroEndsAtOneAndOvershootsWhenUnderdamped) {
  for (const auto& s : springs) {
    SCOPED_TRACE(testing::Message() << "response " << s.response << " damping " << s.damping);
    const SpringCurve spring(s.response, s.damping);
    EXPECT_EQ(spring.progress(0), 0);
    EXPECT_EQ(spring.progress(1), 1);
    double peak = 0;
    for (int i = 0; i <= 1000; ++i) peak = std::max(peak, spring.progress(i / 1000.0));
    // The first peak of an underdamped spring passes the target by this amount: about 0.011 for
    // damping 0.82 and 0.372 for 0.3. At 1 the formula would divide by zero and above 1 take the
    // root of a negative number; such springs do not overshoot.
    const double expectedOvershoot =
        s.damping < 1 ? std::exp(-std::numbers::pi * s.damping / std::sqrt(1 - s.damping * s.damping)) : 0;
    // The highest of 1001 samples can fall slightly short of the true peak, hence the wider
    // tolerance.
    EXPECT_NEAR(peak - 1, expectedOvershoot, 2e-3);
  }
}

TEST(MotionTokens, PressAndExpandAreTheirSpringsAndHoverEasesOut) {
  const MotionToken& press = DSMotion::press();
  // Asserted rather than expected, since the next lines dereference the spring.
  ASSERT_EQ(press.curve, MotionToken::Curve::spring);
  EXPECT_EQ(press.spring->response(), 0.28);
  EXPECT_EQ(press.spring->dampingFraction(), 0.82);
  EXPECT_EQ(press.blendDuration, 0);
  EXPECT_NEAR(press.duration, 0.406, 0.005);

  const MotionToken& expand = DSMotion::expand();
  ASSERT_EQ(expand.curve, MotionToken::Curve::spring);
  EXPECT_EQ(expand.spring->response(), 0.45);
  EXPECT_EQ(expand.spring->dampingFraction(), 0.9);
  EXPECT_NEAR(expand.duration, 0.616, 0.005);

  const MotionToken& hover = DSMotion::hover();
  EXPECT_EQ(hover.curve, MotionToken::Curve::easeOut);
  EXPECT_EQ(hover.durationMs(), 160);
  EXPECT_EQ(DSToggleStyle::motion().curve, MotionToken::Curve::easeInOut);
  EXPECT_EQ(DSToggleStyle::motion().durationMs(), 120);
}

TEST(MotionTokens, QmlEasingCurvesEvaluateTheTokens) {
  for (const MotionToken* token : {&DSMotion::press(), &DSMotion::expand()}) {
    const QEasingCurve easing = token->easing();
    ASSERT_EQ(easing.type(), QEasingCurve::Custom);
    for (double p : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0}) EXPECT_DOUBLE_EQ(easing.valueForProgress(p), token->spring->progress(p));
  }
  // Ease-out is the cubic Bézier (0, 0, 0.58, 1): fast start, slow end; ease-in-out is symmetric.
  const QEasingCurve out = DSMotion::hover().easing();
  // At input 0.25 the Bézier parameter is about 0.418 and the output about 0.378; a linear curve
  // would give 0.25.
  EXPECT_GT(out.valueForProgress(0.25), 0.35);
  EXPECT_NEAR(out.valueForProgress(1), 1, 1e-9);
  const QEasingCurve inOut = DSToggleStyle::motion().easing();
  EXPECT_NEAR(inOut.valueForProgress(0.5), 0.5, 1e-3);
  // Symmetry about the point (0.5, 0.5) means that the outputs at p and 1 − p add up to 1.
  EXPECT_NEAR(inOut.valueForProgress(0.2) + inOut.valueForProgress(0.8), 1, 1e-3);
}

}  // namespace
}  // namespace kelvara
