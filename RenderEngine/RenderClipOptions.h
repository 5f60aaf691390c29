#pragma once
// The look of one rendered clip. Plain value; fields in their declared order.

#include <optional>
#include <string>

#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/AccentPalette.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara {

struct RenderClipOptions {
  CaptionStylePreset captionStyle = CaptionStylePreset::boldWord;
  TaglineCardStylePreset taglineCardStyle = TaglineCardStylePreset::titleCardWhite;
  /// Absent: no watermark (an empty text still draws one).
  std::optional<std::string> watermarkText;
  /// primary (accents, sticker and glass cards) and text (watermark); background is not used.
  AccentPalette accentPalette;
  /// Whether the clip's cold open plays in front of it.
  bool enableColdOpen = false;
  /// Caption size factor, clamped into [0.7, 1.4] when used.
  double captionFontScale = 1.0;
  /// Tagline and title card size factor, clamped into [0.7, 1.4] when used.
  double taglineCardFontScale = 1.0;
  /// Spoken language of the clip: fonts, the captions' language tag and the "Coming up" label.
  ContentLanguage captionLanguage = ContentLanguage::english;

  bool operator==(const RenderClipOptions&) const = default;
};

}  // namespace kelvara
