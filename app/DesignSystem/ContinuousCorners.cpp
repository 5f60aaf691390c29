#include "app/DesignSystem/ContinuousCorners.h"

#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvara {
namespace {

struct Corner {
  double extent;
  double exponent;
};

Corner cornerFor(QSizeF size, double radius) {
  const double half = std::min(size.width(), size.height()) / 2;
  if (!(radius > 0) || !(half > 0)) return {0, 2};
  const double r = std::min(radius, half);
  const double e = std::min(ContinuousCorners::extentFactor * radius, half);
  // e·(1 − 2^(−1/n)) = r·(1 − 1/√2): the curve meets the circular arc's 45° point.
  const double k = r * (1 - std::numbers::sqrt2 / 2) / e;
  const double n = -std::numbers::ln2 / std::log(1 - k);
  return {e, std::max(n, 2.0)};
}

// Adds one corner from the point on the first edge to the point on the second. `corner` is the
// rectangle's corner, `a` the unit direction back along the incoming edge, `b` along the outgoing.
void addCorner(QPainterPath& path, QPointF corner, QPointF a, QPointF b, Corner c) {
  const int steps = std::clamp(static_cast<int>(std::ceil(c.extent * 1.5)), 6, 96);
  for (int i = 0; i <= steps; ++i) {
    const double theta = (std::numbers::pi / 2) * i / steps;
    // Distances from the corner along a and b: (e − da)/e = sin^(2/n), (e − db)/e = cos^(2/n).
    const double su = std::pow(std::sin(theta), 2 / c.exponent);
    const double sv = std::pow(std::cos(theta), 2 / c.exponent);
    const double alongA = c.extent * (1 - su);
    const double alongB = c.extent * (1 - sv);
    const QPointF p = corner + a * alongA + b * alongB;
    path.lineTo(p);
  }
}

}  // namespace

double ContinuousCorners::cornerExtent(QSizeF size, double radius) { return cornerFor(size, radius).extent; }

double ContinuousCorners::exponent(QSizeF size, double radius) { return cornerFor(size, radius).exponent; }

QPainterPath ContinuousCorners::roundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  if (rect.isEmpty()) return path;
  const Corner c = cornerFor(rect.size(), radius);
  if (c.extent <= 0) {
    path.addRect(rect);
    return path;
  }
  const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
  path.moveTo(l + c.extent, t);
  // Top-right: arrive going right (back along the edge is −x), leave going down (+y).
  addCorner(path, QPointF(r, t), QPointF(-1, 0), QPointF(0, 1), c);
  addCorner(path, QPointF(r, b), QPointF(0, -1), QPointF(-1, 0), c);
  addCorner(path, QPointF(l, b), QPointF(1, 0), QPointF(0, -1), c);
  addCorner(path, QPointF(l, t), QPointF(0, 1), QPointF(1, 0), c);
  path.closeSubpath();
  return path;
}

QPainterPath ContinuousCorners::capsule(const QRectF& rect) {
  return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

QPainterPath ContinuousCorners::innerBorder(const QRectF& rect, double radius, double lineWidth) {
  QPainterPath ring = roundedRect(rect, radius);
  const QRectF inner = rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth);
  if (!inner.isEmpty()) ring.addPath(roundedRect(inner, std::max(0.0, radius - lineWidth)));
  ring.setFillRule(Qt::OddEvenFill);
  return ring;
}

QPointF ContinuousCorners::diagonalPoint(const QRectF& rect, double radius) {
  const Corner c = cornerFor(rect.size(), radius);
  const double d = c.extent * (1 - std::pow(0.5, 1 / c.exponent));
  return {rect.right() - d, rect.top() + d};
}

}  // namespace kelvara
