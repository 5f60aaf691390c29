// The clip renderer against a bare encode: a 60 s clip of a 1080p source (with a 3 s cold open,
// captions every two seconds with word marking, a title card and a watermark) rendered by the render
// engine, and in the same run the same 60 s of the source encoded by the ffmpeg command doing
// only crop + scale to 1080×1920 with the same x264 preset and quality (CRF 18) and the same
// sound format (AAC 48 kHz mono). Each runs in a child process of its own, so the peak memory
// (maximum resident set) is that run's alone; a 20 s clip is rendered too, to show that memory
// does not grow with the clip's length.
//
//   render_bench            presets from KELVARA_BENCH_PRESETS (default "medium,veryfast")
//
// Reported per preset: seconds (the better of two alternating runs each), output frames per
// second, the ratio renderer / ffmpeg (target ≥ 1.0), CPU seconds (user + system) and the CPU
// ratio ffmpeg / renderer (≥ 1.0: the clip costs no more CPU than ffmpeg), the peak memory in
// MB and the one-minute load average when the run began. KELVARA_BENCH_KEEP=<dir> keeps the
// 60 s outputs there (to compare renders of two builds frame by frame).
//
// Frame path: source Y'CbCr → BGRA → overlays → BGRA → 4:2:0 (before), against crop + scale
// straight into the encoder's 4:2:0 picture with overlays blended only where they ink (after).
// Release build, the two builds' whole benchmarks alternating (after, before, after, before) on
// the shared 15-core machine at nice 5; seconds and CPU seconds are each run's best of two.
// CPU ratio = ffmpeg CPU s / renderer CPU s of the same round (≥ 1: the clip costs no more).
//   build   preset    ffmpeg s  renderer s  ratio  ffmpeg CPU s  renderer CPU s  CPU ratio  peak MB  load
//   after   veryfast    28.1       33.1     0.85       59.1           65.5         0.90      1134    74–86
//   before  veryfast    31.8       35.0     0.91       55.0           72.3         0.76       974    78–85
//   after   veryfast    24.9       25.9     0.96       56.9           67.2         0.85      1121    49–69
//   before  veryfast    25.5       31.8     0.80       57.5           71.7         0.80       962    68–88
//   after   medium      27.9       25.3     1.10      132.8          138.4         0.96      1413    58–69
//   before  medium      34.9       41.9     0.83      127.9          138.1         0.93      1226    64–75
//   after   medium      32.4       35.8     0.90      135.5          137.6         0.98      1379    39–41
//   before  medium      32.0       32.9     0.97      128.8          137.5         0.94      1239    52
//   after   veryfast    26.4       16.5     1.60       58.2           71.1         0.82      1110    37–51
//   before  veryfast    21.0       25.5     0.82       57.4           71.3         0.80       991    53–62
//   after   medium      32.2       36.3     0.89      125.9          132.1         0.95      1320    53–63
//   before  medium      36.2       33.4     1.08      127.0          136.9         0.93      1254    58
// Wall-time ratios swing ±0.15 with the load the other builds put on the machine; the CPU
// seconds are steadier. perf (veryfast, both processes of a run sampled together): libswscale
// took 22.5 % of the renderer's samples before (13.6 % of all, against 6.9 % of ffmpeg's own);
// after, 5.5 % of the renderer's (3.2 % of all, ffmpeg's own 3.0 %), while blending the
// overlays onto the picture took 11 % of the renderer's (blendPremultipliedBgra 5.0 % and the
// layer's scan 1.4 % of all; opaque ink now skips the colour under it, not yet measured). The
// rest of the gap is libx264 itself: it spends about 19 % more CPU on the renderer's frames than on ffmpeg's at the same preset and CRF (the captions, card and cold
// open are detail ffmpeg's frames do not carry), which no frame-path change removes.
// Pixels: the after build's 60 s veryfast render against the before build's, per frame, PSNR
// 47.3 dB mean (Y 46.3), 44.8 dB the lowest; the before build's own veryfast and medium
// renders of the same frames differ by 48.0 dB, so the change is of the order of the
// encoder's own noise. Two after runs give the same bytes. The renderer's
// time includes normalising the source's sound, which the pipeline does once per video.
//
// 2026-12-28, idle machine at first (load 4–7), release. ffmpeg now gets the renderer's encoder
// thread count (`-threads`, ExportSession::encoderThreadCount: 8 here); before, x264 chose 22
// threads for ffmpeg and 8 for the renderer, which made ffmpeg's wall time look 1.8× better
// (ratio 0.55–0.57) and its CPU higher. At equal threads, libx264 costs the same CPU per second
// of either side's frames (perf: 17.5 vs 17.7 % of all samples per 60 s of output), so the
// whole gap is the frame path.
//   change (veryfast, paired alternating rounds, load 10–20 from two other workers)
//                                  ffmpeg s  renderer s  ratio  ffmpeg CPU s  renderer CPU s  CPU ratio  peak MB
//   before                           11.5–12.4  11.6–12.5  0.99      53.7–56.2     65.2–65.3     0.82–0.86   747–761
//   overlays blended 8 pixels at a time (AVX2, the same samples as the scalar loop)
//                                  11.1–12.0  12.0–12.2  0.93–0.98 54.8–55.7     58.1–59.7     0.93–0.94   849–856
//   encoder pictures reused        11.9–12.2  11.9–12.8  0.95–1.00 53.3–53.8     57.8–58.6     0.91–0.93   625–633
//   each overlay's written box scanned alone, two pixels per step
//                                  11.4–11.6  11.8–11.9  0.96–0.97 52.5–52.9     56.8          0.92–0.93   625–630
// Every step's 60 s file is byte for byte the one before (cmp). The pictures: each frame used
// to get a fresh 3 MB picture, whose pages the kernel zeroed and the allocator scattered over
// the workers' arenas (+100–250 MB of peak); a few now cycle. The box: the card at the top and
// the captions at the bottom made one union box of 1800 of the 1920 rows, scanned whole.
// Not reached: the CPU ratio stays 0.92–0.94 (wall ratio 0.95–1.03). What the renderer does and
// the bare command does not: it normalises the source's sound, decodes the cold open after a
// seek (from the keyframe before it), and draws the overlays (pixman, cairo, blending: about
// 3 % of its CPU); perf puts its decoding at 1.7 against ffmpeg's 1.2 and scaling at 1.5 against
// 1.6 % of all samples per 60 s of output.
// At the end, on the quiet machine (load 6, the whole benchmark once, freed memory handed back
// promptly as the application and kelvara-tool do):
//   preset    ffmpeg s  renderer s  ratio  ffmpeg CPU s  renderer CPU s  CPU ratio  peak MB (ffmpeg / renderer)
//   medium      21.5       21.1     1.02      127.5          126.9         1.00      720 / 774
//   veryfast    11.0       11.2     0.98       55.4           59.7         0.93      514 / 556
// At the application's preset (medium) both targets are met; at veryfast, where x264 leaves the
// frame path a larger share, the renderer's extra work above still shows.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/MediaAsset.h"
#include "RenderEngine/Export/ExportSession.h"
#include "RenderEngine/RenderEngineService.h"
#include "benchmarks/BenchFixtures.h"

