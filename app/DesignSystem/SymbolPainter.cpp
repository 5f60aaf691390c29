/*
 * Draws named icons as vector shapes. A name is looked up in a fixed table whose rows pair it with
 * a plain drawing function, and that function paints into the given square. Points are fractions
 * of the square and radii are fractions of its width, so one set of numbers serves at different
 * sizes. The line width is worked out once per call from the square's width and the weight, then
 * handed to the glyph. Glyph functions set pen and brush for themselves and may leave them
 * changed, so the entry point wraps the call in a save and restore of the painter.
 */
#include "app/DesignSystem/SymbolPainter.h"

#include <QPainterPath>
#include <QPolygonF>

#include <initializer_list>

#include <cmath>
#include <numbers>

namespace kelvara {
namespace {

using Glyph = void (*)(QPainter&, const QRectF&, const QColor&, double stroke);

// Maps a fraction of the square to painter coordinates, with (0, 0) at the top left and y growing
// downwards. In a square at (10, 10) of size 20, (0.5, 0.24) becomes (20, 14.8).
QPointF unit(const QRectF& r, double x, double y) { return {r.left() + x * r.width(), r.top() + y * r.height()}; }

// Round caps reach half the pen width past each end point, so glyph coordinates must leave that
// margin where a line should not grow beyond its place. The dots cut out of the filled symbols use
// the same cap style.
QPen strokePen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// The brush is cleared because the painter may arrive with one set. The three points run from the
// left end through the low corner to the upper right.
void checkmark(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke));
  p.setBrush(Qt::NoBrush);
  QPolygonF line{unit(r, 0.14, 0.54), unit(r, 0.4, 0.8), unit(r, 0.88, 0.2)};
  p.drawPolyline(line);
}

// Two arcs chasing each other counter-clockwise, each ending in a triangular head.
void circularArrows(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  // The radius of 0.36 leaves room around the ring for the heads, which stick out on both sides of
  // the arc.
  const QPointF centre = r.center();
  const double radius = r.width() * 0.36;
  // Angles are in degrees from three o'clock. The sine is negated because y grows downwards, so a
  // growing angle moves counter-clockwise on screen.
  auto at = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return centre + QPointF(std::cos(a), -std::sin(a)) * radius;
  };
  p.setBrush(Qt::NoBrush);
  p.setPen(strokePen(c, stroke));
  const double head = r.width() * 0.26;
  // The two starts lie 180 degrees apart, which makes the second arrow the first one turned half
  // way round the centre.
  for (double start : {25.0, 205.0}) {
    const double end = start + 125;
    QPainterPath arc;
    arc.moveTo(at(start));
    // The arc is built from 24 short chords and stops 14 degrees before the tip, so its round cap
    // ends under the head instead of poking through the point. For a start of 25 the line covers
    // 25 to 136 degrees, and the tip sits at 150.
    for (int i = 1; i <= 24; ++i) arc.lineTo(at(start + (end - start - 14) * i / 24));
    p.drawPath(arc);
    // Head: a triangle at the arc's end pointing along the counter-clockwise tangent.
    const double a = end * std::numbers::pi / 180;
    const QPointF tip = at(end);
    // This is the derivative of `at` by the angle, already of unit length, so no normalising is
    // needed. At 90 degrees it gives (-1, 0): at the top of the ring the arrow points left.
    const QPointF dir(-std::sin(a), -std::cos(a));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF base = tip - dir * head;
    // The base lies one head length behind the tip, and each corner is 0.55 of that length to the
    // side, so the head is slightly wider than it is long.
    QPolygonF tri{tip, base + normal * head * 0.55, base - normal * head * 0.55};
    // The save and restore give the next arc its full-width pen and empty brush back. Without them
    // the second arc would be filled as a solid segment and drawn at half width.
    p.save();
    p.setPen(strokePen(c, stroke * 0.5));
    p.setBrush(c);
    p.drawPolygon(tri);
    p.restore();
  }
}

void clock(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke));
  p.setBrush(Qt::NoBrush);
  // The pen straddles the outline, so half its width is taken off the radius to keep the outer
  // edge on the square's border. A square of 100 with a stroke of 10 gives 45, and the ring then
  // covers 40 to 50.
  const double radius = r.width() * 0.5 - stroke / 2;
  p.drawEllipse(r.center(), radius, radius);
  // One open line forms both hands, bending at the centre, so the joint is rounded by the pen's
  // join.
  QPolygonF hands{unit(r, 0.5, 0.24), unit(r, 0.5, 0.5), unit(r, 0.7, 0.62)};
  p.drawPolyline(hands);
}

