#pragma once
// The pipeline as the batch queue drives it: one video per run, progress as a stream.

#include <memory>

#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/PipelineProgress.h"
#include "PipelineKit/RenderProviding.h"
#include "Platform/Concurrency/Concurrency.h"
#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara {

class PipelineOrchestrating {
 public:
  virtual ~PipelineOrchestrating() = default;

  /// Starts a run and returns its event stream at once; never throws. The stream ends after
  /// the run's terminal event (completed, completedDegraded, failed or paused). A refused run
  /// yields one `failed` event.
  virtual platform::AsyncStream<PipelineProgress> process(const LibraryVideo& video, const ProcessingOptions& options,
                                                          const RenderOptions& renderOptions,
                                                          std::shared_ptr<RenderProviding> renderer) = 0;

  /// Cancels the run of that video if it is the active one and waits for it to end.
  virtual void cancel(const VideoID& videoId) = 0;
};

}  // namespace kelvara
