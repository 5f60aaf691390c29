#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Speech/PocketSphinxSpeechService.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WordErrorRate.h"

namespace kelvara::platform {
namespace {

namespace fs = std::filesystem;

// Where the five LibriVox clips sit in speech-librivox.wav: 0.5 s lead-in, 1.5 s pauses.
std::vector<SpeechTimeRange> librivoxClipRanges() {
  const double durations[] = {7.10, 2.99, 5.30, 6.05, 3.29};
  std::vector<SpeechTimeRange> out;
  double t = 0.5;
  for (double d : durations) {
    out.push_back({t, t + d});
    t += d + 1.5;
  }
  return out;
}

// The clip a result lies in (with the decoder's frame slack), or -1 when it lies across a pause.
int clipHolding(const std::vector<SpeechTimeRange>& clips, const SpeechTimeRange& range) {
  int clip = -1;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (range.start >= clips[i].start - 0.35 && range.end <= clips[i].end + 0.35) clip = static_cast<int>(i);
  }
  return clip;
}

bool englishModelInstalled() { return SpeechModelRegistry::systemDefault().installedModel("en_US").has_value(); }

std::vector<SpeechResult> analyzeFile(const SpeechRecognitionService& service, const fs::path& path) {
  SpeechAudioFileReader file(path);
  std::vector<SpeechResult> results;
  service.analyze(file, "en_US", {[&](const SpeechResult& r) { results.push_back(r); }, nullptr});
  return results;
}

class PocketSphinxSpeechServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!englishModelInstalled()) GTEST_SKIP() << "pocketsphinx-en-us not installed";
  }
  static PocketSphinxSpeechService& service() {
    static PocketSphinxSpeechService s(SpeechModelRegistry::systemDefault());
    return s;
  }
};

TEST_F(PocketSphinxSpeechServiceTest, RecordedSpeechGivesOneTimedResultPerPhrase) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-librivox.wav");
  KELVARA_REQUIRE_FIXTURE(referenceFile, "speech-librivox.txt");
  SpeechAudioFileReader probe(audio);
  const double duration = probe.durationSeconds();

  std::vector<double> consumed;
  std::vector<SpeechResult> results;
  {
    SpeechAudioFileReader file(audio);
    service().analyze(file, "en_US",
                      {[&](const SpeechResult& r) { results.push_back(r); }, [&](double s) { consumed.push_back(s); }});
  }
  ASSERT_GE(results.size(), 2u);

  const auto clips = librivoxClipRanges();
  std::vector<int> resultsPerClip(clips.size(), 0);
  std::string hypothesis;
  double previousEnd = 0;
  for (const auto& r : results) {
    EXPECT_TRUE(r.isFinal);
    EXPECT_GT(r.range.end, r.range.start);
    EXPECT_GE(r.range.start, previousEnd) << "results overlap or are out of order";
    previousEnd = r.range.end;
    // Each result lies inside one clip, never across a pause.
    const int clip = clipHolding(clips, r.range);
    ASSERT_GE(clip, 0) << "result \"" << r.text << "\" at " << r.range.start << "–" << r.range.end;
    ++resultsPerClip[static_cast<std::size_t>(clip)];

    std::string joined;
    for (const auto& run : r.runs) {
      joined += run.text;
      if (!run.audioTimeRange) {
        EXPECT_EQ(run.text, " ");
        EXPECT_FALSE(run.confidence);
        continue;
      }
      EXPECT_GT(run.audioTimeRange->end, run.audioTimeRange->start) << run.text;
      EXPECT_GE(run.audioTimeRange->start, r.range.start);
      EXPECT_LE(run.audioTimeRange->end, r.range.end);
      EXPECT_LE(run.audioTimeRange->end, duration);
      ASSERT_TRUE(run.confidence);
      EXPECT_GT(*run.confidence, 0.0);
      EXPECT_LE(*run.confidence, 1.0);
      // No sentence markers, silences, fillers or pronunciation-variant suffixes.
      EXPECT_EQ(run.text.find_first_of("<>[]()+"), std::string::npos) << run.text;
    }
    EXPECT_EQ(joined, r.text);
    hypothesis += r.text + "\n";
  }
  for (std::size_t i = 0; i < clips.size(); ++i) EXPECT_GE(resultsPerClip[i], 1) << "nothing recognised in clip " << i;

  // PocketSphinx's general English model gets about 30 % of these words wrong.
  const double wer = testing::wordErrorRate(files::readFile(referenceFile), hypothesis);
  EXPECT_LE(wer, 0.40) << hypothesis;
  RecordProperty("word_error_rate", std::to_string(wer));

  ASSERT_FALSE(consumed.empty());
  EXPECT_TRUE(std::is_sorted(consumed.begin(), consumed.end()));
  EXPECT_DOUBLE_EQ(consumed.back(), duration);
}