void warningTriangle(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke));
  p.setBrush(Qt::NoBrush);
  QPolygonF tri{unit(r, 0.5, 0.08), unit(r, 0.95, 0.88), unit(r, 0.05, 0.88)};
  p.drawPolygon(tri);
  p.drawLine(unit(r, 0.5, 0.36), unit(r, 0.5, 0.6));
  // The dot is filled without a pen, so its size is exactly the radii given. At 0.62 of the stroke
  // its diameter is 1.24 strokes, a little wider than the bar above it.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(unit(r, 0.5, 0.74), stroke * 0.62, stroke * 0.62);
}

// ---- Settings, onboarding and About ----

void strokeOnly(QPainter& p, const QColor& c, double stroke) {
  // Clearing the brush matters as much as setting the pen: open paths and polygons would otherwise
  // be filled with whatever brush was set before.
  p.setPen(strokePen(c, stroke));
  p.setBrush(Qt::NoBrush);
}

// Takes fractions of the square, not painter coordinates, and converts them here, so passing
// points already run through `unit` would scale them twice. The line stays open and uses the pen
// that is current.
void polyline(QPainter& p, const QRectF& r, std::initializer_list<QPointF> units) {
  QPolygonF line;
  for (const QPointF& u : units) line << unit(r, u.x(), u.y());
  p.drawPolyline(line);
}

// Position and size are both fractions, the last two being width and height rather than a far
// corner. (0.06, 0.28, 0.88, 0.44) therefore ends at 0.94 across and 0.72 down.
QRectF unitRect(const QRectF& r, double x, double y, double w, double h) {
  return {r.left() + x * r.width(), r.top() + y * r.height(), w * r.width(), h * r.height()};
}

// A four-pointed star centred at (cx, cy) with arm length `arm` (units of the square).
QPainterPath starPath(const QRectF& r, double cx, double cy, double arm) {
  // Each side is a quadratic curve between neighbouring tips with the centre as its control point.
  // That pulls the sides inwards and gives the thin, pointed arms.
  const QPointF c = unit(r, cx, cy);
  const double a = arm * r.width();
  QPainterPath path;
  path.moveTo(c + QPointF(0, -a));
  path.quadTo(c, c + QPointF(a, 0));
  path.quadTo(c, c + QPointF(0, a));
  path.quadTo(c, c + QPointF(-a, 0));
  path.quadTo(c, c + QPointF(0, -a));
  path.closeSubpath();
  return path;
}

// A ring, a hub and eight separate teeth 45 degrees apart. The teeth are short radial lines with a
// pen 1.7 times as thick, starting outside the ring's radius of 0.28, and their round caps close
// the gap to it.
void gear(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  const QPointF centre = r.center();
  p.drawEllipse(centre, r.width() * 0.28, r.width() * 0.28);
  p.drawEllipse(centre, r.width() * 0.1, r.width() * 0.1);
  p.setPen(strokePen(c, stroke * 1.7));
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    const QPointF dir(std::cos(a), std::sin(a));
    p.drawLine(centre + dir * r.width() * 0.34, centre + dir * r.width() * 0.44);
  }
}

void internalDrive(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawRoundedRect(unitRect(r, 0.06, 0.28, 0.88, 0.44), r.width() * 0.1, r.width() * 0.1);
  p.drawLine(unit(r, 0.2, 0.5), unit(r, 0.5, 0.5));
  // Dropping the pen keeps the indicator dot at its stated radius, as an outline would enlarge it.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(unit(r, 0.76, 0.5), stroke * 0.8, stroke * 0.8);
}

void personCropCircle(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawEllipse(r.center(), r.width() * 0.46, r.width() * 0.46);
  p.drawEllipse(unit(r, 0.5, 0.38), r.width() * 0.15, r.width() * 0.15);
  QPainterPath shoulders;
  shoulders.moveTo(unit(r, 0.24, 0.8));
  // A quadratic curve does not reach its control point. With ends at 0.8 and control at 0.5 the
  // shoulders peak half way between, at 0.65, which is below the head's lower edge at 0.53.
  shoulders.quadTo(unit(r, 0.5, 0.5), unit(r, 0.76, 0.8));
  p.drawPath(shoulders);
}

void creditCard(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawRoundedRect(unitRect(r, 0.06, 0.2, 0.88, 0.6), r.width() * 0.1, r.width() * 0.1);
  // The magnetic stripe uses a heavier pen, and the normal one has to be set again for the short
  // line below it.
  p.setPen(strokePen(c, stroke * 1.4));
  p.drawLine(unit(r, 0.08, 0.4), unit(r, 0.92, 0.4));
  p.setPen(strokePen(c, stroke));
  p.drawLine(unit(r, 0.2, 0.64), unit(r, 0.4, 0.64));
}

// The two diagonals are mirror images within 0.2 to 0.8, leaving room for the round caps.
void xmark(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawLine(unit(r, 0.2, 0.2), unit(r, 0.8, 0.8));
  p.drawLine(unit(r, 0.8, 0.2), unit(r, 0.2, 0.8));
}

