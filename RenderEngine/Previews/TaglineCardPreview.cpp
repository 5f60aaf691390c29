/*
 * Renders a tagline card by filling in the fields of one of two overlays and asking it for a
 * single frame. Unsuitable styles, texts and sizes are turned away first; the rest runs inside one
 * try block, so a standard exception from colours, templates or drawing becomes an empty result.
 * The sample path only picks a title and fixed values and goes through the same function, so
 * swatches and real taglines are drawn alike.
 */
#include "RenderEngine/Previews/TaglineCardPreview.h"

#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Styles/CardTemplate.h"
#include "RenderEngine/Styles/CaptionFont.h"
#include "RenderEngine/Styles/HexColor.h"

namespace kelvara::TaglineCardPreview {

using namespace platform::graphics;

std::optional<Canvas> render(std::string_view text, TaglineCardStylePreset style, std::string_view accentHex,
                             ContentLanguage language, double fontScale, Size size) {
  // Blanks only draw no card, as in a render.
  if (style == TaglineCardStylePreset::none || text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos) {
    // An empty text ends here too, because the search finds nothing in it.
    return std::nullopt;
  }
  // Written as a negated conjunction so that a NaN side, for which every comparison is false, is
  // refused as well.
  if (!(size.width >= 1 && size.height >= 1 && size.width <= 32767 && size.height <= 32767)) return std::nullopt;
  try {
    const std::string font(CaptionFont::fontName(language));
    // Both overlay types are held through their common base, so the render call below is shared by
    // the two branches.
    std::unique_ptr<OverlayRenderable> overlay;
    if (style == TaglineCardStylePreset::titleCardWhite) {
      TitleCardOverlay::Fields fields;
      fields.text = std::string(text);
      fields.accentColor = cgColor(accentHex);
      fields.fontName = font;
      fields.fallbackFontName = font;
      fields.fontScale = fontScale;
      overlay = std::make_unique<TitleCardOverlay>(std::move(fields));
    } else {
      const CardTemplate card = CardTemplate::templateFor(style, accentHex);
      // The font size is scaled here, whereas the title card receives the factor itself. Border
      // width, corner radius and margin stay as the template gives them, and a template without a
      // border colour passes none on.
      overlay = std::make_unique<TaglineCardOverlay>(TaglineCardOverlay::Fields{
          .text = std::string(text),
          .fontSize = card.fontSize * fontScale,
          .fontName = font,
          .fallbackFontName = font,
          .textColor = cgColor(card.textColorHex),
          .backgroundColor = cgColor(card.backgroundColorHex),
          .borderColor = card.borderColorHex ? std::optional<Color>(cgColor(*card.borderColorHex)) : std::nullopt,
          .borderWidth = card.borderWidth,
          .cornerRadius = card.cornerRadius,
          .topMargin = card.topMargin,
      });
    }
    return overlay->render(platform::MediaTime(0, 600), size);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string_view sampleTitle(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return "Your hook line";
    case ContentLanguage::chinese: return "你的标题文字";
    case ContentLanguage::traditionalChinese: return "你的標題文字";
    case ContentLanguage::japanese: return "見出しテキスト";
    case ContentLanguage::korean: return "제목 텍스트";
  }
  // Reached only by a value outside the enumerators, which a cast can produce; the switch has no
  // default, so compilers can warn when a language is added.
  return "Your hook line";
}

std::optional<Canvas> renderSample(TaglineCardStylePreset style, std::string_view accentHex, ContentLanguage language) {
  return render(sampleTitle(language), style, accentHex, language, 1, Size{540, 960});
}

}  // namespace kelvara::TaglineCardPreview
