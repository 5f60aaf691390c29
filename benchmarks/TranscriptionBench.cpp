// On-device transcription (PocketSphinx, US English) of recorded speech, end to end as the
// Transcribe pass calls it: file checks, conversion when needed, segmentation, decoding and the
// mapping to segments.
//
//   Short/wav      31.7 s of LibriVox speech, 16 kHz mono WAV (analysed in place)
//   Long/wav       198 s: the same clips six times with pauses (analysed in place)
//   Long/m4a       the same 198 s as 44.1 kHz AAC (converted to a temporary CAF first)
//   Hour/workers:N 60 minutes of speech (speech-long.wav repeated, written once to a temporary
//                  CAF file) with a recogniser of N decoders working on the file at once
//   HourOverShort  cost per second of audio of Hour/workers:1 divided by that of Short/wav (both
//                  one decoder: Short/wav is less than one piece): about 1 when the work is linear
//                  in the length (no quadratic step); run after both
//   TwentyMinutes/* 20 minutes of speech-long.wav's speech with its pauses as recorded, cut to
//                  0.15 s, or stretched to 3 s, through a recogniser of the default workers built
//                  for the run (target: 40x real time or faster on 8 processors whatever the pauses)
//
// The first three use the program's recogniser (one worker per usable processor). Counters:
// rtf = wall seconds per second of audio (below 1 is faster than real time), x_real_time = its
// inverse, peak_rss_MiB = the process's peak resident memory so far (getrusage), model_rss_MiB =
// the peak before the first transcription plus one loaded decoder (measured once, at warm-up).
// A decoder is loaded before timing, as a running application has one in its pool. Hour/*:
// run_peak_rss_MiB = peak resident memory during the run (the peak is reset before it),
// rss_before_MiB = resident memory before it, decoders_built and peak_decoders from the
// recogniser, differing_words = word error rate of the transcript against the one of 1 worker
// (0: the same words), load_1min = the machine's load average when the run ended.
//
// TwentyMinutes, recorded 2026-12-27 (release build, taskset -c 0-7, the machine shared with
// three other builds): recorded pauses 17.5x real time (68.4 s, load 44), pauses cut to 0.15 s
// 12.2x (98.4 s, load 59), pauses stretched to 3 s 76.2x (15.8 s, load 55: much of the file
// is silence, which the segmenter skips). The first two are short of the 40x target on
// this load, and not for want of parallel work: 8 workers (9 decoders with the one following
// the file) got 2.0–2.8 of the 8 processors on average (utime + stime over 30 s; the machine's
// load 56–66 on 15). A profile (perf, 20 s of the first run) puts 97 % of the samples on the
// pool's decoding workers and 3 % on the analysing thread (segmenter, following decoder):
// PocketSphinx's acoustic scoring ptm_mgau_frame_eval 33 %, hmm_vit_eval 8 %, acmod_activate_hmm
// 6 %, the language model's trie (bitarr_read_int25, lm_trie_*) 7 %, the rest of the search and
// its unnamed inner loops. At 6–9 s of audio per processor-second (1200 s over 68 s on 2.0–2.8
// processors), 8 free processors would give about 50–70x; fluent speech costs more per second
// (longer utterances, a wider search). Measure again on an idle machine.
//
// Fixtures come from tests/fixtures/make-speech.sh (KELVARA_FIXTURES_DIR or the build
// folder's fixtures/).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "MLEngine/Speech/SpeechTranscriberASR.h"
#include "Platform/Files/Files.h"
#include "Platform/Speech/PocketSphinxSpeechService.h"
#include "Platform/Speech/SpeechAudioFile.h"
#include "benchmarks/BenchFixtures.h"
#include "tests/support/WordErrorRate.h"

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
double hourOneWorkerCostPerSecond = 0;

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
void Long_wav(benchmark::State& state) { transcribe(state, "speech-long.wav", "speech-long.wav", nullptr); }
void Long_m4a(benchmark::State& state) { transcribe(state, "speech-long.m4a", "speech-long.wav", nullptr); }

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024.0;
  }
  return 0;
}

// Starts the peak resident memory (VmHWM) afresh.
void resetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double loadAverage() {
  std::ifstream load("/proc/loadavg");
  double oneMinute = 0;
  load >> oneMinute;
  return oneMinute;
}

// The 16 kHz mono samples of a speech file.
std::vector<std::int16_t> samplesOf(const fs::path& path) {
  kelvara::platform::SpeechAudioFileReader reader(path);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(reader.length()));
  reader.read(samples, samples.size());
  return samples;
}

