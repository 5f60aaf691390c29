/*
 * Builds single-colour canvases pixel by pixel and turns an environment variable into an output
 * folder.
 */
#include "Platform/Graphics/tests/GraphicsTestSupport.h"


namespace kelvara::graphics_test {

Canvas solidCanvas(int width, int height, Pixel colour) {
  Canvas canvas(width, height);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) canvas.setPixel(x, row, colour);
  return canvas;
}

std::optional<std::filesystem::path> samplesDir() {
  const char* dir = std::getenv("KELVARA_GRAPHICS_SAMPLES_DIR");
  // An empty value counts as unset, so create_directories never receives an empty path.
  if (!dir || !*dir) return std::nullopt;
  std::filesystem::create_directories(dir);
  return std::filesystem::path(dir);
}

}  // namespace kelvara::graphics_test
