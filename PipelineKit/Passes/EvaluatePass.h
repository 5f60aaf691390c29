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

#include "PipelineKit/EvaluatedCandidate.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "Platform/Json/Json.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara {

struct EvaluatePass {
  using EvaluatedCandidate = kelvara::EvaluatedCandidate;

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