// Both chevrons mirror each other about the middle line at 0.5, so a change to one set of y values
// needs the matching change in the other.
void chevronUpDown(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  polyline(p, r, {{0.28, 0.4}, {0.5, 0.18}, {0.72, 0.4}});
  polyline(p, r, {{0.28, 0.6}, {0.5, 0.82}, {0.72, 0.6}});
}

void chevronLeft(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  polyline(p, r, {{0.64, 0.14}, {0.3, 0.5}, {0.64, 0.86}});
}

void chevronRight(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  polyline(p, r, {{0.36, 0.14}, {0.7, 0.5}, {0.36, 0.86}});
}

// The stroke parameter is unnamed because the stars are pure fills. It stays in the signature so
// the function fits the table, and the symbol looks the same in each weight.
void sparkles(QPainter& p, const QRectF& r, const QColor& c, double) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(starPath(r, 0.42, 0.58, 0.38));
  p.drawPath(starPath(r, 0.8, 0.2, 0.16));
}

void textQuote(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawLine(unit(r, 0.4, 0.28), unit(r, 0.92, 0.28));
  p.drawLine(unit(r, 0.4, 0.5), unit(r, 0.92, 0.5));
  p.drawLine(unit(r, 0.08, 0.72), unit(r, 0.72, 0.72));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(unit(r, 0.18, 0.32), r.width() * 0.09, r.width() * 0.09);
  // The filled dot above switched the pen off, so it must be set again before the tail of the
  // quote mark can show.
  p.setPen(strokePen(c, stroke));
  p.drawLine(unit(r, 0.26, 0.34), unit(r, 0.18, 0.52));
}

