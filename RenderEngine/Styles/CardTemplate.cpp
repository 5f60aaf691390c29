/*
 * Maps a card style to fixed measurements and colours, mixing in the accent text where the style
 * uses it. The accent is copied unchecked; only the contrast choice parses it, and text it cannot
 * parse gets dark lettering.
 */
#include "RenderEngine/Styles/CardTemplate.h"

#include <vector>

#include "SharedModels/Text/UnicodeText.h"

namespace kelvara {
namespace {

int hexDigit(std::string_view character) {
  if (character.size() != 1) return -1;
  const char c = character.front();
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The braces fill the fields by position, so reordering the struct's members would silently swap
// sizes, margins or colours.
CardTemplate CardTemplate::templateFor(TaglineCardStylePreset style, std::string_view accentHex) {
  const std::string accent(accentHex);
  switch (style) {
    case TaglineCardStylePreset::coverCardTopSafe:
      return {46, "Helvetica-Bold", "#FFFFFF", "#0A0A0AF2", std::nullopt, 0, 22, 120, 32};
    case TaglineCardStylePreset::titleBarSlim:
      return {38, "Helvetica-Bold", "#FFFFFF", "#141414E6", std::nullopt, 0, 8, 120, 24};
    case TaglineCardStylePreset::stickerBouncy:
      return {42, "Helvetica-Bold", contrastTextHex(accent), accent, std::nullopt, 0, 26, 120, 30};
    case TaglineCardStylePreset::glassOutlined:
      return {44, "Helvetica-Bold", "#FFFFFF", "#0A0A0A59", accent, 3, 24, 120, 30};
    case TaglineCardStylePreset::titleCardWhite:
    case TaglineCardStylePreset::none:
      break;
  }
  return {0, "Helvetica", "#00000000", "#00000000", std::nullopt, 0, 0, 0, 0};
}

std::string CardTemplate::contrastTextHex(std::string_view forBackgroundHex) {
  static const std::string dark = "#141414";
  std::string_view text = forBackgroundHex;
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::vector<std::string_view> characters;
  // Keeps the first six characters, so alpha digits play no part: "#FFD70080" is judged as FFD700.
  // Unlike cgColor, blanks are not trimmed and "0x" is not accepted.
  unicode::forEachGrapheme(text, [&](std::string_view c) {
    if (characters.size() < 6) characters.push_back(c);
  });
  if (characters.size() < 6) return dark;
  int rgb[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const int high = hexDigit(characters[2 * i]);
    const int low = hexDigit(characters[2 * i + 1]);
    if (high < 0 || low < 0) return dark;
    rgb[i] = high * 16 + low;
  }
  // For "#FFD700" this is (0.2126 × 255 + 0.7152 × 215) / 255 ≈ 0.82, giving dark text; "#FF0000"
  // gives about 0.21 and white text.
  const double luminance = (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255.0;
  return luminance > 0.6 ? dark : "#FFFFFF";
}

}  // namespace kelvara
