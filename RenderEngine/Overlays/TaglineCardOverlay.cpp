/*
 * Lays out a text, sizes a rounded card around it and composites the result over the frame. The
 * image is built inside a callback that the overlay cache calls when it has no entry for this
 * frame size; later calls only blend it. Text size is settled first, since line budget, card and
 * drawn region all follow from it.
 */
#include "RenderEngine/Overlays/TaglineCardOverlay.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

void TaglineCardOverlay::composite(platform::MediaTime, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    if (!detail::isDrawableFontSize(fields_.fontSize)) return;
    const int width = frame.width();
    const int height = frame.height();
    const auto image = detail::cachedOverlayImage(cache_, width, height, {}, [&] {
      // Height allowed per unit of font size: at size 50 the text may take 2 × 1.4 × 50 = 140
      // pixels, so the card is at most 188 high.
      constexpr double linesPerSize = 2 * 1.4;
      const double maxWidth = 0.85 * width;
      const double limit = maxWidth - 64;
      AttributedText text;
      text.text = fields_.text;
      text.font = detail::resolveFont(fields_.fontName, fields_.fallbackFontName);
      text.color = fields_.textColor;
      text.paragraph = ParagraphStyle{detail::lineBreakFor(fields_.text), TextAlignment::natural, 0};
      text.fontSize = shrinkTextToFit(text, fields_.fontSize, limit, linesPerSize);
      const double budget = text.fontSize * linesPerSize;
      const TextLayout layout(text, TextConstraints{limit, budget});
      const Size s = layout.suggestedSize();
      // Rounding up can pass the limit: at frame width 1081 the maximum is 918.85, and a text
      // 854.5 wide would give 855 + 64 = 919, so the cap applies.
      const double cardWidth = std::min(maxWidth, std::ceil(s.width) + 64);
      const double cardHeight = std::min(budget, std::ceil(s.height)) + 48;
      const Rect card{(width - cardWidth) / 2, height - fields_.topMargin - cardHeight, cardWidth, cardHeight};
      return detail::drawOverlayImage(width, height, {detail::inflated(card, std::max(2.0, 0.5 * text.fontSize))}, [&](GraphicsContext& c) {
        if (detail::isVisible(fields_.backgroundColor)) c.fill(RoundedRect{card, fields_.cornerRadius}, fields_.backgroundColor);
        if (fields_.borderColor && fields_.borderWidth > 0 && detail::isVisible(*fields_.borderColor)) {
          const double w = fields_.borderWidth;
          // A stroke straddles its path, so the path moves in by half the width: width 4 and
          // radius 20 give an inset of 2 and radius 18, and the outer edge lands on the card's own
          // edge.
          c.stroke(RoundedRect{card.insetBy(w / 2), std::max(fields_.cornerRadius - w / 2, 0.0)}, w, *fields_.borderColor);
        }
        c.drawText(layout, Rect{card.x + 32, card.y + 24, s.width, s.height});
      });
    });
    image->compositeOver(frame);
  });
}

}  // namespace kelvara
