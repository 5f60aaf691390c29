/*
 * Turns discovered candidates into stored evaluated ones. run() sorts its own copy of the Discover
 * output, maps each entry to an EvaluatedCandidate, then writes the artifact before reporting
 * completion. Both sorts share one template, so the two candidate types follow the same ordering
 * rule. toJson() and fromJson() must agree on key names.
 */
#include "PipelineKit/Passes/EvaluatePass.h"

#include <algorithm>

#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

Json EvaluatePass::Output::toJson() const {
  return {{"schemaVersion", schemaVersion}, {"videoId", videoId}, {"evaluatedCandidates", json::from(evaluatedCandidates)}};
}

EvaluatePass::Output EvaluatePass::Output::fromJson(const Json& j) {
  Output o;
  // The version is kept as read and not compared with currentSchemaVersion here.
  o.schemaVersion = json::require<std::int64_t>(j, "schemaVersion");
  o.videoId = json::require<std::string>(j, "videoId");
  o.evaluatedCandidates = json::require<std::vector<EvaluatedCandidate>>(j, "evaluatedCandidates");
  return o;
}

namespace {

template <class C>
void sortForEvaluation(std::vector<C>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const C& a, const C& b) {
    if (a.qualityScore != b.qualityScore) return a.qualityScore > b.qualityScore;
    return a.startSeconds < b.startSeconds;
  });
}

}  // namespace

EvaluatePass::Output EvaluatePass::run(const LibraryVideo& video, const DiscoverPass::Output& discovered,
                                       const ArtifactStore& artifactStore, const ProgressHandler& progress) {
  const auto& log = pipelineLog();
  log.info("Pass 4 [Evaluate] starting for video %s", video.id.uuidString());
  auto sorted = discovered.candidates;
  sortForEvaluation(sorted);
  const std::size_t n = sorted.size();
  log.info("Evaluating top %ld candidates", static_cast<long>(n));

  std::vector<EvaluatedCandidate> evaluated;
  evaluated.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    platform::checkCancellation();
    // With four candidates this reports 0, 0.25, 0.5 and 0.75; 1.0 has to wait for the write.
    if (progress) progress(static_cast<double>(i) / static_cast<double>(std::max<std::size_t>(n, 1)));
    const auto& d = sorted[i];
    // Initialisation is positional, so the values must follow the field order of
    // EvaluatedCandidate. The rank is carried over from discovery, not renumbered to the sorted
    // position.
    evaluated.push_back(EvaluatedCandidate{d.clipId, d.startSeconds, d.endSeconds, std::nullopt, std::nullopt, {},
                                           std::nullopt, d.integrityRisk, d.qualityScore, d.rank, d.defects});
  }
  sortForEvaluation(evaluated);

  // The vector is moved from here, so later code must count through output.
  Output output(video.id.uuidString(), std::move(evaluated));
  artifactStore.write(output, ArtifactStore::FileName::pass4Evaluated, video.id);
  if (progress) progress(1.0);
  log.info("Pass 4 [Evaluate] completed: %ld candidates delivered", static_cast<long>(output.evaluatedCandidates.size()));
  return output;
}

}  // namespace kelvara
