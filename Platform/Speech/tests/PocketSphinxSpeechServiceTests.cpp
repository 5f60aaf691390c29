#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/IdleCaches.h"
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

// The recordings of pocketsphinx-testdata (LibriVox, read speech), with their transcriptions.
const fs::path kClipFolder = "/usr/share/pocketsphinx/test/data/librivox";

struct Clip {
  std::string id;
  std::string reference;
  std::vector<std::int16_t> samples;  // 16 kHz mono
  fs::path path() const { return kClipFolder / (id + ".wav"); }
};

std::vector<std::int16_t> readSamples(const fs::path& path) {
  SpeechAudioFileReader file(path);
  std::vector<std::int16_t> out(static_cast<std::size_t>(file.length()));
  out.resize(file.read(out, out.size()));
  return out;
}

// In the order of the folder's list; empty when pocketsphinx-testdata is not installed.
std::vector<Clip> testClips() {
  if (!fs::exists(kClipFolder / "fileids")) return {};
  std::map<std::string, std::string> references;  // lines "<s> words </s> (id)"
  std::istringstream transcription(files::readFile(kClipFolder / "transcription"));
  for (std::string line; std::getline(transcription, line);) {
    const auto open = line.rfind('(');
    const auto close = line.rfind(')');
    const auto end = line.find("</s>");
    if (open == std::string::npos || close == std::string::npos || end == std::string::npos) continue;
    std::string text = line.substr(0, end);
    if (const auto start = text.find("<s>"); start != std::string::npos) text.erase(start, 3);
    references[line.substr(open + 1, close - open - 1)] = text;
  }
  std::vector<Clip> clips;
  std::istringstream ids(files::readFile(kClipFolder / "fileids"));
  for (std::string id; std::getline(ids, id);) {
    if (id.empty()) continue;
    clips.push_back({id, references[id], readSamples(kClipFolder / (id + ".wav"))});
  }
  return clips;
}

// Where a recording's speech lies, in samples: from its first to the end of its last 10 ms frame
// louder than -38 dBFS (their background lies at -45 to -55 dBFS).
std::pair<std::size_t, std::size_t> speechExtent(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kFrame = 160;
  std::size_t first = samples.size();
  std::size_t last = 0;
  for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
    double sum = 0;
    for (std::size_t i = at; i < at + kFrame; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    if (10 * std::log10(sum / kFrame / (32768.0 * 32768.0) + 1e-12) > -38) {
      first = std::min(first, at);
      last = at + kFrame;
    }
  }
  return first < last ? std::pair{first, last} : std::pair{std::size_t{0}, samples.size()};
}

void writeCaf(const fs::path& path, const std::vector<std::int16_t>& samples) {
  SpeechAudioFileWriter writer(path, {16000, 1, SpeechSampleFormat::pcmInt16, true});
  writer.write(samples);
  writer.finish();
}

struct JoinedClips {
  fs::path path;
  std::vector<double> borders;  // seconds: the middle of the pause after each clip (the last: the end)
};

// The clips' speech one after another, pauses[i % n] seconds from the last word of clip i to the
// first of the next: half of each pause is the end of the clip before, half the start of the one
// after (their own background; digital silence where a recording has less). The first and the
// last speech have 0.5 s of lead.
JoinedClips joinClips(const std::vector<const Clip*>& clips, const std::vector<double>& pauses, const fs::path& path) {
  JoinedClips out{path, {}};
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const auto& audio = clips[i]->samples;
    const auto [first, last] = speechExtent(audio);
    auto samplesOf = [](double seconds) { return static_cast<std::size_t>(std::lround(seconds * 16000)); };
    const std::size_t lead = samplesOf(i == 0 ? 0.5 : pauses[(i - 1) % pauses.size()] / 2);
    const std::size_t trail = samplesOf(i + 1 == clips.size() ? 0.5 : pauses[i % pauses.size()] / 2);
    const std::size_t from = first - std::min(first, lead);
    const std::size_t to = std::min(audio.size(), last + trail);
    samples.insert(samples.end(), lead - (first - from), 0);
    samples.insert(samples.end(), audio.begin() + static_cast<std::ptrdiff_t>(from), audio.begin() + static_cast<std::ptrdiff_t>(to));
    samples.insert(samples.end(), trail - (to - last), 0);
    out.borders.push_back(static_cast<double>(samples.size()) / 16000);
  }
  writeCaf(path, samples);
  return out;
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

