// kelvara-tool analyze, run as a user runs it: a real video through the real passes against the
// stand-in (real FFmpeg, PocketSphinx, OpenCV and SQLite). The session lives in the real keyring:
// run under scripts/with-test-session.

#include <gtest/gtest.h>

#include <filesystem>

#include "MLEngine/Cloud/DeviceRegistration.h"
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

class AnalysisCommands : public CloudToolTest {
 protected:
  void SetUp() override {
    startSignedInSession("analyze");
  }

  kelvara::testing::ProcessResult analyze(std::vector<std::string> args, bool configured = true) const {
    args.insert(args.begin(), "analyze");
    return runInData(std::move(args), configured);
  }
};

// The whole analysis of the talking-head video: every pass's artifact exists, and every clip lies
// inside the video with a crop track beside it.
TEST_F(AnalysisCommands, AnalysesARealVideoToItsEvaluatedClips) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const auto r = analyze({video.string(), "--language", "english", "--clips", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json out = test::outputJson(r);
  const fs::path folder = out.at("artifactFolder").get<std::string>();
  EXPECT_EQ(folder.filename().string(), out.at("videoId").get<std::string>());
  EXPECT_TRUE(fs::is_regular_file(folder / "audio.m4a"));
  for (const char* pass : {"ingest", "transcribe", "discover", "evaluate"}) {
    ASSERT_TRUE(out.at("artifacts").contains(pass)) << pass;
    EXPECT_TRUE(fs::is_regular_file(out.at("artifacts").at(pass).get<std::string>())) << pass;
  }
  ASSERT_FALSE(out.at("clips").empty());
  for (const auto& clip : out.at("clips")) {
    EXPECT_GE(clip.at("startSeconds").get<double>(), 0);
    EXPECT_GT(clip.at("endSeconds").get<double>(), clip.at("startSeconds").get<double>());
    EXPECT_LE(clip.at("endSeconds").get<double>(), 20.5);
    EXPECT_TRUE(fs::is_regular_file(clip.at("cropTrack").get<std::string>()));
  }
  EXPECT_TRUE(fs::is_regular_file(data / "Kelvara" / "db" / "kelvara.sqlite"));
}

// Stopping early runs only the passes asked for, and needs no cloud service.
TEST_F(AnalysisCommands, StopsAfterThePassAskedFor) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const auto r = analyze({video.string(), "--until", "ingest"}, /*configured=*/false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json out = test::outputJson(r);
  EXPECT_EQ(out.at("artifacts").size(), 1u);
  EXPECT_FALSE(out.contains("clips"));
}

// Mistakes and failures: usage errors (status 2) before anything runs, the services' user texts
// (status 1) when a pass fails.
TEST_F(AnalysisCommands, MistakesAndFailures) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  KELVARA_REQUIRE_FIXTURE(silent, "no-audio.mp4");
  const struct {
    std::vector<std::string> args;
    bool configured;
    int status;
    const char* message;
  } cases[] = {
      {{video.string(), "--until", "render"}, true, 2, "option '--until' for 'analyze' expects one of ingest, transcribe, discover or evaluate, got 'render'"},
      {{video.string(), "--max-clip-duration", "10"}, true, 2,
       "option '--max-clip-duration' for 'analyze' expects a number of seconds from 30 to 600, got '10'"},
      {{video.string(), "--clips", "0"}, true, 2, "option '--clips' for 'analyze' expects a whole number ≥ 1, got '0'"},
      {{video.string()}, false, 1, "The cloud service is not configured"},
      {{(data / "missing.mp4").string(), "--until", "ingest"}, true, 1, "The video file can’t be found. Check that it is still where you chose it, then try again."},
      {{silent.string(), "--until", "ingest"}, true, 1, "This video has no sound track, so there is nothing to transcribe."},
  };
  for (const auto& c : cases) {
    const auto r = analyze(c.args, c.configured);
    EXPECT_EQ(r.exitCode, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

}  // namespace
}  // namespace kelvara::tool
