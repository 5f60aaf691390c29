// The Render pass over a real source video, with a renderer of test code that writes real small
// MP4, M4A and JPEG files (SmallClipRenderer), and hooks for the failures and interruptions a
// real engine cannot be steered into.

#include <gtest/gtest.h>

#include <cmath>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "PipelineKit/Passes/RenderPass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/JobStore.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Date.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "PipelineKit/tests/SmallClipRenderer.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Graphics/ImageFiles.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "tests/support/Subprocess.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using FileName = ArtifactStore::FileName;
using testing::SmallClipRenderer;

EvaluatePass::EvaluatedCandidate clip(double start, double end, std::vector<Tagline> taglines = {},
                                      std::optional<ColdOpen> coldOpen = std::nullopt) {
  EvaluatePass::EvaluatedCandidate c;
  c.clipId = ClipID::random().uuidString();
  c.startSeconds = start;
  c.endSeconds = end;
  c.taglines = std::move(taglines);
  c.coldOpen = std::move(coldOpen);
  c.qualityScore = 3;
  return c;
}

ClipID idOf(const EvaluatePass::EvaluatedCandidate& c) { return *ClipID::parse(c.clipId); }

RenderOptions lookOfTheRun() {
  RenderOptions o;
  o.captionStyle = CaptionStylePreset::karaokePerWord;
  o.taglineCardStyle = TaglineCardStylePreset::stickerBouncy;
  o.watermarkText = "@kelvara";
  o.accentPalette = AccentPalette::coral();
  o.coldOpenEnabled = true;
  o.captionFontScale = 1.2;
  o.taglineFontScale = 0.8;
  return o;
}

// Entries of the folder that are temporary or partial files.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    if (name.find(".tmp") != std::string::npos || name.ends_with(".partial")) out.push_back(name);
  }
  return out;
}

class RenderPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = testing::fixturesDir() / "talking-head.mp4";
    if (!fs::exists(source)) GTEST_SKIP() << "fixture missing: " << source << " (run tests/fixtures/make-fixtures)";
    video = testing::videoAt(source);
    folder = store.directory(video.id);
    fs::create_directories(folder);
  }

  std::vector<RenderResult> run(const std::vector<EvaluatePass::EvaluatedCandidate>& candidates,
                                const std::set<ClipID>& completed = {}, const RenderPass::CaptionCues& captions = {}) {
    return RenderPass::run(
        video, candidates, captions, ContentLanguage::english, renderer, store, options, completed,
        [&](std::int64_t index, std::int64_t total) { starts.emplace_back(index, total); },
        [&](const RenderResult& r) {
          if (onRendered) onRendered(r);
          rendered.push_back(r);
        });
  }

  ArtifactStore store{testing::makeTempDir("artifacts")};
  fs::path source;
  LibraryVideo video;
  fs::path folder;
  SmallClipRenderer renderer;
  RenderOptions options = lookOfTheRun();
  std::vector<std::pair<std::int64_t, std::int64_t>> starts;
  std::vector<RenderResult> rendered;
  std::function<void(const RenderResult&)> onRendered;
};