TEST_F(PocketSphinxSpeechServiceTest, SpeechWithShortPausesKeepsTheWordsOfEveryClip) {
  const auto clips = testClips();
  if (clips.empty()) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  // The model's own error on each clip recognised alone.
  std::vector<Task<std::vector<SpeechResult>>> aloneTasks;
  for (const auto& clip : clips) aloneTasks.push_back(spawn([&] { return analyzeFile(service(), clip.path()); }));
  std::vector<double> alone;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    alone.push_back(testing::wordErrorRate(clips[i].reference, joinedText(aloneTasks[i].value())));
  }

  // Twice through the clips with 0.1–0.2 s from one's last word to the next one's first, as in
  // fluent speech: no pause is long enough to end an utterance before the soft limit (12 s), so
  // each runs that long and ends at the next short pause, mid-sentence.
  std::vector<const Clip*> order;
  for (int round = 0; round < 2; ++round) {
    for (const auto& clip : clips) order.push_back(&clip);
  }
  const auto joined = joinClips(order, {0.2, 0.15, 0.1, 0.2}, testing::makeTempDir() / "short-pauses.caf");
  PocketSphinxSpeechService recogniser(SpeechModelRegistry::systemDefault(), {0, 5});
  const auto results = analyzeFile(recogniser, joined.path);

  // Each word to the clip its middle lies in.
  std::vector<std::string> heard(order.size());
  for (const auto& result : results) {
    for (const auto& run : result.runs) {
      if (!run.audioTimeRange) continue;
      const double middle = (run.audioTimeRange->start + run.audioTimeRange->end) / 2;
      const auto clip = static_cast<std::size_t>(std::upper_bound(joined.borders.begin(), joined.borders.end(), middle) -
                                                 joined.borders.begin());
      ASSERT_LT(clip, order.size()) << run.text << " at " << middle << " s";
      heard[clip] += run.text + " ";
    }
  }
  std::size_t referenceWords = 0;
  std::size_t heardWords = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto words = static_cast<double>(testing::normalizedWords(order[i]->reference).size());
    const double errorsAlone = alone[i % clips.size()] * words;
    const double errors = testing::wordErrorRate(order[i]->reference, heard[i]) * words;
    EXPECT_NE(heard[i], "") << "clip " << i << " (" << order[i]->id << ") lost all its words";
    // Two more at most: a word at either end may run into the neighbouring clip's.
    EXPECT_LE(errors, errorsAlone + 2.5) << "clip " << i << " (" << order[i]->id << ", " << errorsAlone
                                         << " errors alone): \"" << heard[i] << "\" for \"" << order[i]->reference << "\"";
    referenceWords += testing::normalizedWords(order[i]->reference).size();
    heardWords += testing::normalizedWords(heard[i]).size();
  }
  RecordProperty("words_heard_per_reference_word", std::to_string(static_cast<double>(heardWords) / static_cast<double>(referenceWords)));
}

TEST_F(PocketSphinxSpeechServiceTest, PiecesGiveTheResultsOfOnePassAtAnyNumberOfWorkers) {
  const auto clips = testClips();
  if (clips.size() < 5) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  // A phrase ended by a pause, then 22 s of speech over a loud 60 Hz mains hum. The hum leaves the
  // segmenter no pause, so it cuts that speech at its length limit (20 s); it lies below the
  // recogniser's band, so the words still come through. With 1 s pieces each of the three
  // utterances is a piece: cuts after a pause and after the length limit.
  std::vector<std::int16_t> samples = clips[1].samples;
  samples.insert(samples.end(), 16000, 0);
  const std::size_t humFrom = samples.size();
  std::string reference = clips[1].reference + "\n";
  for (std::size_t i : {0u, 4u, 2u, 3u}) {
    samples.insert(samples.end(), clips[i].samples.begin(), clips[i].samples.end());
    reference += clips[i].reference + "\n";
  }
  for (std::size_t i = humFrom; i < samples.size(); ++i) {
    const double hum = 0.1 * 32768 * std::sqrt(2.0) * std::sin(2 * M_PI * 60 * static_cast<double>(i - humFrom) / 16000);
    samples[i] = static_cast<std::int16_t>(std::clamp(samples[i] + hum, -32768.0, 32767.0));
  }
  const fs::path audio = testing::makeTempDir() / "hum.caf";
  writeCaf(audio, samples);
  const double duration = static_cast<double>(samples.size()) / 16000;

  struct Run {
    std::vector<SpeechResult> results;
    std::vector<double> consumed;
    bool onCallingThread = true;
    PocketSphinxSpeechService::Statistics stats;
  };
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
  // One piece holding everything is the plain sequential pass. The three analyses run at once,
  // each with its own decoders.
  auto wholeTask = spawn([&] { return run(1, 1e9); });
  auto oneTask = spawn([&] { return run(1, 1); });
  auto fourTask = spawn([&] { return run(4, 1); });
  const Run whole = wholeTask.value();
  const Run one = oneTask.value();
  const Run four = fourTask.value();

  // One result per utterance: the phrase, the 20 s cut at the limit and the rest.
  ASSERT_EQ(whole.results.size(), 3u) << joinedText(whole.results);
  // The same words, times and confidences, also next to the cuts: every piece starts from the
  // adaptation one pass has there.
  EXPECT_EQ(one.results, whole.results) << "recognising in pieces changed what was recognised";
  EXPECT_TRUE(sameRecognition(four.results, whole.results)) << "recognising in parallel changed what was recognised";
  EXPECT_GE(four.stats.peakDecodersInUse, 2u) << "the pieces were not recognised in parallel";
  EXPECT_LE(four.stats.peakDecodersInUse, 5u) << "more than one decoder per worker and the one following the file";
  EXPECT_EQ(one.stats.decodersBuilt, 1u);
  for (const Run* r : {&one, &four}) {
    EXPECT_TRUE(r->onCallingThread);
    double previousEnd = 0;
    for (const auto& result : r->results) {
      EXPECT_GE(result.range.start, previousEnd) << result.text;
      previousEnd = result.range.end;
    }
    // Progress rises piece by piece, a piece per utterance, to the end of the file.
    EXPECT_EQ(r->consumed.size(), 4u) << "the speech cut at the length limit did not end a piece";
    EXPECT_TRUE(std::is_sorted(r->consumed.begin(), r->consumed.end()));
    ASSERT_FALSE(r->consumed.empty());
    EXPECT_DOUBLE_EQ(r->consumed.back(), duration);
  }

  const double wer = testing::wordErrorRate(reference, joinedText(four.results));
  EXPECT_LE(wer, 0.40) << joinedText(four.results);
  RecordProperty("word_error_rate", std::to_string(wer));
}

