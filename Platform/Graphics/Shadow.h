#pragma once
// A drop shadow as the drawing state carries it (see GraphicsContext::setShadow).
//
// The shadow of a drawing operation is the operation's own coverage (its alpha), blurred,
// painted in `color` (its alpha multiplied by the coverage and by the context's alpha) beneath
// the operation, moved by the offset. Offset and blur are in canvas pixels and are NOT affected
// by the context's transform (a scaled caption keeps the same shadow offset).
//
// Blur rule: the coverage is convolved with a Gaussian of standard deviation sigma = blur / 2,
// approximated by three successive box blurs of size d = floor(sigma * 3 * sqrt(2 * pi) / 4 + 0.5)
// in each direction (for an even d: two boxes of size d offset by half a pixel either way and
// one of size d + 1, so the result stays centred). blur <= 0 (or d < 2) gives a hard shadow.

#include "Platform/Graphics/Color.h"

namespace kelvara::platform::graphics {

struct Shadow {
  double offsetX = 0;
  double offsetY = 0;  ///< frame convention: negative puts the shadow below
  double blur = 0;
  Color color = Color::black(1.0 / 3.0);
  bool operator==(const Shadow&) const = default;
};

}  // namespace kelvara::platform::graphics
