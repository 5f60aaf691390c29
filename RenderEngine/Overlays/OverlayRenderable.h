#pragma once
// Everything drawn over the video is an overlay: given a composition time and the output frame,
// it lays its image for that time over the frame.
//
// Contract
// - Pure: what an overlay draws depends only on the composition time and the frame size. Two
//   calls with equal arguments draw identical pixels, on any thread, in any order — so a clip
//   renders bit-identically whatever the number of compositor workers.
// - composite() draws source-over onto `frame`, a premultiplied BGRA canvas that is the whole
//   output frame (1080 × 1920 in a rendered clip); geometry is in frame coordinates (origin at the
//   bottom-left, y up; Platform/Graphics). An overlay that shows nothing at `t`, or that cannot
//   draw (a layout or allocation failure), leaves the frame unchanged and reports nothing.
// - Threads: the compositor's workers call composite() concurrently, each with its own frame. An
//   overlay may keep caches (a card drawn once into a patch of its bounds and then only
//   composited; a caption drawn anew only when its marked words or pop-in step change), guarded so
//   that concurrent calls are safe. Platform/Graphics text layouts belong to the thread that made
//   them, so anything cached across calls is pixels, never a layout.
// - Cost: only the overlay's own bounds are touched where it can (Canvas::compositeOver touches
//   only the patch's area).
// - Overlays are immutable after construction and shared as std::shared_ptr<const …>.

#include <memory>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Media/MediaTime.h"

namespace kelvara {

class OverlayRenderable {
 public:
  virtual ~OverlayRenderable() = default;

  /// Lays the overlay's image at composition time `t` over `frame` (source-over).
  virtual void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const = 0;

  /// The overlay's whole image at `t` for a frame of `size` (width and height truncated to
  /// whole pixels): transparent wherever it draws nothing. What composite() lays over a frame;
  /// for previews and tests.
  platform::graphics::Canvas render(platform::MediaTime t, platform::graphics::Size size) const;
};

using OverlayPointer = std::shared_ptr<const OverlayRenderable>;

}  // namespace kelvara
