// Transcription rules over a scripted recogniser: result mapping, progress, time limit,
// installation and error cases.

#include <gtest/gtest.h>

#include <thread>

#include "MLEngine/Speech/ASRError.h"
#include "MLEngine/Speech/ASRRouter.h"
#include "MLEngine/Speech/SpeechTranscriberASR.h"
#include "MLEngine/Transcript/internal/TranscriptText.h"
#include "MLEngine/tests/FakeSpeechService.h"
#include "Platform/Log/Log.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::SpeechResult;
using platform::SpeechTimeRange;
using testing::FakeSpeechService;
using testing::wordsResult;
using testing::writeSilence;

// Drives the transcriber and the router with a scripted recogniser, so that timing, failures and
// odd results can be produced at will. Audio files hold only silence: their length sets the time
// limit and the progress fractions, while the script supplies the words. Where order matters,
// tests don't rely on short sleeps; the analysis and the time limit run side by side, and each
// signals when it has started so the other, or the test, can go on. Objects captured by reference
// in those hooks must outlive the transcription.
std::shared_ptr<FakeSpeechService> englishService(std::vector<SpeechResult> results) {
  auto s = std::make_shared<FakeSpeechService>();
  s->scripts["en_US"] = {std::move(results), nullptr, false};
  s->installed = {"en_US"};
  return s;
}

// Runs fn and returns the kind of the ASRError it throws; other exceptions pass through and fail
// the test. If nothing is thrown, the failure is recorded here and the returned kind is just a
// filler.
ASRError::Kind asrErrorKind(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ASRError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no ASRError";
  return ASRError::Kind::transcriptionFailed;
}

TEST(ASRError, UserTexts) {
  // The language name in the message is the language's own, so the Korean case expects Hangul and
  // not the word "Korean".
  const std::pair<ASRError, const char*> cases[] = {
      {ASRError::recognizerUnavailable(ContentLanguage::english),
       "Speech recognition isn't available for English on this computer."},
      {ASRError::recognizerUnavailable(ContentLanguage::korean),
       "Speech recognition isn't available for \uD55C\uAD6D\uC5B4 on this computer."},
      {ASRError::transcriptionFailed("disk"), "Transcription failed: disk"},
      {ASRError::modelDownloadFailed("offline"), "The speech model couldn't be downloaded (offline)."},
      {ASRError::audioFileNotFound(), "The audio file for transcription couldn't be found."},
      {ASRError::noSpeechDetected(), "No speech was detected in the audio."},
      {ASRError::audioFormatNegotiationFailed(), "The audio format couldn't be prepared for transcription."},
      {ASRError::languageDetectionTimeout(), "Language detection timed out."},
      {ASRError::transcriptionTimedOut(), "Transcription timed out."},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.localizedDescription(), text);
    // what() must give the same text as localizedDescription(), so code that knows only
    // std::exception can still show it.
    EXPECT_STREQ(error.what(), text);
  }
  EXPECT_EQ(ASRError::recognizerUnavailable(ContentLanguage::japanese).language(), ContentLanguage::japanese);
}

