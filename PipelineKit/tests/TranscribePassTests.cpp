// The Transcribe pass over a scripted speech engine and exact, injected audio durations.

#include <gtest/gtest.h>

#include <thread>

#include "MLEngine/Speech/ASRError.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using testing::FakeMedia;
using testing::FakeMLEngine;
using testing::segment;

// Runs the whole pass with a scripted engine and injected durations. Members are public because
// the failure cases take a TranscribePassTest&, and a derived test class could not reach protected
// members through a reference to its base.
class TranscribePassTest : public ::testing::Test {
 public:
  // Also called by hand at the start of table cases. It restores the audio file and the transcribe
  // script and empties the cut log, but leaves transcribeCalls, spoken, onDetect and files already
  // in the store as they are.
  void SetUp() override {
    media.cuts->clear();
    fs::create_directories(store.directory(videoId));
    std::ofstream(store.url(ArtifactStore::FileName::audio, videoId)) << "audio";
    // Returns whatever spoken holds at the time of the call, so a test may change it after SetUp.
    // The piece file is ignored, so every piece of a long audio gets the same segments.
    engine.onTranscribe = [this](const fs::path&, ContentLanguage, const SpeechTranscriberASR::ProgressHandler& p) {
      ++transcribeCalls;
      if (p) p(0.5);
      return spoken;
    };
  }

  // The duration is set before media.media() is called, so the pass sees the value given here
  // however short the audio file really is.
  TranscribePass pass(double duration) {
    media.duration = duration;
    TranscribePass p;
    p.media = media.media();
    return p;
  }
  // Confirmed by default, which skips the language probe; tests of the probe call the pass
  // directly with false.
  TranscribePass::Output run(double duration, ContentLanguage language = ContentLanguage::english, bool confirmed = true) {
    return pass(duration).run(videoId, language, confirmed, engine, store);
  }

  VideoID videoId = VideoID::random();
  ArtifactStore store{testing::makeTempDir("artifacts")};
  FakeMedia media;
  FakeMLEngine engine;
  // Speech runs from 5 s to 20 s, deliberately not starting at zero, so a duration taken from the
  // first start can be told apart from one measured from 0.
  std::vector<TranscriptSegment> spoken{segment(5, 10, "the quick brown fox"), segment(12, 20, "jumps over the lazy dog")};
  std::atomic<int> transcribeCalls{0};
};

TEST_F(TranscribePassTest, ShortAudioIsOneCallAndTheArtifactReplacesTheCheckpoint) {
  // A leftover checkpoint. It must be gone once the final transcript has been written, even though
  // this short run never used it.
  std::ofstream(store.url(ArtifactStore::FileName::pass2TranscriptPartial, videoId)) << "{}";
  std::vector<double> fractions;
  platform::LogCapture log;
  // Exactly 1200 s is still the unsegmented path; the limit itself belongs to the single call.
  const auto out = pass(1200).run(videoId, ContentLanguage::english, true, engine, store, [&](double f) { fractions.push_back(f); });
  EXPECT_EQ(transcribeCalls.load(), 1);
  EXPECT_TRUE(media.cutRanges().empty());
  EXPECT_EQ(fractions, (std::vector<double>{0.5}));  // the engine's own, unchanged
  EXPECT_EQ(out.segments, spoken);
  EXPECT_EQ(out.totalDuration, 15);  // 20 − 5, not the audio's 1200 s
  EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass2TranscriptPartial, videoId));
  // Reads the artifact back as schema version 3 and compares it with the returned value, so what
  // is saved and what is returned cannot drift apart.
  EXPECT_EQ(store.readVersioned<TranscribePass::Output>(ArtifactStore::FileName::pass2Transcript, videoId, 3), out);
  const auto file = store.readJson(ArtifactStore::FileName::pass2Transcript, videoId);
  std::vector<std::string> keys;
  for (const auto& [k, v] : file.items()) keys.push_back(k);
  // The exact key set of the artifact. A changed field shows up here before it surprises a reader
  // of the stored file.
  EXPECT_EQ(keys, (std::vector<std::string>{"language", "schemaVersion", "segments", "totalDuration", "videoId"}));
  EXPECT_EQ(file.at("language"), "english");
  EXPECT_TRUE(log.contains("Pass 2 [Transcribe] starting: language=english"));
  EXPECT_TRUE(log.contains("Pass 2 [Transcribe] completed: 2 segments, 15.0s total"));
}

TEST_F(TranscribePassTest, AFractionOfASecondOver1200SecondsIsSegmented) {
  // Just past the limit the audio splits into 1200 s and a remainder of 0.01 s. The remainder is
  // not dropped or merged, hence two engine calls.
  run(1200.01);
  EXPECT_EQ(transcribeCalls.load(), 2);
  const auto cuts = media.cutRanges();
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_EQ(cuts[1], (std::pair{1200.0, 1200.01}));
}

