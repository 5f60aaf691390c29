/*
 * Resolves a style to one continuous-corner path and paints it in layers, with each brush spanning
 * the whole rectangle. A style that fills outside the shape takes a separate branch that returns
 * before the layers, and reach() matches it by reporting 0.
 */
#include "app/DesignSystem/SurfacePainter.h"

#include <QLinearGradient>

#include <algorithm>

#include "app/DesignSystem/ContinuousCorners.h"
#include "app/DesignSystem/ShadowPainter.h"

namespace kelvara {

QBrush SurfacePaint::brush(const QRectF& rect) const {
  if (!bottom) return QBrush(top);
  QLinearGradient g(rect.topLeft(), diagonal ? rect.bottomRight() : rect.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, *bottom);
  return QBrush(g);
}

double SurfaceStyle::effectiveRadius(const QRectF& rect) const {
  // A 100 × 40 capsule gets radius 20, whatever the radius field holds.
  return capsule ? std::min(rect.width(), rect.height()) / 2 : radius;
}

void SurfacePainter::paint(QPainter& painter, const QRectF& rect, const SurfaceStyle& style) {
  if (rect.isEmpty()) return;
  const double r = style.effectiveRadius(rect);
  const QPainterPath shape = ContinuousCorners::roundedRect(rect, r);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  if (style.fillOutside) {
    QPainterPath outside;
    outside.addRect(rect);
    outside.addPath(shape);
    // With the odd-even rule, points inside both the rectangle and the shape count twice and stay
    // unpainted, which leaves just the corner areas.
    outside.setFillRule(Qt::OddEvenFill);
    painter.setBrush(style.fill.brush(rect));
    painter.drawPath(outside);
    painter.restore();
    return;
  }
  // Drawn before the fill so that an opaque fill hides the part beneath the shape; a translucent
  // one lets it show through.
  if (style.shadow) {
    ShadowPainter::paintShadow(painter, shape, style.shadow->color, style.shadow->radius, style.shadow->offset);
  }
  if (style.fill.isVisible()) {
    painter.setBrush(style.fill.brush(rect));
    painter.drawPath(shape);
  }
  if (style.borderWidth > 0 && style.border.isVisible()) {
    painter.setBrush(style.border.brush(rect));
    // The border is a filled area, not a stroke, so the pen stays off and a gradient can run
    // across it.
    painter.drawPath(ContinuousCorners::innerBorder(rect, r, style.borderWidth));
  }
  painter.restore();
}

double SurfacePainter::reach(const SurfaceStyle& style) {
  if (style.fillOutside || !style.shadow || style.shadow->color.alpha() == 0) return 0;
  return ShadowPainter::reach(style.shadow->radius, style.shadow->offset);
}

}  // namespace kelvara