TEST_F(RenderPassTest, RendersEveryClipIntoPlaceWithItsStillAndRecordsTheLookOfTheRun) {
  const std::vector<Tagline> taglines{{"First hook", false}, {"Second hook", true}};
  const ColdOpen coldOpen{"a quote", 5.0, 7.5};
  const auto candidates = std::vector{clip(1, 3, taglines, coldOpen), clip(4, 6.5), clip(8, 10)};
  store.writeJson(platform::Json::object(), FileName::cropTrack(idOf(candidates[0])), video.id);
  const std::vector<TranscriptSegment> cues{testing::segment(4.1, 5.2, "hello there")};
  renderer.verdict = FramingIssue::multiPerson;

  platform::LogCapture log;
  const auto results = run(candidates, {}, {{idOf(candidates[1]), cues}});

  ASSERT_EQ(results.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ClipID id = idOf(candidates[i]);
    EXPECT_EQ(results[i], RenderResult::rendered(id, folder / FileName::render(id), folder / FileName::vstill(id),
                                                 FramingIssue::multiPerson));
    const auto info = platform::probeAsset(folder / FileName::render(id));
    ASSERT_EQ(info.videoTracks.size(), 1u);
    EXPECT_NEAR(info.durationSeconds, candidates[i].endSeconds - candidates[i].startSeconds, 0.15);
    EXPECT_EQ(platform::graphics::readJpeg(folder / FileName::vstill(id)).width(), 54);
  }
  EXPECT_EQ(rendered, results);
  EXPECT_EQ(starts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_TRUE(leftovers(folder).empty());

  // The sound is normalised once, under its temporary name, and handed to every clip.
  ASSERT_EQ(renderer.normalizeCalls, (std::vector<fs::path>{folder / RenderPass::temporaryNormalizedAudio}));
  const auto audio = platform::probeAsset(folder / FileName::normalizedAudio);
  ASSERT_EQ(audio.audioTracks.size(), 1u);
  EXPECT_EQ(audio.audioTracks[0].sampleRate, 48000);

  ASSERT_EQ(renderer.clipCalls.size(), 3u);
  const auto& first = renderer.clipCalls[0];
  EXPECT_EQ(first.source, source);
  EXPECT_EQ(first.candidate, (RenderCandidate{idOf(candidates[0]), 1, 3, taglines, coldOpen, {}, ContentLanguage::english}));
  EXPECT_EQ(first.cropTrack, folder / FileName::cropTrack(idOf(candidates[0])));
  EXPECT_EQ(first.options, options);
  EXPECT_EQ(first.output, folder / RenderPass::temporaryRender(idOf(candidates[0])));
  EXPECT_EQ(renderer.clipCalls[1].candidate.captionSegments, cues);
  EXPECT_EQ(renderer.clipCalls[1].cropTrack, std::nullopt);
  for (const auto& call : renderer.clipCalls) EXPECT_EQ(call.normalizedAudio, folder / FileName::normalizedAudio);
  ASSERT_EQ(renderer.stillCalls.size(), 3u);
  EXPECT_EQ(renderer.stillCalls[0].cropTrack, first.cropTrack);
  EXPECT_EQ(renderer.stillCalls[1].output, folder / RenderPass::temporaryStill(idOf(candidates[1])));
  EXPECT_EQ(renderer.stillCalls[2].clipStart, 8);
  EXPECT_EQ(renderer.stillCalls[2].clipEnd, 10);

  const auto settings = store.readVersioned<RenderSettings>(FileName::renderSettings, video.id, 4);
  EXPECT_EQ(settings.captionStyle, CaptionStylePreset::karaokePerWord);
  EXPECT_EQ(settings.taglineCardStyle, TaglineCardStylePreset::stickerBouncy);
  EXPECT_TRUE(settings.coldOpenEnabled);
  EXPECT_EQ(settings.watermarkText, "@kelvara");
  EXPECT_EQ(settings.accentPalette, AccentPalette::coral());
  EXPECT_EQ(settings.captionFontScale, 1.2);
  EXPECT_EQ(settings.taglineCardFontScale, 0.8);
  EXPECT_FALSE(store.readJson(FileName::renderSettings, video.id).contains("outputWidth"));

  EXPECT_TRUE(log.contains("Pass 6 [Render] starting for video " + video.id.uuidString() + ": 3 candidates"));
  EXPECT_TRUE(log.contains("Rendering clip 2/3: 4.0s-6.5s"));
  EXPECT_TRUE(log.contains("Clip 3/3 rendered successfully"));
  EXPECT_TRUE(log.contains("Pass 6 [Render] completed: 3 succeeded, 0 failed"));
}

// A look without captions burns none in, whatever cues the caption pass made, and records it, so
// a later re-render of a clip keeps it bare.
TEST_F(RenderPassTest, ALookWithoutCaptionsRendersNoneAndRecordsIt) {
  options.captionsEnabled = false;
  const auto candidates = std::vector{clip(1, 3)};
  const std::vector<TranscriptSegment> cues{testing::segment(1.1, 2.2, "hello there")};
  const auto results = run(candidates, {}, {{idOf(candidates[0]), cues}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].success);
  ASSERT_EQ(renderer.clipCalls.size(), 1u);
  EXPECT_TRUE(renderer.clipCalls[0].candidate.captionSegments.empty());
  EXPECT_FALSE(store.readVersioned<RenderSettings>(FileName::renderSettings, video.id, 4).captionsEnabled);
}

// A second render of the same clips reuses the normalised sound and replaces each clip's file
// and still in one rename: what another reader held open stays readable, the name shows the new
// file.
TEST_F(RenderPassTest, ARenderAgainReusesTheSoundAndReplacesTheFilesInOneStep) {
  const auto candidates = std::vector{clip(1, 3), clip(4, 5)};
  ASSERT_EQ(run(candidates).size(), 2u);
  struct stat before {};
  ASSERT_EQ(::stat((folder / FileName::render(idOf(candidates[0]))).c_str(), &before), 0);
  const auto audioBytes = platform::files::readFile(folder / FileName::normalizedAudio);

  renderer.normalizeCalls.clear();
  const auto again = run(candidates);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(again[0].success && again[1].success);
  EXPECT_TRUE(renderer.normalizeCalls.empty());
  EXPECT_EQ(platform::files::readFile(folder / FileName::normalizedAudio), audioBytes);
  struct stat after {};
  ASSERT_EQ(::stat((folder / FileName::render(idOf(candidates[0]))).c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_TRUE(leftovers(folder).empty());
}

TEST_F(RenderPassTest, AResumedRunSkipsTheRenderedClipsAndContinuesTheirNumbering) {
  const auto candidates = std::vector{clip(1, 2), clip(2, 3), clip(3, 4), clip(4, 5), clip(5, 6)};
  platform::LogCapture log;
  const auto results = run(candidates, {idOf(candidates[0]), idOf(candidates[2]), idOf(candidates[3])});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].clipId, idOf(candidates[1]));
  EXPECT_EQ(results[1].clipId, idOf(candidates[4]));
  EXPECT_EQ(starts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 5}, {4, 5}}));
  EXPECT_TRUE(log.contains("Rendering clip 1/2: 2.0s-3.0s"));
  EXPECT_TRUE(log.contains("Rendering clip 2/2: 5.0s-6.0s"));

  // Everything rendered already: nothing renders, but the run's look is still recorded.
  store.remove(FileName::renderSettings, video.id);
  std::set<ClipID> all;
  for (const auto& c : candidates) all.insert(idOf(c));
  renderer.clipCalls.clear();
  EXPECT_TRUE(run(candidates, all).empty());
  EXPECT_TRUE(renderer.clipCalls.empty());
  EXPECT_TRUE(store.exists(FileName::renderSettings, video.id));
  EXPECT_TRUE(log.contains("Pass 6 skipped: all candidates already rendered"));
}

