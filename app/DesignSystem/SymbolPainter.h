#pragma once
// The icon table: the symbol names the screens use, drawn as our own vector glyphs (the
// platform's symbol set cannot be shipped). A symbol of size s fills an s × s square; its
// weight sets the stroke. Unknown names draw nothing (`has` tells).

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <string_view>

#include "app/DesignSystem/PillStatus.h"

namespace kelvara {

struct SymbolPainter {
  static bool has(std::string_view name);
  /// Draws `name` into `square` in `color`.
  static void paint(QPainter& painter, std::string_view name, const QRectF& square, const QColor& color,
                    SymbolWeight weight);
  /// Stroke width as a fraction of the symbol's size.
  static double strokeFraction(SymbolWeight weight);
};

}  // namespace kelvara
