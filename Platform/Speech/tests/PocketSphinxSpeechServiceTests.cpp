#include <gtest/gtest.h>

#include <cmath>

#include <condition_variable>
#include <thread>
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

// The same clips in speech-long.wav: speech-librivox.wav six times, 1.5 s apart.
std::vector<SpeechTimeRange> longClipRanges() {
  std::vector<SpeechTimeRange> out;
  const double repeat = 31.73 + 1.5;
  for (int i = 0; i < 6; ++i) {
    for (auto r : librivoxClipRanges()) out.push_back({r.start + i * repeat, r.end + i * repeat});
  }
  return out;
}

std::string joinedText(const std::vector<SpeechResult>& results) {
  std::string out;
  for (const auto& r : results) out += r.text + "\n";
  return out;
}

// The same words at the same times; confidences may differ by floating-point rounding of the
// adaptation state a decoder is handed instead of reaching it itself.
::testing::AssertionResult sameRecognition(const std::vector<SpeechResult>& actual, const std::vector<SpeechResult>& expected) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " results instead of " << expected.size();
  for (std::size_t i = 0; i < actual.size(); ++i) {
    const SpeechResult& a = actual[i];
    const SpeechResult& e = expected[i];
    if (a.text != e.text || !(a.range == e.range) || a.isFinal != e.isFinal || a.runs.size() != e.runs.size())
      return ::testing::AssertionFailure() << "result " << i << " is \"" << a.text << "\" at " << a.range.start
                                           << " s instead of \"" << e.text << "\" at " << e.range.start << " s";
    for (std::size_t k = 0; k < a.runs.size(); ++k) {
      const SpeechResultRun& ar = a.runs[k];
      const SpeechResultRun& er = e.runs[k];
      const bool confidenceClose = ar.confidence.has_value() == er.confidence.has_value() &&
                                   (!ar.confidence || std::abs(*ar.confidence - *er.confidence) <= 1e-3);
      if (ar.text != er.text || !(ar.audioTimeRange == er.audioTimeRange) || !confidenceClose)
        return ::testing::AssertionFailure() << "result " << i << ", word " << k << " (\"" << ar.text << "\") differs";
    }
  }
  return ::testing::AssertionSuccess();
}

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
  // One worker (everything on the analysing thread) and several (pieces in flight on the pool).
  for (std::size_t workers : {1u, 4u}) {
    PocketSphinxSpeechService recogniser(SpeechModelRegistry::systemDefault(), {workers, 10});
    std::mutex m;
    std::condition_variable cv;
    int delivered = 0;
    auto task = spawn([&] {
      SpeechAudioFileReader file(audio);
      recogniser.analyze(file, "en_US", {[&](const SpeechResult&) {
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
    EXPECT_LT(delivered, 20) << workers << " workers: the analysis ran to the end (30 phrases) despite the cancellation";
    // Every worker has stopped and handed its decoder back (those cut off mid-utterance are freed).
    const auto stats = recogniser.statistics();
    EXPECT_EQ(stats.decodersInUse, 0u) << workers << " workers";
    EXPECT_LE(stats.peakDecodersInUse, workers == 1 ? 1 : workers + 1);
  }
}

TEST_F(PocketSphinxSpeechServiceTest, PiecesGiveTheResultsOfOnePassAtAnyNumberOfWorkers) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-long.wav");
  KELVARA_REQUIRE_FIXTURE(referenceFile, "speech-librivox.txt");
  const double duration = SpeechAudioFileReader(audio).durationSeconds();
  const auto clips = longClipRanges();
  std::string reference;
  for (int i = 0; i < 6; ++i) reference += files::readFile(referenceFile) + "\n";

  struct Run {
    std::vector<SpeechResult> results;
    std::vector<double> consumed;
    bool onCallingThread = true;
    PocketSphinxSpeechService::Statistics stats;
  };
  // 20 s pieces: speech-long.wav's 160 s of utterances make eight of them.
  auto run = [&](std::size_t workers, double pieceSeconds) {
    PocketSphinxSpeechService recogniser(SpeechModelRegistry::systemDefault(), {workers, pieceSeconds});
    Run out;
    const auto caller = std::this_thread::get_id();
    SpeechAudioFileReader file(audio);
    recogniser.analyze(file, "en_US",
                       {[&](const SpeechResult& r) {
                          out.results.push_back(r);
                          out.onCallingThread &= std::this_thread::get_id() == caller;
                        },
                        [&](double s) {
                          // Progress never claims less than what has been delivered.
                          if (!out.results.empty()) {
                            EXPECT_GE(s, out.results.back().range.end - 0.011);
                          }
                          out.consumed.push_back(s);
                          out.onCallingThread &= std::this_thread::get_id() == caller;
                        }});
    out.stats = recogniser.statistics();
    return out;
  };
  // One piece holding everything is the plain sequential pass.
  const Run whole = run(1, 1e9);
  const Run one = run(1, 20);
  const Run four = run(4, 20);

  ASSERT_GE(whole.results.size(), 25u);
  // The same words, times and confidences, also next to the cuts: every piece starts from the
  // adaptation one pass has there.
  EXPECT_EQ(one.results, whole.results) << "recognising in pieces changed what was recognised";
  EXPECT_TRUE(sameRecognition(four.results, whole.results)) << "recognising in parallel changed what was recognised";
  EXPECT_GE(four.stats.peakDecodersInUse, 2u) << "the pieces were not recognised in parallel";
  EXPECT_LE(four.stats.peakDecodersInUse, 5u) << "more than one decoder per worker and the one following the file";
  EXPECT_EQ(one.stats.decodersBuilt, 1u);
  for (const Run* r : {&one, &four}) {
    EXPECT_TRUE(r->onCallingThread);
    // In time order, one phrase each, none lost or doubled where the pieces meet.
    std::vector<int> perClip(clips.size(), 0);
    double previousEnd = 0;
    for (const auto& result : r->results) {
      EXPECT_GE(result.range.start, previousEnd) << result.text;
      previousEnd = result.range.end;
      const int clip = clipHolding(clips, result.range);
      ASSERT_GE(clip, 0) << "result \"" << result.text << "\" at " << result.range.start;
      ++perClip[static_cast<std::size_t>(clip)];
    }
    for (std::size_t i = 0; i < clips.size(); ++i) EXPECT_GE(perClip[i], 1) << "nothing recognised in clip " << i;
    // Progress rises piece by piece to the end of the file.
    EXPECT_GE(r->consumed.size(), 6u);
    EXPECT_TRUE(std::is_sorted(r->consumed.begin(), r->consumed.end()));
    EXPECT_DOUBLE_EQ(r->consumed.back(), duration);
  }

  const double wer = testing::wordErrorRate(reference, joinedText(four.results));
  EXPECT_LE(wer, 0.40) << joinedText(four.results);
  RecordProperty("word_error_rate", std::to_string(wer));
}

TEST_F(PocketSphinxSpeechServiceTest, SpeechShorterThanOnePieceIsOnePassOfOneDecoder) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-librivox.wav");
  // About 25 s of utterances: less than one 30 s piece.
  PocketSphinxSpeechService many(SpeechModelRegistry::systemDefault(), {8, 0});
  PocketSphinxSpeechService whole(SpeechModelRegistry::systemDefault(), {1, 1e9});
  const auto results = analyzeFile(many, audio);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results, analyzeFile(whole, audio));
  EXPECT_EQ(many.statistics().decodersBuilt, 1u);
  EXPECT_EQ(many.statistics().peakDecodersInUse, 1u);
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