TEST_F(RenderPassTest, NoCandidatesRenderNothingAndLeaveTheRecordedLookAlone) {
  store.write(RenderOptions{}.settings(), FileName::renderSettings, video.id);
  const auto before = platform::files::readFile(store.url(FileName::renderSettings, video.id));
  platform::LogCapture log;
  EXPECT_TRUE(run({}).empty());
  EXPECT_EQ(platform::files::readFile(store.url(FileName::renderSettings, video.id)), before);
  EXPECT_TRUE(renderer.normalizeCalls.empty());
  EXPECT_TRUE(log.contains("Pass 6 skipped: no candidates to render"));
}

// A clip that fails does not stop the others: its result carries the error's text, it is not
// reported as rendered, and the log names the error's domain and code.
TEST_F(RenderPassTest, AFailedClipGetsAFailedResultAndTheNextClipFollows) {
  const auto candidates = std::vector{clip(1, 2), clip(2, 3), clip(3, 4)};
  renderer.beforeRender = [&](const RenderCandidate& c, const fs::path&) {
    if (c.clipId == idOf(candidates[1])) throw PipelineError::corruptedData("encoder fell over");
  };
  platform::LogCapture log;
  const auto results = run(candidates);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].success);
  EXPECT_EQ(results[1], RenderResult::failed(idOf(candidates[1]), PipelineError::corruptedData("encoder fell over").localizedDescription()));
  EXPECT_TRUE(results[2].success);
  EXPECT_EQ(rendered.size(), 2u);
  EXPECT_FALSE(fs::exists(folder / FileName::render(idOf(candidates[1]))));
  EXPECT_TRUE(log.contains("Clip 2/3 render failed: "));
  EXPECT_TRUE(log.contains("[domain=PipelineKit.PipelineError code=8] source=" + source.string()));
  EXPECT_TRUE(log.contains("Pass 6 [Render] completed: 2 succeeded, 1 failed"));
}

// A renderer that returned without a file, or left an empty one behind its error: no success,
// and nothing takes the clip's name.
TEST_F(RenderPassTest, AClipWithoutAFinishedFileFails) {
  const auto candidates = std::vector{clip(1, 2)};
  renderer.writesClips = false;
  auto results = run(candidates);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].error, "A file or folder Kelvara needs is missing. If it was moved or deleted, put it back, then try again.");

  renderer.beforeRender = [&](const RenderCandidate&, const fs::path& output) {
    std::ofstream(output).close();
    throw std::system_error(ENOSPC, std::generic_category(), "disk full");
  };
  results = run(candidates);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].error, "The disk is full: free some space, then resume.");
  EXPECT_FALSE(fs::exists(folder / FileName::render(idOf(candidates[0]))));
}

// A failed still keeps the clip rendered, without still or verdict, and takes the clip's earlier
// still away: it showed the previous render.
TEST_F(RenderPassTest, AFailedStillKeepsTheClipButRemovesTheEarlierStill) {
  const auto candidates = std::vector{clip(1, 2)};
  const ClipID id = idOf(candidates[0]);
  renderer.verdict = FramingIssue::letterboxed;
  ASSERT_TRUE(run(candidates).at(0).thumbnailPath);
  renderer.beforeStill = [](const fs::path& output) {
    std::ofstream(output) << "half a jpeg";
    throw std::runtime_error("still failed");
  };
  platform::LogCapture log;
  const auto results = run(candidates);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], RenderResult::rendered(id, folder / FileName::render(id), std::nullopt, std::nullopt));
  EXPECT_EQ(rendered.back(), results[0]);
  EXPECT_FALSE(fs::exists(folder / FileName::vstill(id)));
  EXPECT_TRUE(leftovers(folder).empty());
  EXPECT_TRUE(log.contains("Thumbnail generation failed for clip " + id.uuidString() + ": "));
}

