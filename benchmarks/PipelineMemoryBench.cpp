// Memory of the whole pipeline against the source's length: `kelvara-tool run` to 10 clips on a
// 15-minute and a 120-minute 1080p talking-head video (the test video repeated,
// benchmarks/make-pipeline-bench-media.sh), against a cloud stand-in that answers at once, in a
// private keyring session (scripts/with-test-session). Reports the run's peak resident size
// (/usr/bin/time's maximum RSS) and the largest resident size seen in each pass (the tool's
// /proc status sampled every 100 ms) and when the first clip starts rendering, with the machine's
// load. Target: both peaks under 1.5 GB
// and within 10 % of each other. One run per length (minutes each); not a Google Benchmark loop.
// Arguments: the lengths to run, in minutes (default 15 120). KELVARA_BENCH_TOOL: another
// build's kelvara-tool (a copy), to compare two builds in alternating runs.
//
// Recorded 2026-12-27 (release build, 15 hardware threads, 24 GB, other builds running):
// - before (load average 8–21): 15 min 2.85 GB, 120 min 3.93 GB (+38 %). The speech decoders
//   (one per processor, 96 MiB each) and what each 20-minute piece's decoders left behind in the
//   allocator's arenas grew the transcription from 1.8 to 2.4 GB over the two hours; Discover
//   (2.9 GB) and Render (3.9 GB) stacked their working sets on what was never returned.
// - after (load average 19–48): 15 min 2.32 GB, 120 min 2.45 GB (+5.8 %). Largest RSS per pass,
//   15 / 120 min: transcribe 1.14 / 1.29 GB, discover 1.07 / 1.31, evaluate 0.90 / 1.01,
//   render 2.32 / 2.45. Render is the peak: libx264 at 1080 × 1920 with its own thread count
//   (22 frame threads here, and the rc lookahead) holds about 0.95 GB alone (a bare ffmpeg
//   encode of the same size peaks at 0.95 GB on this machine); what the run holds before Render
//   (about 0.9 GB) comes on top. Under 1.5 GB needs fewer encoder threads, which changes the
//   encoded bits.
//
// Recorded 2026-12-27 evening (release build, 15 hardware threads, load average 35–92, the
// machine's 24 GB at times all in use by other builds), 15 minutes:
// - the decoders and classifiers kept for reuse released before Render: held when the first
//   clip starts 0.61–0.62 GB (evaluate's 0.89 GB before; what stays is about 0.5 GB of anonymous
//   memory not yet traced);
// - two clips at once, x264 at 7 threads each: peak 2.48 GB in render (twice), above the
//   2.32 GB of one clip with x264's own 22 threads: a 1080 x 1920 clip in flight holds about
//   0.9 GB, of which x264 about 0.55;
// - one clip at a time, x264 at 8 threads (what the code now chooses): 1.60 GB in render when
//   the run was killed by the machine's out-of-memory killer (other processes), most clips done;
//   completed again at load 27–28: peak 1.57 GB (transcribe 1.14, discover 1.09, evaluate
//   0.87, render 1.58), held when the first clip starts 0.56 GB. Against 2.32 GB before; still
//   above 1.5 GB: the rest is the clip's frame pipeline (about 0.4 GB beyond x264) and the
//   untraced 0.5 GB held before Render.
// - the same code, 15 then 120 minutes in one run of the benchmark (load 35–58): 15 min 1.64 GB
//   (held at the first clip 0.58), 120 min 1.87 GB (+13.9 %; held at the first clip 0.80;
//   transcribe 1.39, discover 1.40, evaluate 1.12, render 1.87). What the run holds before
//   Render grows with the length by about 0.2 GB over the two hours; not traced yet.
//
// Recorded 2026-12-28 (release build, every run under taskset -c 0-6, one at a time, other
// builds running): what a run held before Render was the allocator's, not the run's. At the
// first clip heaptrack counted 18 MB of live heap in a process with 410 MB of anonymous memory,
// 383 MB of it in 63 thread arenas (452 MB in 75 at 120 minutes): glibc raises its trim limit
// (up to 64 MiB) each time a large block is freed, and malloc_trim never trims a thread arena's
// top, so every arena kept its freed top resident, and a longer run made more arenas. Now
// kelvara-tool fixes glibc's mmap and trim limits at 128 KiB (returnFreedMemoryPromptly). Old
// and new build alternating, 15 then 120 minutes; the 10 clips of both builds are byte-identical:
// - 15 min: before 1.42 GB (load 10.7 / 17.6 before / after; held at the first clip 0.50),
//   after 0.96 GB (load 17.6 / 9.4; held 0.13).
// - 120 min: before 1.58 GB (load 9.4 / 12.1; held 0.57), after 1.14 GB (load 12.1 / 14.1;
//   held 0.14). 120 against 15 minutes: before +11.4 %, after +19.2 %.
// - largest RSS per pass after, 15 / 120 min: transcribe 0.93 / 0.96 (the speech decoders),
//   discover 0.87 / 0.94, evaluate 0.47 / 0.48, render 0.96 / 1.14.
// Both under 1.5 GB; not yet within 10 %: what is held before Render is now flat (0.13 / 0.14),
// but a clip in flight is not: the same 16-second clips peak at 0.88-0.93 GB in the 15-minute
// run and 1.03-1.05 in the 120-minute one, while `kelvara-tool render` of such a clip alone
// differs by 0.02 GB between the two sources (0.72 GB, also with the run's own normalised
// audio). Five seconds into the second clip (16 s in both runs): 0.90 GB at 15 minutes, 1.01 at
// 120; the blocks mapped on their own (frames, the encoder's pictures) are equal (557 / 561 MB),
// the small blocks in the thread arenas are not (220 / 320 MB). Not traced further.
//
// Recorded 2026-12-28, the same with the encoder's pictures reused (Mp4Writer: a few pictures
// cycle where each frame had a fresh 3 MB one) and overlays scanned only where they drew; release,
// taskset -c 0-7 (8 processors, x264 at 8 threads), load 6–14 from another worker on other cores:
// - 15 min: peak 1.03 GB (transcribe 1.03, discover 0.89, evaluate 0.48, render 0.96; held at
//   the first clip 0.13);
// - 120 min: peak 1.06 GB (transcribe 1.06, discover 0.96, evaluate 0.49, render 1.01; held 0.14).
// - 120 against 15 minutes: +2.9 %. Both targets met. The render pass's growth with the length
//   went with the per-frame pictures; the peak is now the speech decoders of Transcribe.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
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

