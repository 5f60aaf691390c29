/*
 * Turns presets, a language and an accent palette into finished overlays for tests and samples.
 * Captions go through captionFields, which looks up the style, shares the time out among the words
 * and fills in the fields; captionOverlay then wraps the result. Cards, the watermark and the cold
 * open are built directly from their own fields. The functions share no state, and overlays are
 * handed out as shared pointers, so one can be used in several renders.
 */
#include "RenderEngine/tests/OverlayScenes.h"

#include "RenderEngine/Overlays/ColdOpenCaptionOverlay.h"
#include "RenderEngine/Overlays/ContextLabelOverlay.h"
#include "RenderEngine/Overlays/FlashTransitionOverlay.h"
#include "RenderEngine/Overlays/LetterboxBarsOverlay.h"
#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Overlays/VignetteOverlay.h"
#include "RenderEngine/Overlays/WatermarkOverlay.h"
#include "RenderEngine/Styles/AccentPaletteColors.h"
#include "RenderEngine/Styles/CaptionFont.h"
#include "RenderEngine/Styles/CardTemplate.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "SharedModels/Text/CaptionText.h"

namespace kelvara::render_test {

using platform::MediaTime;

// The first text is the caption and the second the tagline, in the order of the SampleTexts
// members. There is no default label, so a compiler can warn when a new language lacks a case.
SampleTexts sampleTexts(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return {"And that's when I realized the whole plan was wrong", "The one mistake that cost us a whole year"};
    case ContentLanguage::chinese: return {"那一刻我才意识到整个计划从一开始就错了", "让我们白白损失一整年的那个错误"};
    case ContentLanguage::traditionalChinese: return {"那一刻我才意識到整個計劃從一開始就錯了", "讓我們白白損失一整年的那個錯誤"};
    case ContentLanguage::japanese: return {"その時、計画全体が最初から間違っていたと気づいたんです", "一年を無駄にした、たった一つの間違い"};
    case ContentLanguage::korean: return {"그때 저는 전체 계획이 처음부터 잘못됐다는 걸 깨달았어요", "우리에게 1년을 날리게 한 단 하나의 실수"};
  }
  // Reached only by a value outside the listed languages; both texts are then empty.
  return {};
}

// The palette supplies only the accent colour; the text, container, outline and shadow colours
// come from the preset.
SubtitleOverlay::Fields captionFields(CaptionStylePreset preset, ContentLanguage language, const std::string& text, double start,
                                      double end, double captionScale, const AccentPalette& palette) {
  const TextStyle style = TextStyle::captionPreset(preset, language);
  std::vector<CaptionWordWindow> windows;
  // Plain captions keep an empty window list, as they have no word to mark.
  if (style.renderMode != CaptionRenderMode::plain) {
    const auto units = CaptionText::wordUnits(text);
    // The total has to be known before the first window is made, because each share is a fraction
    // of it.
    std::int64_t total = 0;
    for (const auto& u : units) total += u.contentChars;
    std::int64_t before = 0;
    // Units with 4, 2 and 4 content characters shown from 0 to 2 s get the windows 0 to 0.8, 0.8
    // to 1.2 and 1.2 to 2.
    for (const auto& u : units) {
      // Taken before this unit is counted, so it equals the end of the window before it and leaves
      // no gap or overlap. The casts matter: integer division would give 0 for every unit but the
      // last.
      const double s = start + (end - start) * double(before) / double(total);
      before += u.contentChars;
      windows.push_back(CaptionWordWindow{u.text, s, start + (end - start) * double(before) / double(total)});
    }
  }
  // Designated initialisers must keep the order in which the members are declared. The caption
  // scale multiplies the font size, shadow blur and shadow offset; the corner radius, bottom
  // margin and outline percentage are passed on as the preset has them.
  return SubtitleOverlay::Fields{
      .text = text,
      .fontSize = style.fontSize * captionScale,
      .fontName = style.fontName,
      .fallbackFontName = std::string(CaptionFont::fontName(language)),
      .languageTag = std::string(code(language)),
      .textColor = cgColor(style.textColorHex),
      .containerColor = cgColor(style.containerColorHex),
      .cornerRadius = style.cornerRadius,
      .maxLines = style.maxLines,
      .bottomMargin = style.bottomMargin,
      .renderMode = style.renderMode,
      .uppercase = style.uppercase,
      .entrance = style.entrance,
      .accentColor = primaryColor(palette),
      .wordWindows = windows,
      .segmentStart = start,
      .outlineColor = cgColor(style.outlineColorHex),
      .outlineWidthPercent = style.outlineWidthPercent,
      .shadowColor = cgColor(style.shadowColorHex),
      .shadowBlur = style.shadowBlur * captionScale,
      .shadowOffsetY = style.shadowOffsetY * captionScale,
  };
}

