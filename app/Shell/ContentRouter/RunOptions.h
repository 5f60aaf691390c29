#pragma once
// The options of a run as the processing screen is built from them: the look of its clips (the
// pipeline's RenderOptions) and what only a run has (clip count and length, spoken language and
// whether it is confirmed). Plain values; the defaults are those of a fresh detail pane.

#include <cstdint>

#include "PipelineKit/RenderProviding.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara {

struct RunOptions {
  RenderOptions look = RenderOptions::forNewRun();
  std::int64_t clipCount = 10;
  std::int64_t maxClipDurationSeconds = 90;
  ContentLanguage language = content_language::fromSystemLocale();
  bool languageConfirmed = false;

  bool operator==(const RunOptions&) const = default;
};

/// What an options page hands over when it starts an analysis: the run options without the
/// language confirmation, which the flows decide; they also set the tagline-card size (1.0 for a
/// new analysis), so the look's taglineFontScale is not read.
struct AnalysisStartRequest {
  RenderOptions look = RenderOptions::forNewRun();
  std::int64_t clipCount = 10;
  std::int64_t maxClipDurationSeconds = 90;
  ContentLanguage language = content_language::fromSystemLocale();

  bool operator==(const AnalysisStartRequest&) const = default;
};

/// What the restyle panel hands over: the new look of the rendered clips.
struct RestyleRequest {
  RenderOptions look = RenderOptions::forNewRun();

  bool operator==(const RestyleRequest&) const = default;
};

}  // namespace kelvara