TEST(SpeechTranscriberASR, TrimsSpaceSeparatorsAndTabsOnly) {
  // Covers wide, no-break and ideographic spaces as well as tabs, at both ends. Spaces inside the
  // text stay, as in "a b", and text made only of such characters becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"\u2003\tword \u205F", "word"},
      {"\u00A0\u1680\u2000\u200A\u202F\u3000a b\u3000", "a b"},
      {"\u200Bword\u200B", "\u200Bword\u200B"},  // zero width space is not a space separator
      {"\nword\r", "\nword\r"},                  // line breaks are not trimmed here
      {"\u3000 \t", ""},
      {"\u5B57\u3000", "\u5B57"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(transcript_text::trimSpacesAndTabs(in), out) << in;
}

// Feeds in four results and expects two segments: the provisional and the blank one are dropped,
// the padded and the mixed one are kept.
TEST(SpeechTranscriberASR, MapsFinalResultsToSegmentsAndTokens) {
  SpeechResult provisional = wordsResult({"never"}, 0);
  provisional.isFinal = false;
  SpeechResult blank;
  // This result is final and has a time range, but nothing is left of its text after trimming, so
  // it must not become a segment.
  blank.text = " \t\u3000";
  blank.range = {1, 2};
  // The words start at second 2 and take one second each, giving 2 to 3 and 3 to 4. Without
  // confidences on the runs the segment has none either, rather than 0.
  SpeechResult padded = wordsResult({"hello", "world"}, 2, std::nullopt);
  padded.text = "\u00A0 hello world\t";
  // Runs: a word without a time range, a run of spaces with one, a zero-length word, and two
  // words with confidences 0.5 and 1.0.
  SpeechResult mixed;
  mixed.text = "a b c d";
  mixed.range = {5, 9};
  // Only runs with a time range, a length above zero and some text become tokens. The segment's
  // text comes from the result itself, so it keeps "a b c d" although just two tokens remain.
  mixed.runs = {{"untimed", std::nullopt, 0.2},
                {"   ", SpeechTimeRange{5, 6}, std::nullopt},
                {"flat", SpeechTimeRange{6, 6}, std::nullopt},
                {" kept\t", SpeechTimeRange{6, 7}, 0.5},
                {"last", SpeechTimeRange{7, 9}, 1.0}};

  auto service = englishService({provisional, blank, padded, mixed});
  const fs::path audio = writeSilence(testing::makeTempDir() / "a.caf", 10);
  const auto segments = SpeechTranscriberASR(service).transcribe(audio, ContentLanguage::english);

  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].text, "hello world");
  EXPECT_EQ(segments[0].startTime, 2);
  EXPECT_EQ(segments[0].endTime, 4);
  EXPECT_EQ(segments[0].confidence, std::nullopt);
  EXPECT_EQ(segments[0].tokens, (std::vector<TranscriptToken>{{"hello", 2, 3}, {"world", 3, 4}}));

  EXPECT_EQ(segments[1].text, "a b c d");
  EXPECT_EQ(segments[1].startTime, 5);
  EXPECT_EQ(segments[1].endTime, 9);
  ASSERT_TRUE(segments[1].confidence);
  // The confidence averages the runs that have one, including the untimed run that gives no token:
  // (0.2 + 0.5 + 1.0) / 3 ≈ 0.567. The two runs without a confidence are left out of the divisor
  // too.
  EXPECT_DOUBLE_EQ(*segments[1].confidence, (0.2 + 0.5 + 1.0) / 3);
  EXPECT_EQ(segments[1].tokens, (std::vector<TranscriptToken>{{"kept", 6, 7}, {"last", 7, 9}}));
  // Each segment gets its own id, even within one transcript.
  EXPECT_NE(segments[0].id, segments[1].id);
}

TEST(SpeechTranscriberASR, ReportsProgressInStepsFromTheAnalysisThread) {
  // Duration 10 s. Ends at 0.05, 0.055 (too small a step), a provisional result at 5 s (ignored),
  // 0.5, 5.05 (step 0.455 ≥ 0.01), 5.1 (0.005: skipped), 20 (beyond the end: exactly 1).
  std::vector<SpeechResult> results;
  // Builds a final one-word result whose range ends at the given second, since progress is worked
  // out from that end.
  auto at = [](double end) {
    SpeechResult r = wordsResult({"w"}, 0);
    r.range = {0, end};
    return r;
  };
  SpeechResult provisional = at(5);
  provisional.isFinal = false;
  results = {at(0.05), at(0.055), provisional, at(0.5), at(5.05), at(5.1), at(20)};
  auto service = englishService(results);
  const fs::path audio = writeSilence(testing::makeTempDir() / "a.caf", 10);

  std::vector<double> reported;
  std::vector<std::thread::id> threads;
  const auto segments = SpeechTranscriberASR(service).transcribe(audio, ContentLanguage::english, [&](double f) {
    reported.push_back(f);
    threads.push_back(std::this_thread::get_id());
  });
  // All but the provisional result become segments: skipping a progress step must not drop the
  // words that came with it.
  EXPECT_EQ(segments.size(), 6u);
  // Progress is the end time over the 10 s duration. The result ending at 20 s would give 2.0 and
  // is capped at 1.0.
  const std::vector<double> expected{0.05 / 10, 0.5 / 10, 5.05 / 10, 1.0};
  ASSERT_EQ(reported.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(reported[i], expected[i]) << i;
  // The callback runs on a different thread from the one that called transcribe, so callers must
  // guard what they share with it. Here the vectors are read only after the call has returned.
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());

  // Without a callback the same results still transcribe.
  EXPECT_EQ(SpeechTranscriberASR(service).transcribe(audio, ContentLanguage::english).size(), 6u);
}

