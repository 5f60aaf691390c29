/*
 * Draws a caption whose words can change colour as they are spoken and which can pop in. The
 * constructor pairs word timings with byte ranges of the displayed text; composite() then asks
 * entranceProgress() how far the caption has entered and markedWords() which pairs are lit. Those
 * two answers go into the cache key, so frames of one size that agree on both share an image, laid
 * out at the size from fittedSize().
 */
#include "RenderEngine/Overlays/SubtitleOverlay.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"

namespace kelvara {

using namespace platform::graphics;

namespace {

// Cache-key kinds of a caption's entries.
constexpr std::int64_t kFittedSize = 0;
constexpr std::int64_t kImage = 1;
// Key value of the pop-in step once the caption has fully entered.
constexpr std::int64_t kEntered = -1;

// Height allowed per line, as a multiple of the font size: 2 lines at size 60 get 168 pixels. The
// size search and the final layout must share it, or text that fits in one could be cut in the
// other.
constexpr double kLinesPerSize = 1.4;

}  // namespace

SubtitleOverlay::SubtitleOverlay(Fields fields)
    : fields_(std::move(fields)), displayText_(fields_.uppercase ? detail::uppercased(fields_.text) : fields_.text) {
  if (fields_.renderMode == CaptionRenderMode::plain) return;
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < fields_.wordWindows.size(); ++i) {
    if (cursor >= displayText_.size()) break;
    const std::string& word = fields_.wordWindows[i].text;
    // Searching on from the last match gives repeated words their own places: in "no no", two
    // windows "no" take bytes 0 to 2 and 3 to 5, ends exclusive. A word that isn't found leaves
    // the cursor alone, so later words can still match.
    const std::size_t at = displayText_.find(word, cursor);
    if (at == std::string::npos) continue;
    matches_.push_back(WordMatch{i, at, at + word.size()});
    cursor = at + word.size();
  }
}

std::vector<std::size_t> SubtitleOverlay::markedWords(double s) const {
  std::vector<std::size_t> marked;
  for (std::size_t m = 0; m < matches_.size(); ++m) {
    const CaptionWordWindow& w = fields_.wordWindows[matches_[m].window];
    // The end is exclusive, so of two words meeting at 1.4 only the second is lit at 1.4. In the
    // other branch a word stays lit once reached: start 2.0, lead 0.1 and segment start 1.95 light
    // it from 1.95 on.
    const bool lit = fields_.renderMode == CaptionRenderMode::wordHighlight
                         ? (w.start <= s && s < w.end)
                         : s >= std::max(fields_.segmentStart, w.start - fields_.karaokeLeadSeconds);
    if (lit) marked.push_back(m);
  }
  return marked;
}

double SubtitleOverlay::entranceProgress(double s) const {
  if (fields_.entrance != CaptionEntrance::popIn || !(fields_.entranceDuration > 0)) return 1;
  const double p = (s - fields_.segmentStart) / fields_.entranceDuration;
  // Cubic ease-out: halfway through, r is 0.5 and the result 0.875. Up to the segment's start r is
  // 1 and the result 0, on which composite() draws nothing.
  const double r = p < 1 ? 1 - std::max(p, 0.0) : 0;
  return 1 - r * r * r;
}

// Cached apart from the images, so lighting another word can reuse the size search.
double SubtitleOverlay::fittedSize(int width, int height) const {
  const auto size = detail::OverlayCache::shared().get<double>(
      detail::OverlayCache::Key{cache_.id(), width, height, {kFittedSize}},
      [&] {
        AttributedText text;
        text.text = displayText_;
        text.font = detail::resolveFont(fields_.fontName, fields_.fallbackFontName);
        text.languageTag = fields_.languageTag;
        text.paragraph = ParagraphStyle{detail::lineBreakFor(displayText_), TextAlignment::center, 0};
        return std::make_shared<const double>(
            shrinkTextToFit(text, fields_.fontSize, 0.9 * width - 48, fields_.maxLines * kLinesPerSize));
      },
      [](const double&) { return sizeof(double); });
  return *size;
}

