#include "RenderEngine/tests/OverlayTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/Graphics/GraphicsContext.h"
#include "RenderEngine/Overlays/internal/OverlayImage.h"

namespace kelvara::render_test {

using namespace platform::graphics;

std::optional<PixelBox> inkBounds(const Canvas& canvas, int alphaAbove, std::optional<PixelBox> within) {
  const PixelBox area = within.value_or(PixelBox{0, 0, canvas.width(), canvas.height()});
  PixelBox box{area.right, area.bottom, -1, -1};
  for (int row = std::max(0, area.top); row < std::min(canvas.height(), area.bottom); ++row)
    for (int x = std::max(0, area.left); x < std::min(canvas.width(), area.right); ++x)
      if (canvas.pixel(x, row).alpha > alphaAbove) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, row);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, row + 1);
      }
  if (box.right < 0) return std::nullopt;
  return box;
}

int countPixels(const Canvas& canvas, const std::function<bool(Pixel)>& predicate, std::optional<PixelBox> within) {
  const PixelBox area = within.value_or(PixelBox{0, 0, canvas.width(), canvas.height()});
  int n = 0;
  for (int row = std::max(0, area.top); row < std::min(canvas.height(), area.bottom); ++row)
    for (int x = std::max(0, area.left); x < std::min(canvas.width(), area.right); ++x)
      if (predicate(canvas.pixel(x, row))) ++n;
  return n;
}

int differingPixels(const Canvas& a, const Canvas& b) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int n = 0;
  for (int row = 0; row < a.height(); ++row)
    for (int x = 0; x < a.width(); ++x)
      if (!(a.pixel(x, row) == b.pixel(x, row))) ++n;
  return n;
}

bool identical(const Canvas& a, const Canvas& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int row = 0; row < a.height(); ++row)
    if (std::memcmp(a.data() + static_cast<std::size_t>(row) * a.bytesPerRow(), b.data() + static_cast<std::size_t>(row) * b.bytesPerRow(),
                    static_cast<std::size_t>(a.width()) * 4) != 0)
      return false;
  return true;
}

bool nearColor(Pixel p, const Color& c, int tolerance) {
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
    detail::setReferenceDrawing(false);
    throw;
  }
  detail::setReferenceDrawing(false);
}

}  // namespace kelvara::render_test