extern char** environ;

namespace {

using namespace kelvara;
using platform::MediaTime;

const char* kLines[] = {"And that is exactly why nobody ever tells you this", "The first thing you notice is the silence",
                        "We tried it three times before it finally worked", "Most people give up right before it pays off",
                        "So here is what I actually do every single morning"};

// Caption lines every two seconds from the clip's start, one token per word.
std::vector<TranscriptSegment> captions(double clipStart, double length) {
  std::vector<TranscriptSegment> out;
  for (int i = 0; i * 2.0 < length; ++i) {
    TranscriptSegment s;
    s.startTime = clipStart + i * 2.0;
    s.endTime = s.startTime + 1.9;
    s.text = kLines[i % 5];
    std::istringstream words(s.text);
    std::vector<std::string> list;
    for (std::string w; words >> w;) list.push_back(w);
    for (std::size_t k = 0; k < list.size(); ++k) {
      const double a = s.startTime + 1.9 * k / list.size(), b = s.startTime + 1.9 * (k + 1) / list.size();
      s.tokens.push_back(TranscriptToken{list[k], a, b});
    }
    out.push_back(std::move(s));
  }
  return out;
}


struct RunResult {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;  ///< user + system of the run and the processes it waited for
  double peakMB = 0;
};

double loadAverage() {
  double one = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0;
    std::fclose(f);
  }
  return one;
}

// Runs fn in a child process; its wall time and maximum resident set.
template <class F>
RunResult inChild(F&& fn) {
  std::fflush(nullptr);  // the child must not print the parent's buffered output again
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "render_bench: %s\n", e.what());
      status = 1;
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  RunResult r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
  r.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return r;
}

RunResult ffmpegEncode(const std::filesystem::path& source, double start, double length, const std::string& preset,
                       const std::filesystem::path& out) {
  // The centred 9:16 window of a 1920×1080 source at the renderer's extra scale: 578×1028.
  std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                "-ss", std::to_string(start), "-t", std::to_string(length), "-i", source.string(),
                                "-vf", "crop=578:1028,scale=1080:1920:flags=bicubic",
                                "-c:v", "libx264", "-preset", preset, "-crf", "18", "-profile:v", "high",
                                "-threads", std::to_string(ExportSession::encoderThreadCount({})),
                                "-pix_fmt", "yuv420p", "-r", "30",
                                "-c:a", "aac", "-b:a", "128k", "-ar", "48000", "-ac", "1",
                                "-movflags", "+faststart", out.string()};
  return inChild([&] {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot run ffmpeg");
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
  });
}

