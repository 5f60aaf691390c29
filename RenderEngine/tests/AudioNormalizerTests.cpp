// Peak normalisation on real files: WAV sources with exact peaks, AAC output read back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Audio/AudioNormalizer.h"
#include "RenderEngine/Audio/AudioNormalizerError.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

// `seconds` of a sine of rate / 100 Hz whose crests fall on samples, so `peak` is reached
// exactly; the same in every channel, except that with `leftOnly` the other channels are silent.
std::filesystem::path toneWav(const std::string& name, int rate, int channels, double peak, double seconds = 2,
                              bool leftOnly = false) {
  const auto path = kelvara::testing::makeTempDir("wav") / (name + ".wav");
  // Frames are counted per channel, the buffer per sample: 2 s of stereo at 44,100 Hz is 88,200
  // frames and 176,400 floats.
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    // One cycle spans 100 samples, so the crest falls on sample 25, where the sine is 1. At 44,100
    // Hz this is a 441 Hz tone.
    const double phase = 2 * M_PI * static_cast<double>(i % 100) / 100;
    const float v = static_cast<float>(peak * std::sin(phase));
    for (int c = 0; c < channels; ++c) samples[i * channels + c] = (leftOnly && c > 0) ? 0.0f : v;
  }
  render_test::writeWav(path, rate, channels, samples);
  return path;
}

// The skip counts samples, not seconds. The tests pass 4800, which is 0.1 s of 48 kHz mono, to
// leave the start of the decoded AAC out of the measurement.
float peakOf(const std::vector<float>& samples, std::size_t skip = 0) {
  float peak = 0;
  for (std::size_t i = skip; i < samples.size(); ++i) peak = std::max(peak, std::abs(samples[i]));
  return peak;
}

// The target is 10^(-1/20), about 0.891. A peak of 0.25 is -12.04 dBFS and needs 0.891 / 0.25 =
// 3.565, a full-scale one is turned down, and one at the target keeps a gain of 1. Two of the
// source rates differ from 48 kHz, so resampling is covered as well.
TEST(AudioNormalizer, ThePeakIsBroughtToMinusOneDBFSAsMono48kAac) {
  struct Case {
    const char* name;
    int rate, channels;
    double peak;
    const char* logged;  ///< the log line's numbers
  } cases[] = {
      {"quiet-stereo-44k", 44100, 2, 0.25, "peak=-12.0 dBFS, gain=3.565x"},
      {"full-scale-mono", 48000, 1, 1.0, "peak=0.0 dBFS, gain=0.891x"},
      {"at-target", 22050, 1, AudioNormalizer::targetPeak, "peak=-1.0 dBFS, gain=1.000x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to exist before normalize runs, or the lines checked below would not be captured.
    platform::LogCapture logs;
    const auto source = toneWav(c.name, c.rate, c.channels, c.peak);
    const auto dir = kelvara::testing::makeTempDir("norm");
    const auto out = dir / "normalized_audio.m4a";
    AudioNormalizer().normalize(source, out);
    EXPECT_TRUE(logs.contains(std::string("AudioNormalizer: ") + c.logged + ", target=-1 dBFS")) << c.logged;
    EXPECT_TRUE(logs.contains("AudioNormalizer: normalized audio written to normalized_audio.m4a"));
    const auto facts = render_test::readFileFacts(out);
    EXPECT_EQ(facts.audio.codec, "aac");
    EXPECT_EQ(facts.audio.sampleRate, 48000);
    EXPECT_EQ(facts.audio.channels, 1);
    EXPECT_FALSE(facts.video.present);
    int rate = 0, channels = 0;
    const auto samples = render_test::decodeAudio(out, rate, channels);
    // The 0.03 s allowed is 1440 samples at 48 kHz, a little more than one AAC packet of 1024.
    EXPECT_NEAR(static_cast<double>(samples.size()) / rate, 2.0, 0.03);
    EXPECT_NEAR(peakOf(samples, 4800), AudioNormalizer::targetPeak, 0.03);  // AAC keeps the peak within 3 %
    // The folder must hold the output and nothing else, which shows that no working file stays
    // behind.
    EXPECT_EQ(render_test::folderEntries(dir), std::vector<std::string>{"normalized_audio.m4a"});
  }
}

TEST(AudioNormalizer, StereoIsMixedDownByTheMeanOfItsChannels) {
  // Only the left channel has sound: the gain brings it to −1 dBFS, the mix halves it.
  const auto source = toneWav("left-only", 48000, 2, 0.5, 1, /*leftOnly=*/true);
  const auto out = kelvara::testing::makeTempDir("norm") / "out.m4a";
  AudioNormalizer().normalize(source, out);
  int rate = 0, channels = 0;
  // The peak of 0.5 gives a gain of about 1.783, which lifts the left channel to 0.891. The mean
  // with a silent right channel is then 0.446, so a gain measured after the mix would fail here.
  EXPECT_NEAR(peakOf(render_test::decodeAudio(out, rate, channels), 4800), AudioNormalizer::targetPeak / 2, 0.03);
}

TEST(AudioNormalizer, PeakMeasurement) {
  EXPECT_FLOAT_EQ(AudioNormalizer().peakAmplitude(toneWav("half", 48000, 2, 0.5)), 0.5f);
  // Half of full scale is 20 × log10(0.5) = -6.0206 dBFS.
  EXPECT_NEAR(AudioNormalizer().peakLevelDBFS(toneWav("half", 48000, 2, 0.5)), -6.0206, 1e-3);
  const auto silent = toneWav("silent", 48000, 1, 0);
  EXPECT_EQ(AudioNormalizer().peakAmplitude(silent), 0.0f);
  // Silence has no finite level, and minus infinity is the expected answer rather than an error.
  EXPECT_EQ(AudioNormalizer().peakLevelDBFS(silent), -std::numeric_limits<double>::infinity());
}

TEST(AudioNormalizer, NothingToNormaliseWritesNothingAndKeepsAnExistingFile) {
  KELVARA_REQUIRE_FIXTURE(noAudio, "no-audio.mp4");
  struct Case {
    std::filesystem::path source;
    AudioNormalizerError::Kind kind;
  } cases[] = {{toneWav("silence", 48000, 2, 0), AudioNormalizerError::Kind::silentAudio},
               {noAudio, AudioNormalizerError::Kind::noAudioTrack}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.filename());
    const auto dir = kelvara::testing::makeTempDir("norm");
    const auto out = dir / "normalized_audio.m4a";
    // The known text stands in for an earlier result, so both replacing and deleting the file
    // would be noticed.
    platform::files::writeFileAtomically(out, "earlier");
    try {
      AudioNormalizer().normalize(c.source, out);
      // Records the failure without leaving the test, so the checks on the file and folder below
      // still run.
      ADD_FAILURE() << "normalised";
    } catch (const AudioNormalizerError& e) {
      EXPECT_EQ(e.kind(), c.kind);
    }
    EXPECT_EQ(platform::files::readFile(out), "earlier");
    EXPECT_EQ(render_test::folderEntries(dir), std::vector<std::string>{"normalized_audio.m4a"});
  }
  // The peak operations tell a missing track too; silence is no error for them.
  try {
    AudioNormalizer().peakAmplitude(noAudio);
    ADD_FAILURE() << "measured";
  } catch (const AudioNormalizerError& e) {
    EXPECT_EQ(e.kind(), AudioNormalizerError::Kind::noAudioTrack);
  }
  EXPECT_THROW(AudioNormalizer().peakLevelDBFS(noAudio), AudioNormalizerError);
}

