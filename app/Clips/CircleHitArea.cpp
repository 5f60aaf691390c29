/*
 * Tests points against the circle centred in a box whose sides are set from outside.
 */
#include "app/Clips/CircleHitArea.h"

#include <algorithm>

namespace kelvara {

void CircleHitArea::setWidth(double v) {
  if (width_ == v) return;
  width_ = v;
  Q_EMIT shapeChanged();
}

void CircleHitArea::setHeight(double v) {
  if (height_ == v) return;
  height_ = v;
  Q_EMIT shapeChanged();
}

bool CircleHitArea::contains(const QPointF& point) const {
  // Half the shorter side: a 40 × 20 box has radius 10, centred at (20, 10). Points on the edge
  // count as inside.
  const double r = std::min(width_, height_) / 2;
  if (r <= 0) return false;
  const double dx = point.x() - width_ / 2;
  const double dy = point.y() - height_ / 2;
  return dx * dx + dy * dy <= r * r;
}

}  // namespace kelvara
