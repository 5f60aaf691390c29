#pragma once
// The white title card (style titleCardWhite): the tagline in near-black on a white card with a
// strip of the accent colour along its top edge, near the top of the frame.
//
// Layout (frame pixels, origin bottom-left, W × H the frame): size = fontSize × fontScale; the
// text wraps by the CJK rule, centred, line height 1.15, within maxWidthRatio × W − 2 hPadding,
// shrunk to fit two lines (bisection from size, never below 0.6 × size; the budget of
// size × 2 × 1.15 counts lines of the face's own pitch, so CJK faces, taller than one em, also
// get two lines); (tw, th) is its size. The card is min(maxWidthRatio × W, 2 hPadding + ⌈tw⌉)
// wide and 2 vPadding + min(budget, ⌈th⌉) high, centred, its top topMargin below the frame's
// top; it is filled with bgColorHex (0xRRGGBBAA) under a drop shadow of black at 0.25, offset
// (0, −8), blur 32; the accent strip (accentHeight high) is clipped to the card's rounded shape;
// the text, textColorHex (0xRRGGBB, opaque), starts at (x + hPadding, y + vPadding) without
// shadow. The image is the same at every time.
//
// OverlayRenderable's contract holds; drawn once per frame size into a patch.

#include <cstdint>
#include <string>

#include "Platform/Graphics/Color.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"

namespace kelvara {

class TitleCardOverlay final : public OverlayRenderable {
 public:
  struct Fields {
    std::string text;  ///< drawn as plain text, never parsed as markup
    platform::graphics::Color accentColor;
    std::string fontName;  ///< PostScript name
    std::string fallbackFontName;
    double fontScale = 1;  ///< the user's tagline size scale
    double fontSize = 46;
    std::uint32_t textColorHex = 0x0B0B0B;    ///< 0xRRGGBB
    std::uint64_t bgColorHex = 0xFFFFFFF2;    ///< 0xRRGGBBAA
    double accentHeight = 8;
    double cornerRadius = 24;
    double topMargin = 120;
    double hPadding = 36;
    double vPadding = 24;
    double maxWidthRatio = 0.85;
  };

  explicit TitleCardOverlay(Fields fields) : fields_(std::move(fields)) {}
  const Fields& fields() const { return fields_; }

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
