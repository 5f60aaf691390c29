/*
 * Holds the look of a rectangle item and hands it to SurfacePainter. Setters write into style_ and
 * shadow_, and only a real difference triggers a repaint and the change signal. Painting, bleed
 * and the look key all read the merged result of style(), so they agree on whether there is a
 * shadow.
 */
#include "app/DesignSystem/ContinuousRect.h"

namespace kelvara {
namespace {

// Stores the value and returns true only if it differs, so a binding that writes the same value
// again causes no repaint or signal.
template <class T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// An unset QML colour becomes an empty optional, which lookKey() tests; the getter turns it back
// into an invalid QColor.
std::optional<QColor> optionalColor(const QColor& c) { return c.isValid() ? std::optional<QColor>(c) : std::nullopt; }

}  // namespace

ContinuousRect::ContinuousRect(QQuickItem* parent) : PaintedShapeItem(parent) {}

void ContinuousRect::changed() {
  repaint();
  Q_EMIT appearanceChanged();
}

void ContinuousRect::setRadius(double v) { if (assign(style_.radius, v)) changed(); }
void ContinuousRect::setCapsule(bool v) { if (assign(style_.capsule, v)) changed(); }
void ContinuousRect::setFillColor(const QColor& v) { if (assign(style_.fill.top, v)) changed(); }
void ContinuousRect::setFillBottomColor(const QColor& v) { if (assign(style_.fill.bottom, optionalColor(v))) changed(); }
void ContinuousRect::setFillDiagonal(bool v) { if (assign(style_.fill.diagonal, v)) changed(); }
void ContinuousRect::setFillOutside(bool v) { if (assign(style_.fillOutside, v)) changed(); }
void ContinuousRect::setBorderColor(const QColor& v) { if (assign(style_.border.top, v)) changed(); }
void ContinuousRect::setBorderBottomColor(const QColor& v) {
  if (assign(style_.border.bottom, optionalColor(v))) changed();
}
void ContinuousRect::setBorderWidth(double v) { if (assign(style_.borderWidth, v)) changed(); }
void ContinuousRect::setShadowColor(const QColor& v) { if (assign(shadow_.color, v)) changed(); }
void ContinuousRect::setShadowRadius(double v) { if (assign(shadow_.radius, v)) changed(); }
void ContinuousRect::setShadowOffsetX(double v) {
  // x() returns a copy, which assign() cannot write through, so the comparison is spelled out.
  if (shadow_.offset.x() == v) return;
  shadow_.offset.setX(v);
  changed();
}
void ContinuousRect::setShadowOffsetY(double v) {
  if (shadow_.offset.y() == v) return;
  shadow_.offset.setY(v);
  changed();
}

SurfaceStyle ContinuousRect::style() const {
  SurfaceStyle s = style_;
  // The shadow is kept apart in shadow_ so its radius and offsets survive while its colour is
  // transparent, and take effect once the colour becomes visible.
  if (shadow_.color.isValid() && shadow_.color.alpha() > 0) s.shadow = shadow_;
  return s;
}

double ContinuousRect::bleed() const { return SurfacePainter::reach(style()); }

void ContinuousRect::paintContent(QPainter& painter, const QRectF& box) { SurfacePainter::paint(painter, box, style()); }

// Writes each value of the look into one string. A new setter's value must be added here too, or
// two different looks would share a key.
QString ContinuousRect::lookKey() const {
  const auto paint = [](const SurfacePaint& p) {
    return lookKeyOf(p.top) + QLatin1Char('/') + (p.bottom ? lookKeyOf(*p.bottom) : QStringLiteral("-")) +
           (p.diagonal ? QStringLiteral("/d") : QString());
  };
  const SurfaceStyle s = style();
  // 17 significant digits tell any two different finite doubles apart; "-" marks an absent shadow.
  QString key = QStringLiteral("rect|%1|%2|%3|%4|%5|%6|%7")
                    .arg(s.radius, 0, 'g', 17)
                    .arg(s.capsule ? 1 : 0)
                    .arg(paint(s.fill))
                    .arg(paint(s.border))
                    .arg(s.borderWidth, 0, 'g', 17)
                    .arg(s.fillOutside ? 1 : 0)
                    .arg(s.shadow ? lookKeyOf(s.shadow->color) : QStringLiteral("-"));
  if (s.shadow) key += QStringLiteral("|%1|%2,%3").arg(s.shadow->radius, 0, 'g', 17).arg(s.shadow->offset.x(), 0, 'g', 17).arg(s.shadow->offset.y(), 0, 'g', 17);
  return key;
}

}  // namespace kelvara
