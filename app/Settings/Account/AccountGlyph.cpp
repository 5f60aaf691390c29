/*
 * Paints a named icon with QPainter in whatever size the item has. The setters store a property,
 * ask for a repaint and signal the change; paintContent then maps a centred square of the item
 * onto the design square and picks the drawing function by name. Those functions work purely in
 * design units and rely on that transform being set. A new icon needs its name both in has() and
 * in the chain in paintContent, since a name missing from either is not drawn.
 */
#include "app/Settings/Account/AccountGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kelvara {

namespace {

// Every glyph is drawn in a 24 × 24 design square, scaled to the item.
constexpr double kDesign = 24;

// The stroke width is ignored, so bold does not alter this glyph. The pen is 2 units wide and
// reaches 1 unit past the path, which rounds the corners: the right one at x 22.5 ends at 23.5,
// still inside the 24-unit square.
void triangleFilled(QPainter& p, const QColor& color, double) {
  QPainterPath outline;
  outline.moveTo(12, 2.5);
  outline.lineTo(22.5, 21);
  outline.lineTo(1.5, 21);
  outline.closeSubpath();
  QPainterPath mark;
  mark.addRoundedRect(QRectF(10.8, 8, 2.4, 7.5), 1.2, 1.2);
  mark.addEllipse(QPointF(12, 18), 1.4, 1.4);
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(color);
  p.drawPath(outline.subtracted(mark));
}

void cloud(QPainter& p, const QColor& color, double stroke) {
  QPainterPath path;
  path.moveTo(7, 19);
  path.cubicTo(3.5, 19, 2, 16.5, 2, 14.5);
  path.cubicTo(2, 12, 4, 10, 6.5, 10);
  path.cubicTo(7.2, 6.5, 10, 4.5, 13, 4.5);
  path.cubicTo(17, 4.5, 19.5, 7.5, 19.5, 11);
  path.cubicTo(21.2, 11.3, 22.5, 13, 22.5, 15);
  path.cubicTo(22.5, 17.3, 20.7, 19, 18.5, 19);
  path.closeSubpath();
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void arrowClockwise(QPainter& p, const QColor& color, double stroke) {
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The arc
  // starts at 70° and sweeps 300° to 370°, that is 10°, leaving a 60° gap at the upper right. Its
  // 70° end lies near (14.7, 4.5), where the arrowhead's tip at (15, 4.3) meets it.
  p.drawArc(QRectF(4, 4, 16, 16), 70 * 16, 300 * 16);
  QPainterPath head;
  head.moveTo(11, 1.5);
  head.lineTo(15, 4.3);
  head.lineTo(11.5, 7.5);
  p.drawPath(head);
}

void desktopComputer(QPainter& p, const QColor& color, double stroke) {
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 2, 2);
  p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
  p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
}

void chevron(QPainter& p, const QColor& color, double stroke, bool down) {
  // Drawn a fifth heavier than the other outlines: 2.0 becomes 2.4, and the bold 2.6 becomes 3.12.
  p.setPen(QPen(color, stroke * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath path;
  if (down) {
    path.moveTo(5, 9);
    path.lineTo(12, 16);
    path.lineTo(19, 9);
  } else {
    path.moveTo(9, 5);
    path.lineTo(16, 12);
    path.lineTo(9, 19);
  }
  p.drawPath(path);
}

void signOut(QPainter& p, const QColor& color, double stroke) {
  p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // The door's outline stays open on its right edge between y 7 and y 17, so the arrow's shaft at
  // y 12 leaves through the gap without crossing a line.
  QPainterPath door;
  door.moveTo(13, 7);
  door.lineTo(13, 4);
  door.quadTo(13, 2.5, 11.5, 2.5);
  door.lineTo(5, 2.5);
  door.quadTo(3.5, 2.5, 3.5, 4);
  door.lineTo(3.5, 20);
  door.quadTo(3.5, 21.5, 5, 21.5);
  door.lineTo(11.5, 21.5);
  door.quadTo(13, 21.5, 13, 20);
  door.lineTo(13, 17);
  p.drawPath(door);
  p.drawLine(QPointF(9, 12), QPointF(21.5, 12));
  QPainterPath head;
  head.moveTo(18, 8.5);
  head.lineTo(21.5, 12);
  head.lineTo(18, 15.5);
  p.drawPath(head);
}

void arrowRight(QPainter& p, const QColor& color, double stroke) {
  p.setPen(QPen(color, stroke * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(3, 12), QPointF(21, 12));
  QPainterPath head;
  head.moveTo(14, 5);
  head.lineTo(21, 12);
  head.lineTo(14, 19);
  p.drawPath(head);
}

}  // namespace

AccountGlyph::AccountGlyph(QQuickItem* parent) : PaintedShapeItem(parent) {}

bool AccountGlyph::has(const QString& name) {
  static const QStringList names{"exclamationmark.triangle.fill", "cloud", "arrow.clockwise", "desktopcomputer",
                                 "chevron.down", "chevron.right", "rectangle.portrait.and.arrow.right", "arrow.right"};
  return names.contains(name);
}

void AccountGlyph::setName(const QString& v) {
  // An unchanged value returns before the repaint and the signal, so a binding that writes the
  // same name again causes no work.
  if (name_ == v) return;
  name_ = v;
  repaint();
  Q_EMIT appearanceChanged();
}

void AccountGlyph::setColor(const QColor& v) {
  if (color_ == v) return;
  color_ = v;
  repaint();
  Q_EMIT appearanceChanged();
}

void AccountGlyph::setBold(bool v) {
  if (bold_ == v) return;
  bold_ = v;
  repaint();
  Q_EMIT appearanceChanged();
}

void AccountGlyph::paintContent(QPainter& painter, const QRectF& box) {
  // Returning before save() keeps save and restore paired, and an empty box would otherwise scale
  // the painter to nothing.
  if (!has(name_) || box.isEmpty()) return;
  const double side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The translation must precede the scale, or the offset would be scaled too. A 30 × 20 box at
  // the origin gives side 20, offset (5, 0) and a scale of 20 / 24, about 0.83.
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / kDesign, side / kDesign);
  // Widths are in design units and scale with the item: 2.0 is 1 unit wide in a 12-unit item.
  const double stroke = bold_ ? 2.6 : 2.0;
  if (name_ == QLatin1String("exclamationmark.triangle.fill")) triangleFilled(painter, color_, stroke);
  else if (name_ == QLatin1String("cloud")) cloud(painter, color_, stroke);
  else if (name_ == QLatin1String("arrow.clockwise")) arrowClockwise(painter, color_, stroke);
  else if (name_ == QLatin1String("desktopcomputer")) desktopComputer(painter, color_, stroke);
  else if (name_ == QLatin1String("chevron.down")) chevron(painter, color_, stroke, true);
  else if (name_ == QLatin1String("chevron.right")) chevron(painter, color_, stroke, false);
  else if (name_ == QLatin1String("rectangle.portrait.and.arrow.right")) signOut(painter, color_, stroke);
  else if (name_ == QLatin1String("arrow.right")) arrowRight(painter, color_, stroke);
  painter.restore();
}

}  // namespace kelvara
