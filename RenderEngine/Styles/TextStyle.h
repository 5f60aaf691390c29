#pragma once
// The complete look of a burned-in caption, derived from the user's caption style preset and the
// video's content language. The caption overlay copies it (with the caption size scale applied
// to fontSize by the render service), the caption preview tile draws with it, and the clip editor
// reads renderMode and bottomMargin. Lengths are pixels of the 1080 × 1920 output frame before
// any size scale; colours are hex texts (cgColor(fromHex:), HexColor.h). Plain value; the presets
// are pure and thread-safe.

#include <string>

#include "RenderEngine/Styles/CaptionEntrance.h"
#include "RenderEngine/Styles/CaptionRenderMode.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/CaptionStylePreset.h"

namespace kelvara {

struct TextStyle {
  double fontSize = 0;
  std::string fontName;  ///< PostScript name
  std::string textColorHex;
  std::string containerColorHex;  ///< box behind the text; not drawn when its alpha is 0.001 or less
  double cornerRadius = 0;
  int maxLines = 0;         ///< lines before the font is shrunk to fit
  double bottomMargin = 0;  ///< frame bottom to the bottom of the caption box
  CaptionRenderMode renderMode = CaptionRenderMode::plain;
  bool uppercase = false;
  CaptionEntrance entrance = CaptionEntrance::none;
  std::string outlineColorHex;
  double outlineWidthPercent = 0;  ///< of the font size; 0 means no outline
  std::string shadowColorHex;      ///< no shadow when its alpha is 0.001 or less or the blur is 0
  double shadowBlur = 0;
  double shadowOffsetY = 0;  ///< negative puts the shadow below the text

  /// The style of a preset in a language: every field is the preset's, the font is the
  /// preset's role (boldWord, karaokePerWord: heavy; minimalBottom: medium; phraseBlock: block)
  /// in that language (CaptionFont.h).
  static TextStyle captionPreset(CaptionStylePreset preset, ContentLanguage language);

  bool operator==(const TextStyle&) const = default;
};

}  // namespace kelvara
