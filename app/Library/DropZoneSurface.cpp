/*
 * Paints the drop zone in three layers: the filled surface, the glow, then the border on top. The
 * setters share one pattern: an equal value is ignored, a new one is stored, signalled and painted
 * again. paintContent reads the stored values afresh each time.
 */
#include "app/Library/DropZoneSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include "app/DesignSystem/DSColor.h"

namespace kelvara {
namespace {

constexpr double cornerRadius = 18;
constexpr double glowRadius = 280;

}  // namespace

void DropZoneSurface::setActive(bool value) {
  if (value == active_) return;
  active_ = value;
  Q_EMIT appearanceChanged();
  repaint();
}

void DropZoneSurface::setGlowOpacity(double value) {
  if (value == glowOpacity_) return;
  glowOpacity_ = value;
  Q_EMIT appearanceChanged();
  repaint();
}

void DropZoneSurface::setBorderScale(double value) {
  if (value == borderScale_) return;
  borderScale_ = value;
  Q_EMIT appearanceChanged();
  repaint();
}

void DropZoneSurface::paintContent(QPainter& painter, const QRectF& box) {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(box, cornerRadius, cornerRadius);
  painter.fillPath(shape, active_ ? DSColor::accent.withOpacity(0.14).toQColor() : DSColor::bg2.toQColor());

  QRadialGradient glow(box.center(), glowRadius);
  glow.setColorAt(0, DSColor::accent.withOpacity(glowOpacity_).toQColor());
  glow.setColorAt(1, QColor(20, 184, 166, 0));
  painter.save();
  // The clip keeps the rectangular fill inside the rounded corners; the restore lifts it before
  // the border is drawn.
  painter.setClipPath(shape);
  painter.fillRect(box, glow);
  painter.restore();

  // The border lies inside the edge.
  const double width = active_ ? 2.0 : 1.5;
  // A stroke is centred on its path, so the path moves in by half the width: at width 2 by 1, with
  // corner radius 17.
  const QRectF edge = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  QPen pen(active_ ? DSColor::accent.toQColor() : DSColor::accent.withOpacity(0.42 * borderScale_).toQColor());
  pen.setWidthF(width);
  // At width 1.5 the pattern is 5.33 on 3.33, which paints as 8 on 5.
  if (!active_) pen.setDashPattern({8.0 / width, 5.0 / width});  // in units of the pen's width
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(edge, cornerRadius - width / 2, cornerRadius - width / 2);
}

}  // namespace kelvara
