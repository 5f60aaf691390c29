#pragma once
// Paints the design system's basic shape: a continuous rounded rectangle (or capsule) with a
// fill, a border inside its edge and an optional drop shadow or glow. Each paint is a flat
// colour or a vertical gradient from the shape's top edge to its bottom edge.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace kelvara {

struct SurfacePaint {
  QColor top = Qt::transparent;
  /// Set: a vertical gradient from `top` at the top edge to this at the bottom edge.
  std::optional<QColor> bottom;
  /// With `bottom`: run from the top-leading to the bottom-trailing corner instead.
  bool diagonal = false;

  bool isVisible() const { return top.alpha() > 0 || (bottom && bottom->alpha() > 0); }
  QBrush brush(const QRectF& rect) const;
};

struct SurfaceShadow {
  QColor color;
  double radius = 0;
  QPointF offset;
};

struct SurfaceStyle {
  double radius = 0;
  bool capsule = false;  ///< the radius becomes half the shorter side
  SurfacePaint fill;
  SurfacePaint border;
  double borderWidth = 0;  ///< drawn inside the edge
  /// Fill the part of the box outside the shape instead (a cover that rounds off the corners of
  /// what lies beneath, where the surroundings are this flat colour); no border or shadow.
  bool fillOutside = false;
  std::optional<SurfaceShadow> shadow;

  double effectiveRadius(const QRectF& rect) const;
};

struct SurfacePainter {
  /// The shadow (if any), then the fill, then the border, of the shape occupying `rect`.
  static void paint(QPainter& painter, const QRectF& rect, const SurfaceStyle& style);
  /// How far outside `rect` the painting may reach (the shadow's reach, else 0).
  static double reach(const SurfaceStyle& style);
};

}  // namespace kelvara