// A test that needs to change a field first calls captionFields and builds the overlay itself, as
// the input tests do for the font size.
std::shared_ptr<const SubtitleOverlay> captionOverlay(CaptionStylePreset preset, ContentLanguage language, const std::string& text,
                                                      double start, double end, double captionScale, const AccentPalette& palette) {
  return std::make_shared<const SubtitleOverlay>(captionFields(preset, language, text, start, end, captionScale, palette));
}

OverlayPointer cardOverlay(TaglineCardStylePreset style, ContentLanguage language, const std::string& tagline, double taglineScale,
                           const AccentPalette& palette) {
  const std::string heavy(CaptionFont::fontName(language));
  // Callers must check for null before they draw or store the result.
  if (style == TaglineCardStylePreset::none) return nullptr;
  // This style has its own overlay class and takes the scale as a factor, where the other cards
  // get a font size already multiplied by it.
  if (style == TaglineCardStylePreset::titleCardWhite) {
    TitleCardOverlay::Fields fields;
    fields.text = tagline;
    fields.accentColor = primaryColor(palette);
    fields.fontName = heavy;
    fields.fallbackFontName = heavy;
    fields.fontScale = taglineScale;
    return std::make_shared<const TitleCardOverlay>(fields);
  }
  // The accent goes into the template, so the card's colours can depend on it; they come back as
  // hex strings and are converted below. A template without a border colour gives an empty
  // optional.
  const CardTemplate card = CardTemplate::templateFor(style, palette.primary);
  return std::make_shared<const TaglineCardOverlay>(TaglineCardOverlay::Fields{
      .text = tagline,
      .fontSize = card.fontSize * taglineScale,
      .fontName = heavy,
      .fallbackFontName = heavy,
      .textColor = cgColor(card.textColorHex),
      .backgroundColor = cgColor(card.backgroundColorHex),
      .borderColor = card.borderColorHex ? std::optional(cgColor(*card.borderColorHex)) : std::nullopt,
      .borderWidth = card.borderWidth,
      .cornerRadius = card.cornerRadius,
      .topMargin = card.topMargin,
  });
}

// Size, opacity and corner are fixed here; only the text and the palette's text colour vary.
OverlayPointer watermarkOverlay(const std::string& text, const AccentPalette& palette) {
  return std::make_shared<const WatermarkOverlay>(WatermarkOverlay::Fields{
      .text = text, .fontSize = 24, .textColor = textColor(palette), .opacity = 0.6, .position = WatermarkOverlay::WatermarkPosition::bottomRight});
}

std::vector<OverlayPointer> coldOpenOverlays(ContentLanguage language, const std::string& tagline, double coldOpenSeconds,
                                             const AccentPalette& palette) {
  // In units of 1/600 s a frame at 30 fps lasts exactly 20 units. The same end closes the
  // vignette, bars and label and is the time given to the flash, so these stay in step.
  const MediaTime end = MediaTime::fromSeconds(coldOpenSeconds, 600);
  const std::string heavy(CaptionFont::fontName(language));
  const std::string medium(CaptionFont::fontName(CaptionFont::Role::medium, language));
  std::vector<OverlayPointer> overlays;
  overlays.push_back(std::make_shared<const VignetteOverlay>(VignetteOverlay::Fields{MediaTime(0, 600), end, 30}));
  overlays.push_back(std::make_shared<const LetterboxBarsOverlay>(LetterboxBarsOverlay::Fields{MediaTime(0, 600), end, 30}));
  // Without a tagline the list has four entries instead of five, so the label and flash move up
  // one place; code that picks overlays by index must allow for that.
  if (!tagline.empty())
    overlays.push_back(std::make_shared<const ColdOpenCaptionOverlay>(ColdOpenCaptionOverlay::Fields{tagline, primaryColor(palette), heavy, heavy}));
  // The label uses the medium face and falls back to the heavy one, while the caption above names
  // the heavy face for both.
  overlays.push_back(std::make_shared<const ContextLabelOverlay>(ContextLabelOverlay::Fields{
      std::string(ContextLabelOverlay::defaultText(language)), primaryColor(palette), MediaTime(0, 600), end, 30, medium, heavy}));
  overlays.push_back(std::make_shared<const FlashTransitionOverlay>(FlashTransitionOverlay::Fields{end, 30}));
  return overlays;
}

}  // namespace kelvara::render_test