TEST_F(PocketSphinxSpeechServiceTest, ChosenWorkersKeepTheDecodersWithinTheirBudget) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-long.wav");
  // Left to choose, the service takes a worker per processor only up to ten decoders (about
  // 1 GiB) with the one following the file: on a many-core machine one decoder per processor
  // is most of a run's memory. One-second pieces keep every worker busy from the start.
  PocketSphinxSpeechService recogniser(SpeechModelRegistry::systemDefault(), {0, 1});
  const std::size_t expected = std::min<std::size_t>(usableProcessorCount(), 9);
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
    cv.wait(lock, [&] { return delivered >= 3; });
  }
  task.cancel();
  (void)task.result();
  const auto stats = recogniser.statistics();
  EXPECT_LE(stats.peakDecodersInUse, 10u);
  EXPECT_LE(stats.decodersBuilt, 10u);
  if (expected > 1) {
    EXPECT_GE(stats.peakDecodersInUse, 2u) << "the pieces were not recognised in parallel";
  }
}

TEST_F(PocketSphinxSpeechServiceTest, SpeechShorterThanOnePieceIsOnePassOfOneDecoder) {
  const auto clips = testClips();
  if (clips.size() < 5) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  // Two phrases, about 6 s of utterances: less than one 30 s piece.
  const auto joined = joinClips({&clips[1], &clips[4]}, {1.0}, testing::makeTempDir() / "two-phrases.caf");
  PocketSphinxSpeechService many(SpeechModelRegistry::systemDefault(), {8, 0});
  PocketSphinxSpeechService whole(SpeechModelRegistry::systemDefault(), {1, 1e9});
  const auto results = analyzeFile(many, joined.path);
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(results, analyzeFile(whole, joined.path));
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

// The decoders kept for reuse go with releaseIdleCaches(); one in use while it runs stays and
// finishes its file, and the next analysis builds a new one that hears the same words.
TEST_F(PocketSphinxSpeechServiceTest, ReleasingIdleCachesFreesOnlyTheIdleDecoders) {
  const fs::path clip = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";
  if (!fs::exists(clip)) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  PocketSphinxSpeechService recogniser(SpeechModelRegistry::systemDefault(), {1, 0});
  const auto first = analyzeFile(recogniser, clip);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(recogniser.statistics().idleDecoders, 1u);

  releaseIdleCaches();
  EXPECT_EQ(recogniser.statistics().idleDecoders, 0u);

  std::vector<SpeechResult> during;
  SpeechAudioFileReader file(clip);
  recogniser.analyze(file, "en_US", {[&](const SpeechResult& r) {
                                       if (during.empty()) releaseIdleCaches();
                                       during.push_back(r);
                                     },
                                     nullptr});
  EXPECT_EQ(during, first);
  EXPECT_EQ(recogniser.statistics().decodersBuilt, 2u);
  EXPECT_EQ(recogniser.statistics().idleDecoders, 1u);
}

}  // namespace
}  // namespace kelvara::platform

