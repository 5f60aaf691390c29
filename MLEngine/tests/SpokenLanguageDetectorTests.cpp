// The two-probe decision of the spoken-language detector over a scripted recogniser.

#include <gtest/gtest.h>

#include "MLEngine/Speech/ASRError.h"
#include "MLEngine/Speech/SpokenLanguageDetector.h"
#include "MLEngine/tests/FakeSpeechService.h"
#include "Platform/Log/Log.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using testing::FakeSpeechService;
using testing::wordsResult;

// What one probe does: say these texts (one result each), find no speech, fail, or be missing.
struct Probe {
  // serviceFor tests only for unsupported. It tells the other three kinds apart by nothing but the
  // texts and the failure they carry, so a probe built by hand must fill those in to match its
  // kind.
  enum { speaks, silent, fails, unsupported } kind = silent;
  std::vector<std::string> texts;
  std::function<void()> failure;
};

// Several texts become several results, so a case can spread its letters and digits over two
// results and still be judged on their sum.
Probe says(std::vector<std::string> texts) { return {Probe::speaks, std::move(texts), nullptr}; }
Probe silent() { return {Probe::silent, {}, nullptr}; }
Probe failsWith(std::function<void()> f) { return {Probe::fails, {}, std::move(f)}; }
Probe unsupported() { return {Probe::unsupported, {}, nullptr}; }

// Builds a fresh fake with the two probes scripted under en_US and zh_CN. The tests count entries
// such as "analyze zh_CN" in its call log, so one service must not be shared between cases.
std::shared_ptr<FakeSpeechService> serviceFor(const Probe& english, const Probe& chinese) {
  auto s = std::make_shared<FakeSpeechService>();
  auto add = [&](const std::string& locale, const Probe& p) {
    // Leaves the locale out of both scripts and installed, which the detector takes as a language
    // with no recogniser.
    if (p.kind == Probe::unsupported) return;
    FakeSpeechService::Script script;
    double t = 0;
    for (const auto& text : p.texts) {
      script.results.push_back(wordsResult({text}, t));
      t += 1;
    }
    // Copied whatever the kind: it is null unless the probe came from failsWith.
    script.fail = p.failure;
    s->scripts[locale] = script;
    s->installed.insert(locale);
  };
  add("en_US", english);
  add("zh_CN", chinese);
  return s;
}

// 10 Latin letters and 10 digits: 20 characters, English share 0.5.
const std::string kHalfLatin = "abcdefghij0123456789";
// 10 Han ideographs and 10 digits: Chinese share 0.5.
const std::string kHalfHan = "\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587" "0123456789";

// The rows fix the rule: a language qualifies with at least 20 counted characters and a script
// share of at least 0.4; between two that qualify the greater share wins, and a tie goes to
// English. Spaces are not counted: "the quick brown fox jumps over" logs chars=25.
TEST(SpokenLanguageDetector, DecisionTable) {
  struct Case {
    const char* name;
    Probe english;
    Probe chinese;
    std::optional<ContentLanguage> answer;
    // Lines that have to be in the log. Further lines are not checked, so a row may name just the
    // ones that matter to it.
    std::vector<std::string> logged;
  };
  // The share is the letters of the probe's script over the counted characters. 8 letters and 12
  // digits give 8/20 = 0.40, which passes; 7 and 13 give 0.35, which does not. Nineteen letters
  // have a share of 1.00 but still fail on length.
  const Case cases[] = {
      {"silence in both", silent(), silent(), std::nullopt, {"No confident language detection"}},
      {"19 Latin letters are too few", says({"abcdefghijklmnopqrs"}), silent(), std::nullopt,
       {"Language probe english: chars=19, scriptRatio=1.00", "No confident language detection"}},
      {"exactly 20 characters at share 0.4",
       says({"abcdefgh", "012345678901"}), silent(), ContentLanguage::english,
       {"Language probe english: chars=20, scriptRatio=0.40", "Detected content language: english (ratio 0.40)"}},
      {"share just below 0.4", says({"abcdefg", "0123456789012"}), silent(), std::nullopt,
       {"Language probe english: chars=20, scriptRatio=0.35"}},
      {"equal shares keep English", says({kHalfLatin}), says({kHalfHan}), ContentLanguage::english,
       {"Language probe chinese: chars=20, scriptRatio=0.50", "Detected content language: english (ratio 0.50)"}},
      {"Chinese wins with a greater share", says({"abcdefghi", "01234567890"}),  // 9 of 20: 0.45
       says({"\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587"
             "\u4E2D\u6587",
             "12"}),  // 18 of 20: 0.9
       ContentLanguage::chinese,
       {"Language probe english: chars=20, scriptRatio=0.45", "Language probe chinese: chars=20, scriptRatio=0.90",
        "Detected content language: chinese (ratio 0.90)"}},
      {"English qualifies, Chinese hears nothing", says({"the quick brown fox jumps over"}), silent(),
       ContentLanguage::english, {"Language probe english: chars=25, scriptRatio=1.00"}},
      {"only Chinese qualifies", silent(), says({kHalfHan}), ContentLanguage::chinese,
       {"Language probe chinese: chars=20, scriptRatio=0.50"}},
      {"an English transcript of Han text", says({kHalfHan}), silent(), std::nullopt,
       {"Language probe english: chars=20, scriptRatio=0.00"}},
  };
  // The file holds silence because the words come from the scripts, so one file serves every row.
  const fs::path audio = testing::writeSilence(testing::makeTempDir() / "a.caf", 2);
  for (const auto& c : cases) {
    auto service = serviceFor(c.english, c.chinese);
    platform::LogCapture log;
    const auto answer = SpokenLanguageDetector(SpeechTranscriberASR(service)).detectLanguage(audio);
    EXPECT_EQ(answer, c.answer) << c.name;
    for (const auto& line : c.logged) EXPECT_TRUE(log.contains(line)) << c.name << ": missing \"" << line << "\"";
    // Both probes always run.
    const auto calls = service->callLog();
    // Exactly one also rules out a second attempt at a probe.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "analyze en_US"), 1) << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "analyze zh_CN"), 1) << c.name;
  }
}

