#pragma once
// Pixel probes shared by the Platform/Graphics tests.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Graphics/Canvas.h"

namespace kelvara::graphics_test {

using kelvara::platform::graphics::Canvas;
using kelvara::platform::graphics::Pixel;

/// Raster rectangle [left, right) × [top, bottom).
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  double centerX() const { return (left + right) / 2.0; }
};

/// Bounding box of pixels whose alpha exceeds the threshold; nullopt when there are none.
std::optional<PixelBox> inkBounds(const Canvas& canvas, int alphaAbove = 0);
/// Number of pixels satisfying the predicate.
int countPixels(const Canvas& canvas, const std::function<bool(Pixel)>& predicate);
/// Number of pixels that differ between two canvases of the same size.
int differingPixels(const Canvas& a, const Canvas& b);
/// An opaque canvas of one colour.
Canvas solidCanvas(int width, int height, Pixel colour);

/// Where rendered samples go for a person to look at: $KELVARA_GRAPHICS_SAMPLES_DIR, when set.
std::optional<std::filesystem::path> samplesDir();

}  // namespace kelvara::graphics_test
