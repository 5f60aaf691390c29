// Writing rendered clips: 60 s of 1080x1920 frames at 30 fps encoded as H.264 (CRF 18) with
// 48 kHz mono AAC into an MP4, at x264's default "medium" preset and at CI's "veryfast".
//
//   Encode_60s/<preset>           frames converted (BGRA → Y'CbCr) and encoded on one thread
//   EncodePrepared_60s/<preset>   three workers convert (Mp4Writer::prepare), the encoding
//                                 thread only encodes: the pipelined renderer's hand-over
//   DecodeCropEncode_60s/<preset> the renderer's frame path without overlays: one decoder, three
//                                 workers cropping a moving 9:16 window to 1080x1920 and
//                                 converting, one encoder
//   Decode_60s                    the decoding stage alone
//   CropConvert_1080p / BgraToYuv the two conversions alone, on one thread
//
// Reported: frames_per_s, x_realtime (seconds of clip written per second of wall time) and the
// file size in MB. The encoders' frames are real pictures: 60 crops of the talking head of
// bench-talking-head-60s.mp4 (tests/fixtures), played forwards and backwards so that motion
// never jumps.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/Mp4Writer.h"
#include "benchmarks/BenchFixtures.h"

namespace {

using namespace kelvara::platform;

constexpr int kFrames = 1800;  // 60 s at 30 fps
constexpr int kWorkers = 3;
constexpr int kQueue = 8;  // frames in flight between the stages

std::filesystem::path source() { return kelvara::bench::fixture("bench-talking-head-60s.mp4"); }

// The renderer's window for a 1920x1080 source: 9:16, 1/1.05 of the height, centred on cx.
CropRect window(double cx, double srcW, double srcH) {
  const double h = srcH / 1.05, w = h * 9 / 16;
  const double x = std::min(std::max(cx * srcW, w / 2), srcW - w / 2) - w / 2;
  return {x, (srcH - h) / 2, w, h};
}

double centreAt(int n) { return 0.5 + 0.2 * std::sin(n / 90.0); }

const std::vector<VideoFrame>& pictures() {
  static const std::vector<VideoFrame> frames = [] {
    std::vector<VideoFrame> out;
    if (!std::filesystem::exists(source())) return out;
    FrameSampler sampler(source());
    for (int n = 0; n < 60; ++n) {
      auto d = sampler.decodedFrameAt(MediaTime(20 * n, 600), MediaTime(1, 600));
      if (!d) break;
      const auto size = d->displaySize();
      out.push_back(d->convert(window(centreAt(n), size.width, size.height), 1080, 1920));
    }
    return out;
  }();
  return frames;
}

const VideoFrame& pictureFor(int n) {
  const auto& p = pictures();
  const int period = 2 * static_cast<int>(p.size()) - 2;
  const int k = n % period;
  return p[k < static_cast<int>(p.size()) ? k : period - k];
}

Mp4WriterSettings settingsFor(const char* preset) {
  Mp4WriterSettings s;
  s.x264Preset = preset;
  s.audio = AacWriterSettings{.sampleRate = 48000, .channels = 1, .bitRate = 128000};
  return s;
}

std::vector<float> toneFor(int n) {
  std::vector<float> samples(1600);
  for (int i = 0; i < 1600; ++i) samples[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 220 * (n * 1600.0 + i) / 48000));
  return samples;
}

std::filesystem::path output() { return std::filesystem::temp_directory_path() / "kelvara-clip-encoding-bench.mp4"; }

void report(benchmark::State& state, std::int64_t frames) {
  using benchmark::Counter;
  state.counters["frames_per_s"] = Counter(static_cast<double>(frames), Counter::kIsRate);
  state.counters["x_realtime"] = Counter(static_cast<double>(frames) / 30.0, Counter::kIsRate);
  std::error_code ec;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(output(), ec)) / 1e6;
}

bool ready(benchmark::State& state) {
  if (pictures().size() < 2) {
    state.SkipWithError(("fixture missing: " + source().string() + " (run tests/fixtures/make-fixtures)").c_str());
    return false;
  }
  return true;
}

// Items produced out of order by workers, taken in order by one consumer, at most kQueue ahead.
template <class T>
class Reorder {
 public:
  // Blocks until item n may be produced (the consumer is close enough).
  void waitForRoom(int n) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return n < next_ + kQueue; });
  }
  void put(int n, T item) {
    std::lock_guard lock(mutex_);
    slots_[n % kQueue] = std::move(item);
    cv_.notify_all();
  }
  T take() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return slots_[next_ % kQueue].has_value(); });
    T item = std::move(*slots_[next_ % kQueue]);
    slots_[next_ % kQueue].reset();
    ++next_;
    cv_.notify_all();
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<T> slots_[kQueue];
  int next_ = 0;
};

