// kelvara-tool's render and thumbnail commands, run as separate processes over the fixtures.

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Json/Json.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace {

using kelvara::platform::Json;
using kelvara::tool::test::outputJson;
using kelvara::tool::test::runTool;

// Runs the render and thumbnail subcommands as separate processes on a fixture video and compares
// the JSON they print with the requested settings and the files written. Captions and the crop
// track reach the tool as files, so the render test first writes the two JSON constants into its
// temporary folder. The stream in writeText is a temporary that closes at the end of its
// statement, so the text is flushed before the tool starts. Bad arguments must exit with 2 and
// failures while working with 1, both leaving stdout empty.
void writeText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Both cues, 2.2 to 3.9 and 4.0 to 5.5, lie inside the 2 to 6 second window the render test asks
// for, which is why it expects two caption lines. The second cue has no word timings, so a
// per-word style also meets a cue with an empty token list.
const char* kCaptions = R"({"schemaVersion": 7, "clipId": "8C5B2C8B-4D5A-4C44-9B1E-2D7C3E0F1A2B", "language": "english",
  "timing": "anchored", "cues": [
   {"id": "0E8B0F0A-1111-4C44-9B1E-2D7C3E0F1A2B", "startTime": 2.2, "endTime": 3.9, "text": "And that is exactly why",
    "tokens": [{"text": "And", "startTime": 2.2, "endTime": 2.5}, {"text": "that", "startTime": 2.5, "endTime": 2.9}]},
   {"id": "0E8B0F0A-2222-4C44-9B1E-2D7C3E0F1A2B", "startTime": 4.0, "endTime": 5.5, "text": "nobody tells you", "tokens": []}]})";

const char* kTrack = R"({"version": 3, "sourceWidth": 1920, "sourceHeight": 1080, "sourceFPS": 30, "smoothingWindow": 5,
  "keyframes": [{"frame": 0, "centerX": 0.3, "confidence": 0.9, "type": "face"},
                {"frame": 60, "centerX": 0.5, "confidence": 0.9, "type": "face"}], "fallbackRanges": []})";

}  // namespace

TEST(RenderCommands, RenderWritesAClipAndPrintsItsFacts) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const auto dir = kelvara::testing::makeTempDir("tool-render");
  writeText(dir / "captions.json", kCaptions);
  writeText(dir / "track.json", kTrack);
  const auto out = dir / "clip.mp4";
  // The cold open 4,5 is inside the clip and starts 2 s after --start, well over the 0.5 s minimum
  // that the mistakes test checks. Change these times together with the expected duration and
  // coldOpen below.
  const auto r = runTool({"render", video.string(), "--start", "2", "--end", "6", "--out", out.string(), "--tagline",
                          "The one habit", "--cold-open", "4,5", "--captions", (dir / "captions.json").string(),
                          "--crop-track", (dir / "track.json").string(), "--style", "karaokePerWord", "--card",
                          "stickerBouncy", "--watermark", "@kelvara", "--workers", "2"},
                         {{"KELVARA_X264_PRESET", "ultrafast"}});
  // Stops here on failure, since the checks below need the JSON of a successful run.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json j = outputJson(r);
  EXPECT_EQ(j.at("output"), out.string());
  EXPECT_EQ(j.at("width"), 1080);
  EXPECT_EQ(j.at("height"), 1920);
  EXPECT_DOUBLE_EQ(j.at("fps").get<double>(), 30.0);
  EXPECT_NEAR(j.at("durationSeconds").get<double>(), 5.0, 0.05);  // 1 s of cold open + 4 s
  EXPECT_EQ(j.at("audio").at("channels"), 1);
  EXPECT_EQ(j.at("audio").at("sampleRate"), 48000);
  EXPECT_EQ(j.at("coldOpen"), (Json{{"start", 4.0}, {"end", 5.0}}));
  EXPECT_EQ(j.at("captionLines"), 2);
  EXPECT_EQ(j.at("language"), "english");
  EXPECT_GT(j.at("bytes").get<std::int64_t>(), 10000);
  EXPECT_EQ(std::filesystem::file_size(out), j.at("bytes").get<std::uintmax_t>());
}

