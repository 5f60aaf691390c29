#include <gtest/gtest.h>

#include "Platform/Json/Json.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

namespace {

using kelvara::platform::Json;

kelvara::testing::ProcessResult runTool(std::vector<std::string> args) {
  args.insert(args.begin(), KELVARA_TOOL_PATH);
  return kelvara::testing::runProcess(args, {});
}

}  // namespace

TEST(VideoCommands, ImportPrintsTheVideoWithItsFacts) {
  KELVARA_REQUIRE_FIXTURE(path, "rotated-phone.mp4");
  const auto r = runTool({"import", path.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json out = kelvara::platform::json::parse(r.out);
  EXPECT_EQ(out.at("id").get<std::string>().size(), 36u);
  EXPECT_EQ(out.at("metadata").at("resolution").at("width").get<int>(), 1080);
  EXPECT_EQ(out.at("metadata").at("resolution").at("height").get<int>(), 1920);
  EXPECT_EQ(out.at("metadata").at("codecName").get<std::string>(), "H.264");
  EXPECT_EQ(out.at("sourceIdentity").at("originalPathDisplayName").get<std::string>(), "rotated-phone.mp4");
  EXPECT_FALSE(out.at("bookmarkData").get<std::string>().empty());
}

TEST(VideoCommands, ImportFailuresExitWithOne) {
  for (const char* name : {"codec-hevc-hev1.mp4", "garbage.mp4", "missing.mp4"}) {
    const auto r = runTool({"import", (kelvara::testing::fixturesDir() / name).string()});
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_TRUE(r.out.empty()) << name;
    EXPECT_FALSE(r.err.empty()) << name;
  }
  EXPECT_EQ(runTool({"import"}).exitCode, 2);
}

TEST(VideoCommands, ExtractAudioOfARange) {
  KELVARA_REQUIRE_FIXTURE(path, "talking-head.mp4");
  const auto out = kelvara::testing::makeTempDir("tool") / "sample.m4a";
  const auto r = runTool({"extract-audio", path.string(), out.string(), "--start", "2.5", "--end", "7.5"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json j = kelvara::platform::json::parse(r.out);
  EXPECT_NEAR(j.at("durationSeconds").get<double>(), 5.0, 0.06);
  EXPECT_EQ(j.at("sampleRate").get<int>(), 44100);
  EXPECT_EQ(j.at("channels").get<int>(), 1);
  EXPECT_TRUE(std::filesystem::exists(out));
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"extract-audio", path.string()}, {"extract-audio", path.string(), out.string(), "--start", "x"},
           {"extract-audio", path.string(), out.string(), "--start", "5", "--end", "1"}})
    EXPECT_EQ(runTool(bad).exitCode, 2);
}
