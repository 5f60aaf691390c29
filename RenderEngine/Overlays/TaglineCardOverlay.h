#pragma once
// The tagline card of the template styles (coverCardTopSafe, titleBarSlim, stickerBouncy,
// glassOutlined; CardTemplate.h): the tagline on a rounded card near the top of the frame.
//
// Layout (frame pixels, origin bottom-left, W × H the frame): the text wraps by the CJK rule
// with its natural alignment within 0.85 W − 64 and is shrunk to fit two lines of 1.4 × its size
// (bisection from fontSize, never below 0.6 × fontSize; ShrinkToFit.h); (tw, th) is its size. The
// card is min(0.85 W, ⌈tw⌉ + 64) wide and min(size × 2.8, ⌈th⌉) + 48 high, centred, its top
// topMargin below the frame's top, filled with backgroundColor (corner radius cornerRadius). A
// border, when borderColor is present and borderWidth > 0, is stroked inside the card's edge
// (inset by borderWidth / 2, radius max(cornerRadius − borderWidth / 2, 0)). The text starts
// 32 in from the card's left and 24 above its bottom. The image is the same at every time.
//
// OverlayRenderable's contract holds; drawn once per frame size into a patch.

#include <optional>
#include <string>

#include "Platform/Graphics/Color.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"

namespace kelvara {

class TaglineCardOverlay final : public OverlayRenderable {
 public:
  struct Fields {
    std::string text;  ///< drawn as plain text, never parsed as markup
    double fontSize = 0;
    std::string fontName;  ///< PostScript name
    std::string fallbackFontName;
    platform::graphics::Color textColor;
    platform::graphics::Color backgroundColor;
    std::optional<platform::graphics::Color> borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
    double topMargin = 0;
  };

  explicit TaglineCardOverlay(Fields fields) : fields_(std::move(fields)) {}
  const Fields& fields() const { return fields_; }

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