TEST(RenderCommands, MistakesAndFailures) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const auto dir = kelvara::testing::makeTempDir("tool-render");
  const std::string out = (dir / "clip.mp4").string();
  // Status 2 rows are refused for their arguments, such as a cold open at 1.2 that is only 0.2 s
  // after a start of 1. Status 1 rows are well formed but fail on the video itself: a window at 50
  // to 54 s or a missing file.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* text;  ///< on stderr
  } cases[] = {
      {{"render", video.string(), "--start", "5", "--end", "4", "--out", out}, 2, "--end must be after --start"},
      {{"render", video.string(), "--start", "1", "--end", "4", "--out", out, "--cold-open", "3"}, 2, "START,END"},
      {{"render", video.string(), "--start", "1", "--end", "4", "--out", out, "--cold-open", "3,2"}, 2, "START,END"},
      {{"render", video.string(), "--start", "1", "--end", "4", "--out", out, "--cold-open", "1.2,2"}, 2, "--cold-open must start at least 0.5 s after --start"},
      {{"render", video.string(), "--start", "1", "--end", "4"}, 2, "--out"},
      {{"render", video.string(), "--start", "1", "--end", "4", "--out", out, "--style", "fancy"}, 2, "boldWord"},
      {{"render", video.string(), "--start", "50", "--end", "54", "--out", out}, 1,
       "Kelvara cannot make this video or sound with the times or settings asked for. Check them, then try again.\n"},
      {{"render", (dir / "missing.mp4").string(), "--start", "1", "--end", "2", "--out", out}, 1,
       "The file can\u2019t be found. Check that it is still where you chose it, then try again.\n"},
      {{"thumbnail", video.string(), "--out", (dir / "a.jpg").string()}, 2, "--at"},
      {{"thumbnail", video.string(), "--out", (dir / "a.jpg").string(), "--at", "1", "--offset", "2"}, 2, "--at"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto r = runTool(c.args);
    EXPECT_EQ(r.exitCode, c.status) << r.err;
    EXPECT_TRUE(r.out.empty());
    // A substring match, so a row can give just the option name or a full sentence with its
    // newline.
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }
  // Every --out in the table points into this folder and the test puts nothing there itself, so
  // one leftover file from any row fails the check. Keep fixtures and helper files out of it.
  EXPECT_TRUE(std::filesystem::is_empty(dir));  // nothing written, nothing partial
}

TEST(RenderCommands, ThumbnailsAndStills) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const auto dir = kelvara::testing::makeTempDir("tool-thumb");
  // The options select the kind: --at gives a plain frame, a clip window with --offset a vertical
  // still at that moment, and a window alone leaves the choice of moment to the tool. A 16:9 frame
  // 540 wide is 303.75 high, hence 304; the vertical kinds are 9:16.
  struct Case {
    std::vector<std::string> extra;
    const char* kind;
    int width, height;
  } cases[] = {
      {{"--at", "2"}, "thumbnail", 540, 304},
      {{"--at", "2", "--max-width", "480", "--max-height", "270"}, "thumbnail", 480, 270},
      {{"--clip-start", "2", "--clip-end", "8", "--offset", "1"}, "verticalStill", 540, 960},
      {{"--clip-start", "2", "--clip-end", "8"}, "framedStill", 540, 960},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new name for each row, so a file from an earlier row cannot stand in for this one.
    const auto out = dir / ("still-" + std::to_string(n++) + ".jpg");
    std::vector<std::string> args{"thumbnail", video.string(), "--out", out.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = runTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json j = outputJson(r);
    EXPECT_EQ(j.at("kind"), c.kind);
    EXPECT_EQ(j.at("width"), c.width);
    EXPECT_EQ(j.at("height"), c.height);
    EXPECT_EQ(j.at("output"), out.string());
    // Compared as std::string because == on two char pointers would compare addresses.
    if (std::string(c.kind) == "framedStill") {
      // The key is expected even when there is no issue; its value is then null.
      EXPECT_TRUE(j.contains("framingIssue"));
      const double offset = j.at("offsetSeconds");
      // 10 % of 6 s is 0.6 and 90 % is 5.4, so the bounds of 0.5 and 5.5 leave 0.1 s of slack at
      // each end.
      EXPECT_GT(offset, 0.5);  // one of the seven offsets from 10 % to 90 % of the 6 s
      EXPECT_LT(offset, 5.5);
      // The warning must be there exactly when the issue is not null, so this fails both on a
      // missing warning and on a needless one.
      EXPECT_EQ(j.contains("framingWarning"), !j.at("framingIssue").is_null());
    }
  }
}

TEST(RenderCommands, HelpDocumentsTheOptions) {
  const auto r = runTool({"render", "--help"});
  ASSERT_EQ(r.exitCode, 0);
  // Help must go to stdout with status 0. A new option is not covered until it is added to this
  // list.
  for (const char* option : {"--start", "--end", "--out", "--tagline", "--cold-open", "--captions", "--crop-track",
                             "--style", "--card", "--language", "--watermark"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  const auto t = runTool({"thumbnail", "--help"});
  ASSERT_EQ(t.exitCode, 0);
  EXPECT_NE(t.out.find("--clip-start"), std::string::npos);
}