void SubtitleOverlay::composite(platform::MediaTime t, Canvas& frame) const {
  detail::compositeLeavingFrameOnFailure([&] {
    if (!detail::isDrawableFontSize(fields_.fontSize)) return;
    const double s = t.seconds();
    const double progress = entranceProgress(s);
    if (!(progress > 0)) return;  // drawn at alpha 0
    const std::vector<std::size_t> marked = markedWords(s);
    const int width = frame.width();
    const int height = frame.height();

    std::vector<std::int64_t> state{kImage, progress < 1 ? detail::keyBits(progress) : kEntered};
    // One bit per match, 63 to an element so that the sign bit stays clear: 64 matches need (64 +
    // 62) / 63 = 2 elements, and the match at index 63 sets bit 0 of state[3].
    state.resize(2 + (matches_.size() + 62) / 63, 0);
    for (const std::size_t m : marked) state[2 + m / 63] |= std::int64_t{1} << (m % 63);

    const auto image = detail::cachedOverlayImage(cache_, width, height, std::move(state), [&] {
      AttributedText text;
      text.text = displayText_;
      text.font = detail::resolveFont(fields_.fontName, fields_.fallbackFontName);
      text.fontSize = fittedSize(width, height);
      text.color = fields_.textColor;
      text.languageTag = fields_.languageTag;
      text.paragraph = ParagraphStyle{detail::lineBreakFor(displayText_), TextAlignment::center, 0};
      for (const std::size_t m : marked) text.colorRanges.push_back(ColorRange{matches_[m].start, matches_[m].end, fields_.accentColor});
      const double size = text.fontSize;
      const TextLayout layout(text, TextConstraints{0.9 * width - 48, size * fields_.maxLines * kLinesPerSize});
      const Size ts = layout.suggestedSize();
      const double boxWidth = std::ceil(ts.width) + 48;
      const Rect box{(width - boxWidth) / 2, fields_.bottomMargin, boxWidth, std::ceil(ts.height) + 32};
      const Rect textRect{box.x + 24, box.y + 16, ts.width, ts.height};
      const bool shadowOn = detail::isVisible(fields_.shadowColor) && fields_.shadowBlur > 0;
      const Shadow shadow{0, fields_.shadowOffsetY, fields_.shadowBlur, fields_.shadowColor};
      const bool outline = fields_.outlineWidthPercent > 0;
      // Room around the box for shadow, glyph overhang and outline: size 60 with a 10 percent
      // outline needs at least 60 × 0.6 = 36.
      const double reach = std::max(shadowOn ? detail::shadowReach(fields_.shadowBlur, fields_.shadowOffsetY) : 2.0,
                                    size * (0.5 + std::max(0.0, fields_.outlineWidthPercent) / 100));
      return detail::drawOverlayImage(width, height, {detail::inflated(box, reach)}, [&](GraphicsContext& c) {
        c.save();
        if (progress < 1) {
          // The factor stays below 1, so the drawing keeps within the bounds computed for full
          // size.
          c.scale(0.8 + 0.2 * progress, box.center());
          c.setAlpha(progress);
        }
        if (detail::isVisible(fields_.containerColor)) c.fill(RoundedRect{box, fields_.cornerRadius}, fields_.containerColor);
        if (outline) {
          c.save();
          if (shadowOn) c.setShadow(shadow);
          c.strokeText(layout, textRect, fields_.outlineWidthPercent / 100 * size, fields_.outlineColor);
          c.restore();
        }
        c.save();
        // With an outline, the stroke has already cast the shadow; a second one from the fill
        // would fall on the outline.
        if (shadowOn && !outline) c.setShadow(shadow);
        c.drawText(layout, textRect);
        c.restore();
        c.restore();
      });
    });
    image->compositeOver(frame);
  });
}

}  // namespace kelvara