void cpu(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawRoundedRect(unitRect(r, 0.22, 0.22, 0.56, 0.56), r.width() * 0.08, r.width() * 0.08);
  // The same three offsets serve the four sides. Each pin ends at 0.2 or starts at 0.8, just short
  // of the body, which spans 0.22 to 0.78, and the pen's caps bridge the gap.
  for (double t : {0.36, 0.5, 0.64}) {
    p.drawLine(unit(r, t, 0.06), unit(r, t, 0.2));
    p.drawLine(unit(r, t, 0.8), unit(r, t, 0.94));
    p.drawLine(unit(r, 0.06, t), unit(r, 0.2, t));
    p.drawLine(unit(r, 0.8, t), unit(r, 0.94, t));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRect(unitRect(r, 0.38, 0.38, 0.24, 0.24));
}

void lock(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  QPainterPath shackle;
  shackle.moveTo(unit(r, 0.32, 0.48));
  shackle.lineTo(unit(r, 0.32, 0.32));
  // Qt measures arc angles counter-clockwise from three o'clock, so starting at 180 with a sweep
  // of -180 goes from the left side over the top to the right. `arcTo` first joins the current
  // point to the arc's start at height 0.3.
  shackle.arcTo(unitRect(r, 0.32, 0.12, 0.36, 0.36), 180, -180);
  shackle.lineTo(unit(r, 0.68, 0.48));
  p.drawPath(shackle);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // The body begins at 0.46 while the shackle's legs end at 0.48, so the filled body covers their
  // ends. It has to be drawn after the shackle.
  p.drawRoundedRect(unitRect(r, 0.18, 0.46, 0.64, 0.46), r.width() * 0.08, r.width() * 0.08);
}

void scissors(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawEllipse(unit(r, 0.26, 0.76), r.width() * 0.13, r.width() * 0.13);
  p.drawEllipse(unit(r, 0.74, 0.76), r.width() * 0.13, r.width() * 0.13);
  // The blades are mirror images and cross on the centre line at a height of 0.43, each running
  // from beside one ring to the opposite top corner.
  p.drawLine(unit(r, 0.34, 0.65), unit(r, 0.74, 0.1));
  p.drawLine(unit(r, 0.66, 0.65), unit(r, 0.26, 0.1));
}

void captionsBubble(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  QPainterPath bubble;
  bubble.addRoundedRect(unitRect(r, 0.06, 0.12, 0.88, 0.62), r.width() * 0.14, r.width() * 0.14);
  p.drawPath(bubble);
  // The tail's two ends lie on the bubble's lower edge, 0.12 + 0.62 = 0.74. Moving or resizing the
  // bubble means moving these points too.
  polyline(p, r, {{0.26, 0.74}, {0.2, 0.92}, {0.44, 0.74}});
  p.drawLine(unit(r, 0.24, 0.36), unit(r, 0.48, 0.36));
  p.drawLine(unit(r, 0.58, 0.36), unit(r, 0.76, 0.36));
  p.drawLine(unit(r, 0.24, 0.52), unit(r, 0.64, 0.52));
}

// Three slider tracks, each with its knob at another place.
void sliderHorizontal3(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  const double knobs[] = {0.66, 0.3, 0.56};
  for (int i = 0; i < 3; ++i) {
    const double y = 0.2 + i * 0.3;
    p.drawLine(unit(r, 0.06, y), unit(r, 0.94, y));
  }
  // Knobs are drawn in a second pass so the pen is switched off once, after the last track, and so
  // the fills lie on top of the lines.
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  for (int i = 0; i < 3; ++i) p.drawEllipse(unit(r, knobs[i], 0.2 + i * 0.3), r.width() * 0.11, r.width() * 0.11);
}

// A speech bubble with a tail at the lower left and two lines of text.
void textBubble(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  QPainterPath bubble;
  bubble.addRoundedRect(unitRect(r, 0.06, 0.1, 0.88, 0.64), r.width() * 0.2, r.width() * 0.2);
  p.drawPath(bubble);
  // As the bubble's lower edge is at 0.1 + 0.64 = 0.74, the tail starts and ends there.
  polyline(p, r, {{0.24, 0.74}, {0.16, 0.94}, {0.42, 0.74}});
  p.drawLine(unit(r, 0.26, 0.34), unit(r, 0.74, 0.34));
  p.drawLine(unit(r, 0.26, 0.52), unit(r, 0.6, 0.52));
}

// Shared drawing for both directions. The tray, open between 0.34 and 0.66 at the top, and the
// shaft are the same; `up` only decides which end of the shaft, 0.06 or 0.64, carries the head.
void squareAndArrow(QPainter& p, const QRectF& r, const QColor& c, double stroke, bool up) {
  strokeOnly(p, c, stroke);
  polyline(p, r, {{0.34, 0.4}, {0.16, 0.4}, {0.16, 0.92}, {0.84, 0.92}, {0.84, 0.4}, {0.66, 0.4}});
  p.drawLine(unit(r, 0.5, 0.06), unit(r, 0.5, 0.64));
  if (up) {
    polyline(p, r, {{0.32, 0.24}, {0.5, 0.06}, {0.68, 0.24}});
  } else {
    polyline(p, r, {{0.32, 0.46}, {0.5, 0.64}, {0.68, 0.46}});
  }
}

void squareAndArrowUp(QPainter& p, const QRectF& r, const QColor& c, double stroke) { squareAndArrow(p, r, c, stroke, true); }
void squareAndArrowDown(QPainter& p, const QRectF& r, const QColor& c, double stroke) { squareAndArrow(p, r, c, stroke, false); }

// The stars are fills and ignore the pen, so only the wand grows with the weight.
void wandAndStars(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke * 1.4));
  p.drawLine(unit(r, 0.12, 0.88), unit(r, 0.58, 0.42));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(starPath(r, 0.7, 0.3, 0.2));
  p.drawPath(starPath(r, 0.3, 0.18, 0.12));
  p.drawPath(starPath(r, 0.86, 0.66, 0.12));
}

void checkmarkSeal(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  QPolygonF seal;
  const QPointF centre = r.center();
  for (int i = 0; i < 24; ++i) {
    const double a = i * std::numbers::pi / 12;
    // Even corners lie on the outer radius and odd ones on the inner. The 24 corners, 15 degrees
    // apart, give an edge with twelve points.
    const double radius = r.width() * (i % 2 == 0 ? 0.46 : 0.39);
    seal << centre + QPointF(std::cos(a), std::sin(a)) * radius;
  }
  p.drawPolygon(seal);
  polyline(p, r, {{0.32, 0.5}, {0.45, 0.63}, {0.68, 0.38}});
}

// ---- Library sidebar ----

void plus(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawLine(unit(r, 0.5, 0.14), unit(r, 0.5, 0.86));
  p.drawLine(unit(r, 0.14, 0.5), unit(r, 0.86, 0.5));
}

// A window outline with its leading column marked off.
void sidebarLeading(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawRoundedRect(unitRect(r, 0.06, 0.16, 0.88, 0.68), r.width() * 0.14, r.width() * 0.14);
  p.drawLine(unit(r, 0.38, 0.18), unit(r, 0.38, 0.82));
  p.setPen(strokePen(c, stroke * 0.8));
  // The rows end at 0.27 so that, caps included, they stay clear of the divider at 0.38.
  for (double y : {0.34, 0.46, 0.58}) p.drawLine(unit(r, 0.16, y), unit(r, 0.27, y));
}

void magnifyingGlass(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawEllipse(unit(r, 0.42, 0.42), r.width() * 0.29, r.width() * 0.29);
  p.setPen(strokePen(c, stroke * 1.3));
  // Along the diagonal the lens ends at 0.42 + 0.29 × 0.707, about 0.625. The handle starts at
  // 0.64, close enough for its cap to overlap the ring.
  p.drawLine(unit(r, 0.64, 0.64), unit(r, 0.88, 0.88));
}

