#pragma once
// One clip as Evaluate leaves it ("pass4_evaluated.json") and as the run's final list and the
// job store's candidate rows take it. Its own header, below the passes, so the stores can use it
// without depending on the passes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/Candidate.h"

namespace kelvara {

struct EvaluatedCandidate {
  std::string clipId;  ///< the clip id's UUID text
  double startSeconds = 0;
  double endSeconds = 0;
  std::optional<bool> isComplete;
  std::optional<std::string> completenessReason;
  std::vector<Tagline> taglines;
  std::optional<ColdOpen> coldOpen;
  IntegrityRisk integrityRisk{};
  std::int64_t qualityScore = 0;
  std::int64_t rank = 0;
  std::vector<std::string> defects;

  /// Absent optionals are left out (never null).
  platform::Json toJson() const;
  /// Required: clipId, startSeconds, endSeconds, taglines, integrityRisk, qualityScore, rank,
  /// defects. Unknown keys are ignored.
  static EvaluatedCandidate fromJson(const platform::Json& j);
  bool operator==(const EvaluatedCandidate&) const = default;
};

}  // namespace kelvara
