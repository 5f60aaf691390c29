/*
 * Works out the text, the highlighted word and the shown size of a caption tile from plain values,
 * with no state kept between calls. chooseText() picks between the caller's text and the sample,
 * and the sample's text and highlight both come from the word table in sampleWords().
 * displaySize() divides by a drawing scale, such as the one from pixelScale(), to get from pixels
 * back to points.
 */
#include "app/Clips/CaptionTileRules.h"

#include <algorithm>
#include <cmath>

namespace kelvara::caption_tile {

const std::array<std::string_view, 5>& sampleWords(ContentLanguage language) {
  static constexpr std::array<std::string_view, 5> english{"Your", "caption", "looks", "like", "this"};
  static constexpr std::array<std::string_view, 5> chinese{"你的", "字幕", "就是", "这样", "显示"};
  static constexpr std::array<std::string_view, 5> traditionalChinese{"你的", "字幕", "就是", "這樣", "顯示"};
  static constexpr std::array<std::string_view, 5> japanese{"この", "字幕", "は", "こう", "表示"};
  static constexpr std::array<std::string_view, 5> korean{"당신의", "자막", "은", "이렇게", "표시"};
  switch (language) {
    case ContentLanguage::english: return english;
    case ContentLanguage::chinese: return chinese;
    case ContentLanguage::traditionalChinese: return traditionalChinese;
    case ContentLanguage::japanese: return japanese;
    case ContentLanguage::korean: return korean;
  }
  // Reached only for a value outside the listed languages.
  return english;
}

std::string sampleText(ContentLanguage language) {
  const std::string_view separator = language == ContentLanguage::english ? " " : "";
  std::string text;
  for (const std::string_view word : sampleWords(language)) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

// Index 2 is "looks" in English.
std::string_view sampleHighlightWord(ContentLanguage language) { return sampleWords(language)[2]; }

TileText chooseText(CaptionRenderMode mode, ContentLanguage language, const std::optional<std::string>& overrideText,
                    const std::optional<std::string>& highlightOverride) {
  const bool highlights = mode != CaptionRenderMode::plain;
  // An override that brings no highlight word gets none; the sample's word belongs to another
  // text.
  if (overrideText) return {*overrideText, highlights ? highlightOverride : std::nullopt};
  std::optional<std::string> highlight;
  if (highlights) highlight = std::string(sampleHighlightWord(language));
  return {sampleText(language), highlight};
}

double pixelScale(std::optional<double> screenDevicePixelRatio) {
  if (screenDevicePixelRatio && std::isfinite(*screenDevicePixelRatio) && *screenDevicePixelRatio > 0) {
    return *screenDevicePixelRatio;
  }
  return 2;
}

DisplaySize displaySize(int pixelWidth, int pixelHeight, double scale, double displayScaleRatio,
                        std::optional<double> maxWidthPts) {
  // Written as !(scale > 0) so that a NaN scale is rejected too.
  if (pixelWidth <= 0 || pixelHeight <= 0 || !(scale > 0) || !std::isfinite(scale)) return {};
  double width = pixelWidth / scale * displayScaleRatio;
  if (maxWidthPts) width = std::min(*maxWidthPts, width);
  if (!std::isfinite(width) || width <= 0) return {};
  // The height follows the limited width: 1080 × 540 pixels at scale 2 and ratio 1 give 540
  // points, a limit of 300 cuts that to 300, and the height becomes 300 × 540 / 1080 = 150.
  return {width, width * pixelHeight / pixelWidth};
}

}  // namespace kelvara::caption_tile
