/*
 * Renders overlays into small canvases that cover only the pixels touched, and blends them at
 * their place in the frame. Estimated regions become raster boxes, overlapping boxes are merged,
 * and each remaining box is drawn and trimmed to its ink. If ink touches a box edge inside the
 * frame, the estimate may have cut something off, and the whole frame is drawn instead. A
 * process-wide reference switch bypasses both patches and trimming.
 */
#include "RenderEngine/Overlays/internal/OverlayImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kelvara::detail {
namespace {

using platform::graphics::Canvas;
using platform::graphics::FrameRegion;
using platform::graphics::GraphicsContext;
using platform::graphics::Rect;

std::atomic<bool> referenceMode{false};

/// Raster box [left, right) × [top, bottom).
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
  // Bounds are half-open, so boxes that merely share an edge, such as [0, 10) and [10, 20), do not
  // intersect and stay separate.
  bool intersects(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  Box united(const Box& o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
};

// Two pixels more on every side than the estimate, so antialiased edges that end exactly on it
// never touch a patch edge.
constexpr double kMargin = 2;

// Turns a rectangle with y pointing up into rows counted from the top. In a frame 1080 high, y =
// 100 and height 50 give top 1080 − 150 − 2 = 928 and bottom 1080 − 100 + 2 = 982. A rectangle
// wholly outside the frame, margin included, gives no box.
std::optional<Box> rasterBox(const Rect& r, int width, int height) {
  // NaN or infinity cannot be turned into a usable box, so the whole frame is taken.
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) return Box{0, 0, width, height};
  const double left = std::floor(r.minX() - kMargin);
  const double right = std::ceil(r.maxX() + kMargin);
  const double top = std::floor(height - r.maxY() - kMargin);
  const double bottom = std::ceil(height - r.minY() + kMargin);
  // Clamping comes before the cast because converting a double outside int's range is undefined.
  Box box{static_cast<int>(std::clamp(left, 0.0, double(width))), static_cast<int>(std::clamp(top, 0.0, double(height))),
          static_cast<int>(std::clamp(right, 0.0, double(width))), static_cast<int>(std::clamp(bottom, 0.0, double(height)))};
  if (box.empty()) return std::nullopt;
  return box;
}

// A pixel counts if any of its four bytes is nonzero, not alpha alone; memcpy reads them together
// without alignment or aliasing trouble.
bool isInk(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v != 0;
}

std::optional<Box> inkBox(const Canvas& canvas) {
  // Starts inside out, so the first inked row sets all four sides and a blank canvas leaves the
  // box empty.
  Box ink{canvas.width(), canvas.height(), 0, 0};
  for (int y = 0; y < canvas.height(); ++y) {
    const std::uint8_t* row = canvas.data() + static_cast<std::size_t>(y) * canvas.bytesPerRow();
    int first = -1;
    for (int x = 0; x < canvas.width(); ++x)
      if (isInk(row + 4 * x)) {
        first = x;
        break;
      }
    if (first < 0) continue;
    // The scan from the right may stop short of first, which is known to be ink; a row with one
    // inked pixel keeps last equal to first.
    int last = first;
    for (int x = canvas.width() - 1; x > first; --x)
      if (isInk(row + 4 * x)) {
        last = x;
        break;
      }
    ink.left = std::min(ink.left, first);
    ink.right = std::max(ink.right, last + 1);
    ink.top = std::min(ink.top, y);
    ink.bottom = y + 1;
  }
  if (ink.empty()) return std::nullopt;
  return ink;
}

/// Ink on an edge of the patch that lies inside the frame.
bool inkOnInnerEdge(const Canvas& patch, const Box& box, int width, int height) {
  auto rowHasInk = [&](int y) {
    const std::uint8_t* row = patch.data() + static_cast<std::size_t>(y) * patch.bytesPerRow();
    for (int x = 0; x < patch.width(); ++x)
      if (isInk(row + 4 * x)) return true;
    return false;
  };
  auto columnHasInk = [&](int x) {
    for (int y = 0; y < patch.height(); ++y)
      if (isInk(patch.data() + static_cast<std::size_t>(y) * patch.bytesPerRow() + 4 * x)) return true;
    return false;
  };
  // Edges that coincide with the frame's are exempt: ink there is cut by the frame itself, and a
  // larger patch would show no more.
  return (box.top > 0 && rowHasInk(0)) || (box.bottom < height && rowHasInk(patch.height() - 1)) ||
         (box.left > 0 && columnHasInk(0)) || (box.right < width && columnHasInk(patch.width() - 1));
}

OverlayImage fullFrameImage(int width, int height, const DrawFunction& draw) {
  Canvas canvas(width, height);
  {
    // The inner block ends the context's life before the canvas it draws on is read or moved away.
    GraphicsContext context(canvas);
    draw(context);
  }
  if (referenceMode.load(std::memory_order_relaxed)) {
    OverlayImage image;
    image.patches.push_back(OverlayPatch{std::move(canvas), 0, 0});
    return image;
  }
  return trimmedImage(std::move(canvas), 0, 0);
}

}  // namespace