TEST(SpeechTranscriberASR, TimeLimitIsThreeTimesTheDurationPlusAMinute) {
  // The limit is cut down to whole seconds: 0.5 s gives 1.5 + 60 = 61.5, so 61, and 1.99 s gives
  // 5.97 + 60 = 65.97, so 65.
  const std::pair<double, std::int64_t> cases[] = {{10, 90}, {0.5, 61}, {600, 1860}, {0, 60}, {1.99, 65}};
  for (auto [duration, limit] : cases) EXPECT_EQ(SpeechTranscriberASR::timeLimitSeconds(duration), limit) << duration;
  // A duration that is not a number must not reach the conversion to an integer, which would be
  // undefined; it counts as 0 and leaves the bare minute.
  EXPECT_EQ(SpeechTranscriberASR::timeLimitSeconds(std::numeric_limits<double>::quiet_NaN()), 60);
}

// Lets one child wait until the other has started (children may start in either order).
struct StartSignal {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  void set() {
    {
      // The flag changes under the lock, so a waiter can't check it and then miss the
      // notification. The lock is released before notifying, so a woken thread needn't wait for
      // it.
      std::lock_guard lock(m);
      started = true;
    }
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(m);
    // The predicate lets a wait that begins after set() return at once, and ignores spurious
    // wake-ups.
    cv.wait(lock, [&] { return started; });
  }
};

// A time limit that never runs out: it signals `started`, then sleeps until its task is
// cancelled and records that it was.
SpeechTranscriberASR::TimeLimitWait waitUntilCancelled(StartSignal& started, std::atomic<bool>& cancelled) {
  // The returned function holds references to both arguments, so they must live until the
  // transcription using it has ended. The length of the limit is ignored.
  return [&started, &cancelled](std::chrono::seconds) {
    // Signals before sleeping, so whoever waits for it knows that the timer has begun.
    started.set();
    try {
      platform::sleepFor(std::chrono::hours(1));
    } catch (const CancellationError&) {
      cancelled = true;
      // Passes the cancellation on. Swallowing it would make this function return normally, which
      // the transcriber takes to mean that the time has run out.
      throw;
    }
  };
}

TEST(SpeechTranscriberASR, ExpiredTimeLimitCancelsTheAnalysisAndTimesOut) {
  for (double seconds : {10.0, 0.5}) {
    auto service = englishService({wordsResult({"early"}, 0)});
    StartSignal analysing;
    // The analysis signals that it has begun and then hangs, so it can end only by being
    // cancelled.
    service->scripts["en_US"].hang = true;
    service->scripts["en_US"].beforeResults = [&] { analysing.set(); };
    std::vector<std::chrono::seconds> waited;
    // The timer "expires" as soon as the analysis runs; the hanging analysis must be cancelled
    // and waited for.
    SpeechTranscriberASR transcriber(service, [&](std::chrono::seconds limit) {
      waited.push_back(limit);
      // Without this wait the limit could expire before the analysis had started, and there would
      // be no running work to cancel.
      analysing.wait();
    });
    const fs::path audio = writeSilence(testing::makeTempDir() / "a.caf", seconds);
    EXPECT_EQ(asrErrorKind([&] { transcriber.transcribe(audio, ContentLanguage::english); }),
              ASRError::Kind::transcriptionTimedOut);
    // Read straight after transcribe has thrown, so the flag is set only if the call waited for
    // the analysis to stop.
    EXPECT_TRUE(service->analysisSawCancellation) << "returned before the analysis stopped";
    ASSERT_EQ(waited.size(), 1u);
    // The limit follows from the length of the audio: 90 s for 10 s of audio, and 61 s for 0.5 s.
    EXPECT_EQ(waited[0].count(), SpeechTranscriberASR::timeLimitSeconds(seconds));
  }
}

