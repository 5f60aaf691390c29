/*
 * Evaluates a gradient in two ways: as a single colour computed here, and as a QLinearGradient for
 * a painter. Both map the unit start and end points onto the target rectangle through onRect().
 * They also agree at the edges: no stops means transparent, and positions past the ends hold the
 * end colours.
 */
#include "app/DesignSystem/LinearGradientToken.h"

#include <algorithm>
#include <cmath>

namespace kelvara {
namespace {

QPointF onRect(const QRectF& rect, QPointF unit) {
  return {rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height()};
}

}  // namespace

LinearGradientToken LinearGradientToken::evenlySpaced(const std::vector<ColorToken>& colors, QPointF start,
                                                      QPointF end) {
  LinearGradientToken g;
  g.startPoint = start;
  g.endPoint = end;
  const auto n = colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Three colours land at 0, 0.5 and 1; a single colour is put at 0, which avoids dividing 0 by
    // 0.
    g.stops.push_back({n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1), colors[i]});
  }
  return g;
}

QColor LinearGradientToken::colorAt(double location) const {
  if (stops.empty()) return QColor(0, 0, 0, 0);
  const double t = std::clamp(location, 0.0, 1.0);
  if (t <= stops.front().location) return stops.front().color.toQColor();
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const auto& a = stops[i - 1];
    const auto& b = stops[i];
    // The first stop at or past t ends the search, so stops must be in ascending order.
    if (t <= b.location) {
      const double span = b.location - a.location;
      // With stops at 0 and 0.5, t = 0.25 gives f = 0.5, an even mix; the check keeps a zero span
      // from dividing.
      const double f = span > 0 ? (t - a.location) / span : 1.0;
      const QColor ca = a.color.toQColor();
      const QColor cb = b.color.toQColor();
      return QColor::fromRgbF(static_cast<float>(ca.redF() + (cb.redF() - ca.redF()) * f),
                              static_cast<float>(ca.greenF() + (cb.greenF() - ca.greenF()) * f),
                              static_cast<float>(ca.blueF() + (cb.blueF() - ca.blueF()) * f),
                              static_cast<float>(ca.alphaF() + (cb.alphaF() - ca.alphaF()) * f));
    }
  }
  // Reached when t lies past the last stop, which need not sit at 1.
  return stops.back().color.toQColor();
}

QColor LinearGradientToken::colorAt(const QRectF& rect, QPointF point) const {
  const QPointF a = onRect(rect, startPoint);
  const QPointF b = onRect(rect, endPoint);
  const QPointF d = b - a;
  const double len2 = d.x() * d.x() + d.y() * d.y();
  // Start and end coincide, as in an empty rectangle, so there is no line to project onto.
  if (len2 <= 0) return colorAt(0.0);
  const QPointF p = point - a;
  // Projection by dot product: from (0, 0) to (100, 100), the point (50, 50) gives 10000 / 20000 =
  // 0.5.
  return colorAt((p.x() * d.x() + p.y() * d.y()) / len2);
}

QLinearGradient LinearGradientToken::toQGradient(const QRectF& rect) const {
  QLinearGradient g(onRect(rect, startPoint), onRect(rect, endPoint));
  // Set explicitly because Qt paints a gradient without stops from black to white.
  if (stops.empty()) {
    g.setColorAt(0, QColor(0, 0, 0, 0));
    g.setColorAt(1, QColor(0, 0, 0, 0));
  } else if (stops.size() == 1) {
    g.setColorAt(0, stops.front().color.toQColor());
    g.setColorAt(1, stops.front().color.toQColor());
  } else {
    for (const auto& s : stops) g.setColorAt(s.location, s.color.toQColor());
  }
  g.setSpread(QGradient::PadSpread);
  return g;
}

}  // namespace kelvara
