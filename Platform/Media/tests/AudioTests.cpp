#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaError.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform;

namespace {

std::vector<std::int16_t> readAll(const std::filesystem::path& path, AudioReader::Options options, int* tracks = nullptr) {
  AudioReader reader(path, options);
  if (tracks) *tracks = reader.trackCount();
  std::vector<std::int16_t> out;
  std::int64_t expectedFirst = 0;
  while (auto chunk = reader.read()) {
    EXPECT_EQ(chunk->firstFrame, expectedFirst);
    EXPECT_LE(chunk->frameCount, options.chunkFrames);
    expectedFirst += chunk->frameCount;
    auto s = chunk->s16();
    EXPECT_EQ(s.size(), static_cast<std::size_t>(chunk->frameCount * options.format.channels));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

// Sign changes per second: about twice the frequency of a pure tone.
double crossingsPerSecond(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, int rate) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return crossings * double(rate) / double(to - from);
}

}  // namespace

TEST(AudioReader, DecodesTheWholeFileToTheRequestedFormat) {
  KELVARA_REQUIRE_FIXTURE(path, "audio-only.m4a");
  AudioReader::Options options{.format = {16000, 1, SampleFormat::s16}, .chunkFrames = 4096};
  int tracks = 0;
  const auto samples = readAll(path, options, &tracks);
  EXPECT_EQ(tracks, 1);
  // The speech is 0.5 + 7.1 + 0.5 + 2.99 + 5.3 s long... as made by make-media.sh: 16.39 s.
  EXPECT_NEAR(samples.size() / 16000.0, 16.39, 0.05);
  EXPECT_GT(rms(samples, 0, samples.size()), 300);  // real speech, not silence
}

TEST(AudioReader, MixesEveryAudioTrack) {
  KELVARA_REQUIRE_FIXTURE(path, "two-audio-tracks.mp4");
  int tracks = 0;
  const auto s = readAll(path, {.format = {44100, 1, SampleFormat::s16}}, &tracks);
  EXPECT_EQ(tracks, 2);
  ASSERT_NEAR(s.size() / 44100.0, 4.0, 0.05);
  // First half: the first track's 440 Hz tone; second half: the second track's 1 kHz tone.
  const std::size_t half = 2 * 44100;
  EXPECT_GT(rms(s, 10000, half - 10000), 1000);
  EXPECT_GT(rms(s, half + 10000, s.size() - 10000), 1000);
  EXPECT_NEAR(crossingsPerSecond(s, 10000, half - 10000, 44100), 880, 40);
  EXPECT_NEAR(crossingsPerSecond(s, half + 10000, s.size() - 10000, 44100), 2000, 80);
}

TEST(AudioReader, ARangeDeliversExactlyThatSoundStartingAtZero) {
  KELVARA_REQUIRE_FIXTURE(path, "talking-head.mp4");
  const AudioFormat format{16000, 1, SampleFormat::s16};
  const auto full = readAll(path, {.format = format});
  const MediaTimeRange range{MediaTime(5, 1), MediaTime(7, 1)};
  const auto part = readAll(path, {.format = format, .timeRange = range});
  ASSERT_NEAR(static_cast<double>(part.size()), 7 * 16000, 2);
  // Same sound as the full decode at 5 s (the decoder restarts after the seek, so allow a
  // little difference at the very beginning).
  double diff = 0, level = 0;
  for (std::size_t i = 1600; i < part.size(); ++i) {
    diff += std::abs(part[i] - full[5 * 16000 + i]);
    level += std::abs(full[5 * 16000 + i]);
  }
  EXPECT_LT(diff, level * 0.02);
}

TEST(AudioReader, RangesAtTheEdges) {
  KELVARA_REQUIRE_FIXTURE(path, "two-audio-tracks.mp4");
  const AudioFormat format{8000, 1, SampleFormat::s16};
  struct Case {
    MediaTimeRange range;
    double seconds;
  };
  const Case cases[] = {
      {{MediaTime::zero(), MediaTime(1, 2)}, 0.5},
      {{MediaTime(3, 1), MediaTime(60, 1)}, 1.0},   // runs past the end: what there is (+ AAC padding)
      {{MediaTime(10, 1), MediaTime(5, 1)}, 0.0},   // after the end: nothing
      {{MediaTime(1, 1), MediaTime::zero()}, 0.0},  // empty
  };
  for (const auto& c : cases) {
    const auto s = readAll(path, {.format = format, .timeRange = c.range});
    EXPECT_NEAR(s.size() / 8000.0, c.seconds, 0.03) << c.range.start.seconds() << "+" << c.range.duration.seconds();
  }
}

TEST(AudioReader, FloatStereoOutput) {
  KELVARA_REQUIRE_FIXTURE(path, "audio-only.m4a");
  AudioReader reader(path, {.format = {48000, 2, SampleFormat::f32}, .chunkFrames = 1000});
  auto chunk = reader.read();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->frameCount, 1000);
  EXPECT_EQ(chunk->f32().size(), 2000u);
  EXPECT_TRUE(chunk->s16().empty());
  for (float v : chunk->f32()) EXPECT_LE(std::fabs(v), 1.0f);
}

TEST(AudioReader, FilesWithoutSound) {
  struct Case {
    const char* name;
    MediaError::Kind kind;
  };
  for (const Case c : {Case{"no-audio.mp4", MediaError::Kind::noAudioTrack}, Case{"garbage.mp4", MediaError::Kind::openFailed},
                       Case{"empty.mp4", MediaError::Kind::openFailed}, Case{"truncated.mp4", MediaError::Kind::openFailed}}) {
    KELVARA_REQUIRE_FIXTURE(path, c.name);
    try {
      AudioReader reader(path, {});
      ADD_FAILURE() << c.name;
    } catch (const MediaError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
    }
  }
}

TEST(AudioReader, CoverArtIsNotSoundAndDamagedDataDoesNotStopTheRest) {
  {
    KELVARA_REQUIRE_FIXTURE(path, "cover-art.m4a");
    int tracks = 0;
    const auto s = readAll(path, {.format = {16000, 1, SampleFormat::s16}}, &tracks);
    EXPECT_EQ(tracks, 1);
    EXPECT_NEAR(s.size() / 16000.0, 3.0, 0.05);
  }
  for (const char* name : {"truncated-faststart.mp4", "corrupt-middle.mp4"}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    const auto s = readAll(path, {.format = {16000, 1, SampleFormat::s16}});
    EXPECT_GT(s.size(), 16000u * 3) << name;
  }
}

TEST(AudioReader, StopTokenCancels) {
  KELVARA_REQUIRE_FIXTURE(path, "ten-minutes.mp4");
  std::stop_source stop;
  AudioReader reader(path, {}, stop.get_token());
  ASSERT_TRUE(reader.read());
  stop.request_stop();
  EXPECT_THROW(reader.read(), kelvara::CancellationError);
}