// Writes `samples` over and over to `seconds` of 16 kHz mono CAF named `name` in a new temporary
// folder; returns the folder (empty when it could not be made).
fs::path writeRepeated(const std::vector<std::int16_t>& samples, std::size_t seconds, const char* name) {
  std::string folder = (kelvara::platform::files::temporaryDirectory() / "kelvara-bench-speech-XXXXXX").string();
  if (samples.empty() || ::mkdtemp(folder.data()) == nullptr) return {};
  kelvara::platform::SpeechAudioFileWriter writer(fs::path(folder) / name,
                                                  {16000, 1, kelvara::platform::SpeechSampleFormat::pcmInt16, true});
  for (std::size_t left = seconds * 16000; left > 0;) {
    const std::size_t n = std::min(left, samples.size());
    writer.write(std::span<const std::int16_t>(samples.data(), n));
    left -= n;
  }
  writer.finish();
  return folder;
}

// speech-long.wav repeated to 60 minutes, as a 16 kHz mono CAF file in a temporary folder that
// is removed at exit.
class HourOfSpeech {
 public:
  static const HourOfSpeech& instance() {
    static const HourOfSpeech hour;
    return hour;
  }
  const fs::path& path() const { return path_; }
  bool ok() const { return !path_.empty(); }
  ~HourOfSpeech() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

 private:
  HourOfSpeech() {
    const fs::path source = fixture("speech-long.wav");
    if (!fs::exists(source)) return;
    folder_ = writeRepeated(samplesOf(source), 3600, "hour.caf");
    if (!folder_.empty()) path_ = folder_ / "hour.caf";
  }
  fs::path folder_;
  fs::path path_;
};

// 20 minutes of speech-long.wav's speech with its pauses as recorded, every pause cut to 0.15 s
// (fluent speech: no pause ends an utterance before the segmenter's soft limit), or every pause
// stretched to 3 s (sparse speech), as a 16 kHz mono CAF file in a temporary folder removed at
// exit. A pause is a run of 10 ms frames whose mean absolute sample is below 300.
class TwentyMinutes {
 public:
  enum class Pauses { recorded, short_, long_ };
  static const TwentyMinutes& instance(Pauses pauses) {
    static const TwentyMinutes recorded(Pauses::recorded), fluent(Pauses::short_), sparse(Pauses::long_);
    return pauses == Pauses::recorded ? recorded : pauses == Pauses::short_ ? fluent : sparse;
  }
  const fs::path& path() const { return path_; }
  bool ok() const { return !path_.empty(); }
  ~TwentyMinutes() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

 private:
  explicit TwentyMinutes(Pauses pauses) {
    const fs::path source = fixture("speech-long.wav");
    if (!fs::exists(source)) return;
    const std::vector<std::int16_t> samples = samplesOf(source);
    constexpr std::size_t kFrame = 160;  // 10 ms
    std::vector<std::int16_t> shaped;
    std::size_t silentFrames = 0;
    const std::size_t keepFrames = pauses == Pauses::short_ ? 15 : 300;
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
      long sum = 0;
      for (std::size_t i = at; i < at + kFrame; ++i) sum += std::abs(static_cast<int>(samples[i]));
      const bool silent = sum / static_cast<long>(kFrame) < 300;
      if (!silent) {
        // A long pause is made up to its length at the end of the pause.
        if (pauses == Pauses::long_ && silentFrames > 0 && silentFrames < keepFrames) {
          shaped.insert(shaped.end(), (keepFrames - silentFrames) * kFrame, 0);
        }
        silentFrames = 0;
      } else if (++silentFrames > keepFrames && pauses == Pauses::short_) {
        continue;
      }
      shaped.insert(shaped.end(), samples.begin() + static_cast<long>(at), samples.begin() + static_cast<long>(at + kFrame));
    }
    if (pauses == Pauses::recorded) shaped = samples;
    folder_ = writeRepeated(shaped, 1200, "twenty.caf");
    if (!folder_.empty()) path_ = folder_ / "twenty.caf";
  }
  fs::path folder_;
  fs::path path_;
};

