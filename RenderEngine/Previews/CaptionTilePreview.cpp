/*
 * Draws one caption as a tile whose size follows from its text. The text is first prepared and its
 * font size shrunk to fit, then it is laid out and measured, and from the measurement come the
 * tile's sides, which are checked before a canvas is allocated. Drawing goes from back to front:
 * box, outline, then letters. An unusable size or a standard exception on the way ends in an empty
 * result.
 */
#include "RenderEngine/Previews/CaptionTilePreview.h"

#include <cmath>
#include <exception>

#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Overlays/internal/OverlayText.h"
#include "RenderEngine/Styles/CaptionFont.h"
#include "RenderEngine/Styles/HexColor.h"

namespace kelvara::CaptionTilePreview {

using namespace platform::graphics;

namespace {
// Cairo's largest image surface side.
constexpr double kMaxTileSide = 32767;
}  // namespace

std::optional<Canvas> renderTile(std::string_view text, const std::optional<std::string>& highlight, const TextStyle& style,
                                 ContentLanguage language, double fontScale, double scale, std::string_view accentHex) {
  try {
    const double s = fontScale * scale;
    AttributedText attributed;
    // Upper-casing comes before everything that looks at the text, since it can change the length:
    // the wrapping test, the shrinking and the highlight offsets all work on the string that is
    // drawn.
    attributed.text = style.uppercase ? detail::uppercased(text) : std::string(text);
    attributed.font = detail::resolveFont(style.fontName, CaptionFont::fontName(language));
    attributed.color = cgColor(style.textColorHex);
    attributed.languageTag = std::string(code(language));
    attributed.paragraph = ParagraphStyle{detail::lineBreakFor(attributed.text), TextAlignment::center, 0};

    const double layoutWidth = 924 * scale;
    const double linesPerSize = style.maxLines * 1.4;
    const double start = std::max(style.fontSize * fontScale * scale, 1.0);
    // A NaN font size passes through std::max unchanged and fails this test, because its
    // comparisons are false; so nothing is measured with it.
    if (!detail::isDrawableFontSize(start) || !std::isfinite(layoutWidth)) return std::nullopt;
    attributed.fontSize = shrinkTextToFit(attributed, start, layoutWidth, linesPerSize);
    const double size = attributed.fontSize;

    if (highlight && style.renderMode != CaptionRenderMode::plain) {
      // The range is in bytes of the drawn string. An empty highlight would be found at 0, so it
      // is excluded to avoid a range of no length.
      const std::size_t at = attributed.text.find(*highlight);
      if (at != std::string::npos && !highlight->empty())
        attributed.colorRanges.push_back(ColorRange{at, at + highlight->size(), cgColor(accentHex)});
    }
    const TextLayout layout(attributed, TextConstraints{layoutWidth, size * linesPerSize});
    const Size measured = layout.suggestedSize();

    const double padX = 18 * s;
    const double padY = 12 * s;
    // With size 40, outline 5 %, blur 4, offset 2 and s = 1 this is 2 + 4 + 2 = 8 pixels per side.
    // Rounding up keeps the text's offset from losing part of the bleed.
    const double bleed = std::ceil(size * style.outlineWidthPercent / 100 + style.shadowBlur * s + std::abs(style.shadowOffsetY) * s);
    const double tileWidth = std::trunc(2 * padX + std::ceil(measured.width) + 2 * bleed);
    const double tileHeight = std::trunc(2 * padY + std::ceil(measured.height) + 2 * bleed);
    if (!std::isfinite(tileWidth) || !std::isfinite(tileHeight) || !(tileWidth > 0) || !(tileHeight > 0)) return std::nullopt;
    // Checked before the casts below, as converting a double beyond int's range is undefined.
    if (tileWidth > kMaxTileSide || tileHeight > kMaxTileSide) return std::nullopt;

    Canvas tile(static_cast<int>(tileWidth), static_cast<int>(tileHeight));
    {
      // The context lives in its own block, so it is finished with the canvas before the tile is
      // returned.
      GraphicsContext c(tile);
      const Color container = cgColor(style.containerColorHex);
      if (detail::isVisible(container)) c.fill(RoundedRect{Rect{0, 0, tileWidth, tileHeight}, style.cornerRadius * s}, container);
      const Rect textRect{padX + bleed, padY + bleed, measured.width, measured.height};
      const Color shadowColor = cgColor(style.shadowColorHex);
      // A shadow without blur is not drawn, even when it has an offset and a visible colour.
      const bool shadowOn = detail::isVisible(shadowColor) && style.shadowBlur * s > 0;
      const Shadow shadow{0, style.shadowOffsetY * s, style.shadowBlur * s, shadowColor};
      const bool outline = style.outlineWidthPercent > 0;
      // The outline goes under the letters and carries the shadow when there is one. The letters
      // then cast none, as theirs would fall on the outline already drawn.
      if (outline) {
        c.save();
        if (shadowOn) c.setShadow(shadow);
        c.strokeText(layout, textRect, style.outlineWidthPercent / 100 * size, cgColor(style.outlineColorHex));
        c.restore();
      }
      c.save();
      if (shadowOn && !outline) c.setShadow(shadow);
      c.drawText(layout, textRect);
      c.restore();
    }
    return tile;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kelvara::CaptionTilePreview
