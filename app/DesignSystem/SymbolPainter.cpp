#include "app/DesignSystem/SymbolPainter.h"

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace kelvara {
namespace {

using Glyph = void (*)(QPainter&, const QRectF&, const QColor&, double stroke);

QPointF unit(const QRectF& r, double x, double y) { return {r.left() + x * r.width(), r.top() + y * r.height()}; }

QPen strokePen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void checkmark(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke));
  p.setBrush(Qt::NoBrush);
  QPolygonF line{unit(r, 0.14, 0.54), unit(r, 0.4, 0.8), unit(r, 0.88, 0.2)};
  p.drawPolyline(line);
}

// Two arcs chasing each other counter-clockwise, each ending in a triangular head.
void circularArrows(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  const QPointF centre = r.center();
  const double radius = r.width() * 0.36;
  auto at = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return centre + QPointF(std::cos(a), -std::sin(a)) * radius;
  };
  p.setBrush(Qt::NoBrush);
  p.setPen(strokePen(c, stroke));
  const double head = r.width() * 0.26;
  for (double start : {25.0, 205.0}) {
    const double end = start + 125;
    QPainterPath arc;
    arc.moveTo(at(start));
    for (int i = 1; i <= 24; ++i) arc.lineTo(at(start + (end - start - 14) * i / 24));
    p.drawPath(arc);
    // Head: a triangle at the arc's end pointing along the counter-clockwise tangent.
    const double a = end * std::numbers::pi / 180;
    const QPointF tip = at(end);
    const QPointF dir(-std::sin(a), -std::cos(a));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF base = tip - dir * head;
    QPolygonF tri{tip, base + normal * head * 0.55, base - normal * head * 0.55};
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
  const double radius = r.width() * 0.5 - stroke / 2;
  p.drawEllipse(r.center(), radius, radius);
  QPolygonF hands{unit(r, 0.5, 0.24), unit(r, 0.5, 0.5), unit(r, 0.7, 0.62)};
  p.drawPolyline(hands);
}

void warningTriangle(QPainter& p, const QRectF& r, const QColor& c, double stroke) {
  p.setPen(strokePen(c, stroke));
  p.setBrush(Qt::NoBrush);
  QPolygonF tri{unit(r, 0.5, 0.08), unit(r, 0.95, 0.88), unit(r, 0.05, 0.88)};
  p.drawPolygon(tri);
  p.drawLine(unit(r, 0.5, 0.36), unit(r, 0.5, 0.6));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(unit(r, 0.5, 0.74), stroke * 0.62, stroke * 0.62);
}

struct Entry {
  std::string_view name;
  Glyph glyph;
};

constexpr Entry table[] = {
    {"checkmark", checkmark},
    {"arrow.trianglehead.2.counterclockwise", circularArrows},
    {"clock", clock},
    {"exclamationmark.triangle", warningTriangle},
};

Glyph find(std::string_view name) {
  for (const Entry& e : table) {
    if (e.name == name) return e.glyph;
  }
  return nullptr;
}

}  // namespace

bool SymbolPainter::has(std::string_view name) { return find(name) != nullptr; }

double SymbolPainter::strokeFraction(SymbolWeight weight) {
  switch (weight) {
    case SymbolWeight::regular:
      return 0.1;
    case SymbolWeight::semibold:
      return 0.13;
    case SymbolWeight::bold:
      return 0.16;
  }
  return 0.1;
}

void SymbolPainter::paint(QPainter& painter, std::string_view name, const QRectF& square, const QColor& color,
                          SymbolWeight weight) {
  const Glyph glyph = find(name);
  if (!glyph || square.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  glyph(painter, square, color, square.width() * strokeFraction(weight));
  painter.restore();
}

}  // namespace kelvara
