/*
 * Builds the motion tokens and turns them into Qt easing curves. Springs are evaluated through a
 * plain function that reads its token back, timed curves through one Bézier segment.
 */
#include "app/DesignSystem/DSMotion.h"

#include <QPointF>

#include <cmath>

namespace kelvara {
namespace {

// Runs only after press() has built its token: makeSpring() stores the pointer without calling it,
// since a call there would re-enter the static's initialisation.
qreal pressCurve(qreal p) { return DSMotion::press().spring->progress(p); }
qreal expandCurve(qreal p) { return DSMotion::expand().spring->progress(p); }

QEasingCurve bezier(QPointF c1, QPointF c2) {
  QEasingCurve e(QEasingCurve::BezierSpline);
  e.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return e;
}

}  // namespace

MotionToken MotionToken::makeSpring(double response, double dampingFraction, QEasingCurve::EasingFunction function) {
  SpringCurve s(response, dampingFraction);
  return MotionToken{Curve::spring, s, 0, s.duration(), function};
}

MotionToken MotionToken::makeTimed(Curve curve, double seconds) {
  return MotionToken{curve, std::nullopt, 0, seconds, nullptr};
}

// Subtracting 1e-9 absorbs rounding noise: a product a hair above 160 stays 160, while 160.2 gives
// 161.
int MotionToken::durationMs() const { return static_cast<int>(std::ceil(duration * 1000 - 1e-9)); }

double MotionToken::valueAt(double progress) const {
  if (spring) return spring->progress(progress);
  return easing().valueForProgress(progress);
}

QEasingCurve MotionToken::easing() const {
  switch (curve) {
    case Curve::spring: {
      QEasingCurve e;
      // The function must evaluate this same token's spring, or easing() and valueAt() would
      // disagree.
      e.setCustomType(springFunction);
      return e;
    }
    case Curve::easeOut:
      return bezier(QPointF(0, 0), QPointF(0.58, 1));
    case Curve::easeInOut:
      return bezier(QPointF(0.42, 0), QPointF(0.58, 1));
  }
  // Reached only by a value outside the enum.
  return {};
}

const MotionToken& DSMotion::press() {
  static const MotionToken token = MotionToken::makeSpring(0.28, 0.82, pressCurve);
  return token;
}

const MotionToken& DSMotion::expand() {
  static const MotionToken token = MotionToken::makeSpring(0.45, 0.9, expandCurve);
  return token;
}

const MotionToken& DSMotion::hover() {
  static const MotionToken token = MotionToken::makeTimed(MotionToken::Curve::easeOut, 0.16);
  return token;
}

}  // namespace kelvara
