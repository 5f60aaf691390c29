// kelvara-tool render-clips and rerender, run as a user runs them: a real video analysed by the
// real passes, rendered by the real engine (x264's ultrafast preset, to keep the tests short),
// captions and hooks from the stand-in over HTTP, and a kill of the process while it renders.
// The session lives in the real keyring: run under scripts/with-test-session.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/CloudToolTest.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"


namespace kelvara::tool {
namespace {

using platform::Json;
using standin::StandinProcess;
namespace fs = std::filesystem;

class RerenderCommands : public CloudToolTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kelvara::testing::fixturesDir() / "talking-head.mp4")) GTEST_SKIP() << "fixture missing: talking-head.mp4";
    startSignedInSession("rerender");
  }


  // The talking-head fixture analysed and enhanced; returns analyze's output.
  Json analysedAndEnhanced() {
    const auto analysis = runInData({"analyze", (kelvara::testing::fixturesDir() / "talking-head.mp4").string(), "--language",
                               "english", "--clips", "3"});
    EXPECT_EQ(analysis.exitCode, 0) << analysis.err;
    const Json out = test::outputJson(analysis);
    const auto enhanced = runInData({"enhance", out.at("videoId")});
    EXPECT_EQ(enhanced.exitCode, 0) << enhanced.err;
    return out;
  }

  static std::pair<std::uint64_t, std::string> identity(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return {static_cast<std::uint64_t>(st.st_ino), platform::files::readFile(p)};
  }
};

// Render every clip, then re-render one with its own caption style and tagline: only that clip's
// file and still are written again; the project's settings stay as the run recorded them.
TEST_F(RerenderCommands, RendersTheClipsThenReRendersOneWithItsOwnEdits) {
  const Json analysis = analysedAndEnhanced();
  const std::string videoId = analysis.at("videoId");
  const fs::path folder = analysis.at("artifactFolder").get<std::string>();

  const auto rendered = runInData({"render-clips", videoId, "--style", "minimalBottom", "--card", "glassOutlined", "--watermark", "@demo"});
  ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
  const Json out = test::outputJson(rendered);
  ASSERT_EQ(out.at("clips").size(), analysis.at("clips").size());
  for (const auto& clip : out.at("clips")) {
    EXPECT_EQ(clip.at("success"), true) << clip;
    EXPECT_EQ(clip.at("error"), nullptr);
    EXPECT_TRUE(fs::is_regular_file(clip.at("videoPath").get<std::string>()));
    EXPECT_TRUE(fs::is_regular_file(clip.at("thumbnailPath").get<std::string>()));
  }
  const Json settings = platform::json::parse(platform::files::readFile(out.at("settings").get<std::string>()));
  EXPECT_EQ(settings.at("schemaVersion"), 4);
  EXPECT_EQ(settings.at("captionStyle"), "minimalBottom");
  EXPECT_EQ(settings.at("taglineCardStyle"), "glassOutlined");
  EXPECT_EQ(settings.at("watermarkText"), "@demo");
  EXPECT_EQ(settings.at("coldOpenEnabled"), true);

  std::map<std::string, std::pair<std::uint64_t, std::string>> before;
  for (const auto& e : fs::directory_iterator(folder)) before[e.path().filename().string()] = identity(e.path());
  const std::string clipId = out.at("clips")[0].at("clipId");
  const auto again = runInData({"rerender", videoId, clipId, "--style", "karaokePerWord", "--tagline", "My own words"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const Json result = test::outputJson(again);
  EXPECT_EQ(result.at("clipId"), clipId);
  EXPECT_EQ(result.at("success"), true);
  EXPECT_EQ(result.at("videoPath"), (folder / ("render_" + clipId + ".mp4")).string());
  std::set<std::string> changed;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    if (!before.contains(name) || before[name] != identity(e.path())) changed.insert(name);
  }
  EXPECT_EQ(changed, (std::set<std::string>{"render_" + clipId + ".mp4", "vstill_" + clipId + ".jpg"}));
}

TEST_F(RerenderCommands, MistakesAndFailures) {
  const Json analysis = analysedAndEnhanced();
  const std::string videoId = analysis.at("videoId");
  const std::string unknownClip = Uuid::random().uuidString();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      // No run has recorded the project's look yet.
      {{"rerender", videoId, analysis.at("clips")[0].at("clipId")}, 1,
       "This video\u2019s saved analysis is missing, damaged or from another version of Kelvara. Process the video "
       "again.\n"},
      {{"rerender", videoId, unknownClip}, 1,
       "Kelvara could not use this video\u2019s saved data. Try again; if it keeps happening, process the video again.\n"},
      {{"rerender", videoId}, 2, "rerender"},
      {{"rerender", videoId, "clip"}, 2, "argument <clipId> for 'rerender' expects a UUID"},
      {{"rerender", videoId, unknownClip, "--style", "fancy"}, 2, "option '--style' for 'rerender' expects one of boldWord"},
      {{"render-clips", videoId, "--caption-scale", "0"}, 2, "option '--caption-scale' for 'render-clips' expects a number above 0"},
      {{"render-clips", Uuid::random().uuidString()}, 1, "in the library"},
  };
  for (const auto& c : cases) {
    const auto r = runInData(c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// The process is killed while it normalises the sound and again while it renders a clip: no
// file a later run would take for finished is left, and the next run renders everything.
TEST_F(RerenderCommands, AKillWhileRenderingLeavesNothingALaterRunTakesForFinished) {
  const Json analysis = analysedAndEnhanced();
  const std::string videoId = analysis.at("videoId");
  const fs::path folder = analysis.at("artifactFolder").get<std::string>();
  const std::string clipId = analysis.at("clips")[0].at("clipId");

  auto startRender = [&] {
    const pid_t pid = kelvara::testing::spawnProcess(toolArguments({"render-clips", videoId}), dataEnvironment());
    EXPECT_GT(pid, 0);
    return pid;
  };
  // Kills the process as soon as a file whose name contains `part` appears in the folder.
  auto killWhen = [&](pid_t pid, const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : fs::directory_iterator(folder)) seen |= e.path().filename().string().find(part) != std::string::npos;
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return seen;
  };

  ASSERT_TRUE(killWhen(startRender(), "normalized_audio.tmp.m4a")) << "never saw the sound being normalised";
  EXPECT_FALSE(fs::exists(folder / "normalized_audio.m4a"));

  ASSERT_TRUE(killWhen(startRender(), "render_" + clipId + ".tmp.mp4")) << "never saw the clip being rendered";
  EXPECT_FALSE(fs::exists(folder / ("render_" + clipId + ".mp4")));

  const auto finished = runInData({"render-clips", videoId});
  ASSERT_EQ(finished.exitCode, 0) << finished.err;
  const Json out = test::outputJson(finished);
  for (const auto& clip : out.at("clips")) EXPECT_EQ(clip.at("success"), true) << clip;
  for (const auto& e : fs::directory_iterator(folder)) {
    const auto name = e.path().filename().string();
    EXPECT_TRUE(name.find(".tmp") == std::string::npos && !name.ends_with(".partial")) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(folder / "normalized_audio.m4a"));
}

}  // namespace
}  // namespace kelvara::tool