TEST_F(TranscribePassTest, FailuresBeforeAndAfterTranscription) {
  struct Case {
    const char* name;
    double duration;
    ContentLanguage language;
    std::vector<TranscriptSegment> spoken;
    std::function<void(TranscribePassTest&)> setUp;
    PipelineError::Kind kind;
    std::optional<ContentLanguage> detected;
    std::string message;
    int calls;
  };
  // Twenty characters is the length from which the script check applies; a shorter text would pass
  // as Korean unchecked.
  const std::string twentyHan = "\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587";
  const Case cases[] = {
      {"no audio", 10, ContentLanguage::english, spoken,
       [](TranscribePassTest& t) { fs::remove(t.store.url(ArtifactStore::FileName::audio, t.videoId)); },
       PipelineError::Kind::artifactMissing, std::nullopt, "", 0},
      {"unknown duration", std::nan(""), ContentLanguage::english, spoken, [](TranscribePassTest&) {},
       PipelineError::Kind::audioExtractionFailed, std::nullopt, "", 0},
      {"infinite duration", INFINITY, ContentLanguage::english, spoken, [](TranscribePassTest&) {},
       PipelineError::Kind::audioExtractionFailed, std::nullopt, "", 0},
      {"nothing recognised", 10, ContentLanguage::english, {}, [](TranscribePassTest&) {},
       PipelineError::Kind::noSpeechDetected, std::nullopt,
       "No speech was detected in this video. If it has spoken audio, check the selected content language.", 1},
      // 20 characters, 7 of them Latin letters: share 0.35.
      {"English transcript of mostly digits", 10, ContentLanguage::english, {segment(0, 1, "abcdefg 0123456789012")},
       [](TranscribePassTest&) {}, PipelineError::Kind::transcriptLanguageMismatch, std::nullopt,
       "The transcript looks invalid for the selected language (English). Re-analyze with the correct content language.", 1},
      {"Korean chosen, Han heard", 10, ContentLanguage::korean, {segment(0, 1, twentyHan)}, [](TranscribePassTest&) {},
       PipelineError::Kind::transcriptLanguageMismatch, std::nullopt,
       "The transcript looks invalid for the selected language (\uD55C\uAD6D\uC5B4). Re-analyze with the correct content "
       "language.",
       1},
  };
  // Calls is the expected number of engine calls: 0 where the run must stop before transcription,
  // 1 where the transcript itself is rejected.
  for (const auto& c : cases) {
    // Puts back the audio file that the first case deletes; without it the later cases would all
    // fail as artifactMissing.
    SetUp();
    transcribeCalls = 0;
    spoken = c.spoken;
    // Runs after SetUp so that a case can undo part of the preparation, as removing the audio
    // does.
    c.setUp(*this);
    try {
      run(c.duration, c.language);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const PipelineError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      // An empty message in the table means that the wording is not checked for this case.
      if (!c.message.empty()) {
        EXPECT_EQ(e.localizedDescription(), c.message) << c.name;
      }
      if (c.kind == PipelineError::Kind::transcriptLanguageMismatch) {
        EXPECT_EQ(e.selectedLanguage(), c.language) << c.name;
        // The script check only knows that the text does not fit the chosen language, so it names
        // no detected one. The probe's mismatch, in contrast, carries what was heard.
        EXPECT_EQ(e.detectedLanguage(), c.detected) << c.name;
      }
      if (c.kind == PipelineError::Kind::audioExtractionFailed) {
        EXPECT_EQ(e.text(), "audio duration unavailable") << c.name;
      }
    }
    EXPECT_EQ(transcribeCalls.load(), c.calls) << c.name;
    // A rejected transcript must not be saved, or a later step could read it as a finished result.
    EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass2Transcript, videoId)) << c.name;
  }
}

