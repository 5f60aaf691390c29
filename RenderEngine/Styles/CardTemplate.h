#pragma once
// The look of a template-driven tagline card style: what TaglineCardOverlay is built from for
// coverCardTopSafe, titleBarSlim, stickerBouncy and glassOutlined. Lengths are pixels of the
// 1080 × 1920 output frame; colours are hex texts read with cgColor(fromHex:) (HexColor.h).
// Plain value, pure functions, thread-safe.

#include <optional>
#include <string>
#include <string_view>

#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara {

struct CardTemplate {
  double fontSize = 0;  ///< card text size before the user's tagline scale
  std::string fontName;  ///< PostScript name (the renderer and previews draw with the language's font instead)
  std::string textColorHex;
  std::string backgroundColorHex;
  std::optional<std::string> borderColorHex;  ///< absent: no outline
  double borderWidth = 0;
  double cornerRadius = 0;
  double topMargin = 0;  ///< distance of the card from the top of the frame
  double padding = 0;    ///< inner padding (not used by the card overlay)

  /// The built-in template of a style; `accentHex` is the accent palette's primary colour, used
  /// by stickerBouncy (its fill, with contrastTextHex() text) and glassOutlined (its border).
  /// titleCardWhite (drawn by the title card overlay with its own values) and none (no card) give
  /// a transparent placeholder.
  static CardTemplate templateFor(TaglineCardStylePreset style, std::string_view accentHex);

  /// "#141414" (dark) when the background's Rec. 709 luminance is above 0.6, else "#FFFFFF".
  /// The first three pairs after one leading "#" are red, green and blue; fewer than six
  /// characters, or a pair that is not two hex digits, gives "#141414".
  static std::string contrastTextHex(std::string_view forBackgroundHex);

  bool operator==(const CardTemplate&) const = default;
};

}  // namespace kelvara
