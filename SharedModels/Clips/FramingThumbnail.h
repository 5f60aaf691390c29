#pragma once
// The framing verdict on a candidate thumbnail frame, and the constants the thumbnail frame
// selector shares with it. Pure functions and constants; callable from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "SharedModels/Clips/FrameQualitySignals.h"
#include "SharedModels/Clips/FramingIssue.h"

namespace kelvara {

/// The verdict on one frame. `issue` is absent exactly when `isClean`.
struct FrameClassification {
  bool isClean = false;
  double score = 0;  ///< preference score; the selector prefers higher
  std::optional<FramingIssue> issue;

  bool operator==(const FrameClassification&) const = default;
};

namespace FramingThumbnail {

/// Candidate frames examined per clip. Candidate i (0 ... count-1) lies at
/// candidateStartFraction + i * (candidateEndFraction - candidateStartFraction) / (count - 1)
/// of the clip's duration.
inline constexpr std::int64_t candidateCount = 7;
inline constexpr double candidateStartFraction = 0.1;
inline constexpr double candidateEndFraction = 0.9;
/// Thumbnail offset (fraction of the clip's duration, a negative duration counting as 0) used
/// when no candidate could be decoded or analysed.
inline constexpr double legacyOffsetFraction = 0.4;
/// Mean luma (0 black, 1 white) below which a frame's edges count as black bars.
inline constexpr double letterboxLumaThreshold = 0.06;
/// Width of the left and right edge bands whose mean luma the selector measures, as a fraction
/// of the frame width.
inline constexpr double edgeBandFraction = 0.06;
/// Lowest best-face capture quality of a clean frame.
inline constexpr float minFaceCaptureQuality = 0.2f;

/// Classifies a frame from its signals and the mean luma of its edges (0 to 1; the selector
/// passes the brighter of the two edge bands). A non-finite quality counts as 0, a non-finite
/// aesthetic as -1, a NaN luma as bright edges. Never fails; no side effects.
FrameClassification classify(const FrameQualitySignals& signals, double meanLuma);

}  // namespace FramingThumbnail
}  // namespace kelvara

template <>
struct std::hash<kelvara::FrameClassification> {
  std::size_t operator()(const kelvara::FrameClassification& value) const noexcept;
};
