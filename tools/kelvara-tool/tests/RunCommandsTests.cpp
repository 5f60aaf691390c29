// kelvara-tool run, resume, recover and jobs, run as a user runs them: the talking-head video
// through all six passes of the real orchestrator (real PocketSphinx, FFmpeg, OpenCV and the
// render engine, x264's ultrafast preset to keep the tests short), the cloud answers from the
// stand-in over HTTP. The process is also killed inside each pass in turn and then recovered and
// resumed. The session lives in the real keyring: run under scripts/with-test-session.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "MLEngine/Cloud/DeviceRegistration.h"
#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "tests/support/StandinProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/CloudToolTest.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"


namespace kelvara::tool {
namespace {

using platform::Json;
using standin::StandinProcess;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// How long a run may take to reach a point a test waits for. The waits poll and go on as soon as
// it is reached; on a machine loaded by other work a run can take minutes to get there.
constexpr std::chrono::minutes kReachLimit{10};

const Strings kPasses{"ingest", "transcribe", "discover", "evaluate", "cloudEnhance", "render"};
const Strings kCheckpoints{"pass1_metadata.json", "pass2_transcript.json", "pass3_candidates.json", "pass4_evaluated.json",
                           "pass5_cloud_enhanced.json"};

// The event lines of a run's stderr (the lines that are JSON objects), in order.
std::vector<Json> eventsOf(const std::string& err) {
  std::vector<Json> events;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '{') continue;
    events.push_back(platform::json::parse(line));
  }
  return events;
}

// "started:ingest", "skipped:discover", "completed", … — the shape of a run.
Strings outline(const std::vector<Json>& events) {
  Strings out;
  for (const auto& e : events) {
    const std::string kind = e.at("event");
    if (kind == "passStarted") out.push_back("started:" + e.at("pass").get<std::string>());
    if (kind == "passSkipped") out.push_back("skipped:" + e.at("pass").get<std::string>());
    if (kind == "completed" || kind == "completedDegraded" || kind == "failed" || kind == "paused") out.push_back(kind);
  }
  return out;
}

int terminalCount(const std::vector<Json>& events) {
  int n = 0;
  for (const auto& e : events) {
    const std::string kind = e.at("event");
    n += (kind == "completed" || kind == "completedDegraded" || kind == "failed" || kind == "paused") ? 1 : 0;
  }
  return n;
}

