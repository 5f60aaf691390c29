#pragma once
// A drop shadow: colour and blur radius fixed at creation, offset changeable. Lengths are
// logical pixels (the design's points); positive y is downward. A blur radius r is drawn as a
// Gaussian of standard deviation r / 2 (see ShadowPainter.h).

#include "app/DesignSystem/ColorToken.h"

namespace kelvara {

class ShadowToken {
 public:
  constexpr ShadowToken(ColorToken color, double radius, double x, double y)
      : color_(color), radius_(radius), x(x), y(y) {}

  constexpr ColorToken color() const { return color_; }
  constexpr double radius() const { return radius_; }

  static const ShadowToken small;   ///< black 25 %, radius 3, offset (0, 1)
  static const ShadowToken medium;  ///< black 35 %, radius 10, offset (0, 4)
  static const ShadowToken large;   ///< black 45 %, radius 22, offset (0, 12)

 private:
  ColorToken color_;
  double radius_;

 public:
  double x;
  double y;
};

inline constexpr ShadowToken ShadowToken::small{ColorToken::black(0.25), 3, 0, 1};
inline constexpr ShadowToken ShadowToken::medium{ColorToken::black(0.35), 10, 0, 4};
inline constexpr ShadowToken ShadowToken::large{ColorToken::black(0.45), 22, 0, 12};

}  // namespace kelvara
