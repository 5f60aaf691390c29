#pragma once
// A linear gradient defined on the unit square of whatever shape it fills: stops at locations
// 0…1 and a start and end point in unit coordinates (x and y as fractions of the shape's width
// and height, y downward). Colours between stops are interpolated component-wise in
// gamma-encoded sRGB, as the painter does.

#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QRectF>

#include <vector>

#include "app/DesignSystem/ColorToken.h"

namespace kelvara {

struct LinearGradientToken {
  struct Stop {
    double location;
    ColorToken color;
  };
  std::vector<Stop> stops;
  QPointF startPoint{0, 0};
  QPointF endPoint{1, 1};

  /// Stops spread evenly over 0…1 (one colour: a flat fill; none: fully transparent).
  static LinearGradientToken evenlySpaced(const std::vector<ColorToken>& colors, QPointF start, QPointF end);

  /// The colour at a location on the gradient line (clamped to 0…1).
  QColor colorAt(double location) const;

  /// The colour the gradient paints at `point` when it fills `rect` (the point is projected
  /// onto the line from the start to the end point; beyond the ends the end colours hold).
  QColor colorAt(const QRectF& rect, QPointF point) const;

  /// The gradient for a painter filling `rect`.
  QLinearGradient toQGradient(const QRectF& rect) const;
};

}  // namespace kelvara