TEST(SpeechTranscriberASR, FinishedAnalysisCancelsTheTimer) {
  auto service = englishService({wordsResult({"quick"}, 0)});
  StartSignal timing;
  // Atomic because the timer sets it on a thread of its own while the test's thread reads it.
  std::atomic<bool> timerCancelled{false};
  // The analysis answers only once the timer is running, so the timer must be stopped early.
  service->scripts["en_US"].beforeResults = [&] { timing.wait(); };
  SpeechTranscriberASR transcriber(service, waitUntilCancelled(timing, timerCancelled));
  const fs::path audio = writeSilence(testing::makeTempDir() / "a.caf", 1);
  EXPECT_EQ(transcriber.transcribe(audio, ContentLanguage::english).size(), 1u);
  // The timer would otherwise sleep for an hour, so transcribe must cancel it and wait for it
  // before returning the segments.
  EXPECT_TRUE(timerCancelled);
}

TEST(SpeechTranscriberASR, CancellingTheCallerStopsBothChildren) {
  auto service = englishService({});
  StartSignal analysing;
  StartSignal timing;
  service->scripts["en_US"].hang = true;
  service->scripts["en_US"].beforeResults = [&] { analysing.set(); };
  std::atomic<bool> timerCancelled{false};
  SpeechTranscriberASR transcriber(service, waitUntilCancelled(timing, timerCancelled));
  const fs::path audio = writeSilence(testing::makeTempDir() / "a.caf", 1);
  // Runs in a task of its own because transcribe blocks, and the test's thread has to stay free to
  // cancel it.
  auto task = platform::spawn([&] { return transcriber.transcribe(audio, ContentLanguage::english); });
  analysing.wait();
  // Both children must be running before the cancel. One that had not started yet might never run,
  // and its flag would then stay false.
  timing.wait();
  task.cancel();
  auto result = task.result();
  ASSERT_FALSE(result.ok());
  // Cancelling from outside must show up as CancellationError and not as transcriptionTimedOut,
  // although the timer ends at the same moment.
  EXPECT_THROW(std::rethrow_exception(result.error()), CancellationError);
  EXPECT_TRUE(service->analysisSawCancellation);
  EXPECT_TRUE(timerCancelled);
}

TEST(SpeechTranscriberASR, ErrorCases) {
  const fs::path dir = testing::makeTempDir();
  const fs::path audio = writeSilence(dir / "a.caf", 1);
  auto service = englishService({});
  SpeechTranscriberASR transcriber(service);

  // A missing file is reported first, whatever the language.
  for (auto language : {ContentLanguage::english, ContentLanguage::chinese}) {
    EXPECT_EQ(asrErrorKind([&] { transcriber.transcribe(dir / "missing.m4a", language); }),
              ASRError::Kind::audioFileNotFound);
  }
  // Neither an installation nor a reservation may be tried for a file that doesn't exist.
  EXPECT_TRUE(service->callLog().empty()) << "model work before the file check";

  for (auto language : {ContentLanguage::chinese, ContentLanguage::traditionalChinese, ContentLanguage::japanese,
                        ContentLanguage::korean}) {
    try {
      transcriber.transcribe(audio, language);
      ADD_FAILURE() << "transcribed " << toRaw(language);
    } catch (const ASRError& e) {
      EXPECT_EQ(e.kind(), ASRError::Kind::recognizerUnavailable);
      // The error names the language asked for, so the two Chinese variants must not be folded
      // into one.
      EXPECT_EQ(e.language(), language);
    }
  }

  // Only empty or provisional results: no speech.
  SpeechResult provisional = wordsResult({"maybe"}, 0);
  provisional.isFinal = false;
  // The provisional result does not count as speech, so the outcome is the same as with no results
  // at all.
  auto quiet = englishService({provisional});
  EXPECT_EQ(asrErrorKind([&] { SpeechTranscriberASR(quiet).transcribe(audio, ContentLanguage::english); }),
            ASRError::Kind::noSpeechDetected);

  // The recogniser's failure passes through unchanged.
  auto failing = englishService({wordsResult({"partial"}, 0)});
  // A final result is scripted as well, but it must not be returned as a partial transcript once
  // the recogniser has failed.
  failing->scripts["en_US"].fail = [] { throw platform::SpeechRecognitionError("decoder broke"); };
  EXPECT_THROW(SpeechTranscriberASR(failing).transcribe(audio, ContentLanguage::english), platform::SpeechRecognitionError);
}

