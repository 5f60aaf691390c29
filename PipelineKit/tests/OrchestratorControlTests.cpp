// Stopping and overlapping runs: pause points, cancel, a second video while one runs, and a run
// for the video that is already running (process or resume). Each run is held at a chosen event
// on its own thread (OrchestratorRig.h), so the requests land inside a given pass. These tests
// run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/OrchestratorRig.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using testing::clipStarting;
using testing::OrchestratorRig;
using testing::outline;
using testing::startedAt;
using Strings = std::vector<std::string>;
using Slot = PipelineOrchestrator::Slot;

class OrchestratorControl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing::fixturesDir() / "slide.mp4")) GTEST_SKIP() << "fixture missing: slide.mp4 (run tests/fixtures/make-fixtures)";
  }
};

std::optional<PassType> nextPass(PassType p) {
  if (p == PassType::render) return std::nullopt;
  return static_cast<PassType>(static_cast<int>(p) + 1);
}

// A pause asked for while pass P runs stops the run after P, once the job is recorded as
// running the next pass and before that pass starts. Once rendering has begun a pause has no
// effect.
TEST_F(OrchestratorControl, APauseTakesEffectAtTheNextPausePoint) {
  OrchestratorRig rig;
  for (PassType pass : {PassType::ingest, PassType::transcribe, PassType::discover, PassType::evaluate, PassType::cloudEnhance}) {
    const LibraryVideo video = rig.addVideo();
    const auto hold = rig.holds.at(startedAt(pass), /*releaseOnCancel=*/false);
    auto stream = rig.process(video);
    rig.holds.waitReached(hold);
    platform::LogCapture log;
    rig.orchestrator->pause(video.id);
    rig.orchestrator->pause(video.id);  // twice is once
    EXPECT_EQ(rig.orchestrator->slot().pausingVideoId, video.id);
    rig.holds.release(hold);
    const auto events = outline(stream.collect());
    const PassType next = *nextPass(pass);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(Strings(events.end() - 2, events.end()), (Strings{"completed:" + std::string(toRaw(pass)), "paused"})) << toRaw(pass);
    EXPECT_EQ(std::count(events.begin(), events.end(), "started:" + std::string(toRaw(next))), 0) << toRaw(pass);
    const PipelineJob job = rig.onlyJob(video);
    EXPECT_EQ(job.status, JobStatus::paused) << toRaw(pass);
    EXPECT_EQ(job.currentPass, next) << toRaw(pass);
    EXPECT_EQ(rig.orchestrator->slot(), Slot{});
    EXPECT_TRUE(log.contains("Pause requested for " + video.id.uuidString()));
  }

  // After the Render step's pause point: the run renders every clip and completes.
  const LibraryVideo video = rig.addVideo();
  const auto hold = rig.holds.at(startedAt(PassType::render), false);
  auto stream = rig.process(video);
  rig.holds.waitReached(hold);
  rig.orchestrator->pause(video.id);
  rig.holds.release(hold);
  EXPECT_EQ(outline(stream.collect()).back(), "done");
  rig.orchestrator->waitForIdle();
  EXPECT_EQ(rig.orchestrator->slot(), Slot{});
  platform::LogCapture log;
  rig.orchestrator->pause(video.id);  // no run: nothing happens, nothing is logged
  EXPECT_EQ(rig.orchestrator->slot(), Slot{});
  EXPECT_FALSE(log.contains("Pause requested"));
}

// A pause asked for before the run's job exists takes effect at the first pause point: the job
// is created, recorded as running ingest, and paused before Ingest does anything.
TEST_F(OrchestratorControl, APauseBeforeTheJobExistsStopsBeforeIngest) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  std::latch entered(1);
  std::latch release(1);
  // Holding the database queue keeps the run before its first job-store call.
  std::thread blocker([&] {
    rig.database->write([&](platform::Database&) {
      entered.count_down();
      release.wait();
    });
  });
  entered.wait();
  auto stream = rig.process(video);
  rig.orchestrator->pause(video.id);
  EXPECT_EQ(rig.orchestrator->slot(), (Slot{video.id, std::nullopt, video.id}));
  release.count_down();
  blocker.join();
  EXPECT_EQ(outline(stream.collect()), Strings{"paused"});
  const PipelineJob job = rig.onlyJob(video);
  EXPECT_EQ(job.status, JobStatus::paused);
  EXPECT_EQ(job.currentPass, PassType::ingest);
  EXPECT_FALSE(rig.artifacts.exists("pass1_metadata.json", video.id));
}

