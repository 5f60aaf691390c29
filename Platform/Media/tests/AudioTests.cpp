/*
 * Exercises audio decoding and AAC writing, mostly by measuring the decoded samples rather than
 * comparing them with stored output. readAll drains an AudioReader while checking that its chunks
 * are contiguous; rms and crossingsPerSecond then turn the samples into loudness and pitch, so a
 * test can tell which tone sounds where. The reader tests run on fixtures and on a corpus of
 * damaged files. The writer's round-trip tests synthesise a signal, encode it in a temporary
 * folder and decode it through the same reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/AacFileWriter.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform;

namespace {

// Needs an s16 format, because s16() is empty for the others. The result is interleaved, so its
// size divided by the rate is a duration only for mono, which is what the callers here ask for.
std::vector<std::int16_t> readAll(const std::filesystem::path& path, AudioReader::Options options, int* tracks = nullptr) {
  AudioReader reader(path, options);
  if (tracks) *tracks = reader.trackCount();
  std::vector<std::int16_t> out;
  // Positions count from the start of the output, not of the source, so they begin at 0 even when
  // a time range is set. With full chunks of 4096 frames the expected values run 0, 4096, 8192.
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

// Covers from up to but not including to, and needs a range that is not empty, as it divides by
// the length. A sine of amplitude 12000 gives about 8485.
double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(to - from));
}

// Sign changes per second: about twice the frequency of a pure tone.
double crossingsPerSecond(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, int rate) {
  // Zero counts as positive, so -3, 0, 5 is one crossing. The loop starts at from + 1 so that no
  // sample before the range is looked at.
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  // A 440 Hz tone crosses zero about 1760 times in 2 s; at 44100 Hz that is 1760 * 44100 / 88200 =
  // 880 per second.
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
  // 10000 frames, about 0.23 s, are left out at the file's ends and on both sides of the change of
  // tone, so that the transitions do not disturb the measurement.
  EXPECT_GT(rms(s, 10000, half - 10000), 1000);
  EXPECT_GT(rms(s, half + 10000, s.size() - 10000), 1000);
  EXPECT_NEAR(crossingsPerSecond(s, 10000, half - 10000, 44100), 880, 40);
  // If only the first track were read, this half would be nearly silent, as the next test shows.
  EXPECT_NEAR(crossingsPerSecond(s, half + 10000, s.size() - 10000, 44100), 2000, 80);
}

// The renderer takes its sound from the first track alone: the second track's tone is absent.
TEST(AudioReader, ReadsOnlyTheFirstTrackWhenAsked) {
  KELVARA_REQUIRE_FIXTURE(path, "two-audio-tracks.mp4");
  int tracks = 0;
  const auto s = readAll(path, {.format = {44100, 1, SampleFormat::s16}, .tracks = AudioReader::Tracks::first}, &tracks);
  EXPECT_EQ(tracks, 1);
  // The output still lasts 4 s: the quiet second half is delivered as samples, not cut off.
  ASSERT_NEAR(s.size() / 44100.0, 4.0, 0.05);
  const std::size_t half = 2 * 44100;
  EXPECT_NEAR(crossingsPerSecond(s, 10000, half - 10000, 44100), 880, 40);
  EXPECT_LT(rms(s, half + 10000, s.size() - 10000), 30);
}

TEST(AudioReader, ARangeDeliversExactlyThatSoundStartingAtZero) {
  KELVARA_REQUIRE_FIXTURE(path, "talking-head.mp4");
  const AudioFormat format{16000, 1, SampleFormat::s16};
  const auto full = readAll(path, {.format = format});
  // A range is a start and a duration, so this one covers 5 s to 12 s of the file.
  const MediaTimeRange range{MediaTime(5, 1), MediaTime(7, 1)};
  const auto part = readAll(path, {.format = format, .timeRange = range});
  ASSERT_NEAR(static_cast<double>(part.size()), 7 * 16000, 2);
  // Same sound as the full decode at 5 s (the decoder restarts after the seek, so allow a
  // little difference at the very beginning).
  double diff = 0, level = 0;
  // The first 1600 samples, 0.1 s at 16 kHz, are skipped. Sample i of the part belongs at 80000 +
  // i in the full decode, so a range that starts at the wrong place compares different sound and
  // fails.
  for (std::size_t i = 1600; i < part.size(); ++i) {
    diff += std::abs(part[i] - full[5 * 16000 + i]);
    level += std::abs(full[5 * 16000 + i]);
  }
  // The limit is relative to the loudness, so it holds for quiet and loud speech alike.
  EXPECT_LT(diff, level * 0.02);
}

// ten-minutes.mp4 repeats a 16.4 s piece whose sound is a little shorter than its picture, so
// its audio timestamps have a hole at every seam: output positions must stay timeline times.
TEST(AudioReader, HolesInTheTimelineBecomeSilence) {
  KELVARA_REQUIRE_FIXTURE(path, "ten-minutes.mp4");
  const AudioFormat format{8000, 1, SampleFormat::s16};
  const auto whole = readAll(path, {.format = format});
  // If the holes were closed up instead of filled, the output would lose a little at each seam,
  // and a 600 s file of 16.4 s pieces has about 36 of them.
  EXPECT_NEAR(whole.size() / 8000.0, 600.0, 0.1);
  // By 250 s about fifteen seams have passed, so a position counted in decoded samples instead of
  // timestamps would have drifted by their sum.
  const auto part = readAll(path, {.format = format, .timeRange = MediaTimeRange{MediaTime(250, 1), MediaTime(12, 1)}});
  EXPECT_NEAR(static_cast<double>(part.size()), 12 * 8000, 2);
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
    // 0.03 s is 240 samples at 8 kHz. That leaves room for the padding of a last AAC frame, which
    // at 44.1 kHz lasts 1024 / 44100 = 0.023 s.
    EXPECT_NEAR(s.size() / 8000.0, c.seconds, 0.03) << c.range.start.seconds() << "+" << c.range.duration.seconds();
  }
}

TEST(AudioReader, FloatStereoOutput) {
  KELVARA_REQUIRE_FIXTURE(path, "audio-only.m4a");
  AudioReader reader(path, {.format = {48000, 2, SampleFormat::f32}, .chunkFrames = 1000});
  auto chunk = reader.read();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->frameCount, 1000);
  // frameCount counts sampling instants and the span counts values: 1000 frames of two channels
  // are 2000 floats. The accessor for the format that was not requested gives an empty span
  // instead of converting.
  EXPECT_EQ(chunk->f32().size(), 2000u);
  EXPECT_TRUE(chunk->s16().empty());
  for (float v : chunk->f32()) EXPECT_LE(std::fabs(v), 1.0f);
}

// The kind tells a readable container that has no audio from a file that cannot be opened at all.
// The constructor itself must throw; no read is needed to find out.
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
    // The picture is a stream of the container too, but it must not be counted as an audio track.
    EXPECT_EQ(tracks, 1);
    EXPECT_NEAR(s.size() / 16000.0, 3.0, 0.05);
  }
  for (const char* name : {"truncated-faststart.mp4", "corrupt-middle.mp4"}) {
    KELVARA_REQUIRE_FIXTURE(path, name);
    const auto s = readAll(path, {.format = {16000, 1, SampleFormat::s16}});
    // Only a lower bound of 3 s is asked for: the damaged stretch may be lost, but decoding has to
    // deliver the sound that can still be read.
    EXPECT_GT(s.size(), 16000u * 3) << name;
  }
}

TEST(AudioReader, StopTokenCancels) {
  KELVARA_REQUIRE_FIXTURE(path, "ten-minutes.mp4");
  std::stop_source stop;
  AudioReader reader(path, {}, stop.get_token());
  // One successful read before the stop shows that the reader works, so the later exception comes
  // from the request. Cancellation has its own exception type and is not reported as an empty
  // result, which would look like the end of the sound.
  ASSERT_TRUE(reader.read());
  stop.request_stop();
  EXPECT_THROW(reader.read(), kelvara::CancellationError);
}

// Damaged files found by fuzzing (fuzz/corpus/audio-reader; fuzz/make-media-corpus.sh says how
// each was made).
namespace {

std::filesystem::path damagedFile(const char* name) { return kelvara::testing::sourceDir() / "fuzz/corpus/audio-reader" / name; }

// Passes only when the constructor throws a MediaError. If the file opens, the failure is already
// recorded, and the value returned after it merely satisfies the signature.
MediaError::Kind openingErrorOf(const std::filesystem::path& path, const AudioReader::Options& options) {
  try {
    AudioReader reader(path, options);
  } catch (const MediaError& e) {
    return e.kind();
  }
  ADD_FAILURE() << path << " opened";
  return MediaError::Kind::openFailed;
}

}  // namespace

TEST(AudioReader, ImplausibleSampleRatesAreRefusedBeforeAnythingIsAllocated) {
  // A 483-byte WAV claiming 845 MHz: building its resampler took 1.75 GB. A 5 KB Matroska file
  // with a track at 6 Hz: each of its samples became 7,350 at 44.1 kHz (400 MB at once).
  for (const char* name : {"repro-wav-845mhz.wav", "repro-mkv-track-at-6hz.mkv"}) {
    // A rate that the file claims is reported as unsupported, while one that the caller asks for,
    // as below, is an invalid argument.
    EXPECT_EQ(openingErrorOf(damagedFile(name), {.format = {44100, 1, SampleFormat::s16}}), MediaError::Kind::unsupported) << name;
  }
  const auto tone = damagedFile("tone.wav");
  // One below the minimum and one above the maximum must fail, and the loop after this one takes
  // the limits themselves, so both ends are inclusive.
  for (const int rate : {AudioReader::minSampleRate - 1, AudioReader::maxSampleRate + 1}) {
    EXPECT_EQ(openingErrorOf(tone, {.format = {rate, 1, SampleFormat::s16}}), MediaError::Kind::invalidArgument) << rate;
  }
  for (const int rate : {AudioReader::minSampleRate, AudioReader::maxSampleRate}) {
    const auto s = readAll(tone, {.format = {rate, 1, SampleFormat::s16}});
    // The tone lasts 0.2 s, and the sample count has to scale with the output rate to keep that
    // length.
    EXPECT_NEAR(s.size() / double(rate), 0.2, 0.01) << rate;
  }
}

TEST(AudioReader, HolesAreFilledButDamagedTimestampsAskForNoEndlessSilence) {
  const AudioFormat format{8000, 1, SampleFormat::s16};
  struct Case {
    const char* name;
    double seconds;  // of output
  } cases[] = {
      {"fragmented.m4a", 1.13},                        // as recorded
      {"gap-30s.m4a", 31.13},                          // a real 30 s hole after 0.51 s is silence
      {"repro-fragment-time-jump.m4a", 1.13},          // a jump of 2^47 ticks is no hole
      {"repro-mkv-duration-near-int64-max.mkv", 1.0},  // a duration of 2^63 µs bounds nothing
  };
  for (const auto& c : cases) {
    const auto s = readAll(damagedFile(c.name), {.format = format});
    EXPECT_NEAR(s.size() / 8000.0, c.seconds, 0.05) << c.name;
    // The length check above does not stop the test, so this guard keeps the index ranges below,
    // which reach 8000 * 31 = 248000, inside the vector.
    if (std::string(c.name) == "gap-30s.m4a" && s.size() > 8000u * 31) {
      EXPECT_GT(rms(s, 0, 4000), 1000);                // the tone before the hole
      // The hole runs from 0.51 s to about 30.51 s. Inserted silence is exact zeros, so this
      // comparison needs no tolerance.
      EXPECT_EQ(rms(s, 8000, 8000 * 30), 0);           // silence inside it
      // Sample 244500 is at 30.56 s, just after the hole ends.
      EXPECT_GT(rms(s, 8000 * 30 + 4500, 8000 * 31), 1000);  // the tone after it
    }
  }
}

TEST(AudioReader, ATrackWithoutARateFailsWithoutLeakingTheGraph) {
  // The second track's SamplingFrequency is 0; LeakSanitizer checks the half-built graph.
  EXPECT_EQ(openingErrorOf(damagedFile("repro-mkv-second-track-rate-zero.mkv"), {}), MediaError::Kind::unsupported);
}

namespace {

// Interleaved, with the same value in each channel. The length is cut to whole frames before it is
// multiplied by the channels, so 2.5 s at 48000 Hz in stereo is 120000 frames and 240000 samples.
std::vector<std::int16_t> tone(double hz, double seconds, int rate, int channels) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * rate) * channels);
  for (std::size_t i = 0; i < s.size() / channels; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * double(i) / rate));
  return s;
}

// Lists dot files too, so a leftover temporary file would show up. The order is unspecified, which
// does not matter to callers that expect a single entry.
std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  return out;
}

}  // namespace

TEST(AacFileWriter, WritesAnM4AThatDecodesBack) {
  struct Case {
    AacWriterSettings settings;
  };
  for (const Case c : {Case{{44100, 1, 128000}}, Case{{48000, 2, 96000}}, Case{{16000, 1, 32000}}}) {
    const auto dir = kelvara::testing::makeTempDir("aac");
    const auto dest = dir / "out.m4a";
    {
      AacFileWriter writer(dest, c.settings);
      // The destination must not appear before finish(), or a reader could pick up half a file.
      EXPECT_FALSE(std::filesystem::exists(dest));
      const auto samples = tone(440, 2.5, c.settings.sampleRate, c.settings.channels);
      // Odd-sized appends cross the encoder's frame boundaries.
      std::size_t at = 0;
      // 777 frames times the channels, so that an append does not split a frame between channels.
      // AAC frames hold 1024 samples, so the appends keep falling at different places within them.
      const std::size_t step = 777 * c.settings.channels;
      while (at < samples.size()) {
        const std::size_t n = std::min(step, samples.size() - at);
        writer.append(std::span<const std::int16_t>(samples.data() + at, n));
        at += n;
      }
      writer.finish();
    }
    EXPECT_EQ(entries(dir), std::vector<std::filesystem::path>{"out.m4a"});
    const AssetInfo info = probeAsset(dest);
    EXPECT_NE(info.containerName.find("m4a"), std::string::npos);
    ASSERT_EQ(info.audioTracks.size(), 1u);
    EXPECT_EQ(fourCharText(info.audioTracks[0].codecType), "mp4a");
    EXPECT_EQ(info.audioTracks[0].channels, c.settings.channels);
    EXPECT_EQ(info.audioTracks[0].sampleRate, c.settings.sampleRate);
    EXPECT_NEAR(info.durationSeconds, 2.5, 0.05);
    // Decoding to mono does not change the pitch, since both stereo channels carry the same tone.
    const auto decoded = readAll(dest, {.format = {c.settings.sampleRate, 1, SampleFormat::s16}});
    // 4096 frames are left out at each end, where the coder starts up and runs out. A 440 Hz tone
    // gives 880 crossings.
    EXPECT_NEAR(crossingsPerSecond(decoded, 4096, decoded.size() - 4096, c.settings.sampleRate), 880, 20);
  }
}

TEST(AacFileWriter, UnfinishedOutputLeavesNothingAndKeepsTheOldFile) {
  const auto dir = kelvara::testing::makeTempDir("aac");
  const auto dest = dir / "audio.m4a";
  // The text is a single word, so the one formatted read at the end gets all of it.
  std::ofstream(dest) << "previous";
  const auto samples = tone(300, 1, 44100, 1);
  {
    AacFileWriter writer(dest, {});
    writer.append(samples);
    EXPECT_TRUE(std::filesystem::exists(writer.temporaryPath()));
    // The temporary file has to share the destination's folder, because a rename replaces a file
    // in one step only within a file system.
    EXPECT_EQ(writer.temporaryPath().parent_path(), dir);
  }  // destroyed without finish()
  {
    AacFileWriter writer(dest, {});
    writer.append(samples);
    writer.cancel();
    // After cancel() the writer must refuse to finish, or the old file would be replaced by an
    // incomplete one.
    EXPECT_THROW(writer.finish(), MediaError);
  }
  EXPECT_EQ(entries(dir), std::vector<std::filesystem::path>{"audio.m4a"});
  std::ifstream in(dest);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "previous");
}

TEST(AacFileWriter, AMissingFolderIsAnIoError) {
  const auto dir = kelvara::testing::makeTempDir("aac");
  try {
    // The writer does not create folders, and the constructor already reports the failure, before
    // any sound is appended.
    AacFileWriter writer(dir / "missing" / "x.m4a", {});
    ADD_FAILURE();
  } catch (const MediaError& e) {
    EXPECT_EQ(e.kind(), MediaError::Kind::ioFailed);
  }
}

// The parallel encoder cuts the sound into segments; decoded, the joins must be as clean as the
// rest. Short segments put a join every 4096 samples; clicks make the encoder switch windows.
TEST(AacFileWriter, SegmentJoinsDecodeLikeOneContinuousEncoding) {
  const int rate = 44100;
  std::vector<float> signal(static_cast<std::size_t>(rate) * 3);
  for (std::size_t i = 0; i < signal.size(); ++i) {
    const double t = double(i) / rate;
    signal[i] = static_cast<float>(0.25 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 1375 * t));
    // Each click is 40 samples alternating by 0.5 in sign, under 1 ms long. With the sines' 0.25 +
    // 0.15 the peak stays within 0.9, so nothing clips and adds error of its own.
    if (i % 22050 < 40) signal[i] += (i % 2 ? 0.5f : -0.5f);  // a click every half second
  }
  const auto dir = kelvara::testing::makeTempDir("aac");
  auto encode = [&](const char* name, int segmentFrames, int threads) {
    const auto path = dir / name;
    AacFileWriter writer(path, {.sampleRate = rate, .channels = 1, .bitRate = 128000, .encoderThreads = threads,
                                .segmentFrames = segmentFrames});
    for (std::size_t at = 0; at < signal.size(); at += 1000)
      writer.append(std::span<const float>(signal.data() + at, std::min<std::size_t>(1000, signal.size() - at)));
    writer.finish();
    std::vector<float> decoded;
    decodeAudio(path, {.format = {rate, 1, SampleFormat::f32}},
                [&](const AudioChunk& c) { decoded.insert(decoded.end(), c.f32().begin(), c.f32().end()); });
    return decoded;
  };
  const auto whole = encode("whole.m4a", 100000, 1);
  // Four AAC frames of 1024 samples make a segment, so 132300 samples give about 32 joins. The
  // reference above uses segments longer than the signal and therefore has none.
  const auto joined = encode("joined.m4a", 4, 3);
  // Both sizes are asserted, because blockErrors indexes the decoded sound by positions in the
  // signal. Equal lengths also show that the joins neither add nor drop samples.
  ASSERT_GE(whole.size(), signal.size());
  ASSERT_EQ(joined.size(), whole.size());
  // Error energy per 1024-sample block against the original.
  auto blockErrors = [&](const std::vector<float>& d) {
    std::vector<double> e;
    // Only full blocks count: 129 of them cover 132096 samples, and the last 204 are left out.
    for (std::size_t b = 0; b + 1024 <= signal.size(); b += 1024) {
      double sum = 0;
      for (std::size_t i = b; i < b + 1024; ++i) sum += double(d[i] - signal[i]) * (d[i] - signal[i]);
      e.push_back(sum);
    }
    return e;
  };
  const auto ew = blockErrors(whole), ej = blockErrors(joined);
  double totalW = 0, totalJ = 0, worstW = 0, worstJ = 0, energy = 0;
  for (std::size_t i = 0; i < ew.size(); ++i) {
    totalW += ew[i];
    totalJ += ej[i];
    worstW = std::max(worstW, ew[i]);
    worstJ = std::max(worstJ, ej[i]);
  }
  for (float v : signal) energy += double(v) * v;
  const double snrWhole = 10 * std::log10(energy / totalW), snrJoined = 10 * std::log10(energy / totalJ);
  EXPECT_GT(snrWhole, 20);
  // One decibel allows about 26% more error energy than the unsegmented encoding.
  EXPECT_GT(snrJoined, snrWhole - 1.0) << "whole " << snrWhole << " dB, joined " << snrJoined << " dB";
  // The total spreads one bad join over 129 blocks and could hide it, so the worst block is
  // compared as well.
  EXPECT_LT(worstJ, worstW * 2.0) << "worst block error: whole " << worstW << ", joined " << worstJ;
}
