#pragma once
// The cold open's letterbox: a #0A0A0A bar 154 pixels high at the top and at the bottom of the
// frame that slide in from outside over the window's first 8 frames and out over its last 12.
//
// With e = (t − windowStart) × fps and total = (windowEnd − windowStart) × fps (fractional
// frames), the hidden part h of each bar is 154 − min(1, e / 8) × 154 while e ≤ 8 (154 for e ≤ 0),
// then 0 until the last 12 frames, then min(1, (e − (total − 12)) / 12) × 154. Outside the window
// the rule hides the bars completely. The bars are the rectangles (0, −h, width, 154) and
// (0, height − 154 + h, width, 154) in frame coordinates (origin bottom-left).
//
// OverlayRenderable's contract holds (pure, thread-safe, immutable). Each state is drawn once
// per frame size into two bar-sized patches and cached.

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"

namespace kelvara {

class LetterboxBarsOverlay final : public OverlayRenderable {
 public:
  static constexpr double barHeight = 154;

  struct Fields {
    platform::MediaTime windowStart;
    platform::MediaTime windowEnd;
    int fps = 0;
  };

  explicit LetterboxBarsOverlay(Fields fields) : fields_(fields) {}
  const Fields& fields() const { return fields_; }

  /// The hidden part of each bar at t, 0 (fully shown) to 154 (hidden).
  double hiddenHeight(platform::MediaTime t) const;

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