Strings words(const std::string& text) {
  Strings out;
  std::string w;
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

// A program found on PATH (the media probes run FFmpeg's own tools).
std::string onPath(const std::string& name) {
  std::istringstream dirs(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
  }
  return name;
}

std::int64_t mtimeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

class RunCommands : public CloudToolTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kelvara::testing::fixturesDir() / "talking-head.mp4")) GTEST_SKIP() << "fixture missing: talking-head.mp4";
    startSignedInSession("run");
  }

  std::vector<std::string> runArgs() const {
    return {"run", (kelvara::testing::fixturesDir() / "talking-head.mp4").string(), "--clips", "3", "--language", "english"};
  }

  // Starts the tool with extra environment, stdout and stderr to /dev/null; returns its pid.
  pid_t spawn(std::vector<std::string> args, const std::map<std::string, std::string>& extra) const {
    auto environment = dataEnvironment();
    for (const auto& [k, v] : extra) environment[k] = v;
    const pid_t pid = kelvara::testing::spawnProcess(toolArguments(std::move(args)), environment, "/dev/null", "/dev/null");
    EXPECT_GT(pid, 0);
    return pid;
  }

  // Waits for `ready` (polled), then kills the process. False when the process ended or the time
  // ran out first.
  static bool killWhen(pid_t pid, const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + kReachLimit;
    bool seen = false;
    while (!(seen = ready()) && std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return seen;
  }

  std::vector<CandidateRecord> candidateRows(const std::string& videoId) const {
    auto db = platform::DatabaseQueue::open(data / "Kelvara" / "db" / "kelvara.sqlite");
    std::vector<CandidateRecord> rows;
    for (auto& r : db->read([](platform::Database& d) { return CandidateRecord::fetchAll(d); })) {
      if (r.videoId == videoId) rows.push_back(std::move(r));
    }
    return rows;
  }

  Json jobsOf(const std::string& videoId) const {
    const auto r = runInData({"jobs", "--video", videoId});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return test::outputJson(r).at("jobs");
  }

  static Json probe(const fs::path& clip) {
    const auto r = kelvara::testing::runProcess(
        {onPath("ffprobe"), "-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration", "-of", "json",
         clip.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return platform::json::parse(r.out);
  }

  // One frame at `seconds`, scaled to 108 × 192, as RGB bytes.
  static std::string frameAt(const fs::path& clip, double seconds) {
    const auto r = kelvara::testing::runProcess({onPath("ffmpeg"), "-v", "error", "-ss", std::to_string(seconds), "-i", clip.string(),
                                                 "-frames:v", "1", "-vf", "scale=108:192", "-f", "rawvideo", "-pix_fmt",
                                                 "rgb24", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  // Every clip the summary lists is a finished, playable vertical video with its still, its
  // candidate row rendered and its captions drawn from the transcript of its window.
  void expectFinishedClips(const Json& summary) const {
    const std::string videoId = summary.at("videoId");
    const fs::path folder = summary.at("artifactFolder").get<std::string>();
    ASSERT_GE(summary.at("clips").size(), 1u);
    const Json transcript = platform::json::parse(platform::files::readFile(folder / "pass2_transcript.json"));
    std::map<std::string, CandidateRecord> rows;
    for (auto& r : candidateRows(videoId)) rows.emplace(r.id, r);
    EXPECT_EQ(rows.size(), summary.at("clips").size());
    for (const auto& clip : summary.at("clips")) {
      const std::string clipId = clip.at("clipId");
      const fs::path video = clip.at("videoPath").get<std::string>();
      EXPECT_EQ(video, folder / ("render_" + clipId + ".mp4"));
      EXPECT_TRUE(fs::is_regular_file(clip.at("still").get<std::string>())) << clip;
      EXPECT_TRUE(clip.at("tagline").is_string()) << clip;
      const double start = clip.at("start"), end = clip.at("end");
      ASSERT_LT(start, end);

      const Json info = probe(video);
      std::set<std::string> kinds;
      for (const auto& s : info.at("streams")) {
        kinds.insert(s.at("codec_type").get<std::string>());
        if (s.at("codec_type") == "video") {
          EXPECT_EQ(s.at("codec_name"), "h264");
          EXPECT_EQ(s.at("width"), 1080);
          EXPECT_EQ(s.at("height"), 1920);
        }
        if (s.at("codec_type") == "audio") {
          EXPECT_EQ(s.at("codec_name"), "aac");
        }
      }
      EXPECT_EQ(kinds, (std::set<std::string>{"audio", "video"}));
      const double duration = std::stod(info.at("format").at("duration").get<std::string>());
      EXPECT_GE(duration, end - start - 0.2) << clipId;

      // Pixel probes: a picture (not a flat or black frame) and, near the top, the tagline card.
      const std::string rgb = frameAt(video, duration * 0.6);
      ASSERT_EQ(rgb.size(), 108u * 192u * 3u);
      double sum = 0, sumSq = 0;
      int cardBright = 0, cardPixels = 0;
      for (int y = 0; y < 192; ++y) {
        for (int x = 0; x < 108; ++x) {
          const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * 108 + x) * 3;
          const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
          sum += luma;
          sumSq += luma * luma;
          if (y >= 13 && y <= 20 && x >= 30 && x <= 78) {
            ++cardPixels;
            cardBright += (p[0] > 225 && p[1] > 225 && p[2] > 225) ? 1 : 0;
          }
        }
      }
      const double n = 108.0 * 192.0;
      const double stddev = std::sqrt(std::max(0.0, sumSq / n - (sum / n) * (sum / n)));
      EXPECT_GT(stddev, 25) << clipId;
      EXPECT_GT(sum / n, 30) << clipId;
      EXPECT_GT(cardBright, cardPixels / 3) << "no tagline card at the top of " << clipId;

      // Captions: every word they show is a word the transcript heard inside the clip's window.
      const Json captions = platform::json::parse(platform::files::readFile(folder / ("captions_" + clipId + ".json")));
      std::set<std::string> heard;
      for (const auto& s : transcript.at("segments")) {
        if (s.at("endTime").get<double>() <= start || s.at("startTime").get<double>() >= end) continue;
        for (const auto& w : words(s.at("text"))) heard.insert(w);
      }
      ASSERT_FALSE(captions.at("cues").empty()) << clipId;
      for (const auto& cue : captions.at("cues")) {
        for (const auto& w : words(cue.at("text"))) EXPECT_TRUE(heard.contains(w)) << "'" << w << "' in " << cue;
      }

      const auto row = rows.find(clipId);
      ASSERT_NE(row, rows.end()) << clipId;
      EXPECT_EQ(row->second.stage, "rendered");
      EXPECT_EQ(row->second.source, "llmEnhanced");
      EXPECT_EQ(row->second.renderPath, video.string());
      EXPECT_EQ(row->second.startSeconds, start);
    }
    for (const auto& e : fs::directory_iterator(folder)) {
      const auto name = e.path().filename().string();
      EXPECT_TRUE(name.find(".tmp") == std::string::npos && !name.ends_with(".partial")) << name;
    }
  }
};

// The talking-head video through all six passes: events in order with one ending, clips a
// person could post, the job, the candidate rows and the artifacts as the run leaves them.
TEST_F(RunCommands, RunTurnsTheVideoIntoRenderedClips) {
  const auto r = runInData(runArgs());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json summary = test::outputJson(r);
  EXPECT_EQ(summary.at("status"), "completed");
  EXPECT_EQ(summary.at("error"), nullptr);
  const auto events = eventsOf(r.err);
  Strings expected;
  for (const auto& p : kPasses) expected.push_back("started:" + p);
  expected.push_back("completed");
  EXPECT_EQ(outline(events), expected);
  EXPECT_EQ(terminalCount(events), 1);
  EXPECT_EQ(events.back().at("jobId"), summary.at("jobId"));
  for (const auto& e : events) {
    if (e.at("event") == "passProgress") {
      EXPECT_GE(e.at("fraction").get<double>(), 0.0);
      EXPECT_LE(e.at("fraction").get<double>(), 1.0);
    }
  }
  expectFinishedClips(summary);
  // Asked for 3 from a 17-second video that holds one moment: the summary says how many were
  // asked and why fewer came.
  EXPECT_EQ(summary.at("requested"), 3);
  EXPECT_EQ(summary.at("shortfall"),
            (Json{{"delivered", summary.at("clips").size()},
                  {"curateReturned", 1},
                  {"located", 1},
                  {"reasons", Json::array({"Found 1 strong moments that met the quality and boundary bar \u2014 you asked "
                                           "for up to 3."})}}));

  const fs::path folder = summary.at("artifactFolder").get<std::string>();
  for (const auto& name : kCheckpoints) EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
  EXPECT_TRUE(fs::is_regular_file(folder / "render_settings.json"));
  const Json jobs = jobsOf(summary.at("videoId"));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].at("id"), summary.at("jobId"));
  EXPECT_EQ(jobs[0].at("status"), "completed");
  EXPECT_EQ(jobs[0].at("currentPass"), "render");
  Json ids = Json::array();
  for (const auto& c : summary.at("clips")) ids.push_back(c.at("clipId"));
  EXPECT_EQ(jobs[0].at("completedClipIds"), ids);

  // A second run of the finished video is a new job; nothing needs recovering.
  const auto recovered = runInData({"recover"});
  ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
  EXPECT_EQ(test::outputJson(recovered).at("recovered"), Json::array());
}

TEST_F(RunCommands, MistakesAndRefusals) {
  const std::string unknown = Uuid::random().uuidString();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"run"}, 2, "run"},
      {{"run", "video.mp4", "--clips", "0"}, 2, "option '--clips' for 'run' expects a whole number"},
      {{"run", "video.mp4", "--style", "fancy"}, 2, "option '--style' for 'run' expects one of boldWord"},
      {{"run", "video.mp4", "--max-clip-duration", "5"}, 2,
       "option '--max-clip-duration' for 'run' expects a number of seconds from 30 to 600, got '5'"},
      {{"run", (data / "missing.mp4").string()}, 1, ""},
      {{"resume", "video"}, 2, "argument <videoId> for 'resume' expects a UUID"},
      {{"resume", unknown}, 1, "No video with the id " + unknown},
      {{"jobs", "--video", "x"}, 2, "expects a UUID"},
  };
  for (const auto& c : cases) {
    const auto r = runInData(c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Without a configured service nothing is imported.
  auto env = dataEnvironment();
  env["KELVARA_CLOUD_BASE_URL"] = "";
  const auto unconfigured = kelvara::testing::runProcess(toolArguments(runArgs()), env);
  EXPECT_EQ(unconfigured.exitCode, 1);
  EXPECT_NE(unconfigured.err.find("not configured"), std::string::npos) << unconfigured.err;
  EXPECT_EQ(jobsOf(Uuid::random().uuidString()), Json::array());
  for (const auto& help : {"run", "resume", "recover", "jobs"}) {
    const auto h = runInData({help, "--help"});
    EXPECT_EQ(h.exitCode, 0);
    EXPECT_NE(h.out.find(std::string("usage: kelvara-tool ") + help), std::string::npos) << h.out;
  }
}

// Never signed in: the commands whose passes need the cloud say how to sign in before they
// import, ingest or transcribe anything, and send the service nothing.
class RunWithoutSession : public CloudToolTest {
 protected:
  void SetUp() override {
    if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    if (!fs::exists(kelvara::testing::fixturesDir() / "talking-head.mp4")) GTEST_SKIP() << "fixture missing: talking-head.mp4";
    startStandin({}, "com.kelvaraworks.session.nosessiontest");
    data = kelvara::testing::makeTempDir("nosession-data");
  }
};

TEST_F(RunWithoutSession, CloudPassesAskForASignInBeforeAnyPass) {
  const std::string video = (kelvara::testing::fixturesDir() / "talking-head.mp4").string();
  const std::vector<Strings> commands = {
      {"run", video, "--clips", "3", "--language", "english"},
      {"analyze", video, "--language", "english"},
      {"analyze", video, "--until", "discover"},
  };
  const std::string expected = "Sign in first: kelvara-tool cloud sign-in <address> --keychain-service " + service;
  for (const auto& args : commands) {
    const auto r = runInData(args);
    EXPECT_EQ(r.exitCode, 1) << args[0] << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(server->baseURL()), std::string::npos) << "the service in use is named: " << r.err;
    EXPECT_TRUE(eventsOf(r.err).empty()) << r.err;
    EXPECT_FALSE(fs::exists(data / "Kelvara" / "artifacts")) << "something was imported by " << args[0];
  }
  EXPECT_TRUE(server->requests().empty());
  // A pass that needs no cloud service still runs signed out.
  EXPECT_EQ(runInData({"analyze", video, "--until", "ingest"}, /*configured=*/false).exitCode, 0);
}

