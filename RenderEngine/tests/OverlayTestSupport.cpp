/*
 * Compares rendered canvases and colours, and supplies the background, compositing and
 * drawing-mode helpers for the tests. Compositing works on a clone, so one background can serve
 * many checks. The reference drawing switch is the one piece of state that outlives a call.
 */
#include "RenderEngine/tests/OverlayTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Graphics/GraphicsContext.h"
#include "RenderEngine/Overlays/internal/OverlayImage.h"

namespace kelvara::render_test {

using namespace platform::graphics;

bool identical(const Canvas& a, const Canvas& b) {
  // Sizes come first, since the loop below uses the width and height of one canvas to read both.
  if (a.width() != b.width() || a.height() != b.height()) return false;
  // Rows are compared one by one over width × 4 bytes, so padding at a row's end doesn't count.
  for (int row = 0; row < a.height(); ++row)
    if (std::memcmp(a.data() + static_cast<std::size_t>(row) * a.bytesPerRow(), b.data() + static_cast<std::size_t>(row) * b.bytesPerRow(),
                    static_cast<std::size_t>(a.width()) * 4) != 0)
      return false;
  return true;
}

bool nearColor(Pixel p, const Color& c, int tolerance) {
  // A component of 0.5 becomes 128, so a tolerance of 2 accepts 126 to 130.
  auto close = [&](int v, double component) { return std::abs(v - static_cast<int>(std::lround(component * 255))) <= tolerance; };
  return p.alpha == 255 && close(p.red, c.red) && close(p.green, c.green) && close(p.blue, c.blue);
}

Canvas backgroundFrame(int width, int height) {
  Canvas frame(width, height);
  GraphicsContext c(frame);
  c.fillAll(LinearGradient{Point{0, 0}, Point{double(width), double(height)},
                           {{0, Color{0.22, 0.30, 0.36, 1}}, {1, Color{0.78, 0.64, 0.52, 1}}}});
  c.fill(RoundedRect{Rect{width * 0.22, height * 0.36, width * 0.56, height * 0.36}, width * 0.28}, Color{0.86, 0.72, 0.62, 1});
  c.fill(Rect{0, height * 0.05, double(width), height * 0.04}, Color{0.95, 0.95, 0.9, 1});
  return frame;
}

Canvas composited(const OverlayRenderable& overlay, MediaTime t, const Canvas& frame) {
  Canvas copy = frame.clone();
  overlay.composite(t, copy);
  return copy;
}

std::optional<std::filesystem::path> samplesDir() {
  const char* dir = std::getenv("KELVARA_RENDER_SAMPLES_DIR");
  if (!dir || !*dir) return std::nullopt;
  std::filesystem::create_directories(dir);
  return std::filesystem::path(dir);
}

void withReferenceDrawing(const std::function<void()>& body) {
  detail::setReferenceDrawing(true);
  try {
    body();
  } catch (...) {
    // Switched off before rethrowing, or later tests would run in reference mode.
    detail::setReferenceDrawing(false);
    throw;
  }
  detail::setReferenceDrawing(false);
}

}  // namespace kelvara::render_test
