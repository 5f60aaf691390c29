#pragma once
// Geometry of the placeholder artwork's skyline: a ground band and six bars whose shapes follow
// a seed, so one item always draws the same picture without a random source.
//
// Only the seed's low 32 bits count (read as unsigned). Bars come from the generator
// next(x) = (1664525·x + 1013904223) mod 2³², three values per bar; lengths are logical pixels
// of a w × h rectangle with the origin at its top-left corner and y downward.

#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>

namespace kelvara {

struct Skyline {
  static constexpr std::uint32_t next(std::uint32_t x) { return 1664525U * x + 1013904223U; }

  /// The band x 0, y 0.68 h, width w, height 0.32 h.
  static QRectF ground(QSizeF size);

  /// The six bars in drawing order; each rests on the bottom edge.
  static std::array<QRectF, 6> bars(std::int64_t seed, QSizeF size);

  /// Corner radius of every bar: 0.01 w.
  static double barCornerRadius(QSizeF size) { return 0.01 * size.width(); }
};

}  // namespace kelvara
