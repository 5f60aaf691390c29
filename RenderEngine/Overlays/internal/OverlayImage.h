#pragma once
// How an overlay's full-frame image is kept: only its non-transparent parts, as patches placed
// in the frame. Compositing the patches over a frame gives exactly what compositing the whole
// transparent image would, at a cost that follows the ink.
//
// drawOverlayImage() runs an overlay's one drawing function (frame coordinates, Platform/Graphics)
// over a patch for each region where it may leave ink. Cairo's rasterisation is the same under
// whole-pixel translations, so each patch holds exactly the pixels of the same area of a
// full-frame drawing. The regions are the overlay's conservative estimate; when ink reaches a
// patch edge that is not a frame edge the estimate was too tight, and the image is drawn over
// the whole frame instead, so a wrong estimate costs time, never pixels.
//
// Reference drawing (tests only): every image is drawn over a whole transparent frame, the
// literal one-image-per-overlay way, and nothing is cached (PatchCache.h), so tests can prove
// that patches and caches change no pixel.
//
// Threads: the functions may run on any thread at once; an OverlayImage is immutable and may be
// composited from several threads onto different frames.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/GraphicsContext.h"

namespace kelvara::detail {

/// Part of an overlay image: its pixels and where the top-left one lies in the frame (raster).
struct OverlayPatch {
  platform::graphics::Canvas canvas;
  int left = 0;
  int top = 0;
};

struct OverlayImage {
  std::vector<OverlayPatch> patches;  ///< disjoint; none at all for a fully transparent image

  /// Source-over of every patch onto the frame.
  void compositeOver(platform::graphics::Canvas& frame) const;
  std::size_t byteCount() const;
};

using OverlayImagePointer = std::shared_ptr<const OverlayImage>;
using DrawFunction = std::function<void(platform::graphics::GraphicsContext&)>;

/// The overlay image of a frame of width × height drawn by `draw`, which may leave ink only
/// inside `regions` (frame coordinates; overlapping regions are merged). Throws what drawing
/// throws (GraphicsError, std::bad_alloc).
OverlayImage drawOverlayImage(int width, int height, const std::vector<platform::graphics::Rect>& regions, const DrawFunction& draw);

/// The image trimmed to its ink: one patch, or none when the canvas is fully transparent.
OverlayImage trimmedImage(platform::graphics::Canvas canvas, int left, int top);

/// Tests: draw every overlay image over the whole frame and cache nothing.
void setReferenceDrawing(bool on);
bool referenceDrawing();

}  // namespace kelvara::detail
