// kelvara-tool's video commands, run as a separate process over the generated media.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "Platform/Json/Json.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace {

using kelvara::platform::Json;
using kelvara::tool::test::isIsoDate;
using kelvara::tool::test::outputJson;
using kelvara::tool::test::runTool;

// The file's modification time as ISO 8601 UTC text, whole seconds.
std::string modificationText(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::tm utc{};
  ::gmtime_r(&st.st_mtim.tv_sec, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

}  // namespace

TEST(VideoCommands, ImportPrintsTheVideoWithItsFacts) {
  KELVARA_REQUIRE_FIXTURE(path, "rotated-phone.mp4");
  const auto r = runTool({"import", path.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json out = outputJson(r);
  EXPECT_EQ(out.at("id").get<std::string>().size(), 36u);
  EXPECT_EQ(out.at("metadata").at("resolution"), (Json{{"width", 1080}, {"height", 1920}}));
  EXPECT_EQ(out.at("metadata").at("codecName").get<std::string>(), "H.264");
  const Json& identity = out.at("sourceIdentity");
  EXPECT_EQ(identity.at("originalPathDisplayName").get<std::string>(), "rotated-phone.mp4");
  // Dates are ISO 8601 UTC text like every date the tool prints, not seconds since 2001.
  EXPECT_EQ(identity.at("modificationDate"), modificationText(path));
  if (identity.contains("creationDate")) {
    EXPECT_TRUE(isIsoDate(identity.at("creationDate"))) << identity;
  }
  EXPECT_FALSE(out.at("bookmarkData").get<std::string>().empty());
}

TEST(VideoCommands, ImportFailuresPrintTheUserTextAndExitWithOne) {
  struct Case {
    const char* name;
    const char* userText;  ///< the first line of stderr
    const char* detail;    ///< in the developer's line that follows
  } cases[] = {
      {"missing.mp4", "The operation couldn’t be completed. (VideoEngine.VideoImportError error 0.)", "fileNotFound"},
      {"codec-hevc-hev1.mp4", "The operation couldn’t be completed. (VideoEngine.UnsupportedCodecError error 0.)", "hev1"},
      {"garbage.mp4", "The operation couldn’t be completed. (avformat_open_input: garbage.mp4: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = runTool({"import", (kelvara::testing::fixturesDir() / c.name).string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.rfind(c.userText, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
  }
  // "--" ends the options: "--json" is then a file name (that does not exist), not a mistake.
  const auto r = runTool({"import", "--", "--json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("fileNotFound(path: \"--json\")"), std::string::npos) << r.err;
}

TEST(VideoCommands, ExtractAudioOfARange) {
  KELVARA_REQUIRE_FIXTURE(path, "talking-head.mp4");
  const auto out = kelvara::testing::makeTempDir("tool") / "sample.m4a";
  const auto r = runTool({"extract-audio", path.string(), out.string(), "--start=2.5", "--end", "7.5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json j = outputJson(r);
  EXPECT_NEAR(j.at("durationSeconds").get<double>(), 5.0, 0.06);
  EXPECT_EQ(j.at("range"), (Json{{"start", 2.5}, {"end", 7.5}}));
  EXPECT_EQ(j.at("sampleRate").get<int>(), 44100);
  EXPECT_EQ(j.at("channels").get<int>(), 1);
  EXPECT_TRUE(std::filesystem::exists(out));
}