TEST_F(PocketSphinxSpeechServiceTest, AnalysisFromAnOpenPositionKeepsTheFilesTimes) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-librivox.wav");
  const auto clips = librivoxClipRanges();
  // Start in the pause after the first clip.
  const double skipped = clips[0].end + 0.75;
  SpeechAudioFileReader file(audio);
  std::vector<std::int16_t> lead(static_cast<std::size_t>(skipped * 16000));
  ASSERT_EQ(file.read(lead, lead.size()), lead.size());

  std::vector<SpeechResult> results;
  service().analyze(file, "en_US", {[&](const SpeechResult& r) { results.push_back(r); }, nullptr});
  ASSERT_FALSE(results.empty());
  EXPECT_GE(results.front().range.start, skipped);
  for (const auto& r : results) {
    EXPECT_GE(clipHolding(clips, r.range), 1) << "result \"" << r.text << "\" at " << r.range.start << "–" << r.range.end;
  }
}

TEST_F(PocketSphinxSpeechServiceTest, SilenceGivesNoResults) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-silence.wav");
  EXPECT_TRUE(analyzeFile(service(), audio).empty());
}

TEST_F(PocketSphinxSpeechServiceTest, ReusedAndConcurrentDecodersAgree) {
  const fs::path clip = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";
  if (!fs::exists(clip)) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  PocketSphinxSpeechService fresh(SpeechModelRegistry::systemDefault());
  const auto first = analyzeFile(fresh, clip);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(analyzeFile(fresh, clip), first) << "a reused decoder carried state over";

  auto a = spawn([&] { return analyzeFile(fresh, clip); });
  auto b = spawn([&] { return analyzeFile(fresh, clip); });
  EXPECT_EQ(a.value(), first);
  EXPECT_EQ(b.value(), first);
}

TEST_F(PocketSphinxSpeechServiceTest, CancellationStopsALongAnalysis) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-long.wav");
  std::mutex m;
  std::condition_variable cv;
  int delivered = 0;
  auto task = spawn([&] {
    SpeechAudioFileReader file(audio);
    service().analyze(file, "en_US", {[&](const SpeechResult&) {
                                        std::lock_guard lock(m);
                                        ++delivered;
                                        cv.notify_all();
                                      },
                                      nullptr});
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return delivered > 0; });
  }
  task.cancel();
  auto result = task.result();
  ASSERT_FALSE(result.ok());
  EXPECT_THROW(std::rethrow_exception(result.error()), CancellationError);
  std::lock_guard lock(m);
  EXPECT_LT(delivered, 20) << "the analysis ran to the end (30 phrases) despite the cancellation";
}

TEST_F(PocketSphinxSpeechServiceTest, RefusesAudioNotInItsFormatAndUnknownLocales) {
  const fs::path path = testing::makeTempDir() / "stereo.caf";
  {
    SpeechAudioFileWriter w(path, {44100, 2, SpeechSampleFormat::pcmInt16, true});
    std::vector<std::int16_t> samples(44100 * 2, 0);
    w.write(samples);
    w.finish();
  }
  SpeechAudioFileReader file(path);
  EXPECT_THROW(service().analyze(file, "en_US", {[](const SpeechResult&) {}, nullptr}), SpeechRecognitionError);
  EXPECT_THROW(service().analyze(file, "zh_CN", {[](const SpeechResult&) {}, nullptr}), SpeechRecognitionError);
}

}  // namespace
}  // namespace kelvara::platform
