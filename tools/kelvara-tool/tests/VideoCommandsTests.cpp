// kelvara-tool's video commands, run as a separate process over the generated media.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <sstream>

#include "Platform/Json/Base64.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Library/FileBookmark.h"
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

// A file name is bytes, not always UTF-8 (here a Latin-1 "é"). The import works, the JSON shows
// the name with U+FFFD where a byte does not decode, and the bookmark still finds the file by
// its real bytes.
TEST(VideoCommands, ImportOfAFileNameThatIsNotUtf8) {
  KELVARA_REQUIRE_FIXTURE(fixture, "rotated-phone.mp4");
  const auto folder = kelvara::testing::makeTempDir("latin1");
  const std::filesystem::path file = folder / "caf\xE9 talk.mp4";
  std::filesystem::copy_file(fixture, file);
  const auto r = runTool({"import", file.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json out = outputJson(r);
  EXPECT_EQ(out.at("url"), folder.string() + "/caf\uFFFD talk.mp4");
  EXPECT_EQ(out.at("sourceIdentity").at("originalPathDisplayName"), "caf\uFFFD talk.mp4");
  const auto bookmark = kelvara::platform::base64::decode(out.at("bookmarkData").get<std::string>());
  ASSERT_TRUE(bookmark.has_value());
  const auto resolved = kelvara::resolveFileBookmark(*bookmark);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->path, file);
  EXPECT_FALSE(resolved->isStale);
}

// The person's sentence is all stderr says; the developer's account (the case and payload,
// FFmpeg's message) is in the log, here on stderr too.
TEST(VideoCommands, ImportFailuresPrintTheUserTextAndExitWithOne) {
  const std::string media =
      "This file can’t be opened: it is empty, damaged or incomplete, or not a video or sound file. Choose another file.";
  struct Case {
    const char* name;
    std::string userText;  ///< the first line of stderr
    const char* detail;    ///< in the developer's log line
  } cases[] = {
      {"missing.mp4", "The video file can’t be found. Check that it is still where you chose it, then try again.",
       "fileNotFound"},
      {"codec-hevc-hev1.mp4", "Kelvara cannot read video in this format (hev1). Convert it to H.264, then add it again.",
       "unknownCodec(\"hev1\")"},
      {"garbage.mp4", media, "avformat_open_input: "},
      {"audio-only.m4a", "This file has no video track, so there is nothing to make clips from. Choose a video file.",
       "UnsupportedCodecError.noVideoTrack"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = runTool({"import", (kelvara::testing::fixturesDir() / c.name).string()}, {{"KELVARA_LOG_STDERR", "1"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    std::string told;  // stderr without the log lines
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("[com.kelvaraworks:")) told += line + "\n";
    }
    EXPECT_EQ(told, c.userText + "\n") << r.err;
    EXPECT_NE(r.err.find("[com.kelvaraworks:Tool] error: import failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
  }
  // Without the log on stderr, only the person's line.
  const auto quiet = runTool({"import", (kelvara::testing::fixturesDir() / "garbage.mp4").string()});
  EXPECT_EQ(quiet.err, media + "\n");
  // "--" ends the options: "--json" is then a file name (that does not exist), not a mistake.
  const auto r = runTool({"import", "--", "--json"}, {{"KELVARA_LOG_STDERR", "1"}});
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
