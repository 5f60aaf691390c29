#pragma once
// The watermark: one line of text 20 pixels above the frame's bottom and 20 in from its right
// (bottomRight) or left (bottomLeft) edge.
//
// The face is the catalogue's "Helvetica" (no fallback rule); the colour is textColor's red,
// green and blue at alpha `opacity` (textColor's own alpha is not used). The text is measured
// within the whole frame; (tw, th) is its size, and it is drawn in (x, 20, ⌈tw⌉, ⌈th⌉) with
// x = 20 or W − ⌈tw⌉ − 20. The image is the same at every time. An empty text draws nothing
// visible.
//
// OverlayRenderable's contract holds; drawn once per frame size into a patch.

#include <string>

#include "Platform/Graphics/Color.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"

namespace kelvara {

class WatermarkOverlay final : public OverlayRenderable {
 public:
  enum class WatermarkPosition { bottomRight, bottomLeft };

  struct Fields {
    std::string text;  ///< drawn as plain text, never parsed as markup
    double fontSize = 0;
    platform::graphics::Color textColor;
    double opacity = 1;  ///< the text's alpha
    WatermarkPosition position = WatermarkPosition::bottomRight;
  };

  explicit WatermarkOverlay(Fields fields) : fields_(std::move(fields)) {}
  const Fields& fields() const { return fields_; }

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
