/*
 * Runs BatchOrchestrator against a fake pipeline that replays prepared events for each video, so
 * no media is processed. A test queues videos, starts a run, collects the batch stream and
 * compares a short text trace of it with the expected order. The fake can also hold a video open
 * until it is cancelled, which lets a test act while a run is in progress. The end of the stream
 * and the end of the run are separate moments, so tests call waitForIdle before checking idle
 * state or closing log lines.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>

#include "PipelineKit/Orchestration/BatchOrchestrator.h"
#include "PipelineKit/PipelineError.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

// A pipeline that plays a script per video. A video marked `blockUntilCancelled` emits its
// script, then waits until cancel() names it and ends with `paused`, as the real one does.
class ScriptedPipeline : public PipelineOrchestrating {
 public:
  // Both containers are read in process without the lock, so fill them before starting a batch. A
  // video without a script gets an empty one and finishes at once.
  std::map<VideoID, std::vector<PipelineProgress>> scripts;
  std::set<VideoID> blockUntilCancelled;

  platform::AsyncStream<PipelineProgress> process(const LibraryVideo& video, const ProcessingOptions& options,
                                                  const RenderOptions&, std::shared_ptr<RenderProviding>) override {
    {
      // The start is recorded before any event is yielded, and the notify below wakes a test
      // blocked in waitUntilProcessing.
      std::lock_guard lock(mutex_);
      processed_.push_back(video.id);
      lastOptions_ = options;
    }
    cv_.notify_all();
    platform::AsyncStream<PipelineProgress> stream;
    // Events are yielded before the caller holds the stream, so this relies on the stream
    // buffering them until they are read.
    for (const auto& e : scripts[video.id]) stream.yield(e);
    if (!blockUntilCancelled.contains(video.id)) {
      stream.finish();
      return stream;
    }
    // The task captures a copy of the stream and finishes it later, so copies must share one
    // channel. It also uses this object, which has to outlive the task.
    runs_.push_back(platform::spawnDetached([this, stream, id = video.id] {
      std::unique_lock lock(mutex_);
      // The predicate looks at the recorded list, not just the wake-up, so a cancel that arrives
      // before the wait begins is not lost.
      cv_.wait(lock, [&] { return std::find(cancelled_.begin(), cancelled_.end(), id) != cancelled_.end(); });
      stream.yield(progress::Paused{});
      stream.finish();
    }));
    return stream;
  }

  platform::AsyncStream<PipelineProgress> resume(const PipelineJob&, const LibraryVideo&, const ProcessingOptions&,
                                                 const RenderOptions&) override {
    platform::AsyncStream<PipelineProgress> stream;
    stream.finish();
    return stream;
  }
  void pause(const VideoID&) override {}
  void setRenderer(std::shared_ptr<RenderProviding>) override {}

  // Records the ID and wakes the waiting tasks. Each task checks for its own ID, so cancelling one
  // video leaves another blocked.
  void cancel(const VideoID& videoId) override {
    {
      std::lock_guard lock(mutex_);
      cancelled_.push_back(videoId);
    }
    cv_.notify_all();
  }

  // Returns at once if the video has already started. There is no timeout, so a video that never
  // starts hangs the test.
  void waitUntilProcessing(const VideoID& id) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return std::find(processed_.begin(), processed_.end(), id) != processed_.end(); });
  }
  std::vector<VideoID> processed() {
    std::lock_guard lock(mutex_);
    return processed_;
  }
  std::vector<VideoID> cancelled() {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<VideoID> processed_;
  std::vector<VideoID> cancelled_;
  std::optional<ProcessingOptions> lastOptions_;
  // Declared last so that it is destroyed first, before the mutex and condition variable its tasks
  // use.
  std::vector<platform::Task<void>> runs_;
};

// The path is made up and no file is created, which is enough because the scripted pipeline never
// opens it.
LibraryVideo makeVideo(const std::string& title) {
  LibraryVideo v;
  v.id = VideoID::random();
  v.title = title;
  v.filePath = "/videos/" + title + ".mp4";
  return v;
}

const ProcessingOptions kOptions{ContentLanguage::english, true, PipelineConfig()};

// A compact trace of a batch stream: "start:1/3", "progress", "failed-event", "done:a", ...
std::vector<std::string> trace(const std::vector<BatchProgress>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (auto* s = std::get_if<batch::VideoStarted>(&e)) {
      out.push_back("start:" + s->video.title + ":" + std::to_string(s->index) + "/" + std::to_string(s->total));
    } else if (auto* p = std::get_if<batch::VideoProgress>(&e)) {
      // Failure is tested first, then paused. Every other pipeline event, Completed and CloudError
      // included, collapses to "progress".
      out.push_back(isFailed(p->event) ? "failed-event" : std::holds_alternative<progress::Paused>(p->event) ? "paused" : "progress");
    } else if (auto* c = std::get_if<batch::VideoCompleted>(&e)) {
      out.push_back("completed:" + c->video.title);
    } else if (auto* f = std::get_if<batch::VideoFailed>(&e)) {
      out.push_back("failed:" + f->video.title);
    } else if (auto* b = std::get_if<batch::BatchCompleted>(&e)) {
      out.push_back("batch:" + std::to_string(b->succeeded) + "/" + std::to_string(b->failed));
    }
  }
  return out;
}

TEST(BatchOrchestrator, EmptyQueueYieldsOnlyBatchCompleted) {
  auto pipeline = std::make_shared<ScriptedPipeline>();
  BatchOrchestrator batchQueue(pipeline);
  const auto events = batchQueue.process(kOptions, nullptr, RenderOptions{}).collect();
  EXPECT_EQ(trace(events), std::vector<std::string>{"batch:0/0"});
  // A collected stream does not yet mean the run has wound down, so wait before reading the
  // running state.
  batchQueue.waitForIdle();
  EXPECT_FALSE(batchQueue.isRunning());
  EXPECT_FALSE(batchQueue.activeVideo());
}

// Three scripts cover success, failure and pause, giving a final count of 2/1. Indexes in events
// start at zero while the log counts from one, so b is "start:b:1/3" in the trace and "video 2/3"
// in the log.
TEST(BatchOrchestrator, AFailedVideoIsReportedAndTheRunGoesOn) {
  auto pipeline = std::make_shared<ScriptedPipeline>();
  const auto a = makeVideo("a"), b = makeVideo("b"), c = makeVideo("c");
  pipeline->scripts[a.id] = {progress::PassStarted{PassType::ingest, "Warming up…"}, progress::Completed{JobID::random()}};
  // A failed event followed by later events still marks the video failed.
  pipeline->scripts[b.id] = {failedEvent(PipelineError::noSpeechDetected()), progress::CloudError{"late"}};
  pipeline->scripts[c.id] = {progress::Paused{}};  // paused counts as completed

  platform::LogCapture log;
  BatchOrchestrator batchQueue(pipeline);
  batchQueue.enqueue({a, b, c});
  EXPECT_EQ(batchQueue.queuedCount(), 3);
  const auto events = batchQueue.process(kOptions, nullptr, RenderOptions{}).collect();
  EXPECT_EQ(trace(events), (std::vector<std::string>{"start:a:0/3", "progress", "progress", "completed:a", "start:b:1/3",
                                                     "failed-event", "progress", "failed:b", "start:c:2/3", "paused",
                                                     "completed:c", "batch:2/1"}));
  // Entry 7 is "failed:b" in the trace above. Its error is an exception pointer, so it has to be
  // rethrown to inspect the kind and the video ID.
  const auto& failed = std::get<batch::VideoFailed>(events[7]);
  try {
    std::rethrow_exception(failed.error);
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.kind(), PipelineError::Kind::batchVideoFailed);
    EXPECT_EQ(e.videoId(), b.id);
  }
  EXPECT_EQ(batchQueue.queuedCount(), 0);
  batchQueue.waitForIdle();  // the closing log line follows the end of the stream
  EXPECT_TRUE(log.contains("Enqueued 3 videos, queue size: 3"));
  EXPECT_TRUE(log.contains("Batch: starting video 1/3: a"));
  EXPECT_TRUE(log.contains("Batch: video 2/3 failed"));
  EXPECT_TRUE(log.contains("Batch completed: 2 succeeded, 1 failed"));
}

TEST(BatchOrchestrator, CancelStopsAtTheNextVideoBoundary) {
  auto pipeline = std::make_shared<ScriptedPipeline>();
  const auto a = makeVideo("a"), b = makeVideo("b"), c = makeVideo("c"), later = makeVideo("later");
  // Holds a open, so the enqueue and cancel below are certain to happen in the middle of the run.
  pipeline->blockUntilCancelled.insert(a.id);

  platform::LogCapture log;
  BatchOrchestrator batchQueue(pipeline);
  batchQueue.enqueue({a, b, c});
  auto stream = batchQueue.process(kOptions, nullptr, RenderOptions{});
  // Without this wait the cancel could arrive before any video is active, and activeVideo could
  // still be empty when dereferenced.
  pipeline->waitUntilProcessing(a.id);
  EXPECT_TRUE(batchQueue.isRunning());
  EXPECT_EQ(batchQueue.activeVideo()->id, a.id);
  batchQueue.enqueue({later});  // waits for a later run; the cancel drops it
  // Starting the run already took a, b and c off the queue, so the count is 1 and the running
  // total stays at 3.
  EXPECT_EQ(batchQueue.queuedCount(), 1);
  batchQueue.cancel();
  EXPECT_EQ(batchQueue.queuedCount(), 0);

  // The cancelled video ends as paused, which counts as completed, and the batch still closes with
  // its summary of 1/0. Neither b nor c gets a start event.
  EXPECT_EQ(trace(stream.collect()), (std::vector<std::string>{"start:a:0/3", "paused", "completed:a", "batch:1/0"}));
  batchQueue.waitForIdle();
  EXPECT_EQ(pipeline->processed(), std::vector<VideoID>{a.id});
  EXPECT_EQ(pipeline->cancelled(), std::vector<VideoID>{a.id});
  EXPECT_TRUE(log.contains("Batch cancelled, stopping at video 2/3"));
  EXPECT_TRUE(log.contains("Batch cancel requested"));
  EXPECT_FALSE(batchQueue.isRunning());
}

TEST(BatchOrchestrator, CancelWhileIdleOnlyEmptiesTheQueue) {
  auto pipeline = std::make_shared<ScriptedPipeline>();
  BatchOrchestrator batchQueue(pipeline);
  batchQueue.enqueue({makeVideo("dropped")});
  batchQueue.cancel();
  EXPECT_EQ(batchQueue.queuedCount(), 0);
  // An idle cancel must not linger and stop the next run. The new video starts as 0/1, which also
  // shows that the dropped one is no longer counted, and no cancel reaches the pipeline.
  const auto next = makeVideo("next");
  batchQueue.enqueue({next});
  EXPECT_EQ(trace(batchQueue.process(kOptions, nullptr, RenderOptions{}).collect()),
            (std::vector<std::string>{"start:next:0/1", "completed:next", "batch:1/0"}));
  EXPECT_TRUE(pipeline->cancelled().empty());
}

TEST(BatchOrchestrator, TheCallersCancellationDoesNotStopTheRun) {
  auto pipeline = std::make_shared<ScriptedPipeline>();
  const auto a = makeVideo("a");
  BatchOrchestrator batchQueue(pipeline);
  batchQueue.enqueue({a});
  platform::AsyncStream<BatchProgress> stream;
  // The run is started inside a task that is then cancelled, to show that it does not inherit that
  // cancellation. The task assigns stream by reference, so wait must come before it is read.
  auto caller = platform::spawn([&] { stream = batchQueue.process(kOptions, nullptr, RenderOptions{}); });
  caller.cancel();
  caller.wait();
  EXPECT_EQ(trace(stream.collect()), (std::vector<std::string>{"start:a:0/1", "completed:a", "batch:1/0"}));
}

}  // namespace
}  // namespace kelvara
