#pragma once
// The white flash at the cut from the cold open into the clip: 18 frames of white over the whole
// frame, peaking at alpha 0.15 exactly at boundaryTime.
//
// e = (t − (boundaryTime − 9 / fps s)) × fps, the frames since the flash began; for 0 ≤ e ≤ 18
// the alpha is 0.15 × (e ≤ 9 ? e : 18 − e) / 9, and nothing is drawn when it is 0 or e lies
// outside. An fps of 0 or less draws nothing.
//
// OverlayRenderable's contract holds. The uniform image is kept as one band of rows per alpha
// and composited band after band down the frame: the same pixels as a full-frame image, without
// one.

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"

namespace kelvara {

class FlashTransitionOverlay final : public OverlayRenderable {
 public:
  struct Fields {
    platform::MediaTime boundaryTime;
    int fps = 0;
  };

  explicit FlashTransitionOverlay(Fields fields) : fields_(fields) {}
  const Fields& fields() const { return fields_; }

  /// The white's alpha at t (0: nothing drawn).
  double alphaAt(platform::MediaTime t) const;

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
