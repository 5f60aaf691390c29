#pragma once
// Pass 4 of the pipeline: puts the Discover pass's candidates into the evaluation order
// (highest quality score first, earlier start first among equal scores; stable) and stores
// them as "pass4_evaluated.json" (EvaluatePass::Output, schema 5). Nothing is dropped, cut or
// scored again; the enhancement fields stay empty until the enhancement pass.
//
// run() is blocking and local (no cloud, no media): it runs on the caller's thread, calls
// `progress` there with i / max(n, 1) before each candidate and 1.0 after the write, and checks
// the calling task's cancellation at the start of each candidate's turn (CancellationError; no
// artifact is written then). An artifact-write error reaches the caller unchanged.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Library/LibraryVideo.h"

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

  using ProgressHandler = std::function<void(double)>;

  static Output run(const LibraryVideo& video, const DiscoverPass::Output& discovered, const ArtifactStore& artifactStore,
                    const ProgressHandler& progress = nullptr);
};

}  // namespace kelvara