// The `program run …` process whose command line holds `marker` (the run's own keychain service
// name), if it is running.
std::optional<pid_t> findRun(const fs::path& program, const std::string& marker) {
  const std::string run("\0run\0", 5);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.rfind(program.string() + run, 0) == 0 && cmdline.find(marker) != std::string::npos) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return std::nullopt;
}

// VmRSS of a process in kB, or 0 once it is gone.
long residentKB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

struct Figures {
  bool completed = false;
  long peakKB = 0;                      // /usr/bin/time's maximum resident set size
  std::vector<std::string> passes;      // in order
  std::map<std::string, long> passPeakKB;
  long beforeFirstClipKB = 0;           // resident when the first clip starts rendering
  std::string loadBefore, loadAfter;
};

Figures runOnce(const fs::path& tool, const fs::path& source, const fs::path& media, const std::string& baseURL,
                const std::string& code) {
  Figures f;
  const std::string service = "com.kelvaraworks.membench." + std::to_string(::getpid()) + "." + media.stem().string();
  const fs::path peakFile = fs::temp_directory_path() / ("pipeline-memory-peak-" + std::to_string(::getpid()));
  const std::string script = quoted(tool.string()) + " cloud sign-in bench@example.com --code " + code +
                             " --keychain-service " + service + " >/dev/null && exec /usr/bin/time -f %M -o " +
                             quoted(peakFile.string()) + " " + quoted(tool.string()) + " run " + quoted(media.string()) +
                             " --clips 10 --language english --keychain-service " + service;
  const std::string session = quoted((source / "scripts" / "with-test-session").string()) + " bash -c " + quoted(script);

  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return f;
  const int outFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  f.loadBefore = loadAverage();
  pid_t pid = 0;
  if (spawnShell(session, {{"KELVARA_CLOUD_BASE_URL", baseURL}}, errPipe[1], outFd, pid) != 0) return f;
  ::close(errPipe[1]);
  ::close(outFd);

  std::string pass = "start";
  std::string pending;
  std::string ending = "none";
  std::optional<pid_t> toolPid;
  auto sample = [&] {
    if (!toolPid) toolPid = findRun(tool, service + '\0');
    if (!toolPid) return;
    const long kb = residentKB(*toolPid);
    if (kb > f.passPeakKB[pass]) f.passPeakKB[pass] = kb;
  };
  auto onLine = [&](const std::string& line) {
    if (line.empty() || line[0] != '{') return;
    kelvara::platform::Json e;
    try {
      e = kelvara::platform::json::parse(line);
    } catch (const std::exception&) {
      return;
    }
    const std::string kind = e.value("event", "");
    if (kind == "passStarted") {
      sample();  // the last figure of the pass before
      pass = e.value("pass", "");
      f.passes.push_back(pass);
      std::fprintf(stderr, "  %s: %s started\n", media.filename().c_str(), pass.c_str());
    } else if (kind == "clipProcessing" && f.beforeFirstClipKB == 0 && toolPid) {
      f.beforeFirstClipKB = residentKB(*toolPid);
    } else if (kind == "completed" || kind == "completedDegraded" || kind == "failed" || kind == "paused") {
      ending = kind;
      if (kind == "failed") std::fprintf(stderr, "failed: %s\n", e.value("error", "").c_str());
    }
  };
  char buf[4096];
  for (;;) {
    pollfd p{errPipe[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    sample();
    if (ready <= 0) continue;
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
  f.loadAfter = loadAverage();
  {
    std::ifstream in(peakFile);
    std::string last;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) last = line;
    }
    try {
      f.peakKB = std::stol(last);
    } catch (const std::exception&) {
    }
  }
  fs::remove(peakFile);
  f.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && (ending == "completed" || ending == "completedDegraded");
  return f;
}

double gb(long kb) { return static_cast<double>(kb) * 1024.0 / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  const fs::path build = fs::path(KELVARA_BENCH_FIXTURES_DIR).parent_path();
  const fs::path source = KELVARA_SOURCE_DIR;
  const fs::path tool = kelvara::bench::toolUnderTest(build);
  const fs::path talkingHead = kelvara::bench::fixture("talking-head.mp4");
  if (!fs::exists(tool) || !fs::exists(talkingHead) || !kelvara::standin::StandinProcess::available() ||
      !fs::exists("/usr/bin/time")) {
    std::printf("pipeline_memory_bench: skipped (needs kelvara-tool, the stand-in, talking-head.mp4 and /usr/bin/time)\n");
    return 0;
  }

  const std::string code = "135790";
  kelvara::standin::StandinProcess standin({"--code", code});
  std::printf("pipeline_memory_bench: kelvara-tool run, 1080p talking-head video, --clips 10, stand-in answers at once\n");
  std::printf("  machine: %u hardware threads\n", std::thread::hardware_concurrency());
  std::vector<long> peaks;
  bool allCompleted = true;
  // The lengths to run, in minutes: the arguments, else 15 and 120.
  std::vector<int> lengths;
  for (int i = 1; i < argc; ++i) lengths.push_back(std::atoi(argv[i]));
  if (lengths.empty()) lengths = {15, 120};
  for (const int minutes : lengths) {
    // Made once into the build folder (not the shared fixtures folder).
    const fs::path media = build / "bench-media" / ("pipeline-" + std::to_string(minutes) + "min.mp4");
    if (std::system((quoted((source / "benchmarks" / "make-pipeline-bench-media.sh").string()) + " " +
                     quoted(talkingHead.string()) + " " + quoted(media.string()) + " " + std::to_string(minutes))
                        .c_str()) != 0) {
      std::fprintf(stderr, "pipeline_memory_bench: could not make the %d-minute video\n", minutes);
      return 1;
    }
    const Figures f = runOnce(tool, source, media, standin.baseURL(), code);
    allCompleted &= f.completed;
    peaks.push_back(f.peakKB);
    std::printf("  %3d minutes: peak RSS %.2f GB (%s; load average before %s, after %s)\n", minutes, gb(f.peakKB),
                f.completed ? "completed" : "did not complete", f.loadBefore.c_str(), f.loadAfter.c_str());
    for (const auto& pass : f.passes) {
      const auto it = f.passPeakKB.find(pass);
      std::printf("      %-13s largest RSS seen %.2f GB\n", pass.c_str(), gb(it == f.passPeakKB.end() ? 0 : it->second));
    }
    std::printf("      held when the first clip starts rendering: %.2f GB\n", gb(f.beforeFirstClipKB));
  }
  if (peaks.size() == 2 && peaks[0] > 0 && lengths == std::vector<int>{15, 120}) {
    std::printf("  120 min against 15 min: %+.1f %% (target within 10 %%, both under 1.5 GB)\n",
                100.0 * static_cast<double>(peaks[1] - peaks[0]) / static_cast<double>(peaks[0]));
  }
  return allCompleted ? 0 : 1;
}
