/*
 * Lays a headline card over the frame. composite() asks the cache for a finished image and, when
 * there is none for this frame size, lays out the text, sizes the box from it and draws both. Time
 * plays no part, so the state list in the cache key is empty.
 */
#include "RenderEngine/Overlays/ColdOpenCaptionOverlay.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

void ColdOpenCaptionOverlay::composite(platform::MediaTime, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    const int width = frame.width();
    const int height = frame.height();
    const auto image = detail::cachedOverlayImage(cache_, width, height, {}, [&] {
      constexpr double size = 64;
      AttributedText text;
      text.text = fields_.text;
      text.font = detail::resolveFont(fields_.fontName, fields_.fallbackFontName);
      text.fontSize = size;
      text.color = Color::white();
      text.paragraph = ParagraphStyle{detail::lineBreakFor(fields_.text), TextAlignment::center, 1.2};
      const double maxWidth = 0.88 * width;
      const TextLayout layout(text, TextConstraints{maxWidth - 64, size * detail::lineBudgetPerSize(text.font, 3, 1.2)});
      const Size s = layout.suggestedSize();
      // Rounding up can push the box past its limit, hence the cap: at width 1080 a text 886.4
      // wide gives 887 + 64 = 951, cut to 950.4.
      const double boxWidth = std::min(maxWidth, std::ceil(s.width) + 64);
      const Rect box{(width - boxWidth) / 2, 214, boxWidth, std::ceil(s.height) + 40};
      const Rect textRect{box.x + 32, 234, s.width, s.height};
      return detail::drawOverlayImage(width, height, {detail::inflated(box, std::max(detail::shadowReach(8, -2), 0.5 * size))},
                                      [&](GraphicsContext& c) {
                                        if (detail::isVisible(fields_.accentColor)) {
                                          c.save();
                                          c.setShadow(Shadow{0, -2, 8, Color::black(0.4)});
                                          c.fill(RoundedRect{box, 20}, fields_.accentColor);
                                          c.restore();
                                        }
                                        c.drawText(layout, textRect);
                                      });
    });
    // The frame is first touched here, after layout and drawing have succeeded, so an earlier
    // failure leaves it unchanged.
    image->compositeOver(frame);
  });
}

}  // namespace kelvara
