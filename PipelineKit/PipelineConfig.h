#pragma once
// The size limits of one analysis and the options a caller chooses for a run.

#include <cstdint>
#include <stdexcept>

#include "SharedModels/ContentLanguage.h"

namespace kelvara {

struct PipelineConfig {
  static constexpr double minClipDuration = 30;
  static constexpr double maxClipDurationLimit = 600;

  /// Longest clip the cloud curation may propose, seconds (30…600).
  double maxClipDuration = 90;
  /// Number of clips wanted (≥ 1).
  std::int64_t targetClipCount = 10;

  /// The default configuration: 90 s, 10 clips.
  PipelineConfig() = default;
  /// Throws std::invalid_argument outside 30 ≤ maxClipDuration ≤ 600, targetClipCount ≥ 1
  /// (NaN is outside).
  PipelineConfig(double maxClipDuration, std::int64_t targetClipCount);

  bool operator==(const PipelineConfig&) const = default;
};

struct ProcessingOptions {
  ContentLanguage language;
  bool languageConfirmed;
  PipelineConfig pipelineConfig;

  bool operator==(const ProcessingOptions&) const = default;
};

/// The pipeline module's version string.
inline constexpr const char* pipelineKitVersion = "0.3.0";

}  // namespace kelvara
