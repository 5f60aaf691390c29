#include "Platform/Graphics/tests/GraphicsTestSupport.h"

#include <algorithm>
#include <cstring>

namespace kelvara::graphics_test {

std::optional<PixelBox> inkBounds(const Canvas& canvas, int alphaAbove) {
  PixelBox box{canvas.width(), canvas.height(), -1, -1};
  for (int row = 0; row < canvas.height(); ++row)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, row).alpha > alphaAbove) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, row);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, row + 1);
      }
  if (box.right < 0) return std::nullopt;
  return box;
}

int countPixels(const Canvas& canvas, const std::function<bool(Pixel)>& predicate) {
  int n = 0;
  for (int row = 0; row < canvas.height(); ++row)
    for (int x = 0; x < canvas.width(); ++x)
      if (predicate(canvas.pixel(x, row))) ++n;
  return n;
}

int differingPixels(const Canvas& a, const Canvas& b) {
  int n = 0;
  for (int row = 0; row < a.height(); ++row)
    for (int x = 0; x < a.width(); ++x)
      if (!(a.pixel(x, row) == b.pixel(x, row))) ++n;
  return n;
}

Canvas solidCanvas(int width, int height, Pixel colour) {
  Canvas canvas(width, height);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) canvas.setPixel(x, row, colour);
  return canvas;
}

std::optional<std::filesystem::path> samplesDir() {
  const char* dir = std::getenv("KELVARA_GRAPHICS_SAMPLES_DIR");
  if (!dir || !*dir) return std::nullopt;
  std::filesystem::create_directories(dir);
  return std::filesystem::path(dir);
}

}  // namespace kelvara::graphics_test
