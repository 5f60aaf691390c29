// The whole pipeline on an hour of video: `kelvara-tool run` on a 60-minute 1080p talking-head
// video (the test video repeated, benchmarks/make-pipeline-bench-media.sh) to 10 clips, against
// a cloud stand-in that answers at once, in a private keyring session (scripts/with-test-session).
// Reports the wall time of each pass from the run's progress lines, the total, the number of
// clips and the machine's load before and after. Target: the whole run within 3 minutes on
// 8 cores (taskset -c 0-7 when the machine has more). One run (it takes minutes); not a Google Benchmark loop.
//
// Recorded 2026-12-26 (release build, 10 clips, x264 medium):
// - on 8 of the machine's 15 hardware threads (taskset -c 0-7, load average 2–11): ingest 18 s,
//   transcribe 88 s, discover 25 s, evaluate and enhance < 0.1 s, render 118 s, total 251 s;
// - on all 15 (load average 7–9): ingest 18 s, transcribe 64 s, discover 13 s, render 81 s,
//   total 176 s.
// Rendering the ten clips and transcribing the hour dominate. (Before the recogniser used several
// decoders, the transcript alone took 604 s on one core.)
//
// Recorded 2026-12-27 on a machine shared with three other builds (15 hardware threads, load
// average 30–90 throughout, 24 GB nearly all in use; the figures are dominated by that load):
// - before (x264 choosing its own threads, clips one after another), taskset -c 0-7, load
//   67 → 41: ingest 20.5 s, transcribe 149.0 s, discover 56.6 s, render 201.8 s, total 430 s;
// - two clips at once, x264 at 4 threads each, taskset -c 0-7, load 28 → 90: killed by the
//   kernel's out-of-memory killer in render (the machine ran out; the run held 2.0 GB); again on
//   0-6 beside the next run: killed the same way at 294 s of render;
// - one clip at a time, x264 at 7 threads (what the code now chooses on 7 processors), taskset
//   -c 7-13 beside the run above, load 58–72: ingest 45.8 s, transcribe 318.5 s, discover 110 s,
//   render 815.5 s, total 1290 s (the machine ran out of memory during it; not a figure to
//   compare).
// - paired, both at once on taskset -c 8-14 at nice 5, load 38 → 58–68: before (x264's own
//   threads) ingest 78.2 s, transcribe 402.7 s, discover 64.0 s, render 336.6 s, total 883 s;
//   now (one clip at a time, x264 at 7 threads) ingest 75.4 s, transcribe 396.5 s, discover
//   68.1 s, render 365.1 s, total 907 s.
// The 3-minute target on 8 cores was not reached here: on this machine's load the transcript
// alone took 149–403 s. Pairs of runs on an idle machine are still to be made.
//
// Recorded 2026-12-28 on the idle machine (release, taskset -c 0-7, load average 2–9):
// - at the start of the day: ingest 16.2 s, transcribe 89.0 s, discover 27.5 s, render 120.6 s,
//   total 254.6 s;
// - at its end (overlays blended eight pixels at a time, encoder pictures reused, freed memory
//   handed back promptly): ingest 15.4 s, transcribe 88.1 s, discover 27.0 s, render 122.2 s,
//   total 253.5 s.
// The 3-minute target is not reached, and the passes show why: the transcript of an hour is
// 88 s at 41x real time on the 8 processors (PocketSphinx's scoring, transcription_bench), and
// Render is x264 at "medium" on 1080 x 1920 frames, which the bare ffmpeg command of the same
// frames matches at equal threads (render_bench: throughput ratio 1.02) — the saved frame-path
// CPU does not shorten a pass the encoder bounds. Two clips at once would not fit the 1.5 GB
// budget (ExportSession).

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Json/Json.h"
#include "benchmarks/BenchFixtures.h"
#include "benchmarks/BenchProcess.h"
#include "tests/support/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using kelvara::bench::loadAverage;
using kelvara::bench::quoted;
using kelvara::bench::spawnShell;
using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
  const fs::path build = fs::path(KELVARA_BENCH_FIXTURES_DIR).parent_path();
  const fs::path source = KELVARA_SOURCE_DIR;
  const fs::path tool = kelvara::bench::toolUnderTest(build);
  const fs::path talkingHead = kelvara::bench::fixture("talking-head.mp4");
  // Made once into the build folder (not the shared fixtures folder): 60 minutes of video.
  const fs::path media = build / "bench-media" / "pipeline-60min.mp4";
  if (!fs::exists(tool) || !fs::exists(talkingHead) || !kelvara::standin::StandinProcess::available()) {
    std::printf("pipeline_run_bench: skipped (needs kelvara-tool, the stand-in and talking-head.mp4)\n");
    return 0;
  }
  if (std::system((quoted((source / "benchmarks" / "make-pipeline-bench-media.sh").string()) + " " + quoted(talkingHead.string()) +
                   " " + quoted(media.string()))
                      .c_str()) != 0) {
    std::fprintf(stderr, "pipeline_run_bench: could not make the 60-minute video\n");
    return 1;
  }

  const std::string code = "135790";
  kelvara::standin::StandinProcess standin({"--code", code});
  const std::string service = "com.kelvaraworks.bench." + std::to_string(::getpid());
  const std::string script =
      quoted(tool.string()) + " cloud sign-in bench@example.com --code " + code + " --keychain-service " + service +
      " >/dev/null && exec " + quoted(tool.string()) + " run " + quoted(media.string()) +
      " --clips 10 --language english --keychain-service " + service;
  const std::string session = quoted((source / "scripts" / "with-test-session").string()) + " bash -c " + quoted(script);

  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return 1;
  const fs::path summaryFile = fs::temp_directory_path() / ("pipeline-bench-summary-" + std::to_string(::getpid()) + ".json");
  const int outFd = ::open(summaryFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string loadBefore = loadAverage();
  const auto started = Clock::now();
  pid_t pid = 0;
  if (spawnShell(session, {{"KELVARA_CLOUD_BASE_URL", standin.baseURL()}}, errPipe[1], outFd, pid) != 0) return 1;
  ::close(errPipe[1]);
  ::close(outFd);

  // Each progress line, stamped as it arrives.
  std::map<std::string, double> passStart, passEnd;
  std::vector<std::string> order;
  std::string pending, ending = "none";
  auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
  auto onLine = [&](const std::string& line) {
    if (line.empty() || line[0] != '{') {
      if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
      return;
    }
    kelvara::platform::Json e;
    try {
      e = kelvara::platform::json::parse(line);
    } catch (const std::exception&) {
      return;
    }
    const std::string kind = e.value("event", "");
    const std::string pass = e.value("pass", "");
    if (kind == "passStarted") {
      passStart[pass] = seconds();
      order.push_back(pass);
      std::fprintf(stderr, "%8.1f s  %s started\n", seconds(), pass.c_str());
    } else if (kind == "passCompleted" || kind == "passSkipped") {
      passEnd[pass] = seconds();
    } else if (kind == "completed" || kind == "completedDegraded" || kind == "failed" || kind == "paused") {
      ending = kind;
      if (passStart.contains("render") && !passEnd.contains("render")) passEnd["render"] = seconds();
      if (kind == "failed") std::fprintf(stderr, "failed: %s\n", e.value("error", "").c_str());
    }
  };
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(errPipe[0], buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      onLine(pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double total = seconds();
  const std::string loadAfter = loadAverage();

  std::size_t clips = 0;
  try {
    std::ifstream in(summaryFile);
    const auto summary = kelvara::platform::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    clips = summary.at("clips").size();
  } catch (const std::exception&) {
  }
  fs::remove(summaryFile);

  std::printf("pipeline_run_bench: kelvara-tool run, 60-minute 1080p talking-head video, --clips 10, stand-in answers at once\n");
  std::printf("  machine: %u hardware threads; load average before %s, after %s\n", std::thread::hardware_concurrency(),
              loadBefore.c_str(), loadAfter.c_str());
  for (const auto& pass : order) {
    const double end = passEnd.contains(pass) ? passEnd[pass] : total;
    std::printf("  %-13s %8.1f s\n", pass.c_str(), end - passStart[pass]);
  }
  std::printf("  %-13s %8.1f s  (target 180 s on 8 cores)\n", "total", total);
  std::printf("  ending: %s, %zu clips, exit status %d\n", ending.c_str(), clips, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return ending == "completed" || ending == "completedDegraded" ? 0 : 1;
}
