/*
 * Draws a fading label on a rounded box. composite() takes the alpha for the time from opacity(),
 * stops if it is zero, and otherwise uses it both in the cache key and as a factor in the colours.
 * Frames between the two fades share alpha 1 and so one cached image.
 */
#include "RenderEngine/Overlays/ContextLabelOverlay.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

std::string_view ContextLabelOverlay::defaultText(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return "Coming up";
    case ContentLanguage::chinese: return "稍后精彩";
    case ContentLanguage::traditionalChinese: return "稍後精彩";
    case ContentLanguage::japanese: return "この後すぐ";
    case ContentLanguage::korean: return "잠시 후";
  }
  return "Coming up";
}

// The lower ramp wins: with total 90, e = 84 gives min(1, 6 / 12) = 0.5. A window under 22 frames
// never reaches 1; with total 11 the peak is 0.5, at e = 5.
double ContextLabelOverlay::opacity(platform::MediaTime t) const {
  const double e = detail::framesSince(t, fields_.windowStart, fields_.fps);
  const double total = detail::framesSince(fields_.windowEnd, fields_.windowStart, fields_.fps);
  auto ramp = [](double v) { return v > 0 ? std::min(v, 1.0) : 0.0; };
  return std::min(ramp(e / 10), ramp((total - e) / 12));
}

void ContextLabelOverlay::composite(platform::MediaTime t, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    const double a = opacity(t);
    if (!(a > 0)) return;
    const int width = frame.width();
    const int height = frame.height();
    const auto image = detail::cachedOverlayImage(cache_, width, height, {detail::keyBits(a)}, [&] {
      constexpr double size = 28;
      AttributedText text;
      text.text = fields_.text;
      text.font = detail::resolveFont(fields_.fontName, fields_.fallbackFontName);
      text.fontSize = size;
      text.color = Color::white(a);
      text.paragraph = ParagraphStyle{detail::lineBreakFor(fields_.text), TextAlignment::natural, 0};
      const TextLayout layout(text, TextConstraints{double(width), 56});
      const Size s = layout.suggestedSize();
      const double boxHeight = std::ceil(s.height) + 16;
      // y points up, so the box's height is subtracted to fix its top: height 1920 and a 34-pixel
      // text give 1920 − 178 − 50 = 1692. The 35 is 19 left of the text and 16 right of it.
      const Rect box{40, height - 178 - boxHeight, std::ceil(s.width) + 35, boxHeight};
      return detail::drawOverlayImage(width, height, {detail::inflated(box, 0.5 * size)}, [&](GraphicsContext& c) {
        const RoundedRect shape{box, 10};
        c.fill(shape, Color::black(0.35 * a));
        const Color bar = fields_.accentColor.withAlpha(a);
        if (detail::isVisible(bar)) {
          c.save();
          // The clip trims the square bar to the box's rounded corners.
          c.clip(shape);
          c.fill(Rect{40, box.y, 3, box.height}, bar);
          c.restore();
        }
        c.drawText(layout, Rect{59, box.y + 8, s.width, s.height});
      });
    });
    image->compositeOver(frame);
  });
}

}  // namespace kelvara
