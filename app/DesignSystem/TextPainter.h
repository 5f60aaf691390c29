#pragma once
// Text drawn with QPainter for the places where text carries blurred shadows or a gradient fill
// (effects the software scene graph cannot draw on Qt's own text items).
//
// A block is laid out with QTextLayout: word wrap at `maxWidth` (none when ≤ 0), lines aligned
// left, centred or right inside the widest line, `extraLineSpacing` added between lines.
// Sizes are logical pixels; the painter's device pixel ratio is honoured.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

#include "app/DesignSystem/LinearGradientToken.h"

namespace kelvara {

struct TextShadow {
  QColor color;
  double radius = 0;
  QPointF offset;
  /// True: cast by the text together with the shadows before it, not by the text alone.
  bool includesEarlierShadows = false;
};

struct TextBlock {
  QString text;
  QFont font;
  QColor color = Qt::white;
  double maxWidth = 0;
  Qt::AlignmentFlag alignment = Qt::AlignLeft;
  double extraLineSpacing = 0;

  /// The laid-out size (width of the widest line, height of all lines).
  QSizeF size() const;

  /// Draws the block with its top-left corner at `topLeft`, shadows first in order.
  void paint(QPainter& painter, QPointF topLeft, const std::vector<TextShadow>& shadows = {}) const;

  /// Fills the glyphs with a gradient spanning the block's own bounds instead of `color`.
  void paintWithGradient(QPainter& painter, QPointF topLeft, const LinearGradientToken& gradient) const;

  /// How far the shadows may reach beyond the block.
  static double reach(const std::vector<TextShadow>& shadows);
};

}  // namespace kelvara
