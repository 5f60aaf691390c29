#pragma once
// A colour as the drawing code takes it.
//
// Components are sRGB-encoded values in 0…1 with straight (not premultiplied) alpha, as the
// callers' hex strings give them. All blending in Platform/Graphics happens on these encoded
// values (Cairo and pixman blend in sRGB space, not in linear light): a 50 % black over white
// gives 0.5, i.e. byte 128, not the linear-light mid grey. Values outside 0…1 are clamped when
// drawn.

namespace kelvara::platform::graphics {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  /// Opaque colour from 8-bit components (0xRR, 0xGG, 0xBB).
  static constexpr Color fromBytes(int r, int g, int b, int a = 255) {
    return Color{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  }
  static constexpr Color white(double alpha = 1) { return Color{1, 1, 1, alpha}; }
  static constexpr Color black(double alpha = 1) { return Color{0, 0, 0, alpha}; }
  static constexpr Color clear() { return Color{0, 0, 0, 0}; }

  /// The same colour with another alpha.
  constexpr Color withAlpha(double a) const { return Color{red, green, blue, a}; }

  bool operator==(const Color&) const = default;
};

}  // namespace kelvara::platform::graphics
