#pragma once
// One video through the analysis passes, outside the orchestrator: the core of
// `kelvara-tool analyze` and of whole-pipeline tests.
//
// analyzeVideo() imports the file through the video engine and adds it to the library database
// (a file already in the library under the same absolute path keeps its row and id, which is
// updated with the fresh import), then runs the pipeline's own pass steps (PassSteps.h) from
// Ingest up to the requested pass against the services given, with no job, leaving every
// artifact in the video's folder. The pass artifacts of an earlier analysis are removed first,
// so none of them can pass for this run's (the partial transcript stays, so long audio
// resumes). Discover runs under a new run id (the "X-Enhancement-Id" of its cloud calls); the
// run is released at the service afterwards (best effort), and crop tracks of earlier runs are
// pruned once Discover has succeeded.
//
// Contract
// - Blocking; call it on a worker thread or inside a Task: cancelling that task stops the
//   running pass (CancellationError, see the passes).
// - Errors are the passes' and the engines' unchanged (PipelineError, VideoImportError,
//   LLMServiceError, …; localizedDescription() is the text for people), plus
//   std::invalid_argument for a request whose `until` is not one of the four analysis passes.
// - `progress`, when given, is called with the pass, its fraction (0…1) and the detail text a
//   pipeline run shows, on whichever thread the pass reports from.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/MLEngineProviding.h"
#include "PipelineKit/Passes/MemoryTier.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Library/PassType.h"
#include "VideoEngine/VideoEngineProviding.h"

namespace kelvara {

struct AnalysisRequest {
  std::filesystem::path videoFile;
  /// The last pass to run: ingest, transcribe, discover or evaluate.
  PassType until = PassType::evaluate;
  /// A stated language is taken as confirmed (no spoken-language probe); without one the run is
  /// in English and the probe checks it.
  std::optional<ContentLanguage> language;
  PipelineConfig config;
};

struct AnalysisClip {
  std::string clipId;
  double startSeconds = 0;
  double endSeconds = 0;
  std::int64_t qualityScore = 0;
  std::int64_t rank = 0;
  std::filesystem::path cropTrack;
};

struct AnalysisResult {
  VideoID videoId;
  std::filesystem::path artifactFolder;
  /// The artifact file of every pass that ran, in pass order.
  std::vector<std::pair<PassType, std::filesystem::path>> artifacts;
  /// The clips after Discover (in the Discover order) or Evaluate (in the evaluation order).
  std::optional<std::vector<AnalysisClip>> clips;

  /// {"videoId", "artifactFolder", "artifacts": {"<pass>": path, …}, "clips": [{"clipId",
  /// "startSeconds", "endSeconds", "qualityScore", "rank", "cropTrack"}, …]} ("clips" only after
  /// Discover).
  platform::Json toJson() const;
};

struct AnalysisServices {
  std::shared_ptr<platform::DatabaseQueue> database;
  ArtifactStore artifactStore;
  std::shared_ptr<const VideoEngineProviding> videoEngine;
  std::shared_ptr<const MLEngineProviding> mlEngine;
  MemoryTier memoryTier = MemoryTier::standard;
  TranscribePass transcribePass;
  // The application's services come from its one object graph (ClientKit/CoreContainer.h).
};

using AnalysisProgressHandler = std::function<void(PassType pass, double fraction, const std::string& detail)>;

AnalysisResult analyzeVideo(const AnalysisRequest& request, const AnalysisServices& services,
                            const AnalysisProgressHandler& progress = nullptr);

/// Imports the file through the video engine and adds it to the library as analyzeVideo() does
/// (a file already in the library under the same absolute path keeps its row and id), with
/// that spoken language. Nothing else is run or removed. Errors as analyzeVideo().
LibraryVideo addVideoToLibrary(const std::filesystem::path& videoFile, ContentLanguage language,
                               const AnalysisServices& services);

}  // namespace kelvara
