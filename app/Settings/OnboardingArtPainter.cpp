/*
 * Draws four fixed-size vector illustrations, one function for each. A caller maps a step to an
 * Art with forStep, may ask size for its canvas, and calls paint, which hands that size to the
 * matching function. Most positions are fractions of the canvas, while paddings, radii and small
 * dots are in points, so the drawings are not meant to be scaled by changing the size alone.
 * Shapes are layered back to front, which makes the order of calls part of the picture.
 */
#include "app/Settings/OnboardingArtPainter.h"

#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>

#include "app/DesignSystem/DSColor.h"

namespace kelvara {
namespace {

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }
// Channels run from 0 to 255, but opacity from 0 to 1.
QColor rgb(int r, int g, int b, double opacity = 1) {
  QColor c(r, g, b);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
  // Each helper sets both pen and brush, because the painter still holds whatever the previous
  // shape used.
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, radius, radius);
}

// A 1-point outline centred on the shape's edge (its inner half is covered by a later fill).
void outlineRounded(QPainter& p, const QRectF& r, double radius, const QColor& line) {
  p.setPen(QPen(line, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, radius, radius);
}

// x and y are the top-left of the circle's bounding box, not its centre; d is the diameter.
void circle(QPainter& p, double x, double y, double d, const QColor& fill) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(x, y, d, d));
}

void strokeLine(QPainter& p, QPointF a, QPointF b, const QColor& c, double width) {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(a, b);
}

void longToShort(QPainter& p, double w, double h) {
  const QColor accent = DSColor::accent.toQColor();
  // On the 200 × 200 canvas this is 110 × 44 at (20, 28), and the 5-point inset below leaves a 100
  // × 34 picture area.
  const QRectF wide(0.10 * w, 0.14 * h, 0.55 * w, 0.22 * h);
  outlineRounded(p, wide, 5, white(0.18));
  fillRounded(p, wide, 5, rgb(28, 30, 38));
  fillRounded(p, wide.adjusted(5, 5, -5, -5), 3, rgb(42, 74, 122));

  // Drawn after the wide frame so that it lies on top. It is 68 × 104 at (90, 76), and its screen,
  // inset by 6 and 12, is 56 × 80 at (96, 88).
  const QRectF tall(0.45 * w, 0.38 * h, 0.34 * w, 0.52 * h);
  outlineRounded(p, tall, 14, white(0.16));
  fillRounded(p, tall, 14, rgb(16, 16, 19));
  const QRectF screen = tall.adjusted(6, 12, -6, -12);
  QColor screenFill = accent;
  screenFill.setAlphaF(0.30f);
  fillRounded(p, screen, 6, screenFill);

  // Two caption bars near the screen's foot: the first is 44 wide at y 150, the second 30.8 wide
  // and 7 points lower.
  const QRectF bar1(screen.left() + 6, screen.bottom() - 18, screen.width() - 12, 3);
  fillRounded(p, bar1, 1.5, white(0.70));
  fillRounded(p, QRectF(screen.left() + 6, bar1.top() + 7, 0.55 * screen.width(), 3), 1.5, white(0.50));

  // Runs from (75, 78), just under the wide frame, to (116, 70), just above the tall one.
  strokeLine(p, {wide.center().x(), wide.bottom() + 6}, {tall.center().x() - 8, tall.top() - 6}, accent, 2.4);

  circle(p, 0.08 * w, 0.55 * h, 6, DSColor::info.toQColor());
  circle(p, 0.85 * w, 0.22 * h, 8, accent);
}

void frontierLLM(QPainter& p, double w, double h) {
  const QColor accent = DSColor::accent.toQColor();
  const QRectF chip(0.28 * w, 0.28 * h, 0.44 * w, 0.44 * h);
  outlineRounded(p, chip, 12, white(0.18));
  fillRounded(p, chip, 12, rgb(21, 21, 26));
  // Set by hand because the pins are plain rectangles; the chip's fill has left its dark brush on
  // the painter.
  p.setPen(Qt::NoPen);
  p.setBrush(white(0.25));
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    // Spreads five pins over the chip's width less 16. With a chip 88 wide starting at 56, the
    // left edges fall at 64, 82, 100, 118 and 136.
    const double x = chip.left() + 8 + (chip.width() - 16) * t;
    p.drawRect(QRectF(x, chip.top() - 8, 3, 8));
    p.drawRect(QRectF(x, chip.bottom(), 3, 8));
  }
  const QPointF c = chip.center();
  strokeLine(p, c - QPointF(9, 0), c + QPointF(9, 0), accent, 2.4);
  strokeLine(p, c - QPointF(0, 9), c + QPointF(0, 9), accent, 2.4);
  circle(p, 0.16 * w, 0.2 * h, 8, rgb(255, 214, 10));
  circle(p, 0.8 * w, 0.74 * h, 7, accent);
}