TEST(SpokenLanguageDetector, AProbeErrorOtherThanNoSpeechEndsTheDetection) {
  const fs::path audio = testing::writeSilence(testing::makeTempDir() / "a.caf", 2);
  struct Case {
    const char* name;
    Probe english;
    Probe chinese;
    std::function<void(const std::exception_ptr&)> check;
    // False where English fails: it is probed first, and its error leaves detectLanguage before
    // the Chinese probe starts.
    bool chineseRuns;
  };
  // Makes a check for an ASRError of the given kind. Another exception type is not caught here and
  // leaves the test body, which GoogleTest reports as a failure.
  auto isAsr = [](ASRError::Kind kind) {
    return [kind](const std::exception_ptr& e) {
      try {
        std::rethrow_exception(e);
      } catch (const ASRError& error) {
        EXPECT_EQ(error.kind(), kind);
      }
    };
  };
  // In the last row English alone would qualify with 25 letters, yet the Chinese timeout is passed
  // on instead of settling for English.
  const Case cases[] = {
      {"English times out", failsWith([] { throw ASRError::transcriptionTimedOut(); }), says({kHalfHan}),
       isAsr(ASRError::Kind::transcriptionTimedOut), false},
      {"English recogniser fails", failsWith([] { throw platform::SpeechRecognitionError("broken"); }), silent(),
       [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), platform::SpeechRecognitionError); },
       false},
      {"Chinese probe times out", says({"the quick brown fox jumps over"}),
       failsWith([] { throw ASRError::transcriptionTimedOut(); }), isAsr(ASRError::Kind::transcriptionTimedOut), true},
  };
  for (const auto& c : cases) {
    auto service = serviceFor(c.english, c.chinese);
    std::exception_ptr error;
    try {
      SpokenLanguageDetector(SpeechTranscriberASR(service)).detectLanguage(audio);
      ADD_FAILURE() << c.name << ": no error";
    } catch (...) {
      error = std::current_exception();
    }
    // Null when nothing was thrown. ADD_FAILURE has then recorded the failure, and rethrowing a
    // null exception_ptr would be undefined.
    if (error) c.check(error);
    const auto calls = service->callLog();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "analyze zh_CN"), c.chineseRuns ? 1 : 0) << c.name;
  }
}

TEST(SpokenLanguageDetector, ALanguageWithoutARecognizerIsSkippedAndTheOthersDecide) {
  const fs::path audio = testing::writeSilence(testing::makeTempDir() / "a.caf", 2);
  struct Case {
    const char* name;
    Probe english;
    Probe chinese;
    std::optional<ContentLanguage> answer;
    // Languages as the log text names them, not as locales.
    std::vector<std::string> skipped;
  };
  // Unlike a thrown error, a missing model does not end the detection: the remaining probe decides
  // under the same limits, so 19 letters are still too few.
  const Case cases[] = {
      // As on a stock system: only the English model exists.
      {"English speech, no Chinese model", says({"the quick brown fox jumps over"}), unsupported(),
       ContentLanguage::english, {"chinese"}},
      {"too little English, no Chinese model", says({"abcdefghijklmnopqrs"}), unsupported(), std::nullopt, {"chinese"}},
      {"silence, no Chinese model", silent(), unsupported(), std::nullopt, {"chinese"}},
      {"Chinese speech, no English model", unsupported(), says({kHalfHan}), ContentLanguage::chinese, {"english"}},
      {"no model at all", unsupported(), unsupported(), std::nullopt, {"english", "chinese"}},
  };
  for (const auto& c : cases) {
    auto service = serviceFor(c.english, c.chinese);
    platform::LogCapture log;
    EXPECT_EQ(SpokenLanguageDetector(SpeechTranscriberASR(service)).detectLanguage(audio), c.answer) << c.name;
    for (const auto& language : c.skipped) {
      EXPECT_TRUE(log.contains("Language probe " + language + " skipped: no recognizer for it on this computer"))
          << c.name << ": " << language;
    }
    // Compares two bools, so an answer without the line fails just as a line without an answer
    // does.
    EXPECT_EQ(c.answer.has_value(), log.contains("Detected content language")) << c.name;
  }
}

}  // namespace
}  // namespace kelvara
