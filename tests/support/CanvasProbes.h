#pragma once
// Pixel probes over a premultiplied BGRA canvas, for tests that check drawn images by their
// pixels. Raster coordinates: row 0 at the top. Header-only so it adds no link dependency to
// test executables that do not draw.

#include <algorithm>
#include <functional>
#include <optional>

#include "Platform/Graphics/Canvas.h"

namespace kelvara::test {

/// Raster rectangle [left, right) × [top, bottom).
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  double centerX() const { return (left + right) / 2.0; }
  /// Distance of the box's bottom edge from the frame's bottom edge.
  int bottomMargin(int frameHeight) const { return frameHeight - bottom; }
};

namespace detail {
template <class Visit>
void forEachPixel(const platform::graphics::Canvas& canvas, std::optional<PixelBox> within, Visit visit) {
  const PixelBox area = within.value_or(PixelBox{0, 0, canvas.width(), canvas.height()});
  for (int row = std::max(0, area.top); row < std::min(canvas.height(), area.bottom); ++row)
    for (int x = std::max(0, area.left); x < std::min(canvas.width(), area.right); ++x) visit(x, row);
}
}  // namespace detail

/// Bounding box of the pixels whose alpha exceeds the threshold, optionally inside a region;
/// nullopt when there are none.
inline std::optional<PixelBox> inkBounds(const platform::graphics::Canvas& canvas, int alphaAbove = 0,
                                         std::optional<PixelBox> within = std::nullopt) {
  PixelBox box{canvas.width(), canvas.height(), -1, -1};
  detail::forEachPixel(canvas, within, [&](int x, int row) {
    if (canvas.pixel(x, row).alpha <= alphaAbove) return;
    box.left = std::min(box.left, x);
    box.top = std::min(box.top, row);
    box.right = std::max(box.right, x + 1);
    box.bottom = std::max(box.bottom, row + 1);
  });
  if (box.right < 0) return std::nullopt;
  return box;
}

/// Number of pixels satisfying the predicate, optionally inside a region.
inline int countPixels(const platform::graphics::Canvas& canvas,
                       const std::function<bool(platform::graphics::Pixel)>& predicate,
                       std::optional<PixelBox> within = std::nullopt) {
  int n = 0;
  detail::forEachPixel(canvas, within, [&](int x, int row) {
    if (predicate(canvas.pixel(x, row))) ++n;
  });
  return n;
}

/// Number of pixels that differ between two canvases; -1 when their sizes differ.
inline int differingPixels(const platform::graphics::Canvas& a, const platform::graphics::Canvas& b) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int n = 0;
  detail::forEachPixel(a, std::nullopt, [&](int x, int row) {
    if (!(a.pixel(x, row) == b.pixel(x, row))) ++n;
  });
  return n;
}

}  // namespace kelvara::test
