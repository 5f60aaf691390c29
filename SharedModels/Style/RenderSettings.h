#pragma once
// The project-level style of one video's clips: the content of "render_settings.json" in the
// video's artifact folder. Written by the pipeline from the run's render options; read by the
// clip list (as the defaults that per-clip edits override), the restyle panel and the single-clip
// re-render. "schemaVersion" is written as currentSchemaVersion and accepted at any value on read.
// Plain value; safe to copy between threads. Deliberately has no equality.

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Json/Json.h"
#include "SharedModels/Style/AccentPalette.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara {

struct RenderSettings {
  static constexpr std::int64_t currentSchemaVersion = 4;

  std::int64_t schemaVersion = currentSchemaVersion;
  CaptionStylePreset captionStyle = CaptionStylePreset::boldWord;
  TaglineCardStylePreset taglineCardStyle = TaglineCardStylePreset::titleCardWhite;  ///< none: no card
  bool coldOpenEnabled = false;              ///< clips open with their hook teaser when they have one
  std::optional<std::string> watermarkText;  ///< absent: no watermark
  AccentPalette accentPalette = AccentPalette::gold();
  double captionFontScale = 1.0;      ///< factor on the caption preset's text size
  double taglineCardFontScale = 1.0;  ///< factor on the tagline card's text size
  bool captionsEnabled = true;        ///< false: the clips are rendered without captions

  /// Every field under its name; "watermarkText" is left out when absent (an empty text is
  /// written), "captionsEnabled" when true (so a captioned look writes what older files hold). Throws JsonError when a scale is not finite.
  platform::Json toJson() const;
  /// Required: schemaVersion (any value), captionStyle and taglineCardStyle (unknown texts read as
  /// boldWord / titleCardWhite), coldOpenEnabled, accentPalette, captionFontScale. Optional:
  /// watermarkText (missing or null: none), taglineCardFontScale (missing or null: 1.0),
  /// captionsEnabled (missing or null: true).
  /// A missing required key or a wrong JSON type throws JsonError; unknown keys are ignored.
  static RenderSettings fromJson(const platform::Json& json);
};

}  // namespace kelvara