RunResult render(const std::filesystem::path& source, double start, double length, const std::string& preset,
                 const std::filesystem::path& out) {
  return inChild([&] {
    RenderEngineService::Options options;
    options.exportOptions.x264Preset = preset;
    RenderClipOptions look;
    look.enableColdOpen = true;
    look.watermarkText = "@kelvara";
    look.accentPalette = AccentPalette::gold();  // the application's: the marked words in its accent
    // A 3 s cold open from inside the clip, in front of it.
    const double quote = start + length / 2;
    RenderEngineService(options).renderClip(source, start, start + length - 3,
                                            {Tagline{"The one habit that changed how I work", true}},
                                            ColdOpen{"", quote, quote + 3}, captions(start, length - 3), std::nullopt,
                                            std::nullopt, look, out);
  });
}

}  // namespace

int main() {
  // As the application and kelvara-tool run (each render runs in a child made from here).
  kelvara::platform::returnFreedMemoryPromptly();
  const auto source = kelvara::bench::fixture("bench-talking-head-60s.mp4");
  if (!std::filesystem::exists(source)) {
    std::fprintf(stderr, "render_bench: fixture missing: %s (run tests/fixtures/make-fixtures)\n", source.c_str());
    return 0;
  }
  const char* env = std::getenv("KELVARA_BENCH_PRESETS");
  std::vector<std::string> presets;
  std::istringstream list(env && *env ? env : "medium,veryfast");
  for (std::string p; std::getline(list, p, ',');) presets.push_back(p);
  const auto dir = std::filesystem::temp_directory_path() / ("kelvara-render-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::printf("render: 57 s clip + 3 s cold open, boldWord captions every 2 s, title card, watermark\n");
  std::printf("%-9s %-26s %8s %8s %8s %8s %9s %9s %6s\n", "preset", "run", "seconds", "fps", "ratio", "CPU s",
              "CPU ratio", "peak MB", "load");
  const char* keep = std::getenv("KELVARA_BENCH_KEEP");
  bool allOk = true;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const auto& preset = presets[i];
    // The two alternate, twice, and each keeps its best time: other work on the machine then
    // weighs on both alike.
    RunResult bare, ours;
    double loadBare = 0, loadOurs = 0;
    for (int round = 0; round < 2; ++round) {
      const double lb = loadAverage();
      const RunResult b = ffmpegEncode(source, 0, 60, preset, dir / "ffmpeg.mp4");
      const double lr = loadAverage();
      const RunResult r = render(source, 0, 60, preset, dir / "render60.mp4");
      if (round == 0 || (b.ok && b.seconds < bare.seconds)) bare = b, loadBare = lb;
      if (round == 0 || (r.ok && r.seconds < ours.seconds)) ours = r, loadOurs = lr;
    }
    const double bareFps = 1800 / bare.seconds, ourFps = 1800 / ours.seconds;
    std::printf("%-9s %-26s %8.1f %8.1f %8s %8.1f %9s %9.0f %6.1f%s\n", preset.c_str(), "ffmpeg crop+scale, 60 s", bare.seconds,
                bareFps, "", bare.cpuSeconds, "", bare.peakMB, loadBare, bare.ok ? "" : "  FAILED");
    // CPU ratio: ffmpeg's CPU seconds over ours, so above 1 means the renderer costs less.
    std::printf("%-9s %-26s %8.1f %8.1f %8.2f %8.1f %9.2f %9.0f %6.1f%s\n", preset.c_str(), "renderer, 60 s clip", ours.seconds,
                ourFps, ourFps / bareFps, ours.cpuSeconds, bare.cpuSeconds / ours.cpuSeconds, ours.peakMB, loadOurs,
                ours.ok ? "" : "  FAILED");
    if (keep && *keep) {
      std::error_code ec;
      std::filesystem::create_directories(keep, ec);
      std::filesystem::copy_file(dir / "render60.mp4", std::filesystem::path(keep) / ("render60-" + preset + ".mp4"),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      std::filesystem::copy_file(dir / "ffmpeg.mp4", std::filesystem::path(keep) / ("ffmpeg-" + preset + ".mp4"),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    }
    allOk = allOk && bare.ok && ours.ok;
    if (i == 0) {
      const RunResult shorter = render(source, 0, 20, preset, dir / "render20.mp4");
      std::printf("%-9s %-26s %8.1f %8.1f %8s %8.1f %9s %9.0f %6.1f%s\n", preset.c_str(), "renderer, 20 s clip", shorter.seconds,
                  600 / shorter.seconds, "", shorter.cpuSeconds, "", shorter.peakMB, loadAverage(), shorter.ok ? "" : "  FAILED");
      allOk = allOk && shorter.ok;
    }
    std::fflush(stdout);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return allOk ? 0 : 1;
}
