#include "app/DesignSystem/KelvaraMarkPainter.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "app/DesignSystem/ContinuousCorners.h"

namespace kelvara {

void KelvaraMarkPainter::paint(QPainter& painter, const QRectF& square) {
  const double u = square.width() / 64.0;
  if (!(u > 0)) return;
  auto at = [&](QPointF p) { return square.topLeft() + p * u; };
  const QRectF frameRect(at(frame.topLeft()), frame.size() * u);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  // 1. The clip frame: a 14 % teal fill, then a 2.4-unit stroke centred on the outline.
  const QPainterPath outline = ContinuousCorners::roundedRect(frameRect, frameRadius * u);
  painter.setPen(Qt::NoPen);
  painter.setBrush(teal.withOpacity(0.14).toQColor());
  painter.drawPath(outline);
  QLinearGradient strokeGradient(frameRect.topLeft(), frameRect.bottomRight());
  strokeGradient.setColorAt(0, teal.toQColor());
  strokeGradient.setColorAt(1, deep.toQColor());
  QPen pen(QBrush(strokeGradient), frameStroke * u);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);

  // 2. The play arrow, its gradient running along it.
  QPainterPath arrow;
  arrow.setFillRule(Qt::WindingFill);
  arrow.moveTo(at(arrowTop));
  arrow.lineTo(at(arrowBottom));
  arrow.lineTo(at(arrowTip));
  arrow.closeSubpath();
  QLinearGradient arrowGradient(at(QPointF(16, 32)), at(arrowTip));
  arrowGradient.setColorAt(0, light.toQColor());
  arrowGradient.setColorAt(1, deep.toQColor());
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(arrowGradient));
  painter.drawPath(arrow);

  // 3. The gold dot on the tip, last so it covers the point.
  painter.setBrush(gold.toQColor());
  painter.drawEllipse(at(arrowTip), dotRadius * u, dotRadius * u);
  painter.restore();
}

}  // namespace kelvara