// An open ring turning clockwise, its head at the top.
void arrowClockwise(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  const QPointF centre = r.center();
  const double radius = r.width() * 0.36;
  auto at = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return centre + QPointF(std::cos(a), -std::sin(a)) * radius;
  };
  QPainterPath arc;
  arc.moveTo(at(70));
  // The line runs counter-clockwise from 70 to 360 degrees in steps of 7.25, leaving the gap at
  // the upper right. The head sits at the start of this path, so the arrow reads as clockwise.
  for (int i = 1; i <= 40; ++i) arc.lineTo(at(70 + 290.0 * i / 40));
  p.drawPath(arc);
  // The head is placed by fixed offsets from the arc's start, not from the tangent as in
  // `circularArrows`. Changing the 70 degrees means adjusting these offsets as well.
  const QPointF tip = at(70) + QPointF(r.width() * 0.1, r.width() * 0.02);
  QPolygonF head{tip, tip + QPointF(-r.width() * 0.2, -r.width() * 0.12), tip + QPointF(-r.width() * 0.14, r.width() * 0.16)};
  p.save();
  p.setPen(strokePen(c, stroke * 0.5));
  p.setBrush(c);
  p.drawPolygon(head);
  p.restore();
}

// A handle running down to the left into a filled brush tip.
void paintbrush(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawLine(unit(r, 0.86, 0.14), unit(r, 0.46, 0.54));
  QPainterPath tip;
  tip.moveTo(unit(r, 0.5, 0.62));
  tip.cubicTo(unit(r, 0.46, 0.86), unit(r, 0.24, 0.9), unit(r, 0.12, 0.88));
  tip.cubicTo(unit(r, 0.2, 0.8), unit(r, 0.2, 0.6), unit(r, 0.38, 0.5));
  tip.closeSubpath();
  // The brush is set only now, after the handle. The full pen is still active, so the tip grows by
  // half a stroke all round and gets rounded corners.
  p.setBrush(c);
  p.drawPath(tip);
}

void trash(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawLine(unit(r, 0.14, 0.24), unit(r, 0.86, 0.24));
  polyline(p, r, {{0.38, 0.24}, {0.4, 0.12}, {0.6, 0.12}, {0.62, 0.24}});
  // The can is left open at the top, where the lid line at 0.24 closes it, and narrows towards the
  // bottom.
  polyline(p, r, {{0.22, 0.24}, {0.27, 0.88}, {0.73, 0.88}, {0.78, 0.24}});
  p.setPen(strokePen(c, stroke * 0.8));
  for (double x : {0.41, 0.59}) p.drawLine(unit(r, x, 0.38), unit(r, x, 0.74));
}

// The person in a circle with a plus badge at the bottom right.
void personBadgePlus(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  // The person is drawn into the upper left 76 % of the square but with the unscaled stroke, so
  // its lines stay as heavy as those of the plus.
  personCropCircle(p, unitRect(r, 0, 0, 0.76, 0.76), c, stroke);
  strokeOnly(p, c, stroke);
  p.drawLine(unit(r, 0.82, 0.62), unit(r, 0.82, 0.98));
  p.drawLine(unit(r, 0.64, 0.8), unit(r, 1.0, 0.8));
}

// ---- Processing and restyle ----

// A filled shape with `cut` (a stroked line set) knocked out of it, so the mark shows the
// background through the shape as the filled symbols do.
void fillWithCut(QPainter& p, const QPainterPath& shape, const QPainterPath& cut, const QColor& c, double stroke) {
  // The stroker turns the line set into the outline its pen would cover, and that area is
  // subtracted from the shape before filling. Nothing is erased on the painter, so whatever was
  // drawn underneath stays intact in the gap.
  QPainterPathStroker stroker;
  stroker.setWidth(stroke);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(shape.subtracted(stroker.createStroke(cut)));
}

void pauseFill(QPainter& p, const QRectF& r, const QColor& c, double) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const double radius = r.width() * 0.06;
  // The bars span 0.2 to 0.4 and 0.6 to 0.8, symmetric about the centre. No pen is used, so the
  // weight does not change them.
  p.drawRoundedRect(unitRect(r, 0.2, 0.12, 0.2, 0.76), radius, radius);
  p.drawRoundedRect(unitRect(r, 0.6, 0.12, 0.2, 0.76), radius, radius);
}

void playFill(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  // The pen in the same colour is there for its round joins: it softens the corners and grows the
  // triangle by 0.3 of a stroke on each side.
  p.setPen(strokePen(c, stroke * 0.6));
  p.setBrush(c);
  p.drawPolygon(QPolygonF{unit(r, 0.24, 0.12), unit(r, 0.86, 0.5), unit(r, 0.24, 0.88)});
}