// The database mark fails (the job row went away after the first clip, on a real SQLite
// database): the clip has one result, a failed one, since it was not recorded; the first clip
// stays recorded and the next clip still renders.
TEST_F(RenderPassTest, AClipWhoseDatabaseMarkFailsHasOneFailedResult) {
  auto queue = platform::DatabaseQueue::open(testing::makeTempDir("db") / "kelvara.sqlite");
  DatabaseManager::migrator().migrate(*queue);
  queue->write([&](platform::Database& db) { LibraryVideoRecord::make(video, Date::now()).insert(db); });
  JobStore jobs(queue);
  const auto job = jobs.createJob(video);
  const auto candidates = std::vector{clip(1, 2), clip(2, 3), clip(3, 4)};
  jobs.persistCandidates(candidates, video.id, CandidateSource::llmEnhanced);
  onRendered = [&](const RenderResult& r) {
    jobs.markClipRendered(job.id, r.clipId, r.videoPath, r.thumbnailPath, r.framingIssue);
    if (r.clipId == idOf(candidates[0])) {
      queue->write([&](platform::Database& db) { db.execute("DELETE FROM pipeline_jobs WHERE id = ?", {job.id.uuidString()}); });
    }
  };
  const auto results = run(candidates);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].success);
  EXPECT_EQ(results[1], RenderResult::failed(idOf(candidates[1]), PipelineError::jobNotFound(job.id).localizedDescription()));
  EXPECT_FALSE(results[2].success);
  const auto stages = queue->read([&](platform::Database& db) {
    std::map<std::string, std::string> out;
    for (const auto& row : CandidateRecord::fetchAll(db)) out[row.id] = row.stage;
    return out;
  });
  EXPECT_EQ(stages.at(candidates[0].clipId), "rendered");
  EXPECT_EQ(stages.at(candidates[1].clipId), "evaluated");
  EXPECT_TRUE(fs::exists(folder / FileName::render(idOf(candidates[1]))));  // in place, but not recorded
}

// A clip id that is not a UUID would give its files a new random name on every run and could
// never be recorded as rendered: the clip is refused, the others render.
TEST_F(RenderPassTest, AClipIdThatIsNotAUuidIsRefused) {
  auto candidates = std::vector{clip(1, 2), clip(2, 3)};
  candidates[0].clipId = "clip-one";
  platform::LogCapture log;
  const auto results = run(candidates);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0].success);
  EXPECT_EQ(results[0].clipId, ClipID::nil());  // it has no id, not a made-up one
  EXPECT_EQ(results[0].error, "The clip id \u201Cclip-one\u201D is not a UUID.");
  EXPECT_TRUE(results[1].success);
  EXPECT_EQ(renderer.clipCalls.size(), 1u);
  EXPECT_TRUE(log.contains("Clip 1/2 refused: its clip id clip-one is not a UUID"));
}

// A clip whose times no video has (from a damaged or hostile document) is refused before the
// renderer is asked, and its result and the log say which times; the others render.
TEST_F(RenderPassTest, AClipWhoseTimesNoVideoHasIsRefusedWithThem) {
  const double nan = std::nan("");
  const struct {
    double start, end;
    const char* reason;
  } cases[] = {{-1e308, 1e308, "The clip\u2019s times (-1e+308 s to 1e+308 s) are not a window of a video."},
               {3, 2, "The clip\u2019s times (3 s to 2 s) are not a window of a video."},
               {nan, 2, "The clip\u2019s times (nan s to 2 s) are not a window of a video."},
               {1, 1e17, "The clip\u2019s times (1 s to 1e+17 s) are not a window of a video."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    renderer.clipCalls.clear();
    auto candidates = std::vector{clip(1, 2), clip(2, 3)};
    candidates[0].startSeconds = c.start;
    candidates[0].endSeconds = c.end;
    platform::LogCapture log;
    const auto results = run(candidates);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], RenderResult::failed(idOf(candidates[0]), c.reason));
    EXPECT_TRUE(results[1].success);
    EXPECT_EQ(renderer.clipCalls.size(), 1u);
    EXPECT_TRUE(log.contains(std::string("Clip 1/2 refused: ") + c.reason));
  }
}

TEST_F(RenderPassTest, WithoutSoundToNormaliseEveryClipRendersWithoutIt) {
  KELVARA_REQUIRE_FIXTURE(silent, "no-audio.mp4");
  video = testing::videoAt(silent);
  folder = store.directory(video.id);
  const auto results = run({clip(0.5, 1.5), clip(1.5, 2.5)});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].success && results[1].success);
  EXPECT_EQ(renderer.normalizeCalls.size(), 1u);
  for (const auto& call : renderer.clipCalls) EXPECT_EQ(call.normalizedAudio, std::nullopt);
  EXPECT_FALSE(store.exists(FileName::normalizedAudio, video.id));
  EXPECT_TRUE(leftovers(folder).empty());
}

