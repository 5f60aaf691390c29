#pragma once
// The pipeline as its callers drive it (the processing screen, the batch queue, the router, the
// command-line tool): one video per run, progress as a stream. PipelineOrchestrator
// (Orchestration/PipelineOrchestrator.h) is the implementation.

#include <memory>

#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/PipelineProgress.h"
#include "PipelineKit/RenderProviding.h"
#include "Platform/Concurrency/Concurrency.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Library/PipelineJob.h"

namespace kelvara {

class PipelineOrchestrating {
 public:
  virtual ~PipelineOrchestrating() = default;

  /// Starts a new analysis of the video and returns its event stream at once; never throws. The
  /// stream ends after the run's terminal event (completed, completedDegraded, failed or
  /// paused). A refused run yields one `failed` event. `renderer` (may be null) is used for this
  /// run only; null means the stored renderer.
  virtual platform::AsyncStream<PipelineProgress> process(const LibraryVideo& video, const ProcessingOptions& options,
                                                          const RenderOptions& renderOptions,
                                                          std::shared_ptr<RenderProviding> renderer) = 0;

  /// Continues `job` of the video from its checkpoints, with the stored renderer; the stream as
  /// for process. Clips in the job's completed list are not rendered again.
  virtual platform::AsyncStream<PipelineProgress> resume(const PipelineJob& job, const LibraryVideo& video,
                                                         const ProcessingOptions& options,
                                                         const RenderOptions& renderOptions) = 0;

  /// Asks the video's run, if it is the active one, to stop at its next pause point. Returns at once.
  virtual void pause(const VideoID& videoId) = 0;

  /// Cancels the run of that video if it is the active one and waits for it to end.
  virtual void cancel(const VideoID& videoId) = 0;

  /// Replaces the stored renderer (null: none); runs already started keep theirs.
  virtual void setRenderer(std::shared_ptr<RenderProviding> renderer) = 0;
};

}  // namespace kelvara
