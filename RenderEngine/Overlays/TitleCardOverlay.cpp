/*
 * Builds a filled card with a shadow, a strip along its top and centred text, then blends it over
 * the frame. Colours are unpacked from hex fields, the text is fitted, and the card is measured
 * from the fitted layout before anything is drawn. The finished image is cached under the frame
 * size alone, because the drawing reads no time.
 */
#include "RenderEngine/Overlays/TitleCardOverlay.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

void TitleCardOverlay::composite(platform::MediaTime, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    // The scaled size is what gets tested and fitted, so an undrawable product leaves the frame
    // untouched even if fontSize alone would pass.
    const double size = fields_.fontSize * fields_.fontScale;
    if (!detail::isDrawableFontSize(size)) return;
    const int width = frame.width();
    const int height = frame.height();
    const auto image = detail::cachedOverlayImage(cache_, width, height, {}, [&] {
      const double maxWidth = fields_.maxWidthRatio * width;
      const double limit = maxWidth - 2 * fields_.hPadding;
      const std::uint32_t rgb = fields_.textColorHex;
      AttributedText text;
      text.text = fields_.text;
      text.font = detail::resolveFont(fields_.fontName, fields_.fallbackFontName);
      // Red is the top byte of the 24 bits: 0x0B0B0B gives 11, 11, 11.
      text.color = Color::fromBytes((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      text.paragraph = ParagraphStyle{detail::lineBreakFor(fields_.text), TextAlignment::center, 1.15};
      const double linesPerSize = detail::lineBudgetPerSize(text.font, 2, 1.15);
      text.fontSize = shrinkTextToFit(text, size, limit, linesPerSize);
      const double budget = text.fontSize * linesPerSize;
      const TextLayout layout(text, TextConstraints{limit, budget});
      const Size s = layout.suggestedSize();
      // With the default ratio and padding in a frame 1080 wide, the maximum is 918 and the text
      // limit 846; a text 500.3 wide gives a card of 72 + 501 = 573.
      const double cardWidth = std::min(maxWidth, 2 * fields_.hPadding + std::ceil(s.width));
      const double cardHeight = 2 * fields_.vPadding + std::min(budget, std::ceil(s.height));
      const Rect card{(width - cardWidth) / 2, height - fields_.topMargin - cardHeight, cardWidth, cardHeight};
      const std::uint64_t bg = fields_.bgColorHex;
      // Alpha is the lowest byte here, unlike the text colour, which has none: 0xFFFFFFF2 gives
      // white at alpha 242 of 255. Bits above the low 32 are ignored.
      const Color fill = Color::fromBytes(int((bg >> 24) & 0xFF), int((bg >> 16) & 0xFF), int((bg >> 8) & 0xFF), int(bg & 0xFF));
      const RoundedRect shape{card, fields_.cornerRadius};
      // The region must hold both the shadow and glyphs that reach past the card, so the larger
      // allowance wins. An estimate that proves too small costs a second, full-frame drawing.
      return detail::drawOverlayImage(
          width, height, {detail::inflated(card, std::max(detail::shadowReach(32, -8), 0.5 * text.fontSize))}, [&](GraphicsContext& c) {
            if (detail::isVisible(fill)) {
              // The shadow is graphics state: without this save and restore the strip and the text
              // would cast one too. An invisible fill skips the shadow with it.
              c.save();
              c.setShadow(Shadow{0, -8, 32, Color::black(0.25)});
              c.fill(shape, fill);
              c.restore();
            }
            if (detail::isVisible(fields_.accentColor)) {
              c.save();
              c.clip(shape);
              // The y axis points up, so the strip starts accentHeight below maxY and ends at the
              // card's top; the clip rounds its corners.
              c.fill(Rect{card.x, card.maxY() - fields_.accentHeight, card.width, fields_.accentHeight}, fields_.accentColor);
              c.restore();
            }
            c.drawText(layout, Rect{card.x + fields_.hPadding, card.y + fields_.vPadding, s.width, s.height});
          });
    });
    image->compositeOver(frame);
  });
}

}  // namespace kelvara
