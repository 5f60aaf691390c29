#pragma once
// Rounded rectangles with continuous-curvature ("smooth") corners, the corner style of every
// rounded shape in the design system.
//
// A circular corner joins the straight edge with a jump in curvature; a continuous corner starts
// bending gently further out. Ours is a superellipse quadrant |x/e|ⁿ + |y/e|ⁿ = 1 per corner:
// it leaves each edge at distance e = 1.528 r from the corner with zero curvature, and passes
// through the same 45° point as the circular arc of radius r, which fixes the exponent n (3.26
// when there is room; it falls to 2, a circular arc, as the corner runs out of room). Both e and
// r are limited to half the shorter side, so a radius of h / 2 or more gives a capsule.
//
// Paths are polygons fine enough to be smooth at any size (a point at least every ~0.7 logical
// pixels along each corner).

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace kelvara {

struct ContinuousCorners {
  static constexpr double extentFactor = 1.528;

  /// Distance from a corner at which the rounding starts on each edge.
  static double cornerExtent(QSizeF size, double radius);
  /// The superellipse exponent for that corner.
  static double exponent(QSizeF size, double radius);

  /// The outline, clockwise from the top edge. A radius ≤ 0 gives the plain rectangle.
  static QPainterPath roundedRect(const QRectF& rect, double radius);
  /// A capsule: the radius is half the shorter side.
  static QPainterPath capsule(const QRectF& rect);

  /// The band of width `lineWidth` just inside the outline (a border drawn inside the shape's
  /// edge, never spilling outside its fill): the outline minus the outline of the rectangle
  /// inset by the width with the radius reduced by it. Fill it with the border's brush.
  static QPainterPath innerBorder(const QRectF& rect, double radius, double lineWidth);

  /// The point of the top-right corner's curve at the 45° line (for tests and hit checks).
  static QPointF diagonalPoint(const QRectF& rect, double radius);
};

}  // namespace kelvara