// Failures that end the whole pass, before any clip is rendered.
TEST_F(RenderPassTest, FailuresThatEndThePass) {
  {
    SCOPED_TRACE("the sound cannot be normalised");
    renderer.beforeNormalize = [](const fs::path& output) {
      std::ofstream(output) << "partial";
      throw std::runtime_error("reader failed");
    };
    EXPECT_THROW(run({clip(1, 2)}), std::runtime_error);
    EXPECT_TRUE(renderer.clipCalls.empty());
    EXPECT_FALSE(store.exists(FileName::normalizedAudio, video.id));
    EXPECT_TRUE(leftovers(folder).empty());
    renderer.beforeNormalize = nullptr;
  }
  {
    SCOPED_TRACE("the source file is gone");
    LibraryVideo gone = testing::videoAt(folder / "missing.mp4");
    gone.id = video.id;
    try {
      RenderPass::run(gone, {clip(1, 2)}, {}, ContentLanguage::english, renderer, store, options, {}, nullptr, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.kind(), PipelineError::Kind::videoFileInaccessible);
    }
  }
  {
    SCOPED_TRACE("the look of the run cannot be recorded");
    store.remove(FileName::renderSettings, video.id);
    fs::create_directories(folder / FileName::renderSettings / "blocker");
    EXPECT_ANY_THROW(run({clip(1, 2)}));
    EXPECT_TRUE(renderer.clipCalls.empty());
  }
}

// Cancelling between clips, inside a render or inside the database mark ends the pass with
// CancellationError; clips already reported stay reported, the interrupted clip has no file.
TEST_F(RenderPassTest, CancellationEndsThePassWithTheRenderedClipsReported) {
  for (const char* where : {"render", "recording"}) {
    SCOPED_TRACE(where);
    rendered.clear();
    const auto candidates = std::vector{clip(1, 2), clip(2, 3), clip(3, 4)};
    std::atomic<bool> reached{false};
    auto holdUntilCancelled = [&] {
      reached = true;
      for (;;) platform::sleepFor(std::chrono::milliseconds(10));
    };
    renderer.beforeRender = [&](const RenderCandidate& c, const fs::path& output) {
      if (std::string(where) == "render" && c.clipId == idOf(candidates[1])) {
        std::ofstream(output) << "half a clip";
        holdUntilCancelled();
      }
    };
    onRendered = [&](const RenderResult& r) {
      if (std::string(where) == "recording" && r.clipId == idOf(candidates[1])) holdUntilCancelled();
    };
    auto task = platform::spawn([&] { return run(candidates); });
    while (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    task.cancel();
    EXPECT_TRUE(testing::isCancellationError(task.result().error()));
    ASSERT_GE(rendered.size(), 1u);
    EXPECT_EQ(rendered[0].clipId, idOf(candidates[0]));
    EXPECT_FALSE(fs::exists(folder / FileName::render(idOf(candidates[2]))));
    if (std::string(where) == "render") {
      EXPECT_FALSE(fs::exists(folder / FileName::render(idOf(candidates[1]))));
    }
  }
}

// The process is killed while the sound is normalised, or while a clip renders, by a renderer
// that writes its output in place as it goes: nothing the next run would take for a finished
// file is left, and the next run makes both again.
TEST_F(RenderPassTest, AKillWhileNormalisingOrRenderingLeavesNothingALaterRunReuses) {
  const auto candidates = std::vector{clip(1, 2)};
  const ClipID id = idOf(candidates[0]);
  for (const char* stage : {"normalise", "render"}) {
    SCOPED_TRACE(stage);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      auto halfWrittenThenWait = [&](const fs::path& output) {
        std::ofstream(output) << "the first half of a file";
        const char byte = 1;
        [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
        for (;;) ::pause();
      };
      SmallClipRenderer killed;
      if (std::string(stage) == "normalise") killed.beforeNormalize = halfWrittenThenWait;
      else killed.beforeRender = [&](const RenderCandidate&, const fs::path& output) { halfWrittenThenWait(output); };
      RenderPass::run(video, candidates, {}, ContentLanguage::english, killed, store, options, {}, nullptr, nullptr);
      ::_exit(0);
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1) << "the child never reached the " << stage;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);

    EXPECT_FALSE(fs::exists(folder / FileName::render(id)));
    if (std::string(stage) == "normalise") {
      EXPECT_FALSE(fs::exists(folder / FileName::normalizedAudio));
    }

    renderer.normalizeCalls.clear();
    const auto results = run(candidates);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(renderer.normalizeCalls.size(), std::string(stage) == "normalise" ? 1u : 0u);
    EXPECT_EQ(platform::probeAsset(folder / FileName::normalizedAudio).audioTracks.size(), 1u);
    EXPECT_EQ(platform::probeAsset(folder / FileName::render(id)).videoTracks.size(), 1u);
    EXPECT_TRUE(leftovers(folder).empty());
    store.remove(FileName::render(id), video.id);
  }
}

// --- Clips side by side ---------------------------------------------------------------------------

// Waits, for at most a minute, until `ready()` holds; false when it never did (a pass that
// renders one clip at a time never lets it).
template <class Ready>
bool waitUpToAMinute(std::mutex& mutex, std::condition_variable& cv, Ready ready) {
  std::unique_lock lock(mutex);
  return cv.wait_for(lock, std::chrono::minutes(1), ready);
}