// cancel: nothing for a video that is not running; for the running one it returns only after
// the run has ended paused. A cancel inside the Render pass stops before the next clip, and a
// resume renders only the clips that were not recorded.
TEST_F(OrchestratorControl, CancelStopsTheRunAndWaitsForIt) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  const LibraryVideo idle = rig.addVideo();
  const auto hold = rig.holds.at(clipStarting(1));
  auto stream = rig.process(video);
  rig.holds.waitReached(hold);

  platform::LogCapture log;
  rig.orchestrator->cancel(idle.id);
  EXPECT_FALSE(log.contains("Cancel requested"));
  EXPECT_EQ(rig.orchestrator->slot().activeVideoId, video.id);

  rig.orchestrator->cancel(video.id);
  EXPECT_TRUE(stream.isFinished());
  const auto all = stream.collect();
  EXPECT_EQ(testing::terminalCount(all), 1);
  EXPECT_EQ(outline(all).back(), "paused");
  PipelineJob job = rig.onlyJob(video);
  EXPECT_EQ(job.status, JobStatus::paused);
  EXPECT_EQ(job.currentPass, PassType::render);
  const auto recorded = job.completedClipIds.size();
  EXPECT_GE(recorded, 1u);
  EXPECT_LT(recorded, 3u);
  EXPECT_EQ(rig.orchestrator->slot(), Slot{});
  // The run's own line comes before the cancel's.
  const auto entries = log.entries();
  const auto at = [&](const std::string& text) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.message.find(text) != std::string::npos; });
  };
  ASSERT_NE(at("Cancel requested for " + video.id.uuidString()), entries.end());
  EXPECT_LT(at("Pipeline cancelled/paused"), at("Cancel requested for "));

  // Resume: the clips recorded are left out; the indices of clipProcessing go on from them.
  const auto resumed = outline(rig.orchestrator->resume(job, video, rig.options(), RenderOptions{}).collect());
  EXPECT_EQ(resumed.back(), "done");
  const auto pending = static_cast<std::int64_t>(3 - recorded);
  EXPECT_EQ(std::count_if(resumed.begin(), resumed.end(), [](const std::string& e) { return e.rfind("rendered:", 0) == 0; }),
            pending);
  EXPECT_NE(std::find(resumed.begin(), resumed.end(), "clip:" + std::to_string(recorded) + "/3"), resumed.end());
  EXPECT_NE(std::find(resumed.begin(), resumed.end(), "rendered:0/" + std::to_string(pending) + ":ok"), resumed.end());
  job = rig.onlyJob(video);
  EXPECT_EQ(job.status, JobStatus::completed);
  EXPECT_EQ(job.completedClipIds.size(), 3u);
  // A clip recorded before the cancel is never rendered again (the interrupted one may be).
  for (const ClipID& done : std::vector<ClipID>(job.completedClipIds.begin(), job.completedClipIds.begin() + static_cast<std::ptrdiff_t>(recorded))) {
    auto lock = rig.renderer->lock();
    EXPECT_EQ(std::count_if(rig.renderer->clipCalls.begin(), rig.renderer->clipCalls.end(),
                            [&](const auto& call) { return call.candidate.clipId == done; }),
              1);
  }
}

// A pause and then a cancel before the next pass: one `paused`, the job paused.
TEST_F(OrchestratorControl, APauseThenACancelEndOnce) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  const auto hold = rig.holds.at(startedAt(PassType::transcribe));
  auto stream = rig.process(video);
  rig.holds.waitReached(hold);
  rig.orchestrator->pause(video.id);
  rig.orchestrator->cancel(video.id);
  const auto events = stream.collect();
  EXPECT_EQ(testing::terminalCount(events), 1);
  EXPECT_EQ(outline(events).back(), "paused");
  EXPECT_EQ(rig.onlyJob(video).status, JobStatus::paused);
}

