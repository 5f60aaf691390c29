#pragma once
// The end of an analysis, outside the orchestrator, over the artifacts analyzeVideo() leaves:
// the enhancement pass (the pipeline's own step, PassSteps.h), the caption build, the Render
// pass over the run's clips and the single-clip re-render. The core of `kelvara-tool enhance | captions | render-clips | rerender`
// and of the whole-pipeline tests. No job is created and no database row is written; the
// library database is only read (the video, and a clip's stored candidate row when there is one).
//
// The clips of a run (clipsOfTheRun): with "pass5_cloud_enhanced.json", its records merged with
// Evaluate's as the orchestrator merges them — window, score, risk and defects from the
// enhancement, its improved taglines when it has any (else Evaluate's), its cold open (none
// stays none), Evaluate's rank — in the enhancement's order; without it, Evaluate's clips as
// they stand.
//
// Contract
// - Blocking; call on a worker thread or inside a Task: cancelling it stops the work
//   (CancellationError, see the passes and services).
// - Errors are the passes' and services' own, unchanged (PipelineError, LLMServiceError,
//   std::system_error, platform::JsonError …); localizedDescription() is the text for people.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/LLMServiceProviding.h"
#include "PipelineKit/Passes/CloudEnhancePass.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/RenderProviding.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/ClipEdit.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"

namespace kelvara {

struct FinishingServices {
  std::shared_ptr<platform::DatabaseQueue> database;
  ArtifactStore artifactStore;
  std::shared_ptr<LLMServiceProviding> llmService;  ///< none: no cloud step
  // The application's services come from its one object graph (ClientKit/CoreContainer.h).
};

/// The library's video with that id, or none.
std::optional<LibraryVideo> findLibraryVideo(const VideoID& videoId, platform::DatabaseQueue& database);

/// Evaluate's clips merged with the enhancement's, as above.
std::vector<EvaluatePass::EvaluatedCandidate> clipsOfTheRun(const VideoID& videoId, const ArtifactStore& artifactStore);

struct EnhancementOutcome {
  std::optional<CloudEnhancePass::Output> output;  ///< none: skipped (no configured service)
  std::vector<std::string> cloudErrors;            ///< the pass's cloud-error messages, in order

  /// {"skipped": bool, "cloudErrors": [...], "enhancedCandidates": [...] (the document's records)}
  platform::Json toJson() const;
};

/// The enhancement pass over Evaluate's clips ("pass4_evaluated.json", schema 5).
EnhancementOutcome enhanceVideo(const LibraryVideo& video, const FinishingServices& services,
                                const std::string& enhancementId);

/// The caption build for the clips of the run (reusing every good file), and the documents it
/// left, in the clips' order.
std::vector<ClipCaptionArtifact> buildVideoCaptions(const LibraryVideo& video, const FinishingServices& services,
                                                    const std::string& enhancementId);

/// The Render step of a run: the captions of the clips of the run, then the Render pass over
/// them (nothing completed before), recording the options.
std::vector<RenderResult> renderVideoClips(const LibraryVideo& video, const FinishingServices& services,
                                           RenderProviding& renderer, const RenderOptions& options,
                                           const std::string& enhancementId);

/// The single-clip re-render of one clip of the run. The clip is its stored candidate row when
/// the library has one, else its record among the clips of the run; neither:
/// PipelineError::corruptedData("No clip <ID> in video <ID>").
RenderResult rerenderVideoClip(const LibraryVideo& video, const ClipID& clipId, const ClipEdit& edit,
                               const FinishingServices& services, RenderProviding& renderer);

/// {"clipId", "success", "videoPath", "thumbnailPath", "framingIssue", "error"} (absent values as null).
platform::Json renderResultJson(const RenderResult& result);
/// {"clipId", "timing", "failureReason", "restoreRequestId", "cues": [{"startTime", "endTime", "text"}]}.
platform::Json captionsJson(const ClipCaptionArtifact& captions);

}  // namespace kelvara
