#pragma once
// Paints: a solid colour or a two-point gradient. Gradient geometry is in frame coordinates
// (origin bottom-left, y up). Both gradients extend with their end colours (pad) on both
// sides: beyond the last stop the last colour continues, before the first stop the first one
// (for a radial gradient, inside the start circle). Callers that want nothing drawn before the
// start give the first stop alpha 0, as the vignette does.

#include <variant>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"

namespace kelvara::platform::graphics {

struct GradientStop {
  double location = 0;  ///< 0…1 along the gradient
  Color color;
  bool operator==(const GradientStop&) const = default;
};

/// Colours vary along the line from start to end.
struct LinearGradient {
  Point start;
  Point end;
  std::vector<GradientStop> stops;
  bool operator==(const LinearGradient&) const = default;
};

/// Colours vary from the start circle to the end circle.
struct RadialGradient {
  Point startCenter;
  double startRadius = 0;
  Point endCenter;
  double endRadius = 0;
  std::vector<GradientStop> stops;
  bool operator==(const RadialGradient&) const = default;
};

using Paint = std::variant<Color, LinearGradient, RadialGradient>;

}  // namespace kelvara::platform::graphics
