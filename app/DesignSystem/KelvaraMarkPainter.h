#pragma once
// The brand mark: a vertical clip frame with a play arrow reaching out of it, ending in a gold
// dot. Drawn on a 64 × 64 design grid (one unit = side / 64, origin top-left, y downward),
// anti-aliased, non-zero winding, blended in gamma-encoded sRGB, transparent elsewhere.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include "app/DesignSystem/ColorToken.h"

namespace kelvara {

struct KelvaraMarkPainter {
  // The mark's own colours (opaque sRGB).
  static constexpr ColorToken teal{20, 184, 166};   ///< = DSColor::accent
  static constexpr ColorToken deep{13, 148, 136};   ///< = DSColor::accentDeep
  static constexpr ColorToken light{45, 212, 191};  ///< #2DD4BF
  static constexpr ColorToken gold{255, 214, 10};   ///< #FFD60A

  // Design-grid geometry (units).
  static constexpr QRectF frame{8, 12, 22, 40};
  static constexpr double frameRadius = 5;
  static constexpr double frameStroke = 2.4;
  static constexpr QPointF arrowTop{16, 22};
  static constexpr QPointF arrowBottom{16, 42};
  static constexpr QPointF arrowTip{56, 32};
  static constexpr double dotRadius = 2.8;

  /// Draws the mark into the square `square` (its width sets the unit; the mark is always square).
  static void paint(QPainter& painter, const QRectF& square);
};

}  // namespace kelvara
