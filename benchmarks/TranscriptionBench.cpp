// On-device transcription (PocketSphinx, US English) of recorded speech, end to end as the
// Transcribe pass calls it: file checks, conversion when needed, segmentation, decoding and the
// mapping to segments.
//
//   Short/wav      31.7 s of LibriVox speech, 16 kHz mono WAV (analysed in place)
//   Long/wav       198 s: the same clips six times with pauses (analysed in place)
//   Long/m4a       the same 198 s as 44.1 kHz AAC (converted to a temporary CAF first)
//   LongOverShort  cost per second of audio of Long/wav divided by that of Short/wav: about 1
//                  when the work is linear in the length (no quadratic step); run after both
//
// Counters: rtf = wall seconds per second of audio (below 1 is faster than real time),
// peak_rss_MiB = the process's peak resident memory so far (getrusage), model_rss_MiB = the
// peak before the first transcription plus one loaded decoder (measured once, at warm-up).
// A decoder is loaded before timing, as a running application has one in its pool.
//
// Fixtures come from tests/fixtures/make-speech.sh (KELVARA_FIXTURES_DIR or the build
// folder's fixtures/).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "MLEngine/Speech/SpeechTranscriberASR.h"
#include "Platform/Speech/SpeechAudioFile.h"
#include "benchmarks/BenchFixtures.h"

namespace {

namespace fs = std::filesystem;
using kelvara::bench::fixture;

double peakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

const kelvara::SpeechTranscriberASR& transcriber() {
  static const kelvara::SpeechTranscriberASR instance;
  return instance;
}

// Loads a decoder into the recogniser's pool once; returns the peak memory after that.
double warmUp() {
  static const double rss = [] {
    const fs::path clip = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";
    if (fs::exists(clip)) transcriber().transcribe(clip, kelvara::ContentLanguage::english);
    return peakRssMiB();
  }();
  return rss;
}

double audioSeconds(const fs::path& wav) { return kelvara::platform::SpeechAudioFileReader(wav).durationSeconds(); }

double shortCostPerSecond = 0;
double longCostPerSecond = 0;

void transcribe(benchmark::State& state, const char* name, const char* durationFrom, double* costPerSecond) {
  const fs::path path = fixture(name);
  const fs::path durationFile = fixture(durationFrom);
  if (!fs::exists(path) || !fs::exists(durationFile)) {
    state.SkipWithError("speech fixtures missing: run tests/fixtures/make-fixtures <build>/fixtures");
    return;
  }
  const double modelRss = warmUp();
  const double seconds = audioSeconds(durationFile);
  double wall = 0;
  std::size_t segments = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    segments = transcriber().transcribe(path, kelvara::ContentLanguage::english).size();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perSecond = wall / static_cast<double>(state.iterations()) / seconds;
  if (costPerSecond) *costPerSecond = perSecond;
  state.counters["audio_s"] = seconds;
  state.counters["rtf"] = perSecond;
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["model_rss_MiB"] = modelRss;
  state.counters["peak_rss_MiB"] = peakRssMiB();
}

void Short_wav(benchmark::State& state) {
  transcribe(state, "speech-librivox.wav", "speech-librivox.wav", &shortCostPerSecond);
}
void Long_wav(benchmark::State& state) { transcribe(state, "speech-long.wav", "speech-long.wav", &longCostPerSecond); }
void Long_m4a(benchmark::State& state) { transcribe(state, "speech-long.m4a", "speech-long.wav", nullptr); }

void LongOverShort(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(longCostPerSecond);
  if (shortCostPerSecond <= 0 || longCostPerSecond <= 0) {
    state.SkipWithError("run Short/wav and Long/wav first");
    return;
  }
  state.counters["ratio"] = longCostPerSecond / shortCostPerSecond;
}

BENCHMARK(Short_wav)->Name("Transcribe/Short/wav")->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(Long_wav)->Name("Transcribe/Long/wav")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Long_m4a)->Name("Transcribe/Long/m4a")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(LongOverShort)->Name("Transcribe/LongOverShort")->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