void warningTriangleFill(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  QPainterPath shape;
  // The first point is repeated at the end because `addPolygon` does not close the outline by
  // itself.
  shape.addPolygon(QPolygonF{unit(r, 0.5, 0.06), unit(r, 0.97, 0.9), unit(r, 0.03, 0.9), unit(r, 0.5, 0.06)});
  QPainterPath cut;
  cut.moveTo(unit(r, 0.5, 0.38));
  cut.lineTo(unit(r, 0.5, 0.6));
  cut.moveTo(unit(r, 0.5, 0.76));
  // A segment only 0.001 long, stroked with round caps, comes out as a dot as wide as the cut. It
  // needs some length, since a line to the current point adds nothing to the path.
  cut.lineTo(unit(r, 0.5, 0.761));
  fillWithCut(p, shape, cut, c, stroke * 1.1);
}

void cloudWarningFill(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  QPainterPath shape;
  // The parts overlap, and under the default odd-even rule the overlaps would count as holes.
  // Winding fill keeps them solid.
  shape.setFillRule(Qt::WindingFill);
  shape.addEllipse(unitRect(r, 0.08, 0.42, 0.36, 0.36));
  shape.addEllipse(unitRect(r, 0.24, 0.18, 0.46, 0.46));
  shape.addEllipse(unitRect(r, 0.56, 0.36, 0.38, 0.42));
  shape.addRect(unitRect(r, 0.26, 0.5, 0.5, 0.28));
  // Merges the circles and the base into a single outline before the mark is subtracted.
  shape = shape.simplified();
  QPainterPath cut;
  cut.moveTo(unit(r, 0.5, 0.34));
  cut.lineTo(unit(r, 0.5, 0.52));
  cut.moveTo(unit(r, 0.5, 0.64));
  cut.lineTo(unit(r, 0.5, 0.641));
  fillWithCut(p, shape, cut, c, stroke);
}

// Fills the rectangle edge to edge. No half-stroke inset is needed, unlike in `circle`, because
// the disc is painted without a pen.
QPainterPath disc(const QRectF& r) {
  QPainterPath path;
  path.addEllipse(r);
  return path;
}

void checkmarkCircleFill(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  QPainterPath cut;
  cut.moveTo(unit(r, 0.3, 0.52));
  cut.lineTo(unit(r, 0.45, 0.66));
  cut.lineTo(unit(r, 0.71, 0.36));
  fillWithCut(p, disc(r), cut, c, stroke);
}

void xmarkCircleFill(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  QPainterPath cut;
  cut.moveTo(unit(r, 0.34, 0.34));
  cut.lineTo(unit(r, 0.66, 0.66));
  // A second `moveTo` starts a separate line, so the two strokes of the cross are not joined to
  // each other.
  cut.moveTo(unit(r, 0.66, 0.34));
  cut.lineTo(unit(r, 0.34, 0.66));
  fillWithCut(p, disc(r), cut, c, stroke);
}

void hourglass(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  p.drawLine(unit(r, 0.22, 0.1), unit(r, 0.78, 0.1));
  p.drawLine(unit(r, 0.22, 0.9), unit(r, 0.78, 0.9));
  // The two sides mirror each other and cross at the centre, each changing from one side to the
  // other there.
  polyline(p, r, {{0.3, 0.1}, {0.3, 0.26}, {0.5, 0.5}, {0.7, 0.74}, {0.7, 0.9}});
  polyline(p, r, {{0.7, 0.1}, {0.7, 0.26}, {0.5, 0.5}, {0.3, 0.74}, {0.3, 0.9}});
}

// ---- The clip list ----

void circle(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  // Same inset as in `clock`: half the pen width comes off so the ring stays inside the square.
  const double radius = r.width() * 0.5 - stroke / 2;
  p.drawEllipse(r.center(), radius, radius);
}

// Builds a closed pencil outline. `tip` and `end` are fractions of the square and must differ,
// because the direction is found by dividing by their distance.
QPainterPath pencilPath(const QRectF& r, QPointF tip, QPointF end, double halfWidth) {
  const QPointF a = unit(r, tip.x(), tip.y());
  const QPointF b = unit(r, end.x(), end.y());
  const QPointF along = b - a;
  const double length = std::hypot(along.x(), along.y());
  const QPointF dir = along / length;
  const QPointF normal(-dir.y(), dir.x());
  const double w = halfWidth * r.width();
  // The point's length follows from the width: in a square of 100, a half-width of 0.11 gives w =
  // 11, so the body starts 24.2 from the tip.
  const QPointF shoulder = a + dir * (w * 2.2);
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(shoulder + normal * w);
  path.lineTo(b + normal * w);
  path.lineTo(b - normal * w);
  path.lineTo(shoulder - normal * w);
  path.closeSubpath();
  return path;
}

