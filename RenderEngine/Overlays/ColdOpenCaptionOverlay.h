#pragma once
// The cold open's headline: the clip's first tagline in white 64-pixel type, centred on a box of
// the accent colour whose bottom lies 214 pixels above the frame's bottom.
//
// Layout (frame pixels, origin bottom-left, W the frame width): the text wraps (by character for
// Chinese, Japanese and Korean, by word otherwise), centred, line height 1.2, within
// 0.88 W − 64 and at most three lines (further lines are cut; the budget counts lines of the
// face's own pitch, so CJK faces, taller than one em, also get three); (tw, th) is its size. The
// box is min(0.88 W, ⌈tw⌉ + 64) × (⌈th⌉ + 40), centred, at y 214, corner radius 20, filled under a
// drop shadow of black at 0.4, offset (0, −2), blur 8; the text sits 32 in from its left and 20
// above its bottom, without shadow. The image is the same at every time.
//
// OverlayRenderable's contract holds; the image is drawn once per frame size into a patch of
// its bounds and only composited afterwards.

#include <string>

#include "Platform/Graphics/Color.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"

namespace kelvara {

class ColdOpenCaptionOverlay final : public OverlayRenderable {
 public:
  struct Fields {
    std::string text;  ///< drawn as plain text, never parsed as markup
    platform::graphics::Color accentColor;
    std::string fontName;  ///< PostScript name
    std::string fallbackFontName;
  };

  explicit ColdOpenCaptionOverlay(Fields fields) : fields_(std::move(fields)) {}
  const Fields& fields() const { return fields_; }

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