// The demo, as `./dev demo` runs it: inside a session of its own whose data folder is removed
// when it ends. Everything the summary it leaves names must still be there: the copies.
TEST(DemoScript, TheSummaryItLeavesNamesTheCopiesItLeaves) {
  if (!StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
  const fs::path fixtures = kelvara::testing::fixturesDir();
  if (!fs::exists(fixtures / "talking-head.mp4")) GTEST_SKIP() << "fixture missing: talking-head.mp4";
  const fs::path source = KELVARA_SOURCE_DIR;
  const fs::path build = fs::path(KELVARA_TOOL_PATH).parent_path().parent_path().parent_path();
  const fs::path out = kelvara::testing::makeTempDir("demo-out") / "demo";
  const auto r = kelvara::testing::runProcess(
      {(source / "scripts" / "with-test-session").string(), (source / "scripts" / "demo").string(), build.string(),
       fixtures.string(), out.string()},
      {{"KELVARA_X264_PRESET", "ultrafast"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json summary = platform::json::parse(platform::files::readFile(out / "summary.json"));
  EXPECT_EQ(summary.at("status"), "completed");
  EXPECT_FALSE(summary.contains("artifactFolder")) << "the session's artifact folder is gone";
  ASSERT_FALSE(summary.at("clips").empty());
  int n = 0;
  for (const auto& clip : summary.at("clips")) {
    ++n;
    const fs::path video = clip.at("videoPath").get<std::string>();
    EXPECT_EQ(video, out / ("clip-" + std::to_string(n) + ".mp4"));
    EXPECT_GT(fs::file_size(video), 0u);
    ASSERT_TRUE(clip.at("still").is_string()) << clip;
    const fs::path still = clip.at("still").get<std::string>();
    EXPECT_EQ(still, out / ("clip-" + std::to_string(n) + ".jpg"));
    EXPECT_GT(fs::file_size(still), 0u);
  }
}

// The lines of stderr a person reads: neither progress events nor log lines.
Strings personLines(const std::string& err) {
  Strings out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '{' && !line.starts_with("[com.kelvaraworks:")) out.push_back(line);
  }
  return out;
}

// A video the run cannot use fails with a sentence that says what happened and what to do (no
// path, not the generic "couldn’t be completed"); the case and the library's account of it go
// to the log.
TEST_F(RunCommands, AVideoItCannotUseIsToldInPlainWords) {
  const std::string media =
      "This file can’t be opened: it is empty, damaged or incomplete, or not a video or sound file. Choose another file.";
  const struct {
    std::string file;  ///< a fixture, or (missing.mp4) none
    std::string text;  ///< the person's line on stderr
    std::string log;   ///< in the developer's log line
    bool summary;      ///< whether a job was made (its summary on stdout)
  } cases[] = {
      {"missing.mp4", "The video file can’t be found. Check that it is still where you chose it, then try again.",
       "VideoImportError.fileNotFound", false},
      {"empty.mp4", media, "avformat_open_input", false},
      {"garbage.mp4", media, "Invalid data found when processing input", false},
      {"truncated.mp4", media, "avformat_open_input", false},
      {"audio-only.m4a", "This file has no video track, so there is nothing to make clips from. Choose a video file.",
       "UnsupportedCodecError.noVideoTrack", false},
      {"no-audio.mp4", "This video has no sound track, so there is nothing to transcribe.",
       "AudioExtractionError.noAudioTrack", true},
  };
  auto env = dataEnvironment();
  env["KELVARA_LOG_STDERR"] = "1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = kelvara::testing::fixturesDir() / c.file;
    if (c.file != "missing.mp4" && !fs::exists(file)) GTEST_SKIP() << "fixture missing: " << file;
    const auto r = kelvara::testing::runProcess(
        toolArguments({"run", file.string(), "--clips", "3", "--language", "english"}), env);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Strings told = personLines(r.err);
    ASSERT_FALSE(told.empty()) << r.err;
    EXPECT_EQ(told.back(), c.text) << r.err;
    EXPECT_EQ(r.err.find("couldn’t be completed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
    if (c.summary) {
      const Json summary = test::outputJson(r);
      EXPECT_EQ(summary.at("status"), "failed");
      EXPECT_EQ(summary.at("error"), c.text);
      EXPECT_EQ(jobsOf(summary.at("videoId"))[0].at("errorMessage"), c.text);
    } else {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

// A run whose every clip fails to render (the source damaged after the analysis) ends failed
// with a sentence of what to do, not the generic text.
TEST_F(RunCommands, ARunWhoseClipsAllFailSaysSo) {
  const fs::path video = data / "interview.mp4";
  fs::copy_file(kelvara::testing::fixturesDir() / "talking-head.mp4", video);
  std::vector<std::string> args = runArgs();
  args[1] = video.string();
  const fs::path marker = data / "held";
  const pid_t pid = spawn(args, {{"KELVARA_TOOL_HOLD_AT", "passStarted:render"}, {"KELVARA_TOOL_HOLD_FILE", marker.string()}});
  ASSERT_TRUE(killWhen(pid, [&] { return fs::exists(marker); })) << "never reached the render pass";
  ASSERT_EQ(runInData({"recover"}).exitCode, 0);
  std::string videoId;
  for (const auto& v : fs::directory_iterator(data / "Kelvara" / "artifacts")) videoId = v.path().filename().string();

  // Same name, headers intact, the pictures gone.
  const std::string bytes = platform::files::readFile(video);
  platform::files::writeFileAtomically(video, std::string_view(bytes).substr(0, bytes.size() / 8));
  const std::string text = "All clips failed to render. Check that the disk has free space, then try again.";
  const auto r = runInData({"resume", videoId});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const Json summary = test::outputJson(r);
  EXPECT_EQ(summary.at("status"), "failed");
  EXPECT_EQ(summary.at("error"), text);
  ASSERT_FALSE(personLines(r.err).empty()) << r.err;
  EXPECT_EQ(personLines(r.err).back(), text) << r.err;
  EXPECT_EQ(r.err.find("couldn’t be completed"), std::string::npos) << r.err;
}

// While a run is live in another process, `recover` leaves its job running and `resume`
// refuses it in a sentence; once that process is gone, the job is recovered as usual.
TEST_F(RunCommands, ALiveRunIsNeitherRecoveredNorResumedBesideIt) {
  const fs::path marker = data / "held";
  const pid_t pid = spawn(runArgs(), {{"KELVARA_TOOL_HOLD_AT", "passProgress:transcribe"}, {"KELVARA_TOOL_HOLD_FILE", marker.string()}});
  const auto deadline = std::chrono::steady_clock::now() + kReachLimit;
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline && ::waitpid(pid, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool held = fs::exists(marker);
  std::string videoId;
  std::string jobId;
  if (held) {
    for (const auto& v : fs::directory_iterator(data / "Kelvara" / "artifacts")) videoId = v.path().filename().string();
    const auto recovered = runInData({"recover"});
    EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(test::outputJson(recovered).at("recovered"), Json::array());
    const Json jobs = jobsOf(videoId);
    EXPECT_EQ(jobs.size(), 1u);
    if (!jobs.empty()) {
      EXPECT_EQ(jobs[0].at("status"), "running");
      jobId = jobs[0].at("id");
    }
    const auto refused = runInData({"resume", videoId});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is being processed by another Kelvara process"), std::string::npos) << refused.err;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(held) << "the run never reached its hold point";
  const auto recovered = runInData({"recover"});
  ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
  EXPECT_EQ(test::outputJson(recovered).at("recovered"), Json::array({jobId}));
}

// A clip whose file cannot be written (a folder stands in its place) fails alone: the job ends
// degraded, the summary names the clip and why, and once the way is clear `resume` renders that
// clip alone, from the checkpoints, without scanning (and paying) again.
TEST_F(RunCommands, ADegradedJobNamesItsFailedClipsAndResumeRendersThem) {
  // A longer talk, so that the run keeps more than one clip.
  const fs::path talk = kelvara::testing::fixturesDir() / "bench-talking-head-60s.mp4";
  if (!fs::exists(talk)) GTEST_SKIP() << "fixture missing: " << talk;
  const fs::path marker = data / "held";
  const pid_t pid = spawn({"run", talk.string(), "--clips", "3", "--max-clip-duration", "30", "--language", "english"},
                          {{"KELVARA_TOOL_HOLD_AT", "clipProcessing:0"}, {"KELVARA_TOOL_HOLD_FILE", marker.string()}});
  ASSERT_TRUE(killWhen(pid, [&] { return fs::exists(marker); })) << "never reached the first clip";
  ASSERT_EQ(runInData({"recover"}).exitCode, 0);
  std::string videoId;
  for (const auto& v : fs::directory_iterator(data / "Kelvara" / "artifacts")) videoId = v.path().filename().string();
  const auto rows = candidateRows(videoId);
  ASSERT_GE(rows.size(), 2u);
  const std::string blocked = rows[0].id;
  const fs::path inTheWay = data / "Kelvara" / "artifacts" / videoId / ("render_" + blocked + ".mp4");
  fs::create_directories(inTheWay / "keep");
  const auto scans = server->requests("v1/scan").size();

  const auto degraded = runInData({"resume", videoId});
  EXPECT_EQ(degraded.exitCode, 1) << degraded.err;
  Json summary = test::outputJson(degraded);
  EXPECT_EQ(summary.at("status"), "degraded");
  ASSERT_EQ(summary.at("failedClips").size(), 1u) << summary;
  EXPECT_EQ(summary.at("failedClips")[0].at("clipId"), blocked);
  EXPECT_FALSE(summary.at("failedClips")[0].at("reason").get<std::string>().empty());
  EXPECT_EQ(summary.at("clips").size(), rows.size() - 1);
  for (const auto& c : summary.at("clips")) EXPECT_NE(c.at("clipId"), blocked);
  EXPECT_NE(degraded.err.find("Clip " + blocked + ": "), std::string::npos) << degraded.err;

  fs::remove_all(inTheWay);
  const auto resumed = runInData({"resume", videoId});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  summary = test::outputJson(resumed);
  EXPECT_EQ(summary.at("status"), "completed");
  EXPECT_EQ(summary.at("failedClips"), Json::array());
  EXPECT_EQ(summary.at("clips").size(), rows.size());
  int rendered = 0;
  for (const auto& e : eventsOf(resumed.err)) rendered += e.at("event") == "clipRendered" ? 1 : 0;
  EXPECT_EQ(rendered, 1) << "only the failed clip is rendered again";
  EXPECT_EQ(server->requests("v1/scan").size(), scans) << "the resume scanned again";
  EXPECT_EQ(jobsOf(videoId).size(), 1u);
}

// A cloud error while the clips are enhanced still ends the run completed, but the summary
// names the error and the clips left without taglines and cold opens, and the status says so.
TEST_F(RunCommands, ACloudErrorDuringTheEnhancementIsSaid) {
  // Every hooks request of the run fails, its retries too.
  Json failures = Json::array();
  for (int i = 0; i < 12; ++i) failures.push_back(Json{{"status", 500}});
  server->script("v1/generate-hooks", failures);
  const auto r = runInData(runArgs());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const Json summary = test::outputJson(r);
  EXPECT_EQ(summary.at("status"), "completed");
  EXPECT_FALSE(summary.at("cloudErrors").empty()) << summary;
  Json ids = Json::array();
  for (const auto& c : summary.at("clips")) ids.push_back(c.at("clipId"));
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(summary.at("unenhancedClips"), ids);
  EXPECT_NE(r.err.find("The cloud service failed while adding taglines and cold opens"), std::string::npos) << r.err;
}

// The clips a cloud error left without taglines are asked for again by `resume`, without a
// new scan: while the service still fails they stay bare (status 1); once it answers, they are
// rendered again with their taglines and the job stays completed. Then nothing is left to ask.
TEST_F(RunCommands, ResumeAsksAgainForTheTaglinesACloudErrorLeftOut) {
  Json failures = Json::array();
  for (int i = 0; i < 12; ++i) failures.push_back(Json{{"status", 500}});
  server->script("v1/generate-hooks", failures);
  const auto first = runInData(runArgs());
  ASSERT_EQ(first.exitCode, 1) << first.err;
  const Json bare = test::outputJson(first);
  const std::string videoId = bare.at("videoId");
  ASSERT_FALSE(bare.at("unenhancedClips").empty()) << bare;
  EXPECT_NE(first.err.find("kelvara-tool resume " + videoId), std::string::npos) << first.err;
  const fs::path folder = bare.at("artifactFolder").get<std::string>();
  std::map<std::string, std::int64_t> renderedAt;
  for (const auto& c : bare.at("clips")) renderedAt[c.at("clipId")] = mtimeOf(c.at("videoPath").get<std::string>());
  const auto scans = server->requests("v1/scan").size();
  auto hookRequests = [&] { return server->requests("v1/generate-hooks").size(); };

  // The failures the run did not use make the first retries fail as well.
  std::size_t left = 12 - std::min<std::size_t>(12, hookRequests());
  while (left > 0) {
    const auto before = hookRequests();
    const auto again = runInData({"resume", videoId});
    EXPECT_EQ(again.exitCode, 1) << again.err;
    EXPECT_EQ(test::outputJson(again).at("unenhancedClips"), bare.at("unenhancedClips"));
    const auto used = hookRequests() - before;
    ASSERT_GT(used, 0u) << "the retry asked nothing";
    left -= std::min(left, used);
  }

  const auto retried = runInData({"resume", videoId});
  ASSERT_EQ(retried.exitCode, 0) << retried.err;
  const Json summary = test::outputJson(retried);
  EXPECT_EQ(summary.at("status"), "completed");
  EXPECT_EQ(summary.at("jobId"), bare.at("jobId"));
  EXPECT_EQ(summary.at("unenhancedClips"), Json::array());
  EXPECT_EQ(summary.at("cloudErrors"), Json::array());
  ASSERT_EQ(summary.at("clips").size(), bare.at("clips").size());
  for (const auto& c : summary.at("clips")) {
    EXPECT_TRUE(c.at("tagline").is_string()) << c;
    EXPECT_NE(mtimeOf(c.at("videoPath").get<std::string>()), renderedAt[c.at("clipId")]) << "not rendered again: " << c;
  }
  int rendered = 0;
  for (const auto& e : eventsOf(retried.err)) rendered += e.at("event") == "clipRendered" ? 1 : 0;
  EXPECT_EQ(rendered, static_cast<int>(bare.at("unenhancedClips").size()));
  EXPECT_EQ(server->requests("v1/scan").size(), scans) << "the retry scanned (and paid) again";
  const Json checkpoint = platform::json::parse(platform::files::readFile(folder / "pass5_cloud_enhanced.json"));
  for (const auto& c : checkpoint.at("enhancedCandidates")) EXPECT_FALSE(c.at("improvedTaglines").empty()) << c;
  expectFinishedClips(summary);

  const auto requestsBefore = hookRequests();
  const auto nothingLeft = runInData({"resume", videoId});
  EXPECT_NE(nothingLeft.exitCode, 0);
  EXPECT_NE(nothingLeft.err.find("no clip of it is waiting for its taglines"), std::string::npos) << nothingLeft.err;
  EXPECT_EQ(hookRequests(), requestsBefore);
  EXPECT_EQ(jobsOf(videoId).size(), 1u);
}

// Ctrl-C while the transcript is being made pauses the run: the job is recorded paused, the
// last event says so, the status is 3, and resume finishes the job without a recovery.
TEST_F(RunCommands, AnInterruptPausesTheRun) {
  const fs::path artifacts = data / "Kelvara" / "artifacts";
  const fs::path errFile = data / "run.err";
  const pid_t pid = kelvara::testing::spawnProcess(toolArguments(runArgs()), dataEnvironment(), "/dev/null", errFile.string());
  ASSERT_GT(pid, 0);

  const auto deadline = std::chrono::steady_clock::now() + kReachLimit;
  bool inTranscribe = false;
  while (!inTranscribe && std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(errFile)) inTranscribe = platform::files::readFile(errFile).find(R"("pass":"transcribe")") != std::string::npos;
    if (!inTranscribe) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(inTranscribe);
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  const auto events = eventsOf(platform::files::readFile(errFile));
  EXPECT_EQ(terminalCount(events), 1);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().at("event"), "paused");

  std::string videoId;
  for (const auto& v : fs::directory_iterator(artifacts)) videoId = v.path().filename().string();
  const Json jobs = jobsOf(videoId);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].at("status"), "paused");
  const auto resumed = runInData({"resume", videoId});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_EQ(test::outputJson(resumed).at("status"), "completed");
  EXPECT_EQ(outline(eventsOf(resumed.err)).front(), "skipped:ingest");
}

// Where the process is killed: a hold point inside the pass, a cloud request of the pass in
// flight (the stand-in holds it), or (Render) the moment a clip's file is being written.
struct KillPoint {
  std::string pass;
  std::string holdAt;     // a hold point; empty: one of the others
  std::string cloudPath;  // the request in flight; empty: kill when a "render_*.tmp.mp4" appears
};

void PrintTo(const KillPoint& p, std::ostream* os) {
  *os << p.pass << " at " << (!p.holdAt.empty() ? p.holdAt : !p.cloudPath.empty() ? p.cloudPath : "a clip being written");
}

class RunCommandsKilled : public RunCommands, public ::testing::WithParamInterface<KillPoint> {};

// Killed inside a pass, then recovered and resumed: the run completes, the passes that had
// finished are replayed from their checkpoints (their files untouched), the killed pass runs
// again, no torn file is used and no row is lost.
TEST_P(RunCommandsKilled, RecoverAndResumeCompleteTheRun) {
  const KillPoint point = GetParam();
  const fs::path marker = data / "held";
  const fs::path artifacts = data / "Kelvara" / "artifacts";
  const auto killedIndex = std::find(kPasses.begin(), kPasses.end(), point.pass) - kPasses.begin();
  std::map<std::string, std::string> extra;
  if (!point.holdAt.empty()) extra = {{"KELVARA_TOOL_HOLD_AT", point.holdAt}, {"KELVARA_TOOL_HOLD_FILE", marker.string()}};
  if (!point.cloudPath.empty()) server->setLatency(point.cloudPath, std::chrono::seconds(30));
  const pid_t pid = spawn(runArgs(), extra);
  const bool killed = killWhen(pid, [&] {
    if (!point.holdAt.empty()) return fs::exists(marker);
    if (!point.cloudPath.empty()) return !server->requests(point.cloudPath).empty();
    std::error_code ec;
    for (const auto& v : fs::directory_iterator(artifacts, ec)) {
      for (const auto& e : fs::directory_iterator(v.path(), ec)) {
        const auto name = e.path().filename().string();
        if (name.starts_with("render_") && name.ends_with(".tmp.mp4")) return true;
      }
    }
    return false;
  });
  ASSERT_TRUE(killed) << "never reached the kill point in " << point.pass;
  if (!point.cloudPath.empty()) server->setLatency(point.cloudPath, std::chrono::milliseconds(0));

  // The job is left running; resume refuses it until recovery has made it paused.
  std::string videoId;
  for (const auto& v : fs::directory_iterator(artifacts)) videoId = v.path().filename().string();
  ASSERT_FALSE(videoId.empty());
  const fs::path folder = artifacts / videoId;
  Json jobs = jobsOf(videoId);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].at("status"), "running");
  EXPECT_EQ(jobs[0].at("currentPass"), point.pass);
  const std::string jobId = jobs[0].at("id");
  const auto refused = runInData({"resume", videoId});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("kelvara-tool recover"), std::string::npos) << refused.err;
  const auto again = runInData(runArgs());
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("kelvara-tool resume " + videoId), std::string::npos) << again.err;
  EXPECT_TRUE(again.out.empty()) << again.out;
  const auto recovered = runInData({"recover"});
  ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
  EXPECT_EQ(test::outputJson(recovered).at("recovered"), Json::array({jobId}));
  EXPECT_EQ(jobsOf(videoId)[0].at("status"), "paused");

  // The checkpoints of the finished passes, as the killed run left them.
  std::map<std::string, std::int64_t> finished;
  for (std::size_t i = 0; i < static_cast<std::size_t>(killedIndex) && i < kCheckpoints.size(); ++i) {
    finished[kCheckpoints[i]] = mtimeOf(folder / kCheckpoints[i]);
    EXPECT_GT(finished[kCheckpoints[i]], 0) << kCheckpoints[i];
  }
  const auto scansBefore = server->requests("v1/scan").size();

  const auto resumed = runInData({"resume", videoId});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  const Json summary = test::outputJson(resumed);
  EXPECT_EQ(summary.at("jobId"), jobId);
  EXPECT_EQ(summary.at("status"), "completed");
  const auto events = eventsOf(resumed.err);
  EXPECT_EQ(terminalCount(events), 1);
  Strings expected;
  for (std::size_t i = 0; i < kPasses.size(); ++i) {
    expected.push_back((static_cast<std::ptrdiff_t>(i) < killedIndex && i < 5 ? "skipped:" : "started:") + kPasses[i]);
  }
  expected.push_back("completed");
  EXPECT_EQ(outline(events), expected);
  for (const auto& [name, mtime] : finished) EXPECT_EQ(mtimeOf(folder / name), mtime) << name << " was written again";
  if (killedIndex > 2) {
    EXPECT_EQ(server->requests("v1/scan").size(), scansBefore) << "Discover talked to the cloud again";
  }
  expectFinishedClips(summary);

  jobs = jobsOf(videoId);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].at("status"), "completed");
  Json ids = Json::array();
  for (const auto& c : summary.at("clips")) ids.push_back(c.at("clipId"));
  EXPECT_EQ(jobs[0].at("completedClipIds"), ids);
}

INSTANTIATE_TEST_SUITE_P(InsideEachPass, RunCommandsKilled,
                         ::testing::Values(KillPoint{"ingest", "passProgress:ingest", ""},
                                           KillPoint{"transcribe", "passProgress:transcribe", ""},
                                           KillPoint{"discover", "passProgress:discover", ""},
                                           KillPoint{"evaluate", "passProgress:evaluate", ""},
                                           KillPoint{"cloudEnhance", "", "v1/generate-hooks"},
                                           KillPoint{"render", "", ""}),
                         [](const auto& info) { return info.param.pass; });

}  // namespace
}  // namespace kelvara::tool
