#pragma once
// The Evaluate pass's records: every candidate in evaluation order, stored as
// "pass4_evaluated.json". The pass itself runs in the pipeline; the job store persists these.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/Candidate.h"

namespace kelvara {

struct EvaluatePass {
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

  struct Output {
    static constexpr std::int64_t currentSchemaVersion = 5;
    std::int64_t schemaVersion = currentSchemaVersion;
    std::string videoId;  ///< upper-case UUID text
    std::vector<EvaluatedCandidate> evaluatedCandidates;

    Output() = default;
    Output(std::string videoId, std::vector<EvaluatedCandidate> evaluatedCandidates)
        : videoId(std::move(videoId)), evaluatedCandidates(std::move(evaluatedCandidates)) {}

    platform::Json toJson() const;
    static Output fromJson(const platform::Json& j);
    bool operator==(const Output&) const = default;
  };
};

}  // namespace kelvara