void Encode_60s(benchmark::State& state, const char* preset) {
  if (!ready(state)) return;
  for (auto _ : state) {
    Mp4Writer writer(output(), settingsFor(preset));
    for (int n = 0; n < kFrames; ++n) {
      writer.append(pictureFor(n));
      writer.appendAudio(toneFor(n));
    }
    writer.finish();
  }
  report(state, static_cast<std::int64_t>(kFrames) * state.iterations());
}

void EncodePrepared_60s(benchmark::State& state, const char* preset) {
  if (!ready(state)) return;
  for (auto _ : state) {
    Mp4Writer writer(output(), settingsFor(preset));
    Reorder<Mp4Writer::PreparedFrame> queue;
    std::atomic<int> nextJob{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&] {
        for (int n; (n = nextJob++) < kFrames;) {
          queue.waitForRoom(n);
          queue.put(n, writer.prepare(pictureFor(n)));
        }
      });
    for (int n = 0; n < kFrames; ++n) {
      writer.append(queue.take());
      writer.appendAudio(toneFor(n));
    }
    for (auto& t : workers) t.join();
    writer.finish();
  }
  report(state, static_cast<std::int64_t>(kFrames) * state.iterations());
}

void DecodeCropEncode_60s(benchmark::State& state, const char* preset) {
  if (!ready(state)) return;
  for (auto _ : state) {
    Mp4Writer writer(output(), settingsFor(preset));
    Reorder<FrameSampler::DecodedFrame> decoded;
    Reorder<Mp4Writer::PreparedFrame> converted;
    std::thread decoder([&] {
      FrameSampler sampler(source());
      for (int n = 0; n < kFrames; ++n) {
        decoded.waitForRoom(n);
        decoded.put(n, *sampler.decodedFrameAt(MediaTime(20 * n, 600), MediaTime(1, 600)));
      }
    });
    // Workers take decoded frames in order (one at a time) and convert side by side.
    std::mutex takeMutex;
    int nextTake = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back([&] {
        VideoFrame crop;
        while (true) {
          int n;
          std::optional<FrameSampler::DecodedFrame> frame;
          {
            std::lock_guard lock(takeMutex);
            if (nextTake >= kFrames) return;
            n = nextTake++;
            frame.emplace(decoded.take());
          }
          const auto size = frame->displaySize();
          frame->convert(window(centreAt(n), size.width, size.height), 1080, 1920, crop);
          converted.waitForRoom(n);
          converted.put(n, writer.prepare(crop));
        }
      });
    for (int n = 0; n < kFrames; ++n) {
      writer.append(converted.take());
      writer.appendAudio(toneFor(n));
    }
    decoder.join();
    for (auto& t : workers) t.join();
    writer.finish();
  }
  report(state, static_cast<std::int64_t>(kFrames) * state.iterations());
}

// The decoding stage of DecodeCropEncode alone: every frame of the minute, in order.
void Decode_60s(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    FrameSampler sampler(source());
    for (int n = 0; n < kFrames; ++n) {
      auto frame = sampler.decodedFrameAt(MediaTime(20 * n, 600), MediaTime(1, 600));
      benchmark::DoNotOptimize(&frame);
    }
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
}

void CropConvert_1080p(benchmark::State& state) {
  if (!ready(state)) return;
  FrameSampler sampler(source());
  std::vector<FrameSampler::DecodedFrame> frames;
  for (int n = 0; n < 30; ++n) frames.push_back(*sampler.decodedFrameAt(MediaTime(20 * n, 600), MediaTime(1, 600)));
  VideoFrame out;
  std::int64_t done = 0;
  for (auto _ : state) {
    const auto& f = frames[done % frames.size()];
    f.convert(window(centreAt(static_cast<int>(done)), 1920, 1080), 1080, 1920, out);
    benchmark::DoNotOptimize(out.pixels.data());
    ++done;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

void BgraToYuv(benchmark::State& state) {
  if (!ready(state)) return;
  Mp4Writer writer(output(), settingsFor("ultrafast"));
  std::int64_t done = 0;
  for (auto _ : state) {
    auto prepared = writer.prepare(pictureFor(static_cast<int>(done)));
    benchmark::DoNotOptimize(&prepared);
    ++done;
  }
  writer.cancel();
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(Encode_60s, medium, "medium")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(Encode_60s, veryfast, "veryfast")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(EncodePrepared_60s, medium, "medium")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(EncodePrepared_60s, veryfast, "veryfast")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(DecodeCropEncode_60s, medium, "medium")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(DecodeCropEncode_60s, veryfast, "veryfast")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(Decode_60s)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(CropConvert_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BgraToYuv)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