// Clip 0 holds its render until clips 1 and 2 have been reported: they render beside it, are
// reported as they finish, and the results still come back in the clips' order.
TEST_F(RenderPassTest, ClipsRenderSideBySideUpToTheRenderersLimitAndKeepTheirOrder) {
  renderer.concurrentClips = 3;
  std::vector<EvaluatePass::EvaluatedCandidate> candidates;
  for (int i = 0; i < 6; ++i) candidates.push_back(clip(1 + i, 2 + i));
  std::mutex mutex;
  std::condition_variable cv;
  std::set<ClipID> reported;
  bool heldClipSawOthersFinish = false;
  renderer.beforeRender = [&](const RenderCandidate& c, const fs::path&) {
    if (c.clipId != idOf(candidates[0])) return;
    heldClipSawOthersFinish = waitUpToAMinute(mutex, cv, [&] {
      return reported.contains(idOf(candidates[1])) && reported.contains(idOf(candidates[2]));
    });
  };
  const auto testThread = std::this_thread::get_id();
  std::set<std::thread::id> callbackThreads;
  onRendered = [&](const RenderResult& r) {
    callbackThreads.insert(std::this_thread::get_id());
    {
      std::lock_guard lock(mutex);
      reported.insert(r.clipId);
    }
    cv.notify_all();
  };

  platform::LogCapture log;
  const auto results = run(candidates);

  EXPECT_TRUE(heldClipSawOthersFinish);
  EXPECT_GE(renderer.maxConcurrentCalls(), 2);
  EXPECT_LE(renderer.maxConcurrentCalls(), 3);
  ASSERT_EQ(results.size(), candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const ClipID id = idOf(candidates[i]);
    EXPECT_EQ(results[i], RenderResult::rendered(id, folder / FileName::render(id), folder / FileName::vstill(id), std::nullopt));
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> expectedStarts;
  for (std::int64_t i = 0; i < 6; ++i) expectedStarts.emplace_back(i, 6);
  EXPECT_EQ(starts, expectedStarts);
  ASSERT_EQ(rendered.size(), 6u);
  EXPECT_NE(rendered[0].clipId, idOf(candidates[0]));  // reported as finished, not in order
  EXPECT_EQ(callbackThreads, std::set{testThread});
  EXPECT_TRUE(log.contains("Clip 1/6 rendered successfully"));
  EXPECT_TRUE(log.contains("Pass 6 [Render] completed: 6 succeeded, 0 failed"));
  EXPECT_TRUE(leftovers(folder).empty());
}

// Every per-clip rule gives the same results, in the same places, one clip at a time or three.
TEST_F(RenderPassTest, EachClipsOutcomeIsTheSameWithOneClipOrSeveralInFlight) {
  for (const std::size_t inFlight : {1u, 3u}) {
    SCOPED_TRACE(inFlight);
    renderer.concurrentClips = inFlight;
    rendered.clear();
    auto candidates = std::vector{clip(1, 2), clip(2, 3), clip(3, 4), clip(4, 5), clip(5, 6), clip(6, 7)};
    candidates[1].clipId = "clip-two";
    candidates[3].endSeconds = std::nan("");
    const auto broken = PipelineError::corruptedData("encoder fell over");
    renderer.beforeRender = [&](const RenderCandidate& c, const fs::path&) {
      if (c.clipId == idOf(candidates[2])) throw broken;
    };
    onRendered = [&](const RenderResult& r) {
      if (r.clipId == idOf(candidates[4])) throw PipelineError::jobNotFound(JobID::random());
    };
    platform::LogCapture log;
    const auto results = run(candidates);

    auto ok = [&](std::size_t i) {
      const ClipID id = idOf(candidates[i]);
      return RenderResult::rendered(id, folder / FileName::render(id), folder / FileName::vstill(id), std::nullopt);
    };
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0], ok(0));
    EXPECT_EQ(results[1], RenderResult::failed(ClipID::nil(), "The clip id \u201Cclip-two\u201D is not a UUID."));
    EXPECT_EQ(results[2], RenderResult::failed(idOf(candidates[2]), broken.localizedDescription()));
    EXPECT_EQ(results[3].clipId, idOf(candidates[3]));
    EXPECT_FALSE(results[3].success);
    EXPECT_FALSE(results[4].success);
    EXPECT_EQ(results[4].clipId, idOf(candidates[4]));
    EXPECT_EQ(results[5], ok(5));
    EXPECT_EQ(rendered.size(), 2u);
    EXPECT_TRUE(log.contains("Clip 2/6 refused: its clip id clip-two is not a UUID"));
    EXPECT_TRUE(log.contains("Clip 3/6 render failed: "));
    EXPECT_TRUE(log.contains("Clip 4/6 refused: "));
    EXPECT_TRUE(log.contains("Clip 5/6 render failed: "));
    EXPECT_TRUE(log.contains("Pass 6 [Render] completed: 2 succeeded, 4 failed"));
    EXPECT_FALSE(fs::exists(folder / FileName::render(idOf(candidates[2]))));
    for (const auto i : {0, 2, 4, 5}) store.remove(FileName::render(idOf(candidates[static_cast<std::size_t>(i)])), video.id);
  }
}

