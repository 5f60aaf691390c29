#pragma once
// Runs a queue of library videos through the pipeline strictly one after another and reports
// the whole run as one stream of BatchProgress events.
//
// Thread-safe; its state sits under one mutex that is never held while waiting for the pipeline.
// process() returns at once; the run goes on in a task of its own and always ends its stream
// with batchCompleted. cancel() takes effect at the next video boundary; the running video is
// stopped through the pipeline's own cancel.

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "PipelineKit/PipelineOrchestrating.h"
#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {

namespace batch {
struct VideoStarted {
  LibraryVideo video;
  std::int64_t index;  ///< zero-based position in the run
  std::int64_t total;
};
struct VideoProgress {
  PipelineProgress event;
};
struct VideoCompleted {
  LibraryVideo video;
};
struct VideoFailed {
  LibraryVideo video;
  std::exception_ptr error;  ///< always PipelineError::batchVideoFailed(video.id)
};
struct BatchCompleted {
  std::int64_t succeeded;
  std::int64_t failed;
};
}  // namespace batch

using BatchProgress =
    std::variant<batch::VideoStarted, batch::VideoProgress, batch::VideoCompleted, batch::VideoFailed, batch::BatchCompleted>;

class BatchOrchestrator {
 public:
  explicit BatchOrchestrator(std::shared_ptr<PipelineOrchestrating> orchestrator);
  ~BatchOrchestrator();
  BatchOrchestrator(const BatchOrchestrator&) = delete;
  BatchOrchestrator& operator=(const BatchOrchestrator&) = delete;

  void enqueue(const std::vector<LibraryVideo>& videos);
  std::int64_t queuedCount() const;
  std::optional<LibraryVideo> activeVideo() const;
  bool isRunning() const;

  platform::AsyncStream<BatchProgress> process(const ProcessingOptions& options,
                                               std::shared_ptr<RenderProviding> renderer,
                                               const RenderOptions& renderOptions);
  void cancel();

  /// Waits until every run and cancel task started so far has ended (used on shutdown and in tests).
  void waitForIdle();

 private:
  void run(std::vector<LibraryVideo> list, platform::AsyncStream<BatchProgress> stream, ProcessingOptions options,
           std::shared_ptr<RenderProviding> renderer, RenderOptions renderOptions);
  void track(platform::Task<void> task);

  const std::shared_ptr<PipelineOrchestrating> orchestrator_;
  mutable std::mutex mutex_;
  std::vector<LibraryVideo> queue_;
  std::optional<LibraryVideo> currentVideo_;
  bool isProcessing_ = false;
  bool isCancelled_ = false;

  std::mutex tasksMutex_;
  std::vector<platform::Task<void>> tasks_;
};

}  // namespace kelvara
