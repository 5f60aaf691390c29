/*
 * Measures a text, places it in a bottom corner and composites it from an image cached per frame
 * size. Position and colour are read only while that image is drawn, as they do not vary with
 * time.
 */
#include "RenderEngine/Overlays/WatermarkOverlay.h"

#include <cmath>

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

void WatermarkOverlay::composite(platform::MediaTime, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    if (!detail::isDrawableFontSize(fields_.fontSize)) return;
    const int width = frame.width();
    const int height = frame.height();
    const auto image = detail::cachedOverlayImage(cache_, width, height, {}, [&] {
      AttributedText text;
      text.text = fields_.text;
      text.font = detail::resolveFont("Helvetica", "Helvetica");
      text.fontSize = fields_.fontSize;
      text.color = fields_.textColor.withAlpha(fields_.opacity);
      const TextLayout layout(text, TextConstraints{double(width), double(height)});
      const Size s = layout.suggestedSize();
      const double w = std::ceil(s.width);
      // The right-hand case subtracts the rounded-up width: a text 199.4 wide in a frame of 1080
      // starts at 1080 − 200 − 20 = 860.
      const double x = fields_.position == WatermarkPosition::bottomLeft ? 20 : width - w - 20;
      const Rect textRect{x, 20, w, std::ceil(s.height)};
      // One font size of slack leaves room for glyph parts outside the measured box.
      return detail::drawOverlayImage(width, height, {detail::inflated(textRect, fields_.fontSize)},
                                      [&](GraphicsContext& c) { c.drawText(layout, textRect); });
    });
    image->compositeOver(frame);
  });
}

}  // namespace kelvara