// A second process for the video that is running: the running task is cancelled and the new
// run waits for it to end, holding the orchestrator all along (another video stays refused);
// it then meets the paused job and is refused. Afterwards the orchestrator is free.
TEST_F(OrchestratorControl, ASecondRunOfTheRunningVideoWaitsForTheFirst) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  const LibraryVideo other = rig.addVideo();
  const auto hold = rig.holds.at(startedAt(PassType::transcribe), /*releaseOnCancel=*/false);
  auto first = rig.process(video);
  rig.holds.waitReached(hold);

  auto second = rig.process(video);
  rig.holds.waitCancelled(hold);
  EXPECT_EQ(rig.orchestrator->slot(), (Slot{video.id, std::nullopt, std::nullopt}));
  const auto busy = testing::failure<PipelineError>(rig.process(other).collect());
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->kind(), PipelineError::Kind::busy);
  EXPECT_EQ(busy->videoId(), video.id);

  rig.holds.release(hold);
  const auto firstEvents = first.collect();
  EXPECT_EQ(outline(firstEvents).back(), "paused");
  EXPECT_EQ(testing::terminalCount(firstEvents), 1);
  const auto secondEvents = second.collect();
  ASSERT_EQ(secondEvents.size(), 1u);
  EXPECT_EQ(testing::failure<PipelineError>(secondEvents)->kind(), PipelineError::Kind::jobAlreadyExists);
  EXPECT_EQ(rig.onlyJob(video).status, JobStatus::paused);
  EXPECT_EQ(rig.orchestrator->slot(), Slot{});
  EXPECT_EQ(outline(rig.process(other).collect()).back(), "done");
}

// resume of the job that is running: the old run ends paused, then the resume continues the
// same job to the end; the old run's late ending leaves the resume's slot alone.
TEST_F(OrchestratorControl, ResumeWhileRunningContinuesTheSameJob) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  const auto hold = rig.holds.at(startedAt(PassType::discover), false);
  auto first = rig.process(video);
  rig.holds.waitReached(hold);
  const PipelineJob job = rig.onlyJob(video);

  const auto renderHold = rig.holds.at(startedAt(PassType::render), false);
  auto second = rig.orchestrator->resume(job, video, rig.options(), RenderOptions{});
  rig.holds.waitCancelled(hold);
  rig.holds.release(hold);
  EXPECT_EQ(outline(first.collect()).back(), "paused");
  rig.holds.waitReached(renderHold);
  EXPECT_EQ(rig.orchestrator->slot(), (Slot{video.id, job.id, std::nullopt}));
  EXPECT_EQ(rig.jobRow(job.id).status, "running");
  rig.holds.release(renderHold);
  const auto events = second.collect();
  EXPECT_EQ(testing::terminalCount(events), 1);
  EXPECT_EQ(outline(events).back(), "done");
  EXPECT_EQ(rig.onlyJob(video).status, JobStatus::completed);
  EXPECT_EQ(rig.onlyJob(video).completedClipIds.size(), 3u);
}

// A cancel whose wait outlasts its run: a newer run of the same video admitted meanwhile keeps
// the orchestrator (the cancel's clean-up compares the run it stopped, not the video).
TEST_F(OrchestratorControl, ACancelNeverClearsANewerRun) {
  OrchestratorRig rig;
  const LibraryVideo video = rig.addVideo();
  const LibraryVideo other = rig.addVideo();
  const auto hold = rig.holds.at(startedAt(PassType::transcribe), /*releaseOnCancel=*/false);
  auto first = rig.process(video);
  rig.holds.waitReached(hold);
  const PipelineJob job = rig.onlyJob(video);

  std::thread canceller([&] { rig.orchestrator->cancel(video.id); });
  rig.holds.waitCancelled(hold);  // the cancel has taken the first run and waits for it
  const auto renderHold = rig.holds.at(startedAt(PassType::render), false);
  auto second = rig.orchestrator->resume(job, video, rig.options(), RenderOptions{});
  rig.holds.release(hold);
  canceller.join();
  EXPECT_EQ(outline(first.collect()).back(), "paused");

  rig.holds.waitReached(renderHold);
  EXPECT_EQ(rig.orchestrator->slot(), (Slot{video.id, job.id, std::nullopt}));
  EXPECT_EQ(testing::failure<PipelineError>(rig.process(other).collect())->kind(), PipelineError::Kind::busy);
  rig.holds.release(renderHold);
  EXPECT_EQ(outline(second.collect()).back(), "done");
  EXPECT_EQ(rig.orchestrator->slot(), Slot{});
}

// Streams of runs that overlap each end after exactly one terminal event, and the destructor
// stops a run that is still going.
TEST_F(OrchestratorControl, TheDestructorStopsARunningRun) {
  auto rig = std::make_unique<OrchestratorRig>();
  const LibraryVideo video = rig->addVideo();
  const auto hold = rig->holds.at(startedAt(PassType::evaluate));
  auto stream = rig->process(video);
  rig->holds.waitReached(hold);
  rig->orchestrator.reset();
  const auto events = stream.collect();
  EXPECT_EQ(testing::terminalCount(events), 1);
  EXPECT_EQ(outline(events).back(), "paused");
  EXPECT_EQ(rig->onlyJob(video).status, JobStatus::paused);
}

}  // namespace
}  // namespace kelvara
