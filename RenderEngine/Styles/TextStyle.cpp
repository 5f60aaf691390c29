/*
 * Holds the caption presets as one table of literal values; language affects only the font name,
 * so sizes and margins are equal in every language. Values are listed in the struct's field order
 * and must move with it.
 */
#include "RenderEngine/Styles/TextStyle.h"

#include "RenderEngine/Styles/CaptionFont.h"

namespace kelvara {

TextStyle TextStyle::captionPreset(CaptionStylePreset preset, ContentLanguage language) {
  using CaptionFont::Role;
  auto font = [&](Role role) { return std::string(CaptionFont::fontName(role, language)); };
  switch (preset) {
    case CaptionStylePreset::boldWord:
      return {52, font(Role::heavy), "#FFFFFF", "#00000000", 0, 2, 110, CaptionRenderMode::wordHighlight, false,
              CaptionEntrance::none, "#000000", 24, "#00000080", 5, -2};
    case CaptionStylePreset::karaokePerWord:
      return {48, font(Role::heavy), "#FFFFFF", "#00000000", 0, 2, 120, CaptionRenderMode::karaoke, false,
              CaptionEntrance::none, "#000000", 24, "#00000080", 5, -2};
    case CaptionStylePreset::minimalBottom:
      return {44, font(Role::medium), "#FFFFFF", "#00000000", 0, 2, 80, CaptionRenderMode::plain, false,
              CaptionEntrance::none, "#000000", 13, "#000000B3", 8, -3};
    // The only preset with a visible box and an entrance; its shadow is fully transparent, with a
    // thin outline.
    case CaptionStylePreset::phraseBlock:
      return {46, font(Role::block), "#FFFFFF", "#141414FF", 10, 2, 100, CaptionRenderMode::plain, false,
              CaptionEntrance::popIn, "#000000", 7, "#00000000", 0, 0};
  }
  // A value outside the enum gets boldWord; the recursion ends there because that case returns.
  return captionPreset(CaptionStylePreset::boldWord, language);
}

}  // namespace kelvara
