#pragma once
// The options of a run as the processing screen is built from them (styles, sizes, clip count
// and length, spoken language). Plain value; the defaults are those of a fresh detail pane.

#include <cstdint>
#include <optional>
#include <string>

#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara {

struct RunOptions {
  CaptionStylePreset captionStyle = CaptionStylePreset::boldWord;
  TaglineCardStylePreset taglineCardStyle = TaglineCardStylePreset::titleCardWhite;
  bool coldOpenEnabled = true;
  std::optional<std::string> watermarkText;
  double captionFontScale = 1.0;
  double taglineCardFontScale = 1.0;
  std::int64_t clipCount = 10;
  std::int64_t maxClipDurationSeconds = 90;
  ContentLanguage language = content_language::fromSystemLocale();
  bool languageConfirmed = false;

  bool operator==(const RunOptions&) const = default;
};

/// What an options page hands over when it starts an analysis (the run options without the
/// tagline-card size and the language confirmation, which the flows decide).
struct AnalysisStartRequest {
  CaptionStylePreset captionStyle = CaptionStylePreset::boldWord;
  TaglineCardStylePreset taglineCardStyle = TaglineCardStylePreset::titleCardWhite;
  bool coldOpenEnabled = true;
  std::optional<std::string> watermarkText;
  double captionFontScale = 1.0;
  std::int64_t clipCount = 10;
  std::int64_t maxClipDurationSeconds = 90;
  ContentLanguage language = content_language::fromSystemLocale();

  bool operator==(const AnalysisStartRequest&) const = default;
};

/// What the restyle panel hands over.
struct RestyleRequest {
  CaptionStylePreset captionStyle = CaptionStylePreset::boldWord;
  TaglineCardStylePreset taglineCardStyle = TaglineCardStylePreset::titleCardWhite;
  bool coldOpenEnabled = true;
  std::optional<std::string> watermarkText;
  double captionFontScale = 1.0;
  double taglineCardFontScale = 1.0;

  bool operator==(const RestyleRequest&) const = default;
};

}  // namespace kelvara
