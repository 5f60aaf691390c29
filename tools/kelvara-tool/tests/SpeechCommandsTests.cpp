// kelvara-tool's speech commands, run as a separate process over real recorded speech.

#include <gtest/gtest.h>

#include "Platform/Json/Json.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace {

using kelvara::platform::Json;
using kelvara::tool::test::outputJson;
using kelvara::tool::test::runTool;

const std::filesystem::path kClip =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0930.wav";

// Both the recording and one file of the English model must be there, since they can be installed
// apart. Each test here asks this first and skips when either is missing, so a machine without
// them reports a skip and not a failure.
bool speechAvailable() {
  return std::filesystem::exists(kClip) && std::filesystem::exists("/usr/share/pocketsphinx/model/en-us/en-us/mdef");
}

TEST(SpeechCommands, TranscribePrintsSegmentsWithTimedTokens) {
  if (!speechAvailable()) GTEST_SKIP() << "pocketsphinx-en-us or pocketsphinx-testdata not installed";
  const auto r = runTool({"transcribe", kClip.string(), "--language", "english", "--progress"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json out = outputJson(r);
  EXPECT_EQ(out.at("language"), "english");
  const Json& segments = out.at("segments");
  ASSERT_FALSE(segments.empty());
  std::string text;
  for (const auto& s : segments) {
    // 36 is the length of a UUID as text: 32 hexadecimal digits and four hyphens.
    EXPECT_EQ(s.at("id").get<std::string>().size(), 36u);
    EXPECT_GT(s.at("endTime").get<double>(), s.at("startTime").get<double>());
    ASSERT_FALSE(s.at("tokens").empty());
    // Strictly greater, as for the segment itself: a token that starts and ends at the same
    // instant fails.
    for (const auto& t : s.at("tokens")) EXPECT_GT(t.at("endTime").get<double>(), t.at("startTime").get<double>());
    text += s.at("text").get<std::string>() + " ";
  }
  // One word is enough, so a transcript that differs elsewhere still passes.
  EXPECT_NE(text.find("might"), std::string::npos) << text;  // "he might even have been made amiable himself"
  // rfind with position 0 can match only at the very start, so stderr has to open with a progress
  // line.
  EXPECT_EQ(r.err.rfind("progress ", 0), 0u) << r.err;  // the fraction of the first segment, at least
}

TEST(SpeechCommands, FailuresAndUsage) {
  if (!speechAvailable()) GTEST_SKIP() << "pocketsphinx-en-us or pocketsphinx-testdata not installed";
  // "korean" is a value the option accepts, so the call is well formed and fails only while
  // running: status 1, where the misspelt "English" below gives 2.
  auto r = runTool({"transcribe", kClip.string(), "--language", "korean"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Speech recognition isn't available for \uD55C\uAD6D\uC5B4 on this computer."), std::string::npos)
      << r.err;
  r = runTool({"transcribe", (kelvara::testing::makeTempDir() / "missing.m4a").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("The audio file for transcription couldn't be found."), std::string::npos) << r.err;
  EXPECT_EQ(runTool({"transcribe", kClip.string(), "--language", "English"}).exitCode, 2);
  EXPECT_EQ(runTool({"transcribe"}).exitCode, 2);
  EXPECT_EQ(runTool({"detect-language"}).exitCode, 2);
  // A stock system has no Chinese model: that probe is skipped and the English speech decides.
  r = runTool({"detect-language", kClip.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(kelvara::platform::json::parse(r.out), (Json{{"language", "english"}})) << r.out;
}

}  // namespace