TEST_F(TranscribePassTest, ScriptCheckThresholds) {
  struct Case {
    const char* name;
    ContentLanguage language;
    std::string text;
    bool passes;
  };
  // Spaces do not count. "abcdefgh 012345678901" has 8 letters of 20 characters, a share of 0.4,
  // which passes. The Korean text has 6 Hangul among 21 characters, about 0.29, and fails.
  const Case cases[] = {
      {"19 characters pass whatever their script", ContentLanguage::english, "0123456789012345678", true},
      {"20 characters at share 0.4 pass", ContentLanguage::english, "abcdefgh 012345678901", true},
      {"traditional Chinese accepts simplified characters", ContentLanguage::traditionalChinese,
       "\u8FD9\u662F\u4E00\u4E2A\u7B80\u5355\u7684\u6D4B\u8BD5\u53E5\u5B50\u6211\u4EEC\u770B\u770B\u7ED3\u679C\u5982\u4F55\u5462", true},
      {"Japanese counts kana with Han", ContentLanguage::japanese,
       "\u3053\u308C\u306F\u65E5\u672C\u8A9E\u306E\u30C6\u30B9\u30C8\u3067\u3059abcdefgh", true},
      {"Korean counts Hangul", ContentLanguage::korean, "\uD55C\uAD6D\uC5B4 \uD14C\uC2A4\uD2B8 abcdefghijklmno", false},
  };
  for (const auto& c : cases) {
    SetUp();
    // The whole text goes into one segment, so its length and share are exactly those of the table
    // row.
    spoken = {segment(0, 1, c.text)};
    bool threw = false;
    try {
      run(10, c.language);
    } catch (const PipelineError&) {
      threw = true;
    }
    EXPECT_EQ(!threw, c.passes) << c.name;
  }
}

TEST_F(TranscribePassTest, TheProbeStopsOnlyAnEnglishChineseContradiction) {
  struct Case {
    ContentLanguage chosen;
    std::optional<ContentLanguage> heard;
    bool stops;
  };
  using L = ContentLanguage;
  // Only English against either form of Chinese stops the run, in both directions. The two Chinese
  // forms do not contradict each other, and no answer or another pairing lets the run go on.
  const Case cases[] = {
      {L::english, std::nullopt, false}, {L::english, L::english, false}, {L::english, L::chinese, true},
      {L::english, L::traditionalChinese, true}, {L::chinese, L::english, true}, {L::traditionalChinese, L::english, true},
      {L::chinese, L::traditionalChinese, false}, {L::japanese, L::english, false}, {L::korean, L::chinese, false},
      {L::english, L::japanese, false},
  };
  for (const auto& c : cases) {
    SetUp();
    transcribeCalls = 0;
    // Refers to the loop's current case, so it has to be set again in each round; SetUp does not
    // touch it.
    engine.onDetect = [&](const fs::path&) { return c.heard; };
    // A transcript that passes every script check for the chosen language.
    spoken = {segment(0, 1, c.chosen == L::english ? "plenty of plain english words here"
                                                   : (c.chosen == L::korean ? "\uD55C\uAD6D\uC5B4"
                                                                            : "\u4E2D\u6587"))};
    platform::LogCapture log;
    bool stopped = false;
    try {
      // False means that the user has not confirmed the language, which is what makes the probe
      // run.
      pass(100).run(videoId, c.chosen, false, engine, store);
    } catch (const PipelineError& e) {
      stopped = true;
      EXPECT_EQ(e.kind(), PipelineError::Kind::transcriptLanguageMismatch);
      EXPECT_EQ(e.detectedLanguage(), c.heard);
      // The point of the probe is to stop before the costly transcription, so the engine must not
      // have been asked for a transcript.
      EXPECT_EQ(transcribeCalls.load(), 0);
    }
    EXPECT_EQ(stopped, c.stops) << toRaw(c.chosen) << " / " << (c.heard ? toRaw(*c.heard) : "none");
    // The sample is 30 s from a tenth of the way in.
    const auto cuts = media.cutRanges();
    // 100 s is not segmented, so the probe's sample is the only cut there can be, whether or not
    // the run stops.
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0], (std::pair{10.0, 40.0}));
  }
  SetUp();
  engine.onDetect = [](const fs::path&) { return ContentLanguage::chinese; };
  try {
    pass(100).run(videoId, ContentLanguage::english, false, engine, store);
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.localizedDescription(),
              "This video sounds like \u7B80\u4F53\u4E2D\u6587, but it was analyzed as English. Re-analyze with the correct language.");
  }
  // Confirmed: no probe at all.
  media.cuts->clear();
  // The detector still answers Chinese here, so the run completes only because confirmation skips
  // the probe.
  run(100, ContentLanguage::english, true);
  EXPECT_TRUE(media.cutRanges().empty());
}

TEST(LanguageProbe, SampleRanges) {
  EXPECT_EQ(TranscribePass::probeSampleRange(100), (std::pair{10.0, 40.0}));
  EXPECT_EQ(TranscribePass::probeSampleRange(3600), (std::pair{360.0, 390.0}));
  // A tenth of 31 s is 3.1 s, and 30 s from there would run past the end. The start is pulled back
  // to 31 − 30 = 1 s to keep a full sample.
  EXPECT_EQ(TranscribePass::probeSampleRange(31), (std::pair{1.0, 31.0}));
  // Shorter than a full sample, so the whole audio is used from 0.
  EXPECT_EQ(TranscribePass::probeSampleRange(20), (std::pair{0.0, 20.0}));
  // The end is never less than 1 s, even when the audio itself is shorter.
  EXPECT_EQ(TranscribePass::probeSampleRange(0.4), (std::pair{0.0, 1.0}));
}