TEST(AudioNormalizer, FailuresLeaveNoPartialFile) {
  const auto source = toneWav("tone", 48000, 1, 0.5);
  // The output's folder does not exist: the writer cannot start.
  try {
    // The tone itself is fine, so the missing folder is the only thing that can fail.
    AudioNormalizer().normalize(source, kelvara::testing::scratchRoot() / "no-such-folder" / "out.m4a");
    ADD_FAILURE() << "normalised";
  } catch (const AudioNormalizerError& e) {
    EXPECT_EQ(e.kind(), AudioNormalizerError::Kind::writerStartFailed);
    EXPECT_FALSE(e.text().empty());
  }
  // A missing source: its loading error, unchanged.
  EXPECT_THROW(AudioNormalizer().normalize(kelvara::testing::scratchRoot() / "missing.wav",
                                           kelvara::testing::makeTempDir("norm") / "out.m4a"),
               platform::MediaError);
  // Cancelled part-way: the cancellation, and no file (not even a partial one) at the output.
  const auto longSource = toneWav("long", 48000, 2, 0.5, 60);
  const auto dir = kelvara::testing::makeTempDir("norm");
  platform::Task<void> task([&] { AudioNormalizer().normalize(longSource, dir / "out.m4a"); });
  task.cancel();
  bool cancelled = false;
  try {
    // Waits for the task and rethrows what it ended with. A normal return leaves cancelled false
    // and fails the test, and another kind of exception escapes the catch.
    task.value();
  } catch (const CancellationError&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
  // The folder is looked at only after the task has ended, when its clean-up is over.
  EXPECT_TRUE(render_test::folderEntries(dir).empty());
}

// The peaks of 0.2 and 0.7 need gains of about 4.456 and 1.273. If one call used the other's gain,
// its output would miss the target widely: 0.2 × 1.273 is only 0.255.
TEST(AudioNormalizer, CallsAtTheSameTimeShareNothing) {
  const auto a = toneWav("a", 48000, 1, 0.2), b = toneWav("b", 44100, 2, 0.7);
  const auto dir = kelvara::testing::makeTempDir("norm");
  platform::Task<void> first([&] { AudioNormalizer().normalize(a, dir / "a.m4a"); });
  platform::Task<void> second([&] { AudioNormalizer().normalize(b, dir / "b.m4a"); });
  // Both tasks must have finished before either file is decoded.
  first.value();
  second.value();
  for (const char* name : {"a.m4a", "b.m4a"}) {
    int rate = 0, channels = 0;
    EXPECT_NEAR(peakOf(render_test::decodeAudio(dir / name, rate, channels), 4800), AudioNormalizer::targetPeak, 0.03);
  }
}

}  // namespace
}  // namespace kelvara
