/*
 * Runs the extractor on fixture media in temporary folders and judges it by what is on disk
 * afterwards: a probed and fully decoded M4A after success, an untouched or empty folder after a
 * failure or a cancel. Two helpers measure the output, and captured log lines show how many tracks
 * were taken in. The cancellation tests run the extraction in a spawned task; two of them take the
 * first name to appear in the destination folder as the sign that copying has begun, so they need
 * a folder that starts empty.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "VideoEngine/AudioExtractionError.h"
#include "VideoEngine/AudioExtractor.h"
#include "VideoEngine/tests/VideoEngineTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara;
using kelvara::testing::folderNames;
using kelvara::testing::videoEngineMessages;
using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

// The output must be a complete M4A: one AAC track, mono, 44.1 kHz, about 128 kbit/s.
void expectExtractedAudio(const std::filesystem::path& file, double seconds, double tolerance) {
  const auto info = platform::probeAsset(file);
  EXPECT_NE(info.containerName.find("m4a"), std::string::npos);
  EXPECT_TRUE(info.videoTracks.empty());
  ASSERT_EQ(info.audioTracks.size(), 1u);
  const auto& a = info.audioTracks[0];
  EXPECT_EQ(platform::fourCharText(a.codecType), "mp4a");
  EXPECT_EQ(a.channels, 1);
  EXPECT_EQ(a.sampleRate, 44100);
  EXPECT_NEAR(info.durationSeconds, seconds, tolerance);
  // The probe reports a duration, while this counts what can really be decoded, so a file whose
  // stated length exceeds its samples fails. Decoding is asked for at 44100 frames per second, so
  // 132300 frames are 3.0 s.
  std::int64_t frames = 0;
  platform::decodeAudio(file, {.format = {44100, 1, platform::SampleFormat::s16}},
                        [&](const platform::AudioChunk& c) { frames += c.frameCount; });
  EXPECT_NEAR(frames / 44100.0, seconds, tolerance);
}

double bitsPerSecond(const std::filesystem::path& file) {
  // Uses the size of the whole file, container included, so the result lies a little above the
  // rate of the audio alone. At 128 kbit/s, 3 s of audio is about 48000 bytes.
  return std::filesystem::file_size(file) * 8.0 / platform::probeAsset(file).durationSeconds;
}

}  // namespace

TEST(AudioExtractor, WholeFileToMonoAac) {
  KELVARA_REQUIRE_FIXTURE(source, "talking-head.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  platform::LogCapture capture;
  AudioExtractor().extractAudio(source, dir / "audio.m4a");
  // The length is compared with the source's audio track, not its container, because the video may
  // run longer. The 0.06 s tolerance is 2646 frames, about two and a half AAC packets of 1024.
  expectExtractedAudio(dir / "audio.m4a", platform::probeAsset(source).audioTracks[0].durationSeconds, 0.06);
  // The final name must be the only one, so a temporary file left beside it fails the test.
  EXPECT_EQ(folderNames(dir), std::vector<std::string>{"audio.m4a"});
  EXPECT_EQ(videoEngineMessages(capture),
            (std::vector<std::string>{"Extracting audio: 1 track(s) from talking-head.mp4", "Audio extraction complete: audio.m4a"}));
}

TEST(AudioExtractor, AlreadyAacMonoIsStillReencodedAt128k) {
  KELVARA_REQUIRE_FIXTURE(source, "aac-mono-44k.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  AudioExtractor().extractAudio(source, dir / "a.m4a");
  expectExtractedAudio(dir / "a.m4a", 3.0, 0.06);
  // A copy of the source packets would stay near 64000, so the limit separates copying from
  // encoding again.
  EXPECT_GT(bitsPerSecond(dir / "a.m4a"), 100000);  // the source is 64 kbit/s
}

TEST(AudioExtractor, MixesBothTracksIntoOneMonoFile) {
  KELVARA_REQUIRE_FIXTURE(source, "two-audio-tracks.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  platform::LogCapture capture;
  AudioExtractor().extractAudio(source, dir / "mix.m4a");
  expectExtractedAudio(dir / "mix.m4a", 4.0, 0.06);
  EXPECT_EQ(videoEngineMessages(capture).front(), "Extracting audio: 2 track(s) from two-audio-tracks.mp4");
  // Sound all through: the first track's tone, then the second's.
  std::vector<std::int16_t> s;
  platform::decodeAudio(dir / "mix.m4a", {.format = {44100, 1, platform::SampleFormat::s16}},
                        [&](const platform::AudioChunk& c) { s.insert(s.end(), c.s16().begin(), c.s16().end()); });
  // Root mean square level of a span of samples. The spans used below are about 0.18 to 1.81 s and
  // 2.18 to 3.81 s, which leave out both ends and the middle at 2 s (frame 88200).
  auto rms = [&](std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
  };
  // Stops the test before rms reads up to index 168000 of a shorter vector. Four seconds are
  // 176400 frames, so 176000 allows for a small loss.
  ASSERT_GT(s.size(), 4u * 44000);
  EXPECT_GT(rms(8000, 80000), 1000);
  EXPECT_GT(rms(96000, 168000), 1000);
}

TEST(AudioExtractor, ARangeOfALongFile) {
  KELVARA_REQUIRE_FIXTURE(source, "ten-minutes.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  AudioExtractor().extractAudio(source, dir / "first.m4a", MediaTimeRange{MediaTime::zero(), MediaTime(30 * 600, 600)});
  expectExtractedAudio(dir / "first.m4a", 30.0, 0.06);
  // Starts deep in the file and uses another timescale than the first range. The result must be 12
  // s long, which shows that the second value is a duration and not an end time.
  AudioExtractor().extractAudio(source, dir / "later.m4a", MediaTimeRange{MediaTime(250, 1), MediaTime(12, 1)});
  expectExtractedAudio(dir / "later.m4a", 12.0, 0.06);
}

TEST(AudioExtractor, ReplacesAnExistingDestination) {
  KELVARA_REQUIRE_FIXTURE(source, "aac-mono-44k.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  std::ofstream(dir / "audio.m4a") << "stale bytes from an earlier run";
  AudioExtractor().extractAudio(source, dir / "audio.m4a");
  expectExtractedAudio(dir / "audio.m4a", 3.0, 0.06);
}

TEST(AudioExtractor, NoAudioTrackLeavesTheDestinationAlone) {
  KELVARA_REQUIRE_FIXTURE(source, "no-audio.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  // Placed there beforehand so the test can tell that a missing audio track is noticed before the
  // destination is replaced.
  std::ofstream(dir / "audio.m4a") << "keep";
  try {
    AudioExtractor().extractAudio(source, dir / "audio.m4a");
    ADD_FAILURE();
  } catch (const AudioExtractionError& e) {
    EXPECT_EQ(e.kind(), AudioExtractionError::Kind::noAudioTrack);
  }
  std::ifstream in(dir / "audio.m4a");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

TEST(AudioExtractor, SetupFailures) {
  KELVARA_REQUIRE_FIXTURE(source, "aac-mono-44k.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  try {
    AudioExtractor().extractAudio(source, dir / "missing-folder" / "a.m4a");
    ADD_FAILURE();
  } catch (const AudioExtractionError& e) {
    EXPECT_EQ(e.kind(), AudioExtractionError::Kind::writerInitFailed);
    EXPECT_FALSE(e.text().empty());
  }
  // Trouble with the source arrives as the media layer's own error, while trouble with the
  // destination above is an AudioExtractionError.
  EXPECT_THROW(AudioExtractor().extractAudio(dir / "no-such-source.mp4", dir / "a.m4a"), platform::MediaError);
  KELVARA_REQUIRE_FIXTURE(garbage, "garbage.mp4");
  EXPECT_THROW(AudioExtractor().extractAudio(garbage, dir / "a.m4a"), platform::MediaError);
  EXPECT_TRUE(folderNames(dir).empty());
}

TEST(AudioExtractor, DamagedMediaDataStillGivesACompleteFile) {
  KELVARA_REQUIRE_FIXTURE(source, "corrupt-middle.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  AudioExtractor().extractAudio(source, dir / "a.m4a");
  EXPECT_GT(platform::probeAsset(dir / "a.m4a").durationSeconds, 5.0);
}

// Cancelling while copying ends with `cancelled` and leaves no file, partial or temporary.
TEST(AudioExtractor, CancellationMidCopyLeavesNoFile) {
  KELVARA_REQUIRE_FIXTURE(source, "ten-minutes.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  auto task = platform::spawn([&] { AudioExtractor().extractAudio(source, dir / "audio.m4a"); });
  // Wait until the copy is under way: its temporary file exists.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop also ends when the task finishes early, so an extraction that fails at once is
  // reported without waiting out the 60 s.
  while (folderNames(dir).empty() && !task.isFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  task.cancel();
  try {
    task.value();
    ADD_FAILURE() << "finished despite the cancellation";
  } catch (const AudioExtractionError& e) {
    EXPECT_EQ(e.kind(), AudioExtractionError::Kind::cancelled);
  }
  // Checked only after value() has delivered the outcome, because the extraction may still be
  // cleaning up before then.
  EXPECT_TRUE(folderNames(dir).empty());
}

// A pipeline pass stops on cancellation only: a cancel during extraction must reach it as one,
// not as a failed extraction.
TEST(AudioExtractor, ACancelReachesACallerThatStopsOnCancellationAsOne) {
  KELVARA_REQUIRE_FIXTURE(source, "ten-minutes.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  auto task = platform::spawn([&] {
    // The extractor alone reports a cancel as AudioExtractionError, as the previous test shows.
    // The wrapper has to sit inside the task so that what leaves it is CancellationError.
    platform::translatingCancellation([&] { AudioExtractor().extractAudio(source, dir / "audio.m4a"); });
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (folderNames(dir).empty() && !task.isFinished() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  task.cancel();
  EXPECT_THROW(task.value(), CancellationError);
  EXPECT_TRUE(folderNames(dir).empty());
}

// Cancellation racing the end of the copy: whatever wins, the outcome is delivered once and
// the folder holds either a complete file or nothing.
TEST(AudioExtractor, CancellationRacingCompletion) {
  KELVARA_REQUIRE_FIXTURE(source, "codec-h264.mp4");
  const auto dir = kelvara::testing::makeTempDir("extract");
  int completed = 0, cancelled = 0;
  for (int i = 0; i < 30; ++i) {
    const auto dest = dir / ("a" + std::to_string(i) + ".m4a");
    auto task = platform::spawn([&] { AudioExtractor().extractAudio(source, dest); });
    // The delay grows from nothing to 58000 turns, moving the cancel later in each round. The
    // fence gives the otherwise empty loop a body.
    for (int spin = 0; spin < i * 2000; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
    task.cancel();
    try {
      task.value();
      ++completed;
      EXPECT_NEAR(platform::probeAsset(dest).durationSeconds, 1.0, 0.1);
      // A finished file is removed so that the empty folder check below holds for both outcomes
      // and exposes leftovers only.
      std::filesystem::remove(dest);
    } catch (const AudioExtractionError& e) {
      EXPECT_EQ(e.kind(), AudioExtractionError::Kind::cancelled);
      ++cancelled;
    }
    EXPECT_TRUE(folderNames(dir).empty()) << i;
  }
  EXPECT_EQ(completed + cancelled, 30);
}
