// kelvara-tool enhance and captions, run as a user runs them: over what `kelvara-tool analyze`
// left for a real video (real FFmpeg, PocketSphinx, OpenCV and SQLite), against the stand-in over
// HTTP. The session lives in the real keyring: run under scripts/with-test-session.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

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

// The words of a text, lower-cased, without punctuation.
std::vector<std::string> plainWords(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

class FinishingCommands : public CloudToolTest {
 protected:
  void SetUp() override {
    startSignedInSession("finish");
  }

  // analyze's output for the talking-head fixture (three clips at most).
  Json analysed() {
    const fs::path video = kelvara::testing::fixturesDir() / "talking-head.mp4";
    const auto r = runInData({"analyze", video.string(), "--language", "english", "--clips", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return test::outputJson(r);
  }

  static Json readJson(const fs::path& path) { return platform::json::parse(platform::files::readFile(path)); }
};

// Enhance, then captions, over a real analysis: every evaluated clip gets the service's hooks,
// the caption files hold cues that say the transcript's words, and a second caption build keeps
// the good files without asking the service again.
TEST_F(FinishingCommands, EnhancesAndCaptionsARealAnalysis) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const Json analysis = analysed();
  const std::string videoId = analysis.at("videoId");
  const fs::path folder = analysis.at("artifactFolder").get<std::string>();
  const std::string runId = Uuid::random().uuidString();

  const auto enhanced = runInData({"enhance", videoId, "--run-id", runId});
  ASSERT_EQ(enhanced.exitCode, 0) << enhanced.err;
  const Json out = test::outputJson(enhanced);
  EXPECT_EQ(out.at("videoId"), videoId);
  EXPECT_EQ(out.at("skipped"), false);
  EXPECT_EQ(out.at("cloudErrors"), Json::array());
  EXPECT_EQ(out.at("document"), (folder / "pass5_cloud_enhanced.json").string());
  const Json document = readJson(folder / "pass5_cloud_enhanced.json");
  EXPECT_EQ(document.at("schemaVersion"), 9);
  EXPECT_EQ(out.at("enhancedCandidates"), document.at("enhancedCandidates"));
  ASSERT_EQ(document.at("enhancedCandidates").size(), analysis.at("clips").size());
  for (const auto& record : document.at("enhancedCandidates")) {
    EXPECT_FALSE(record.at("improvedTaglines").empty()) << record;
    if (record.contains("coldOpen")) {
      EXPECT_GE(record.at("coldOpen").at("startSeconds").get<double>(), record.at("startSeconds").get<double>());
      EXPECT_LE(record.at("coldOpen").at("endSeconds").get<double>(), record.at("endSeconds").get<double>());
    }
  }
  for (const auto& r : server->requests("v1/generate-hooks")) {
    bool carriesRun = false;
    for (const auto& h : r.at("headers")) {
      std::string name = h.at(0);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      carriesRun |= name == "x-enhancement-id" && h.at(1) == runId;
    }
    EXPECT_TRUE(carriesRun);
  }

  const std::size_t punctuationBefore = server->requests("v1/restore-punctuation").size();
  const auto captioned = runInData({"captions", videoId});
  ASSERT_EQ(captioned.exitCode, 0) << captioned.err;
  EXPECT_EQ(server->requests("v1/restore-punctuation").size(), punctuationBefore);  // enhance built them; all kept
  const Json clips = test::outputJson(captioned).at("clips");
  ASSERT_EQ(clips.size(), document.at("enhancedCandidates").size());

  // The cues say exactly the transcript's words inside each clip's window.
  const Json transcript = readJson(folder / "pass2_transcript.json");
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.at("clipId").get<std::string>());
    const Json file = readJson(folder / ("captions_" + clip.at("clipId").get<std::string>() + ".json"));
    const double start = file.at("clipWindow").at("startSeconds"), end = file.at("clipWindow").at("endSeconds");
    std::vector<std::string> spoken;
    for (const auto& segment : transcript.at("segments")) {
      for (const auto& token : segment.at("tokens")) {
        if (token.at("startTime").get<double>() < end && token.at("endTime").get<double>() > start) {
          for (const auto& w : plainWords(token.at("text"))) spoken.push_back(w);
        }
      }
    }
    std::vector<std::string> said;
    for (const auto& cue : clip.at("cues")) {
      for (const auto& w : plainWords(cue.at("text"))) said.push_back(w);
      EXPECT_GE(cue.at("startTime").get<double>(), start - 1e-9);
    }
    EXPECT_EQ(clip.at("timing"), "anchored");
    EXPECT_EQ(clip.at("failureReason"), nullptr);
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(said, spoken);
  }
}

// The service failing every hook request (5xx on every attempt) degrades the clips and reports
// it; the command still succeeds and the document is written.
TEST_F(FinishingCommands, EnhanceDegradesClipsWhenTheServiceFails) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const Json analysis = analysed();
  Json failures = Json::array();
  for (int i = 0; i < 16; ++i) failures.push_back(Json{{"status", 503}});
  server->script("v1/generate-hooks", failures);
  const auto r = runInData({"enhance", analysis.at("videoId")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json out = test::outputJson(r);
  std::size_t chunkFailed = 0, degraded = 0;
  for (const auto& m : out.at("cloudErrors")) {
    chunkFailed += m.get<std::string>().rfind("Pass 5 (hooks) chunk failed (", 0) == 0;
    degraded += m.get<std::string>().find("reason=retry_failed: ") != std::string::npos;
  }
  EXPECT_GE(chunkFailed, 1u);
  EXPECT_EQ(degraded, out.at("enhancedCandidates").size());
  for (const auto& record : out.at("enhancedCandidates")) {
    EXPECT_EQ(record.at("improvedTaglines"), Json::array());
    EXPECT_FALSE(record.contains("coldOpen"));
  }
}

TEST_F(FinishingCommands, MistakesAndFailures) {
  const std::string unknown = Uuid::random().uuidString();
  const struct {
    std::vector<std::string> args;
    bool configured;
    int status;
    std::string message;
  } cases[] = {
      {{"enhance", "not-a-uuid"}, true, 2, "argument <videoId> for 'enhance' expects a UUID"},
      {{"captions"}, true, 2, "captions"},
      {{"enhance", unknown}, true, 1, "No video with the id " + unknown + " in the library"},
      {{"captions", unknown}, true, 1, "No video with the id " + unknown + " in the library"},
      {{"enhance", unknown}, false, 1, "The cloud service is not configured"},
      {{"captions", unknown, "--run-id", "x"}, true, 2, "option '--run-id' for 'captions' expects a UUID"},
  };
  for (const auto& c : cases) {
    const auto r = runInData(c.args, c.configured);
    EXPECT_EQ(r.exitCode, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

}  // namespace
}  // namespace kelvara::tool
