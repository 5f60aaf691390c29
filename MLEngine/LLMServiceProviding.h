#pragma once
// The engine interface through which the pipeline and the enhancement passes reach the cloud
// language-model service. LLMServiceClient is the real implementation; tests may provide fakes.
//
// Every operation blocks the calling thread until the service answered (or failed) and may be
// called from several threads at once. All but releaseJob() and isConfigured() throw
// LLMServiceError (its localizedDescription() is the text users see) or, when the calling task
// is cancelled, kelvara::CancellationError. Times are seconds of source time (double).
//
// `enhancementId` names the analysis run a call belongs to (the job id as upper-case UUID
// text); it travels as the "X-Enhancement-Id" header when present.
//
// The request and result records are those of MLEngine/CurateWireFormat.h (scan, reduce, trim,
// rank) and MLEngine/EnhancementWireFormat.h (hooks, punctuation).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/Cloud/CurateWireFormat.h"
#include "MLEngine/Cloud/EnhancementWireFormat.h"
#include "MLEngine/Cloud/LLMCaptionLine.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara {

class LLMServiceProviding {
 public:
  virtual ~LLMServiceProviding() = default;

  /// "v1/scan": topic envelopes over one transcript window (positions in `segments`).
  virtual std::vector<ScanEnvelope> scan(const std::vector<CurateSegment>& segments, ContentLanguage language,
                                         double videoDurationSeconds, double maxClipDuration,
                                         const std::optional<std::string>& enhancementId) = 0;
  /// "v1/reduce": the envelopes the service keeps, with their ranks.
  virtual std::vector<RankedClipId> reduce(const std::vector<ReduceCandidate>& candidates, std::int64_t keepCount,
                                           const std::optional<std::string>& enhancementId) = 0;
  /// "v1/trim": each envelope trimmed to a clip with anchors, score, risk and defects.
  virtual std::vector<CurateClip> trim(const std::vector<TrimInputClip>& clips, ContentLanguage language,
                                       double maxClipDuration, const std::optional<std::string>& enhancementId) = 0;
  /// "v1/rank": the clips in the service's order.
  virtual std::vector<RankedClipId> rank(const std::vector<RankSummary>& candidates,
                                         const std::optional<std::string>& enhancementId) = 0;
  /// "v1/generate-hooks": per-clip hooks and cold open (degraded clips carry a reason).
  virtual std::vector<LLMHookResult> generateHooks(const std::vector<LLMHookInput>& candidates,
                                                   const std::optional<std::string>& enhancementId) = 0;
  /// "v1/restore-punctuation": per-clip punctuated caption lines.
  virtual LLMRestorePunctBatch restorePunctuation(const std::vector<LLMRestorePunctInput>& candidates,
                                                  const std::optional<std::string>& enhancementId) = 0;
  /// "v1/quote": the estimated credits for analysing a video of that duration.
  virtual std::int64_t quote(double videoDurationSeconds) = 0;
  /// "v1/job/release": best effort; never throws (failures are only logged).
  virtual void releaseJob(const std::string& enhancementId) = 0;
  /// Whether a real service is configured (no network, no token involved).
  virtual bool isConfigured() const = 0;
};

}  // namespace kelvara
