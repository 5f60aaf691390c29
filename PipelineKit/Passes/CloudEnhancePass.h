#pragma once
// Pass 5 of the pipeline: asks the cloud language-model service, for every candidate Evaluate
// delivered, for hook lines (the clip's improved taglines) and a cold open (a short quote from
// inside the clip played first as a hook teaser), and stores the outcome per clip as
// "pass5_cloud_enhanced.json" (CloudEnhancePass::Output, schema 9).
//
// run(), in order:
//   1. no service, or one that is not configured: the pass is skipped (logged), returns none,
//      and reads and writes nothing;
//   2. reads "pass3_candidates.json" (transcript slices, hook language) and
//      "pass2_transcript.json" (coarse segments, caption language) with plain reads;
//   3. builds every clip's captions through the caption service (Services/CaptionService.h);
//      their lines are the clip's timed text for the hook requests ("fine segments"); a clip
//      without caption cues, a clip whose id is not UUID text (never captioned) or a failed
//      caption build sends its transcript segments instead;
//   4. first attempt: the hook inputs in chunks of 2 clips, at most 2 requests in flight
//      (boundedConcurrentMap); a failed request degrades its clips with "chunk_failed: <error>"
//      and reports "Pass 5 (hooks) chunk failed (N clips): <error>" through onCloudError;
//   5. one retry of the clips degraded for an infra-transient reason ("gateway_error",
//      "timeout", or "chunk_failed: …"), the same way; a failed retry gives "retry_failed:
//      <error>"; the retry's results are final;
//   6. one record per evaluated candidate (enhancedCandidate): a degraded clip (a reason, or no
//      result at all: "no_hook_result") is reported through onCloudError and keeps no taglines
//      and no cold open; a cold open outside the clip's window, or shorter than 2 s or longer
//      than 9 s, is dropped (validatedColdOpen);
//   7. the records sorted by quality score (highest first), then start (earliest first), stable;
//      written and returned.
//
// Contract
// - Blocking; runs on the calling thread, which alone reads, folds and writes. The requests run
//   as child tasks of the caller (cancelled with it), at most two at a time; onCloudError is
//   called from them (for failed first-attempt chunks, possibly two at once) and from the
//   calling thread (degraded clips), so it must be safe to call from any thread.
// - Cloud trouble never fails the pass: time-outs, HTTP errors, malformed or partial answers and
//   answers for clips never sent degrade the clips concerned. A failed caption build (a caption
//   file that cannot be written) is logged and every clip sends its transcript segments. The
//   pass fails only when an input document cannot be read or decoded (the read's error,
//   unchanged), the output cannot be written (the store's error), or the run is cancelled.
// - Cancellation: checked after the caption build, after each attempt and before the write. A
//   request ended by the cancellation is not a failed chunk (it is neither reported nor
//   retried); the pass leaves with CancellationError and writes no document, so a checkpoint
//   never records a cancelled run's clips as degraded.
// - A "pass3_candidates.json" that lists a clip id twice: the first entry is used.
// - Logs go to the "PipelineKit" category (error level for every degraded outcome).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/Cloud/EnhancementWireFormat.h"
#include "MLEngine/LLMServiceProviding.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara {

struct CloudEnhancePass {
  /// One clip of "pass5_cloud_enhanced.json".
  struct EnhancedCandidateOutput {
    std::string clipId;  ///< exactly as Evaluate carried it
    double startSeconds = 0;
    double endSeconds = 0;
    std::int64_t qualityScore = 0;
    IntegrityRisk integrityRisk = IntegrityRisk::low;
    std::vector<std::string> defects;
    std::vector<Tagline> improvedTaglines;  ///< empty for a clip without a usable hook result
    std::optional<ColdOpen> coldOpen;  ///< always inside [startSeconds, endSeconds], 2–9 s long

    /// "coldOpen" only when present; every other key always.
    platform::Json toJson() const;
    /// Every key required except "coldOpen" (absent or null: none); exact JSON types; unknown
    /// keys ignored. Throws platform::JsonError.
    static EnhancedCandidateOutput fromJson(const platform::Json& j);
    bool operator==(const EnhancedCandidateOutput&) const = default;
  };

  /// The content of "pass5_cloud_enhanced.json".
  struct Output {
    static constexpr std::int64_t currentSchemaVersion = 9;
    std::int64_t schemaVersion = currentSchemaVersion;
    std::string videoId;  ///< upper-case UUID text
    std::vector<EnhancedCandidateOutput> enhancedCandidates;  ///< quality score ↓, then start ↑

    Output() = default;
    Output(std::string videoId, std::vector<EnhancedCandidateOutput> enhancedCandidates)
        : videoId(std::move(videoId)), enhancedCandidates(std::move(enhancedCandidates)) {}

    platform::Json toJson() const;
    /// Every key required; unknown keys ignored. Throws platform::JsonError.
    static Output fromJson(const platform::Json& j);
    bool operator==(const Output&) const = default;
  };

  using CloudErrorHandler = std::function<void(const std::string& message)>;
  /// Hook results by the clip id text they carry.
  using HookResults = std::map<std::string, LLMHookResult>;

  /// Two clips per request, two requests in flight.
  static constexpr std::size_t clipsPerRequest = 2;
  static constexpr int requestsInFlight = 2;
  /// The cold open's allowed length, seconds.
  static constexpr double minimumColdOpenSeconds = 2;
  static constexpr double maximumColdOpenSeconds = 9;

  static std::optional<Output> run(const LibraryVideo& video, const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated,
                                   const std::shared_ptr<LLMServiceProviding>& llmService,
                                   const ArtifactStore& artifactStore, const std::optional<std::string>& enhancementId,
                                   const CloudErrorHandler& onCloudError);

  /// The clips of a document left without taglines and without a cold open (a failed or empty
  /// hook answer), in the document's order.
  static std::vector<std::string> unenhancedClips(const Output& output);

  struct TopUp {
    Output output;                      ///< the document as it stands after the call
    std::vector<std::string> improved;  ///< the clips that gained taglines or a cold open
  };
  /// The retry of an earlier run's degraded clips: steps 2 to 7 for the clips of `previous` that
  /// unenhancedClips() names (their records in `evaluated`), and each one the answer enhances
  /// takes its new record; every other record stays as it was. Nothing is asked when no clip is
  /// missing anything or the service is absent or not configured. Writes no document: the
  /// caller stores what improved once it is in the clips' files, so a run stopped in between
  /// asks again rather than leave files without what the document claims. Errors and
  /// cancellation as run().
  static TopUp topUp(const LibraryVideo& video, const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated,
                     const Output& previous, const std::shared_ptr<LLMServiceProviding>& llmService,
                     const ArtifactStore& artifactStore, const std::optional<std::string>& enhancementId,
                     const CloudErrorHandler& onCloudError);

  /// The record of one candidate from the hook results (step 6); reports a degraded clip.
  static EnhancedCandidateOutput enhancedCandidate(const EvaluatePass::EvaluatedCandidate& candidate,
                                                   const HookResults& results, const CloudErrorHandler& onCloudError);
  /// The cold open when s ≥ clipStart, e ≤ clipEnd, e > s and 2 ≤ e − s ≤ 9 (a NaN fails every
  /// test); otherwise none, logged.
  static std::optional<ColdOpen> validatedColdOpen(const std::optional<ColdOpen>& coldOpen, double clipStart,
                                                   double clipEnd);
  /// "gateway_error", "timeout", or a reason beginning with "chunk_failed:".
  static bool isInfraTransient(const std::string& reason);
};

}  // namespace kelvara
