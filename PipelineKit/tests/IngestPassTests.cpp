// The Ingest pass with the real video engine on generated media.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "PipelineKit/Passes/IngestPass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "SharedModels/Library/FileBookmark.h"
#include "VideoEngine/VideoEngine.h"
#include "VideoEngine/VideoImportError.h"
#include "tests/support/Subprocess.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using Step = IngestPass::IngestSubStep;

class IngestPassTest : public ::testing::Test {
 protected:
  ArtifactStore store{testing::makeTempDir("artifacts")};
  VideoEngine engine;
};

TEST_F(IngestPassTest, ImportsExtractsAndRecordsTheFreshMetadata) {
  KELVARA_REQUIRE_FIXTURE(source, "talking-head.mp4");
  LibraryVideo video = testing::videoAt(source);
  video.bookmarkData = makeFileBookmark(source);
  video.durationSeconds = 3.0;  // stale facts in the library are not used
  fs::create_directories(store.directory(video.id));
  std::ofstream(store.url("pass2_transcript.json", video.id)) << "{}";

  std::vector<Step> steps;
  platform::LogCapture log;
  const auto out = IngestPass::run(video, engine, store, [&](Step s) { steps.push_back(s); });

  EXPECT_EQ(steps, (std::vector<Step>{Step::importingVideo, Step::extractingFullAudio, Step::writingArtifact}));
  EXPECT_EQ(out.videoId, video.id.uuidString());
  EXPECT_EQ(out.audioPath, "audio.m4a");
  EXPECT_NEAR(out.metadata.duration, 17.1, 0.2);
  EXPECT_EQ(out.metadata.resolution, (VideoResolution{1920, 1080}));
  EXPECT_EQ(out.metadata.audioTrackCount, 1);
  EXPECT_EQ(store.readVersioned<IngestPass::Output>(ArtifactStore::FileName::pass1Metadata, video.id, 2), out);
  const auto file = store.readJson(ArtifactStore::FileName::pass1Metadata, video.id);
  std::vector<std::string> keys, metadataKeys;
  for (const auto& [k, v] : file.items()) keys.push_back(k);
  for (const auto& [k, v] : file.at("metadata").items()) metadataKeys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"audioPath", "metadata", "schemaVersion", "videoId"}));
  EXPECT_EQ(metadataKeys, (std::vector<std::string>{"audioTrackCount", "codecName", "duration", "frameRate", "resolution"}));
  EXPECT_GT(testing::findBeeps(store.url(ArtifactStore::FileName::audio, video.id)).frames / 44100.0, 16.0);  // the speech track
  EXPECT_TRUE(store.exists("pass2_transcript.json", video.id));  // other artifacts stay
  EXPECT_TRUE(log.contains("Pass 1 [Ingest] starting for video " + video.id.uuidString()));
  EXPECT_TRUE(log.contains("Imported: 17.1s, 1920x1080"));
  EXPECT_TRUE(log.contains("Full audio extracted to audio.m4a"));
  EXPECT_TRUE(log.contains("Pass 1 [Ingest] completed for video " + video.id.uuidString()));

  // Again without a callback: imported and extracted afresh, files replaced.
  const auto before = fs::last_write_time(store.url(ArtifactStore::FileName::audio, video.id));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(IngestPass::run(video, engine, store), out);
  EXPECT_GT(fs::last_write_time(store.url(ArtifactStore::FileName::audio, video.id)), before);
}

TEST_F(IngestPassTest, FindsTheFileByItsStoredPathOrFailsBeforeAnyStep) {
  KELVARA_REQUIRE_FIXTURE(fixture, "aac-mono-44k.mp4");
  const fs::path source = testing::makeTempDir("src") / "clip.mp4";
  fs::copy_file(fixture, source);
  LibraryVideo video = testing::videoAt(source);
  video.bookmarkData = {1, 2, 3};  // does not resolve
  EXPECT_NO_THROW(IngestPass::run(video, engine, store));

  video.filePath = (source.parent_path() / "gone.mp4").string();
  std::vector<Step> steps;
  try {
    IngestPass::run(video, engine, store, [&](Step s) { steps.push_back(s); });
    ADD_FAILURE() << "no error";
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.kind(), PipelineError::Kind::videoFileInaccessible);
    EXPECT_EQ(e.videoId(), video.id);
  }
  EXPECT_TRUE(steps.empty());
}

