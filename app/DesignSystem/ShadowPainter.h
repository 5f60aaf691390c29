#pragma once
// Drop shadows and glows painted with QPainter, so they look the same on every scene-graph
// backend (the software renderer draws no shader effects).
//
// A shadow of blur radius r is the caster's coverage blurred with a Gaussian of standard
// deviation r / 2, tinted with the shadow colour (its alpha scales the coverage) and drawn at
// the offset. It reaches about 1.5 r + |offset| beyond the caster: `reach()` says how far, so
// an item can leave that much room around what it paints. Everything in logical pixels; the
// painter's device pixel ratio is honoured.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace kelvara {

struct ShadowPainter {
  /// How far beyond the caster's bounds the shadow can paint, in logical pixels.
  static double reach(double radius, QPointF offset);

  /// The shadow of a filled path (drawn before the path itself, so it shows around it).
  static void paintShadow(QPainter& painter, const QPainterPath& caster, const QColor& color, double radius,
                          QPointF offset);

  /// The shadow of an image's alpha (text, a composite), whose top-left corner is at `topLeft`.
  /// The image's device pixel ratio says how many of its pixels make a logical pixel.
  static void paintShadow(QPainter& painter, const QImage& caster, QPointF topLeft, const QColor& color, double radius,
                          QPointF offset);
};

}  // namespace kelvara
