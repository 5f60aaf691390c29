/*
 * Turns a frame's quality signals and edge brightness into a verdict: whether it is clean, a
 * preference score, and the one issue to report if it is not. The score is computed for unclean
 * frames too, so they can still be ranked against each other.
 */
#include "SharedModels/Clips/FramingThumbnail.h"

#include <cmath>

#include "SharedModels/Hashing.h"

namespace kelvara::FramingThumbnail {

FrameClassification classify(const FrameQualitySignals& signals, double meanLuma) {
  const std::int64_t n = signals.faceCount;
  const bool utility = signals.isUtility;

  // Both stay single precision until the score, so the quality threshold compares in float.
  const float q = std::isfinite(signals.bestFaceCaptureQuality) ? signals.bestFaceCaptureQuality : 0.0f;
  // The worst aesthetic, -1, makes the aesthetic part of the score exactly 0.
  const float a = std::isfinite(signals.aestheticOverall) ? signals.aestheticOverall : -1.0f;

  double faceTerm;
  if (n == 1) {
    faceTerm = 1.0;
  } else if (n >= 2) {
    // Each face beyond the first costs half a point: two faces give -0.5, three give -1, the same
    // as no face.
    faceTerm = -0.5 * static_cast<double>(n - 1);
  } else {
    faceTerm = -1.0;  // no face (a negative count means none too)
  }

  const bool darkEdges = meanLuma < letterboxLumaThreshold;  // false for NaN
  const bool clean = n == 1 && q >= minFaceCaptureQuality && !utility && !darkEdges;

  // The aesthetic adds at most 0.5. With one face, aesthetic 0.5 and quality 0.75 the sum is 0.375
  // + 0.75 + 1 = 2.125; dark edges would lower it to 1.125.
  double score = ((static_cast<double>(a) + 1.0) * 0.5 * 0.5) + (static_cast<double>(q) + faceTerm);
  if (utility) score -= 1.0;
  if (darkEdges) score -= 1.0;

  std::optional<FramingIssue> issue;
  // The first match wins, so a slide showing two faces reports onScreenText. The last branch takes
  // frames with no face, or with one face below the quality threshold.
  if (clean) {
    issue = std::nullopt;
  } else if (utility) {
    issue = FramingIssue::onScreenText;
  } else if (n >= 2) {
    issue = FramingIssue::multiPerson;
  } else if (darkEdges) {
    issue = FramingIssue::letterboxed;
  } else {
    issue = FramingIssue::lowQuality;
  }
  return {clean, score, issue};
}

}  // namespace kelvara::FramingThumbnail

std::size_t std::hash<kelvara::FrameClassification>::operator()(const kelvara::FrameClassification& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.isClean);
  h.add(value.score);
  h.add(value.issue);
  return h.value();
}