// A cancellation while two clips render (one of them started after a third had finished):
// the pass waits for both before it ends, keeps the finished clip reported, starts nothing
// more, and no cancelled clip has a file under its final name.
TEST_F(RenderPassTest, ACancellationWithClipsInFlightWaitsForThemAndStartsNoOther) {
  renderer.concurrentClips = 2;
  const auto candidates = std::vector{clip(1, 2), clip(2, 3), clip(3, 4), clip(4, 5)};
  std::atomic<int> held{0};
  renderer.beforeRender = [&](const RenderCandidate& c, const fs::path& output) {
    if (c.clipId == idOf(candidates[1])) return;
    std::ofstream(output) << "half a clip";
    ++held;
    for (;;) platform::sleepFor(std::chrono::milliseconds(10));
  };
  auto task = platform::spawn([&] { return run(candidates); });
  for (int i = 0; i < 12000 && held < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool twoHeld = held >= 2;
  task.cancel();

  EXPECT_TRUE(testing::isCancellationError(task.result().error()));
  ASSERT_TRUE(twoHeld) << "two clips never rendered at once";
  EXPECT_EQ(renderer.callsInProgress(), 0);
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_EQ(rendered[0].clipId, idOf(candidates[1]));
  EXPECT_EQ(starts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 4}, {1, 4}, {2, 4}}));
  for (const auto i : {0, 2, 3}) EXPECT_FALSE(fs::exists(folder / FileName::render(idOf(candidates[static_cast<std::size_t>(i)]))));
  const auto lock = renderer.lock();
  for (const auto& call : renderer.clipCalls) EXPECT_NE(call.candidate.clipId, idOf(candidates[3]));
}

// The process is killed while clip 0 is still rendering and clip 1, which rendered beside it,
// has been reported: the next run, told what was reported (as the job's record tells the
// orchestrator), renders clips 0 and 2 and leaves clip 1's file as it was.
TEST_F(RenderPassTest, AClipReportedBeforeAKillIsNotRenderedAgain) {
  const auto candidates = std::vector{clip(1, 2), clip(2, 3), clip(3, 4)};
  int reportedPipe[2];
  ASSERT_EQ(::pipe(reportedPipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(reportedPipe[0]);
    SmallClipRenderer killed;
    killed.concurrentClips = 2;
    killed.beforeRender = [&](const RenderCandidate& c, const fs::path& output) {
      if (c.clipId == idOf(candidates[1])) return;
      std::ofstream(output) << "the first half of a file";
      for (;;) ::pause();
    };
    RenderPass::run(video, candidates, {}, ContentLanguage::english, killed, store, options, {}, nullptr,
                    [&](const RenderResult& r) {
                      const std::string id = r.clipId.uuidString() + "\n";
                      [[maybe_unused]] auto n = ::write(reportedPipe[1], id.data(), id.size());
                    });
    ::_exit(0);
  }
  ::close(reportedPipe[1]);
  std::string line;
  for (char c = 0; c != '\n';) {
    pollfd p{reportedPipe[0], POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1 || ::read(reportedPipe[0], &c, 1) != 1) break;
    if (c != '\n') line += c;
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(reportedPipe[0]);
  ASSERT_EQ(line, idOf(candidates[1]).uuidString()) << "no clip was reported while clip 0 rendered";
  const fs::path kept = folder / FileName::render(idOf(candidates[1]));
  const auto keptBytes = platform::files::readFile(kept);
  EXPECT_FALSE(fs::exists(folder / FileName::render(idOf(candidates[0]))));

  renderer.concurrentClips = 2;
  const auto results = run(candidates, {idOf(candidates[1])});
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].clipId, idOf(candidates[0]));
  EXPECT_EQ(results[1].clipId, idOf(candidates[2]));
  EXPECT_TRUE(results[0].success && results[1].success);
  EXPECT_EQ(renderer.clipCalls.size(), 2u);
  EXPECT_EQ(platform::files::readFile(kept), keptBytes);
  EXPECT_EQ(starts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 3}, {2, 3}}));
  EXPECT_TRUE(leftovers(folder).empty());
}

// --- One render of a video at a time ---------------------------------------------------------------