// Patches must not overlap, or shared pixels would be blended twice.
void OverlayImage::compositeOver(Canvas& frame) const {
  for (const OverlayPatch& p : patches) frame.compositeOver(p.canvas, p.left, p.top);
}

// Counts whole rows as stored, including any padding, because this figure is charged to the
// cache's budget.
std::size_t OverlayImage::byteCount() const {
  std::size_t bytes = sizeof(OverlayImage);
  for (const OverlayPatch& p : patches) bytes += static_cast<std::size_t>(p.canvas.bytesPerRow()) * p.canvas.height();
  return bytes;
}

// Cuts the canvas to its ink and shifts the origin to match: a canvas at (18, 928) with ink from
// column 5 and row 3 yields a patch at (23, 931). Without ink the image has no patches.
OverlayImage trimmedImage(Canvas canvas, int left, int top) {
  OverlayImage image;
  const auto ink = inkBox(canvas);
  if (!ink) return image;
  if (ink->left == 0 && ink->top == 0 && ink->right == canvas.width() && ink->bottom == canvas.height()) {
    image.patches.push_back(OverlayPatch{std::move(canvas), left, top});
    return image;
  }
  Canvas trimmed(ink->right - ink->left, ink->bottom - ink->top);
  // Rows are copied one at a time because the two canvases differ in width and so may differ in
  // bytes per row.
  for (int y = 0; y < trimmed.height(); ++y)
    std::memcpy(trimmed.data() + static_cast<std::size_t>(y) * trimmed.bytesPerRow(),
                canvas.data() + static_cast<std::size_t>(y + ink->top) * canvas.bytesPerRow() + 4 * ink->left,
                static_cast<std::size_t>(trimmed.width()) * 4);
  image.patches.push_back(OverlayPatch{std::move(trimmed), left + ink->left, top + ink->top});
  return image;
}

// The callback runs once per merged box and once more on fallback, so it must draw the complete
// overlay, identically, on each call. If no region touches the frame, it is not run and the image
// is empty.
OverlayImage drawOverlayImage(int width, int height, const std::vector<Rect>& regions, const DrawFunction& draw) {
  if (referenceMode.load(std::memory_order_relaxed)) return fullFrameImage(width, height, draw);

  std::vector<Box> boxes;
  for (const Rect& r : regions)
    if (const auto box = rasterBox(r, width, height)) boxes.push_back(*box);
  // Overlapping patches would blend twice: merge them.
  for (bool merged = true; merged;) {
    // The search restarts after a merge, as the union can reach boxes that were clear before: on
    // the same rows, [0, 10) and [8, 22) become [0, 22), which now meets [20, 30). Each merge
    // removes a box, so the loop ends.
    merged = false;
    for (std::size_t i = 0; i < boxes.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j)
        if (boxes[i].intersects(boxes[j])) {
          boxes[i] = boxes[i].united(boxes[j]);
          boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
        }
  }

  OverlayImage image;
  for (const Box& box : boxes) {
    Canvas patch(box.right - box.left, box.bottom - box.top);
    {
      // The region tells the context where the patch sits, so the callback uses frame coordinates
      // here just as on a full canvas.
      GraphicsContext context(patch, FrameRegion{box.left, box.top, height});
      draw(context);
    }
    // Returning here discards the patches already made, since the full-frame image contains their
    // content too.
    if (inkOnInnerEdge(patch, box, width, height)) return fullFrameImage(width, height, draw);
    OverlayImage part = trimmedImage(std::move(patch), box.left, box.top);
    for (OverlayPatch& p : part.patches) image.patches.push_back(std::move(p));
  }
  return image;
}

// Switching does not clear the cache: lookups skip it while the mode is on, and earlier entries
// serve again once it is off.
void setReferenceDrawing(bool on) { referenceMode.store(on, std::memory_order_relaxed); }
bool referenceDrawing() { return referenceMode.load(std::memory_order_relaxed); }

}  // namespace kelvara::detail
