#pragma once
// The picture tile's generated artwork for a tile without an image: a diagonal gradient through
// the palette, a soft blurred glow, a skyline of dark bars shaped by the seed (multiplied in at
// 62 %), and a vignette. Needs no file and no random source: the same palette, seed and size
// always give the same pixels.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <vector>

namespace kelvara {

struct PlaceholderPainter {
  /// Draws the artwork filling `rect` (the caller clips it to the tile's shape). Any palette
  /// length works: none gives a transparent base and no glow, one colour a flat base.
  static void paint(QPainter& painter, const QRectF& rect, const std::vector<QColor>& palette, std::int64_t seed);
};

}  // namespace kelvara