TEST_F(IngestPassTest, AVideoFolderThatIsALinkIsNeverWrittenThrough) {
  KELVARA_REQUIRE_FIXTURE(source, "aac-mono-44k.mp4");
  const LibraryVideo video = testing::videoAt(source);
  const fs::path elsewhere = testing::makeTempDir("elsewhere");
  fs::create_directories(store.baseDirectory());
  fs::create_directory_symlink(elsewhere, store.directory(video.id));
  EXPECT_THROW(IngestPass::run(video, engine, store), std::system_error);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(IngestPassTest, AFailedImportReportsOnlyItsStepAndWritesNothing) {
  KELVARA_REQUIRE_FIXTURE(source, "garbage.mp4");
  const LibraryVideo video = testing::videoAt(source);
  std::vector<Step> steps;
  EXPECT_ANY_THROW(IngestPass::run(video, engine, store, [&](Step s) { steps.push_back(s); }));
  EXPECT_EQ(steps, (std::vector<Step>{Step::importingVideo}));
  EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass1Metadata, video.id));
}

TEST_F(IngestPassTest, CancellingTheExtractionLeavesNoCheckpointToResumeFrom) {
  KELVARA_REQUIRE_FIXTURE(source, "ten-minutes.mp4");
  const LibraryVideo video = testing::videoAt(source);
  // An earlier complete run.
  store.write(IngestPass::Output(video.id.uuidString(), VideoMetadata{600, {160, 90}, 30, "H.264", 1}, "audio.m4a"),
              ArtifactStore::FileName::pass1Metadata, video.id);
  std::ofstream(store.url(ArtifactStore::FileName::audio, video.id)) << "old audio";

  std::atomic<bool> extracting{false};
  std::vector<Step> steps;
  auto task = platform::spawn([&] {
    return IngestPass::run(video, engine, store, [&](Step s) {
      steps.push_back(s);
      if (s == Step::extractingFullAudio) extracting = true;
    });
  });
  while (!extracting.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // inside the extraction
  task.cancel();
  const auto result = task.result();
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(testing::isCancellationError(result.error())) << platform::localizedDescription(result.error());
  EXPECT_EQ(steps.back(), Step::extractingFullAudio);
  // The earlier checkpoint described audio that is gone now: a resumed run must not trust it.
  EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass1Metadata, video.id));
  EXPECT_FALSE(store.exists(ArtifactStore::FileName::audio, video.id));
  for (const auto& e : fs::directory_iterator(store.directory(video.id))) ADD_FAILURE() << "left behind: " << e.path();
}

// The other process of the test below: extracts a long video's sound to the given file until it
// is killed.
TEST(IngestExtractionChild, ExtractsUntilKilled) {
  const char* source = std::getenv("KELVARA_INGEST_CHILD_SOURCE");
  if (source == nullptr) GTEST_SKIP() << "runs as the killed process of the test below";
  VideoEngine().extractAudio(source, std::getenv("KELVARA_INGEST_CHILD_DESTINATION"));
}

// A process killed while it extracts the sound cannot remove its unfinished file: the next
// Ingest of the video removes it (before, each kill left one for good). Other files stay.
TEST_F(IngestPassTest, AnExtractionKilledEarlierLeavesNothingOnceIngestRunsAgain) {
  KELVARA_REQUIRE_FIXTURE(longSource, "ten-minutes.mp4");
  KELVARA_REQUIRE_FIXTURE(source, "aac-mono-44k.mp4");
  const LibraryVideo video = testing::videoAt(source);
  const fs::path folder = store.directory(video.id);
  fs::create_directories(folder);
  const fs::path audio = store.url(ArtifactStore::FileName::audio, video.id);

  // The kill, for real: this binary again as the extracting process, killed once its
  // unfinished file exists. Its scratch folders go under a folder of this test's own: a killed
  // process cannot remove them, and later tests look for leftovers in the temporary folder.
  const pid_t pid = testing::spawnThisTestAgain(
      "IngestExtractionChild.*",
      {{"KELVARA_INGEST_CHILD_SOURCE", longSource.string()},
       {"KELVARA_INGEST_CHILD_DESTINATION", audio.string()},
       {"TMPDIR", testing::makeTempDir("extraction-child").string()}});
  ASSERT_GT(pid, 0);
  auto partials = [&] {
    std::vector<std::string> out;
    for (const auto& name : platform::files::directoryEntryNames(folder)) {
      if (name.ends_with(".partial")) out.push_back(name);
    }
    return out;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (partials().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_EQ(partials().size(), 1u);
  EXPECT_TRUE(partials().front().starts_with(".audio.m4a."));
  // Files that are not the sound's unfinished writes stay.
  const std::vector<std::string> others{".render_clip.tmp.mp4.0123456789ab.partial", ".audio.m4a.partial", "notes.partial"};
  for (const auto& name : others) std::ofstream(folder / name) << "x";

  IngestPass::run(video, engine, store);
  std::vector<std::string> left = partials();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = others;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(store.exists(ArtifactStore::FileName::audio, video.id));
}

}  // namespace
}  // namespace kelvara
