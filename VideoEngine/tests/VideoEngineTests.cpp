/*
 * Runs import, audio extraction and face detection through the engine's interface on real
 * fixtures, checking one success for each and a typed error for the first two.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "VideoEngine/AudioExtractionError.h"
#include "VideoEngine/VideoEngine.h"
#include "VideoEngine/VideoImportError.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;
using platform::MediaTime;
using platform::MediaTimeRange;

// The facade hands each requirement to its component; results and errors come back unchanged.
TEST(VideoEngine, EachRequirementReachesItsComponent) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  KELVARA_REQUIRE_FIXTURE(silent, "no-audio.mp4");
  const VideoEngine concrete;
  // Calls go through the interface, as they would from code that knows only VideoEngineProviding.
  const VideoEngineProviding& engine = concrete;
  EXPECT_EQ(VideoEngine::version, "0.2.0");

  const ImportedVideo imported = engine.importVideo(video);
  EXPECT_EQ(imported.metadata.resolution, (VideoResolution{1920, 1080}));
  EXPECT_EQ(imported.url, video);
  const auto missing = kelvara::testing::makeTempDir() / "gone.mp4";
  EXPECT_THROW(engine.importVideo(missing), VideoImportError);

  const auto dir = kelvara::testing::makeTempDir("audio");
  engine.extractAudio(video, dir / "all.m4a");
  engine.extractAudio(video, dir / "part.m4a", MediaTimeRange{MediaTime(600, 600), MediaTime(1200, 600)});
  // Fatal, because file_size below throws when the file is missing.
  ASSERT_TRUE(std::filesystem::exists(dir / "all.m4a"));
  ASSERT_TRUE(std::filesystem::exists(dir / "part.m4a"));
  // The part starts at 600/600 = 1 second and lasts at most 2, so it must be far smaller than the
  // whole track; a range that was ignored would give files of similar size.
  EXPECT_LT(std::filesystem::file_size(dir / "part.m4a"), std::filesystem::file_size(dir / "all.m4a") / 3);
  try {
    engine.extractAudio(silent, dir / "none.m4a");
    ADD_FAILURE() << "expected AudioExtractionError";
  } catch (const AudioExtractionError& e) {
    EXPECT_EQ(e.kind(), AudioExtractionError::Kind::noAudioTrack);
  }

  // 1800/600 = 3 seconds in steps of 600/600 = 1 second gives three samples, not four, so the two
  // ends of the window are not both sampled.
  const MediaTimeRange window{MediaTime(0, 600), MediaTime(1800, 600)};
  const MediaTime interval(600, 600);
  const auto samples = engine.detectFaces(video, window, interval);
  EXPECT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples, FaceDetectionActor().detectFaces(video, window, interval));
}
