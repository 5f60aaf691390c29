// Face sampling over one minute of 1080p video at the per-clip analysis interval (0.1 s):
// 600 exact-time frames, each decoded and searched for faces, in one sequential pass.
//
// Reported per run: samples per second of wall time and the speed relative to real time
// (60 s of video / wall time). "DecodeOnly" runs the same pass (same workers) with a face
// request that does nothing, to separate decoding and conversion from detection;
// "StillSettings" uses the detector's default (finer, slower) settings for still images instead
// of its video-sampling ones. "Workers" runs the default pass with a given number of request
// workers (the frames are still taken in order by one decoder).
//
// The video is bench-talking-head-60s.mp4 from tests/fixtures (KELVARA_FIXTURES_DIR or the build
// folder's fixtures/).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Vision/FaceRectangleDetector.h"
#include "VideoEngine/FaceDetectionActor.h"
#include "benchmarks/BenchFixtures.h"

namespace {

using kelvara::FaceDetectionActor;
using kelvara::platform::MediaTime;
using kelvara::platform::MediaTimeRange;

std::filesystem::path video() { return kelvara::bench::fixture("bench-talking-head-60s.mp4"); }

const MediaTimeRange kMinute{MediaTime(0, 600), MediaTime(36000, 600)};
const MediaTime kInterval(60, 600);

void run(benchmark::State& state, const FaceDetectionActor& actor) {
  const auto path = video();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(("fixture missing: " + path.string() + " (run tests/fixtures/make-fixtures)").c_str());
    return;
  }
  std::size_t samples = 0;
  std::size_t faces = 0;
  for (auto _ : state) {
    const auto result = actor.detectFaces(path, kMinute, kInterval);
    samples = result.size();
    faces = 0;
    for (const auto& s : result) faces += s.faces.size();
    benchmark::DoNotOptimize(result.data());
  }
  using benchmark::Counter;
  state.counters["samples_per_s"] = Counter(static_cast<double>(samples) * state.iterations(), Counter::kIsRate);
  state.counters["x_realtime"] = Counter(60.0 * state.iterations(), Counter::kIsRate);
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["faces"] = static_cast<double>(faces);
}

void FaceSampling_1080p_60s(benchmark::State& state) { run(state, FaceDetectionActor()); }

void Workers_1080p_60s(benchmark::State& state) {
  run(state, FaceDetectionActor(kelvara::platform::vision::FaceDetectorOptions::videoSampling(),
                                static_cast<int>(state.range(0))));
}

void StillSettings_1080p_60s(benchmark::State& state) {
  run(state, FaceDetectionActor(kelvara::platform::vision::FaceDetectorOptions()));
}

void DecodeOnly_1080p_60s(benchmark::State& state) {
  run(state, FaceDetectionActor([](const kelvara::platform::VideoFrame&) {
        return std::vector<kelvara::platform::vision::NormalizedBox>{};
      }, FaceDetectionActor::defaultRequestWorkers()));
}

}  // namespace

BENCHMARK(FaceSampling_1080p_60s)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(Workers_1080p_60s)->ArgName("workers")->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(StillSettings_1080p_60s)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(DecodeOnly_1080p_60s)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
