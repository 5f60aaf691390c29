/*
 * Drains a queue of videos through the pipeline on a detached task and forwards what happens as
 * one stream. enqueue() fills the queue, process() takes all of it as a private list, and run()
 * walks that list, relaying the pipeline's events and counting results. mutex_ guards the queue,
 * the flags and the current video; tasksMutex_ guards the task handles. The two are not held
 * together, and neither is held while a task is waited for.
 */
#include "PipelineKit/Orchestration/BatchOrchestrator.h"

#include <algorithm>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/internal/PipelineLog.h"

namespace kelvara {

BatchOrchestrator::BatchOrchestrator(std::shared_ptr<PipelineOrchestrating> orchestrator)
    : orchestrator_(std::move(orchestrator)) {}

BatchOrchestrator::~BatchOrchestrator() {
  std::vector<platform::Task<void>> tasks;
  {
    // The handles move to a local vector so that the join happens at the closing brace without the
    // lock, while the members that run() reaches through this still exist.
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
  // Task destructors cancel and join: a run still going ends at its next wait.
}

void BatchOrchestrator::enqueue(const std::vector<LibraryVideo>& videos) {
  std::size_t size = 0;
  {
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), videos.begin(), videos.end());
    size = queue_.size();
  }
  pipelineLog().info("Enqueued %ld videos, queue size: %ld", static_cast<long>(videos.size()), static_cast<long>(size));
}

std::int64_t BatchOrchestrator::queuedCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::int64_t>(queue_.size());
}

std::optional<LibraryVideo> BatchOrchestrator::activeVideo() const {
  std::lock_guard lock(mutex_);
  return currentVideo_;
}

bool BatchOrchestrator::isRunning() const {
  std::lock_guard lock(mutex_);
  return isProcessing_;
}

void BatchOrchestrator::track(platform::Task<void> task) {
  std::lock_guard lock(tasksMutex_);
  // Finished handles are dropped on each new entry, so the list does not grow with the number of
  // runs.
  std::erase_if(tasks_, [](const platform::Task<void>& t) { return t.isFinished(); });
  tasks_.push_back(std::move(task));
}

void BatchOrchestrator::waitForIdle() {
  // Loops because another run or cancel task may be tracked during the wait; it returns once a
  // pass finds the list empty.
  for (;;) {
    std::vector<platform::Task<void>> tasks;
    {
      std::lock_guard lock(tasksMutex_);
      if (tasks_.empty()) return;
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) t.wait();
  }
}

platform::AsyncStream<BatchProgress> BatchOrchestrator::process(const ProcessingOptions& options,
                                                                std::shared_ptr<RenderProviding> renderer,
                                                                const RenderOptions& renderOptions) {
  std::vector<LibraryVideo> list;
  {
    std::lock_guard lock(mutex_);
    // A cancel() made before this call does not carry over to the new run. isProcessing_ is set
    // here and not in the task, so isRunning() does not depend on when the task gets scheduled.
    isCancelled_ = false;
    isProcessing_ = true;
    // Takes the whole queue: videos enqueued later wait for the next process(). An empty queue
    // gives a stream holding just BatchCompleted{0, 0}.
    list.swap(queue_);
  }
  platform::AsyncStream<BatchProgress> stream;
  // The run belongs to the batch queue, not to whoever called process: the caller's
  // cancellation does not stop it; cancel() does, at the next video boundary.
  track(platform::spawnDetached([this, list = std::move(list), stream, options, renderer = std::move(renderer),
                                 renderOptions]() mutable {
    run(std::move(list), stream, options, std::move(renderer), renderOptions);
  }));
  return stream;
}

void BatchOrchestrator::run(std::vector<LibraryVideo> list, platform::AsyncStream<BatchProgress> stream,
                            ProcessingOptions options, std::shared_ptr<RenderProviding> renderer,
                            RenderOptions renderOptions) {
  const auto total = static_cast<std::int64_t>(list.size());
  std::int64_t succeeded = 0;
  std::int64_t failed = 0;
  auto finishRun = [&] {
    {
      // The state is cleared before the closing event goes out, so a consumer reacting to
      // BatchCompleted does not still see this run as active.
      std::lock_guard lock(mutex_);
      currentVideo_.reset();
      isProcessing_ = false;
    }
    stream.yield(batch::BatchCompleted{succeeded, failed});
    stream.finish();
    pipelineLog().info("Batch completed: %ld succeeded, %ld failed", static_cast<long>(succeeded),
                       static_cast<long>(failed));
  };

  for (std::int64_t i = 0; i < total; ++i) {
    const LibraryVideo& video = list[static_cast<std::size_t>(i)];
    {
      std::lock_guard lock(mutex_);
      // Tested under the same lock that sets currentVideo_, so cancel() is either noticed here or
      // finds this video to stop. Videos not reached count as neither succeeded nor failed:
      // stopping at video 3/5 reports two results in total.
      if (isCancelled_) {
        pipelineLog().info("Batch cancelled, stopping at video %ld/%ld", static_cast<long>(i + 1), static_cast<long>(total));
        break;
      }
      currentVideo_ = video;
    }
    stream.yield(batch::VideoStarted{video, i, total});
    pipelineLog().info("Batch: starting video %ld/%ld: %s", static_cast<long>(i + 1), static_cast<long>(total),
                       video.title);

    bool videoFailed = false;
    try {
      auto events = orchestrator_->process(video, options, renderOptions, renderer);
      while (auto event = events.next()) {
        stream.yield(batch::VideoProgress{*event});
        // A failure arrives as an event, so it is only remembered here and the loop goes on until
        // the pipeline's stream ends, forwarding what follows.
        if (isFailed(*event)) videoFailed = true;
      }
    } catch (const CancellationError&) {
      // Only the batch queue's own shutdown cancels this task: end the run as cancelled.
      finishRun();
      return;
    }

    if (videoFailed) {
      ++failed;
      stream.yield(batch::VideoFailed{video, std::make_exception_ptr(PipelineError::batchVideoFailed(video.id))});
      pipelineLog().error("Batch: video %ld/%ld failed", static_cast<long>(i + 1), static_cast<long>(total));
    } else {
      ++succeeded;
      stream.yield(batch::VideoCompleted{video});
      pipelineLog().info("Batch: video %ld/%ld completed", static_cast<long>(i + 1), static_cast<long>(total));
    }
  }
  finishRun();
}

void BatchOrchestrator::cancel() {
  std::optional<LibraryVideo> current;
  {
    std::lock_guard lock(mutex_);
    isCancelled_ = true;
    // Empties what waits for a later process(); the list already handed to run() is stopped by the
    // flag instead.
    queue_.clear();
    current = currentVideo_;
  }
  if (current) {
    // The pipeline's cancel runs on its own task so that this call does not wait for it. Tracking
    // it lets waitForIdle() and the destructor wait for it.
    track(platform::spawnDetached([orchestrator = orchestrator_, id = current->id] { orchestrator->cancel(id); }));
  }
  pipelineLog().info("Batch cancel requested");
}

}  // namespace kelvara