void pencil(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke * 0.6));
  p.setBrush(c);
  p.drawPath(pencilPath(r, {0.1, 0.9}, {0.88, 0.12}, 0.11));
}

void squareAndPencil(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  QPainterPath box;
  // The box is left open at its upper right corner, where the pencil is drawn across it.
  box.moveTo(unit(r, 0.5, 0.14));
  box.lineTo(unit(r, 0.12, 0.14));
  box.lineTo(unit(r, 0.12, 0.88));
  box.lineTo(unit(r, 0.86, 0.88));
  box.lineTo(unit(r, 0.86, 0.5));
  p.drawPath(box);
  p.setPen(strokePen(c, stroke * 0.6));
  p.setBrush(c);
  p.drawPath(pencilPath(r, {0.4, 0.6}, {0.9, 0.1}, 0.08));
}

// A card in front of another: the front one whole, of the one behind only the edges that show.
void rectangleOnRectangle(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  const double corner = r.width() * 0.08;
  p.drawRoundedRect(unitRect(r, 0.08, 0.32, 0.64, 0.56), corner, corner);
  QPainterPath back;
  // Starts on the front card's top edge at 0.32 and ends on its right edge at 0.08 + 0.64 = 0.72.
  // The implied back card has the same size, shifted by 0.2 to the right and upwards.
  back.moveTo(unit(r, 0.28, 0.32));
  back.lineTo(unit(r, 0.28, 0.12));
  back.lineTo(unit(r, 0.92, 0.12));
  back.lineTo(unit(r, 0.92, 0.68));
  back.lineTo(unit(r, 0.72, 0.68));
  p.drawPath(back);
}

// Two arcs chasing each other clockwise, each ending in a head: the "reclaimed" mark.
void arrowsCirclepath(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.save();
  // Mirrors the drawing about the vertical centre line, which turns counter-clockwise into
  // clockwise. Qt applies the last transform to points first: move the centre to the origin, flip,
  // move back. In a square from 0 to 100, x = 20 lands on 80.
  p.translate(r.center());
  p.scale(-1, 1);
  p.translate(-r.center());
  circularArrows(p, r, c, stroke);
  p.restore();
}

void infoCircle(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  circle(p, r, c, stroke);
  // Relies on the pen that `circle` leaves set, so nothing that changes it may come between.
  p.drawLine(unit(r, 0.5, 0.45), unit(r, 0.5, 0.74));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(unit(r, 0.5, 0.29), stroke * 0.7, stroke * 0.7);
}

void exclamationCircle(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  circle(p, r, c, stroke);
  // Uses the pen left by `circle`, as in `infoCircle`; the dot is drawn last because it switches
  // that pen off.
  p.drawLine(unit(r, 0.5, 0.26), unit(r, 0.5, 0.56));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(unit(r, 0.5, 0.72), stroke * 0.7, stroke * 0.7);
}

void squareGrid2x2(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke * 0.8));
  p.setBrush(Qt::NoBrush);
  // Cells of 0.34 starting at 0.1 and 0.56 cover 0.1 to 0.44 and 0.56 to 0.9, which leaves equal
  // margins and a gap of 0.12.
  for (double x : {0.1, 0.56}) {
    for (double y : {0.1, 0.56}) p.drawRoundedRect(unitRect(r, x, y, 0.34, 0.34), r.width() * 0.06, r.width() * 0.06);
  }
}

void listBullet(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  for (double y : {0.22, 0.5, 0.78}) {
    p.drawLine(unit(r, 0.36, y), unit(r, 0.9, y));
    // The bullet needs no pen, but the next row's line does. The restore brings it back; without
    // it only the first line would appear.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(unit(r, 0.14, y), stroke * 0.85, stroke * 0.85);
    p.restore();
  }
}

void keyboard(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke * 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(unitRect(r, 0.05, 0.22, 0.9, 0.56), r.width() * 0.08, r.width() * 0.08);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const double key = 0.09;
  for (int row = 0; row < 2; ++row) {
    // Keys of 0.09 at steps of 0.14 leave gaps of 0.05. The last column ends at 0.17 + 4 × 0.14 +
    // 0.09 = 0.82, and the lower row ends at 0.55, above the long key at 0.6.
    for (int col = 0; col < 5; ++col) p.drawRect(unitRect(r, 0.17 + col * 0.14, 0.32 + row * 0.14, key, key));
  }
  p.drawRect(unitRect(r, 0.3, 0.6, 0.4, key));
}