void appAndCredits(QPainter& p, double w, double h) {
  const QRectF window(0.14 * w, 0.16 * h, 0.72 * w, 0.34 * h);
  fillRounded(p, window, 8, rgb(21, 21, 26));
  // Outlined after the fill, unlike the two drawings above, so the full width of the line stays
  // visible.
  outlineRounded(p, window, 8, white(0.16));
  for (double dx : {10.0, 18.0, 26.0}) circle(p, window.left() + dx, window.top() + 8, 4, white(0.30));

  const QRectF card(0.14 * w, 0.56 * h, 0.72 * w, 0.30 * h);
  fillRounded(p, card, 8, DSColor::accentSoft.toQColor());
  outlineRounded(p, card, 8, DSColor::accentBorder.toQColor());
  QColor coin = DSColor::accent.toQColor();
  coin.setAlphaF(0.70f);
  // Coins 14 wide and 18 apart leave gaps of 4; taking 7 from the centre line centres them
  // vertically.
  for (double dx : {22.0, 40.0, 58.0}) circle(p, card.left() + dx, card.center().y() - 7, 14, coin);
}

void letsGo(QPainter& p, double w, double h) {
  // Maps fractions of the canvas to points, so (0.5, 0.16) is (100, 32).
  auto at = [&](double x, double y) { return QPointF(x * w, y * h); };
  QPainterPath body;
  // The body mirrors about x = 0.5: the sides end at 0.62 and 0.38, and their control points lie
  // at 0.66 and 0.34. A change to one side needs the same change on the other.
  body.moveTo(at(0.5, 0.16));
  body.quadTo(at(0.66, 0.32), at(0.62, 0.58));
  body.lineTo(at(0.38, 0.58));
  body.quadTo(at(0.34, 0.32), at(0.5, 0.16));
  body.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(28, 30, 38));
  p.drawPath(body);
  p.setPen(QPen(white(0.20), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);

  // The offset of 0.45 and the diameter of 0.1 put the porthole's centre on the body's axis.
  circle(p, 0.45 * w, 0.32 * h, 0.1 * w, DSColor::accent.toQColor());

  p.setPen(Qt::NoPen);
  p.setBrush(DSColor::accentDeep.toQColor());
  p.drawPolygon(QPolygonF{at(0.4, 0.5), at(0.3, 0.64), at(0.4, 0.6)});
  p.drawPolygon(QPolygonF{at(0.6, 0.5), at(0.7, 0.64), at(0.6, 0.6)});

  QPainterPath flame;
  flame.moveTo(at(0.44, 0.6));
  // The control point at 0.88 only pulls the curve: its lowest point is at 0.74, which is 148 on
  // this canvas.
  flame.quadTo(at(0.5, 0.88), at(0.56, 0.6));
  flame.closeSubpath();
  p.setBrush(rgb(255, 159, 10, 0.8));
  p.drawPath(flame);

  circle(p, 0.2 * w, 0.24 * h, 6, rgb(255, 214, 10));
  circle(p, 0.78 * w, 0.3 * h, 5, DSColor::info.toQColor());
}

}  // namespace

QSizeF OnboardingArtPainter::size(Art art) {
  switch (art) {
    case Art::longToShort:
    case Art::letsGo:
      return {200, 200};
    case Art::frontierLLM:
    case Art::appAndCredits:
      return {200, 180};
  }
  // Reached only by a value outside the enumerators, which the switch lets through.
  return {200, 200};
}

OnboardingArtPainter::Art OnboardingArtPainter::forStep(int step) {
  // Relies on the enumerators' order matching the steps. Step -1 gives longToShort and step 7
  // gives letsGo; a fifth illustration would need a new upper bound.
  return static_cast<Art>(std::clamp(step, 0, 3));
}

void OnboardingArtPainter::paint(QPainter& painter, Art art) {
  const QSizeF s = size(art);
  // The drawing functions leave their pens and brushes behind; save and restore keep those and the
  // antialiasing hint from reaching the caller.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (art) {
    case Art::longToShort:
      longToShort(painter, s.width(), s.height());
      break;
    case Art::frontierLLM:
      frontierLLM(painter, s.width(), s.height());
      break;
    case Art::appAndCredits:
      appAndCredits(painter, s.width(), s.height());
      break;
    case Art::letsGo:
      letsGo(painter, s.width(), s.height());
      break;
  }
  painter.restore();
}

}  // namespace kelvara