TEST_F(RenderPassTest, TwoRendersOfOneVideoNeverOverlap) {
  const auto candidates = std::vector{clip(1, 2), clip(2, 3)};
  renderer.beforeRender = [](const RenderCandidate&, const fs::path&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  auto other = platform::spawn([&] {
    return RenderPass::run(video, candidates, {}, ContentLanguage::english, renderer, store, options, {}, nullptr, nullptr);
  });
  const auto mine = run(candidates);
  const auto theirs = other.value();
  EXPECT_EQ(renderer.maxConcurrentCalls(), 1);
  for (const auto& r : mine) EXPECT_TRUE(r.success);
  for (const auto& r : theirs) EXPECT_TRUE(r.success);
  EXPECT_TRUE(leftovers(folder).empty());
}

TEST_F(RenderPassTest, RendersOfDifferentVideosRunSideBySide) {
  LibraryVideo second = testing::videoAt(source);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  renderer.beforeRender = [&](const RenderCandidate&, const fs::path&) {
    ++inside;
    for (int i = 0; i < 500 && inside < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (inside == 2) overlapped = true;
  };
  auto other = platform::spawn([&] {
    return RenderPass::run(second, {clip(1, 2)}, {}, ContentLanguage::english, renderer, store, options, {}, nullptr, nullptr);
  });
  run({clip(1, 2)});
  other.wait();
  EXPECT_TRUE(overlapped);
}

// The holder of a video's lock re-enters it through any store over the same folder, however its
// path is spelled: a re-render never waits for itself.
TEST_F(RenderPassTest, TheHolderReentersTheLockUnderAnotherSpellingOfTheFolder) {
  const ArtifactStore sameFolder(store.baseDirectory() / ".");
  ASSERT_NE(sameFolder.directory(video.id).string(), store.directory(video.id).string());
  auto holder = platform::spawn([&] {
    const VideoRenderLock held(store, video.id);
    return RenderPass::run(video, {clip(1, 2)}, {}, ContentLanguage::english, renderer, sameFolder, options, {}, nullptr,
                           nullptr);
  });
  for (int i = 0; i < 1000 && !holder.isFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool finished = holder.isFinished();
  holder.cancel();  // a holder waiting for itself leaves with CancellationError
  EXPECT_TRUE(finished) << "the holder waited for its own lock";
  const auto outcome = holder.result();
  ASSERT_TRUE(outcome.ok());
  const auto results = outcome.get();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].success);
}

// A render waiting for another one of the same video can be cancelled, and writes nothing.
TEST_F(RenderPassTest, AWaitingRenderCanBeCancelled) {
  std::optional<VideoRenderLock> held(std::in_place, store, video.id);
  platform::LogCapture log;
  auto waiting = platform::spawn([&] { return run({clip(1, 2)}); });
  while (!log.contains("Render of video " + video.id.uuidString() + " waits for another render of it to finish")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiting.cancel();
  EXPECT_TRUE(testing::isCancellationError(waiting.result().error()));
  EXPECT_FALSE(store.exists(FileName::renderSettings, video.id));
  EXPECT_TRUE(renderer.normalizeCalls.empty());
}

// A wait that outlasts its limit gives up in a sentence and writes nothing.
TEST_F(RenderPassTest, AWaitThatOutlastsItsLimitGivesUpInASentence) {
  const VideoRenderLock held(store, video.id);
  platform::LogCapture log;
  auto waiting = platform::spawn([&] { VideoRenderLock(store, video.id, std::chrono::milliseconds(100)); });
  const auto error = waiting.result().error();
  ASSERT_TRUE(error);
  EXPECT_EQ(platform::localizedDescription(error), VideoRenderLock::waitLimitMessage);
  EXPECT_TRUE(log.contains("Render of video " + video.id.uuidString() + " waits for another render of it to finish"));
  EXPECT_TRUE(log.contains("Render of video " + video.id.uuidString() + " gave up waiting for another render of it"));
}

// A clean-up only tries the lock: it never waits, re-enters on the holder's own thread, and a
// failed try takes nothing from the holder.
TEST_F(RenderPassTest, ATriedLockNeverWaitsAndTakesNothingFromTheHolder) {
  std::optional<VideoRenderLock> held(std::in_place, store, video.id);
  EXPECT_TRUE(VideoRenderLock(store, video.id, std::try_to_lock).owns()) << "the holder's own thread";
  auto tryElsewhere = [&] {
    return platform::spawn([&] { return VideoRenderLock(store, video.id, std::try_to_lock).owns(); }).value();
  };
  EXPECT_FALSE(tryElsewhere());
  EXPECT_FALSE(tryElsewhere()) << "still held after a failed try";
  held.reset();
  EXPECT_TRUE(tryElsewhere());
}

// Another process (here flock(1), as kelvara-tool would be) holding the video's render lock
// keeps the pass waiting until it lets go.
TEST_F(RenderPassTest, ARenderInAnotherProcessIsWaitedFor) {
  const fs::path held = folder / ".held";
  const fs::path released = folder / ".released";
  auto holder = platform::spawnDetached([&] {
    return testing::runProcess({"/usr/bin/flock", folder.string(), "/bin/sh", "-c",
                                "touch \"$0\"; sleep 1; touch \"$1\"", held.string(), released.string()});
  });
  while (!fs::exists(held)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  bool otherWasDone = false;
  renderer.beforeNormalize = [&](const fs::path&) { otherWasDone = fs::exists(released); };
  const auto results = run({clip(1, 2)});
  EXPECT_EQ(holder.value().exitCode, 0);
  EXPECT_TRUE(otherWasDone);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].success);
}

}  // namespace
}  // namespace kelvara
