#pragma once
// The cold open's vignette: the frame's edges darkened by a radial ramp that fades out over the
// window's last 12 frames.
//
// k = (total − e) / 12 (e, total: fractional frames as for the letterbox), capped at 1; nothing is
// drawn when k ≤ 0 or k is not a number. The ramp is centred on the frame, R = half the frame's
// diagonal: nothing inside the circle of radius 0.65 R, black at alpha 0.25 × k × (r − 0.65 R) /
// (0.35 R) between it and the circle of radius R, and black at alpha 0.25 × k beyond, at each
// pixel's centre (r its distance from the frame's centre).
//
// OverlayRenderable's contract holds. The ramp position of every pixel that can be darkened is
// computed once per frame size; the full-strength image is cached, and each frame of the fade
// is that ramp × k, computed in the same arithmetic, so caching changes no pixel.

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"

namespace kelvara {

class VignetteOverlay final : public OverlayRenderable {
 public:
  struct Fields {
    platform::MediaTime windowStart;
    platform::MediaTime windowEnd;
    int fps = 0;
  };

  explicit VignetteOverlay(Fields fields) : fields_(fields) {}
  const Fields& fields() const { return fields_; }

  /// The strength k at t (0 when nothing is drawn).
  double strength(platform::MediaTime t) const;

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