// One 20-minute file through the program's recogniser (default workers: one per usable
// processor up to the decoder budget), built afresh for the run as for a first file.
// Counters: x_real_time, workers, decoders_built, segments, load_1min.
void TwentyMinutesOf(benchmark::State& state, TwentyMinutes::Pauses pauses) {
  const auto& audio = TwentyMinutes::instance(pauses);
  if (!audio.ok()) {
    state.SkipWithError("speech fixtures missing: run tests/fixtures/make-fixtures <build>/fixtures");
    return;
  }
  const double seconds = audioSeconds(audio.path());
  double wall = 0;
  std::size_t segments = 0;
  std::shared_ptr<kelvara::platform::PocketSphinxSpeechService> service;
  for (auto _ : state) {
    service = std::make_shared<kelvara::platform::PocketSphinxSpeechService>(kelvara::platform::SpeechModelRegistry::systemDefault());
    const kelvara::SpeechTranscriberASR asr(service);
    const auto start = std::chrono::steady_clock::now();
    segments = asr.transcribe(audio.path(), kelvara::ContentLanguage::english).size();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perSecond = wall / static_cast<double>(state.iterations()) / seconds;
  state.counters["audio_s"] = seconds;
  state.counters["x_real_time"] = 1 / perSecond;
  state.counters["workers"] = static_cast<double>(service->workers());
  state.counters["decoders_built"] = static_cast<double>(service->statistics().decodersBuilt);
  state.counters["segments"] = static_cast<double>(segments);
  state.counters["load_1min"] = loadAverage();
}

std::map<std::size_t, std::string> hourTranscripts;

void Hour(benchmark::State& state) {
  const auto workers = static_cast<std::size_t>(state.range(0));
  const auto& hour = HourOfSpeech::instance();
  if (!hour.ok()) {
    state.SkipWithError("speech fixtures missing: run tests/fixtures/make-fixtures <build>/fixtures");
    return;
  }
  const double seconds = audioSeconds(hour.path());
  double wall = 0;
  double runPeak = 0;
  double before = 0;
  std::string text;
  std::shared_ptr<kelvara::platform::PocketSphinxSpeechService> service;
  for (auto _ : state) {
    // A new recogniser per run: its decoders are built during the run, as for a first file.
    service = std::make_shared<kelvara::platform::PocketSphinxSpeechService>(
        kelvara::platform::SpeechModelRegistry::systemDefault(), kelvara::platform::PocketSphinxSpeechService::Options{workers, 0});
    const kelvara::SpeechTranscriberASR asr(service);
    before = statusMiB("VmRSS");
    resetPeakRss();
    const auto start = std::chrono::steady_clock::now();
    const auto segments = asr.transcribe(hour.path(), kelvara::ContentLanguage::english);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runPeak = statusMiB("VmHWM");
    text.clear();
    for (const auto& segment : segments) text += segment.text + "\n";
  }
  hourTranscripts[workers] = text;
  const double perSecond = wall / static_cast<double>(state.iterations()) / seconds;
  if (workers == 1) hourOneWorkerCostPerSecond = perSecond;
  const auto stats = service->statistics();
  state.counters["audio_s"] = seconds;
  state.counters["rtf"] = perSecond;
  state.counters["x_real_time"] = 1 / perSecond;
  state.counters["rss_before_MiB"] = before;
  state.counters["run_peak_rss_MiB"] = runPeak;
  state.counters["decoders_built"] = static_cast<double>(stats.decodersBuilt);
  state.counters["peak_decoders"] = static_cast<double>(stats.peakDecodersInUse);
  if (auto one = hourTranscripts.find(1); one != hourTranscripts.end()) {
    state.counters["differing_words"] = kelvara::testing::wordErrorRate(one->second, text);
  }
  state.counters["load_1min"] = loadAverage();
}

void HourOverShort(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hourOneWorkerCostPerSecond);
  if (shortCostPerSecond <= 0 || hourOneWorkerCostPerSecond <= 0) {
    state.SkipWithError("run Short/wav and Hour/workers:1 first");
    return;
  }
  state.counters["ratio"] = hourOneWorkerCostPerSecond / shortCostPerSecond;
}

BENCHMARK(Short_wav)->Name("Transcribe/Short/wav")->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(Long_wav)->Name("Transcribe/Long/wav")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Long_m4a)->Name("Transcribe/Long/m4a")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Hour)->Name("Transcribe/Hour")->ArgName("workers")->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(HourOverShort)->Name("Transcribe/HourOverShort")->Iterations(1);
BENCHMARK_CAPTURE(TwentyMinutesOf, recorded, TwentyMinutes::Pauses::recorded)
    ->Name("Transcribe/TwentyMinutes/recorded_pauses")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(TwentyMinutesOf, fluent, TwentyMinutes::Pauses::short_)
    ->Name("Transcribe/TwentyMinutes/pauses_cut_to_0.15s")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(TwentyMinutesOf, sparse, TwentyMinutes::Pauses::long_)
    ->Name("Transcribe/TwentyMinutes/pauses_stretched_to_3s")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