TEST_F(TranscribePassTest, AProbeThatFailsOrHangsGivesNoAnswerAndLeavesNoFolder) {
  // Fails at once: no waiting for the time limit, the skip logged.
  engine.onDetect = [](const fs::path&) -> std::optional<ContentLanguage> { throw ASRError::transcriptionTimedOut(); };
  TranscribePass p = pass(100);
  // Far above the 20 s bound checked below, so a probe that waited for its limit after an early
  // failure would be noticed.
  p.probeTimeLimit = std::chrono::seconds(60);
  platform::LogCapture log;
  auto before = std::chrono::steady_clock::now();
  // The engine's error becomes "no answer" and is not thrown: a failed probe must not prevent
  // transcription.
  EXPECT_EQ(p.probeLanguage(store.url(ArtifactStore::FileName::audio, videoId), 100, engine), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  EXPECT_TRUE(log.contains("Pre-ASR language probe skipped (best-effort): "));
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());

  // Hangs: the time limit answers none, the detection is cancelled and waited for.
  std::atomic<bool> detectionCancelled{false};
  engine.onDetect = [&](const fs::path& sample) -> std::optional<ContentLanguage> {
    EXPECT_TRUE(fs::exists(sample));
    EXPECT_EQ(sample.filename(), "sample.m4a");
    // The sample is a piece of the user's audio, so its temporary folder must be open to the owner
    // alone.
    EXPECT_EQ(fs::status(sample.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    try {
      platform::sleepFor(std::chrono::hours(1));
    } catch (const CancellationError&) {
      // Set while the cancellation passes through, then rethrown so that the detection ends as
      // cancelled and not with an answer.
      detectionCancelled = true;
      throw;
    }
    return ContentLanguage::english;
  };
  // Short enough to expire while the detection sleeps, which shows that the limit and not the
  // detector ends the probe.
  p.probeTimeLimit = std::chrono::milliseconds(200);
  before = std::chrono::steady_clock::now();
  EXPECT_EQ(p.probeLanguage(store.url(ArtifactStore::FileName::audio, videoId), 100, engine), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  // Already true when probeLanguage returns, which holds only if the probe waits for the cancelled
  // detection. Returning early would leave it running with references to this test's locals and a
  // sample folder in use.
  EXPECT_TRUE(detectionCancelled.load());
  EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());

  // A detection that answers first decides.
  engine.onDetect = [](const fs::path&) { return ContentLanguage::chinese; };
  p.probeTimeLimit = std::chrono::seconds(60);
  EXPECT_EQ(p.probeLanguage(store.url(ArtifactStore::FileName::audio, videoId), 100, engine), ContentLanguage::chinese);
}

TEST_F(TranscribePassTest, CancellingDuringTheProbeOrTheEngineCallStopsTheRun) {
  // The same cancellation at two points. In the first round the detector blocks; in the second it
  // answers none at once and the run goes on to block in the transcription.
  for (bool duringProbe : {true, false}) {
    SetUp();
    std::atomic<bool> entered{false};
    auto block = [&] {
      entered = true;
      // Cancellation wakes this sleep with a CancellationError, which then travels out through the
      // pass.
      platform::sleepFor(std::chrono::hours(1));
    };
    engine.onDetect = [&](const fs::path&) -> std::optional<ContentLanguage> {
      if (duringProbe) block();
      return std::nullopt;
    };
    // Replaces the script that SetUp has just installed, so SetUp has to come first in each round.
    engine.onTranscribe = [&](const fs::path&, ContentLanguage, const SpeechTranscriberASR::ProgressHandler&) {
      block();
      return spoken;
    };
    TranscribePass p = pass(100);
    auto task = platform::spawn([&] { return p.run(videoId, ContentLanguage::english, false, engine, store); });
    while (!entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Waiting for entered first ensures that the cancel arrives inside the chosen call and not
    // before the run has reached it.
    task.cancel();
    const auto result = task.result();
    ASSERT_FALSE(result.ok());
    // Matters most for the probe: its own failures are turned into "no answer", but a cancelled
    // run must end as cancelled and not carry on to transcribe.
    EXPECT_TRUE(testing::isCancellationError(result.error())) << platform::localizedDescription(result.error());
    EXPECT_TRUE(testing::kelvaraTemporaryEntries().empty());
    // A cancelled run must not leave a transcript that would look like a finished pass.
    EXPECT_FALSE(store.exists(ArtifactStore::FileName::pass2Transcript, videoId));
  }
}

}  // namespace
}  // namespace kelvara
