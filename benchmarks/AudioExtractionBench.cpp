// Audio extraction of a 60-minute video: all tracks decoded, mixed to 44.1 kHz mono s16 and
// re-encoded as 128 kbit/s AAC in M4A, as the Ingest pass does. "DecodeToSpeechFormat" runs
// the decode/mix/resample half alone at 16 kHz mono, the speech recogniser's input.
//
// Reported: x_realtime = seconds of sound processed per second of wall time (target >= 50).
//
// The source (48 kHz stereo AAC with a small H.264 picture) is made on first use by
// benchmarks/make-audio-bench-media.sh into the fixtures folder (KELVARA_FIXTURES_DIR or the
// build folder's fixtures/).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaAsset.h"
#include "VideoEngine/AudioExtractor.h"
#include "benchmarks/BenchFixtures.h"

extern char** environ;

namespace {

// The 60-minute source, made once. Empty when it cannot be made.
std::filesystem::path source() {
  static const std::filesystem::path path = [] {
    const auto file = kelvara::bench::fixture("bench-audio-60min.mp4");
    if (std::filesystem::exists(file)) return file;
    const std::string script = std::string(KELVARA_SOURCE_DIR) + "/benchmarks/make-audio-bench-media.sh";
    std::vector<std::string> args = {"bash", script, file.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::filesystem::path();
    return file;
  }();
  return path;
}

double soundSeconds(const std::filesystem::path& path) {
  const auto info = kelvara::platform::probeAsset(path);
  return info.audioTracks.empty() ? 0.0 : info.audioTracks.front().durationSeconds;
}

void ExtractAudio_60min(benchmark::State& state) {
  const auto path = source();
  if (path.empty()) {
    state.SkipWithError("could not make bench-audio-60min.mp4 (ffmpeg and pocketsphinx-testdata are needed)");
    return;
  }
  const double seconds = soundSeconds(path);
  const auto out = std::filesystem::temp_directory_path() / "kelvara-audio-bench.m4a";
  for (auto _ : state) kelvara::AudioExtractor().extractAudio(path, out);
  state.counters["x_realtime"] = benchmark::Counter(seconds * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["output_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
  std::filesystem::remove(out);
}

void DecodeToSpeechFormat_60min(benchmark::State& state) {
  const auto path = source();
  if (path.empty()) {
    state.SkipWithError("could not make bench-audio-60min.mp4");
    return;
  }
  const double seconds = soundSeconds(path);
  std::int64_t frames = 0;
  for (auto _ : state) {
    frames = kelvara::platform::decodeAudio(
        path, {.format = {16000, 1, kelvara::platform::SampleFormat::s16}, .chunkFrames = 4096},
        [](const kelvara::platform::AudioChunk& c) { benchmark::DoNotOptimize(c.data.data()); });
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames);
}

}  // namespace

BENCHMARK(ExtractAudio_60min)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(DecodeToSpeechFormat_60min)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