TEST(SpeechTranscriberASR, ModelInstallationChecksReservesAndLogs) {
  auto service = englishService({});
  // The helper marks English as installed, so that is undone here to force a download.
  service->installed.clear();
  SpeechTranscriberASR transcriber(service);
  {
    platform::LogCapture log;
    transcriber.ensureModelInstalled(ContentLanguage::english);
    EXPECT_TRUE(log.contains("Downloading speech model for english\u2026"));
    EXPECT_TRUE(log.contains("Speech model downloaded for english"));
    // The order matters: the model is installed first and its locale reserved afterwards.
    EXPECT_EQ(service->callLog(), (std::vector<std::string>{"install en_US", "reserve en_US"}));
  }
  {
    // Installed now: not installed again, but reserved again; a failed reservation is logged only.
    service->reserveFailure = [] { throw platform::SpeechRecognitionError("quota"); };
    platform::LogCapture log;
    transcriber.ensureModelInstalled(ContentLanguage::english);
    EXPECT_FALSE(log.contains("Downloading"));
    EXPECT_TRUE(log.contains("Locale reservation failed for en_US: quota \u2014 proceeding unreserved"));
    // The log had two entries, and this call adds only one, the failed attempt to reserve. A
    // second install would make it four.
    EXPECT_EQ(service->callLog().size(), 3u);
  }
  {
    auto broken = englishService({});
    broken->installed.clear();
    broken->installFailure = [] { throw platform::SpeechRecognitionError("no model package"); };
    EXPECT_THROW(SpeechTranscriberASR(broken).ensureModelInstalled(ContentLanguage::english),
                 platform::SpeechRecognitionError);
    // A failed installation ends the call with its own error, so nothing is reserved for a model
    // that isn't there.
    EXPECT_EQ(broken->callLog(), std::vector<std::string>{"install en_US"});
  }
  // A language without a recogniser is refused here as well, with the same error that transcribe
  // gives.
  EXPECT_EQ(asrErrorKind([&] { transcriber.ensureModelInstalled(ContentLanguage::korean); }),
            ASRError::Kind::recognizerUnavailable);
}

TEST(ASRRouter, LogsTheLanguageAndForwards) {
  auto service = englishService({wordsResult({"routed"}, 0)});
  const fs::path audio = writeSilence(testing::makeTempDir() / "a.caf", 1);
  platform::LogCapture log;
  const auto segments = ASRRouter(SpeechTranscriberASR(service)).transcribe(audio, ContentLanguage::english);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].text, "routed");
  const auto entries = log.entries();
  ASSERT_FALSE(entries.empty());
  // The router's line must come first, ahead of whatever the transcriber logs, so the log shows
  // the language even when transcription fails later.
  EXPECT_EQ(entries.front().message, "Transcribing language=english");
  EXPECT_EQ(entries.front().category, "MLEngine");
  EXPECT_TRUE(log.contains("Starting transcription: 1.0s, language=english"));
  EXPECT_TRUE(log.contains("Transcription complete: 1 segments"));

  // The router adds no error handling of its own: the transcriber's error reaches the caller with
  // its kind intact.
  EXPECT_EQ(asrErrorKind([&] { ASRRouter(SpeechTranscriberASR(service)).transcribe(audio, ContentLanguage::japanese); }),
            ASRError::Kind::recognizerUnavailable);
}

}  // namespace
}  // namespace kelvara
