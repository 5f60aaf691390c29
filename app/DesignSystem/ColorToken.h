#pragma once
// A design-system colour: an sRGB colour given by three 8-bit components, with a separate
// opacity multiplier (1 = opaque). Tokens are compile-time constants, so they are the same value
// on every read and safe to read from any thread.

#include <QColor>

#include <cstdint>

namespace kelvara {

struct ColorToken {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  double opacity = 1.0;

  /// The same colour with its opacity multiplied by `factor` (a token "at x %").
  constexpr ColorToken withOpacity(double factor) const { return {red, green, blue, opacity * factor}; }

  /// Pure white or black at the given opacity.
  static constexpr ColorToken white(double opacity) { return {255, 255, 255, opacity}; }
  static constexpr ColorToken black(double opacity) { return {0, 0, 0, opacity}; }

  /// The colour for painting and for QML: each component / 255, alpha = opacity (clamped to 0…1).
  QColor toQColor() const;

  constexpr bool operator==(const ColorToken&) const = default;
};

}  // namespace kelvara