void folder(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  strokeOnly(p, c, stroke);
  QPainterPath outline;
  outline.moveTo(unit(r, 0.08, 0.3));
  outline.lineTo(unit(r, 0.08, 0.2));
  outline.lineTo(unit(r, 0.38, 0.2));
  outline.lineTo(unit(r, 0.46, 0.3));
  outline.lineTo(unit(r, 0.92, 0.3));
  outline.lineTo(unit(r, 0.92, 0.82));
  outline.lineTo(unit(r, 0.08, 0.82));
  // Closing the path draws the left edge and joins the last corner, which an extra line would
  // leave as two caps.
  outline.closeSubpath();
  p.drawPath(outline);
  p.drawLine(unit(r, 0.08, 0.4), unit(r, 0.92, 0.4));
}

// The name is a view that owns nothing. The rows use string literals, which live as long as the
// program.
struct Entry {
  std::string_view name;
  Glyph glyph;
};

// A new symbol needs a function with the `Glyph` signature and a row here. Names must be unique,
// since the search stops at the first match.
constexpr Entry table[] = {
    {"checkmark", checkmark},
    {"arrow.trianglehead.2.counterclockwise", circularArrows},
    {"clock", clock},
    {"exclamationmark.triangle", warningTriangle},
    // Settings, onboarding and About.
    {"gear", gear},
    {"internaldrive", internalDrive},
    {"person.crop.circle", personCropCircle},
    {"creditcard", creditCard},
    {"xmark", xmark},
    {"chevron.up.chevron.down", chevronUpDown},
    {"chevron.left", chevronLeft},
    {"chevron.right", chevronRight},
    {"sparkles", sparkles},
    {"text.quote", textQuote},
    {"cpu", cpu},
    {"lock", lock},
    {"scissors", scissors},
    {"captions.bubble", captionsBubble},
    {"slider.horizontal.3", sliderHorizontal3},
    {"text.bubble", textBubble},
    {"square.and.arrow.up", squareAndArrowUp},
    {"square.and.arrow.down", squareAndArrowDown},
    {"wand.and.stars", wandAndStars},
    {"checkmark.seal", checkmarkSeal},
    // The library sidebar.
    {"plus", plus},
    {"sidebar.leading", sidebarLeading},
    {"magnifyingglass", magnifyingGlass},
    {"arrow.clockwise", arrowClockwise},
    {"paintbrush", paintbrush},
    {"trash", trash},
    {"person.crop.circle.badge.plus", personBadgePlus},
    // Processing and restyle.
    {"pause.fill", pauseFill},
    {"play.fill", playFill},
    {"exclamationmark.triangle.fill", warningTriangleFill},
    {"exclamationmark.cloud.fill", cloudWarningFill},
    {"checkmark.circle.fill", checkmarkCircleFill},
    {"xmark.circle.fill", xmarkCircleFill},
    {"hourglass", hourglass},
    // The clip list.
    {"circle", circle},
    {"pencil", pencil},
    {"square.and.pencil", squareAndPencil},
    {"rectangle.on.rectangle", rectangleOnRectangle},
    {"arrow.triangle.2.circlepath", arrowsCirclepath},
    {"info.circle", infoCircle},
    {"exclamationmark.circle", exclamationCircle},
    {"square.grid.2x2", squareGrid2x2},
    {"list.bullet", listBullet},
    {"keyboard", keyboard},
    {"folder", folder},
};

// Compares names exactly, case included, in table order. A null result means the name is unknown,
// and both public lookups depend on that.
Glyph find(std::string_view name) {
  for (const Entry& e : table) {
    if (e.name == name) return e.glyph;
  }
  return nullptr;
}

}  // namespace

// Uses the same lookup as `paint`, so the two cannot disagree about which names are known.
bool SymbolPainter::has(std::string_view name) { return find(name) != nullptr; }

// The fraction is multiplied by the square's width: at size 40, regular gives 4, semibold 5.2 and
// bold 6.4.
double SymbolPainter::strokeFraction(SymbolWeight weight) {
  switch (weight) {
    case SymbolWeight::regular:
      return 0.1;
    case SymbolWeight::semibold:
      return 0.13;
    case SymbolWeight::bold:
      return 0.16;
  }
  // Reached only for a value outside the listed weights, which is then treated as regular.
  return 0.1;
}

void SymbolPainter::paint(QPainter& painter, std::string_view name, const QRectF& square, const QColor& color,
                          SymbolWeight weight) {
  const Glyph glyph = find(name);
  // An unknown name or a square without positive width and height returns before the painter is
  // touched.
  if (!glyph || square.isEmpty()) return;
  // Glyphs leave their own pen and brush behind, and antialiasing is switched on here; the
  // matching restore hides all of that from the caller.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  glyph(painter, square, color, square.width() * strokeFraction(weight));
  painter.restore();
}

}  // namespace kelvara
