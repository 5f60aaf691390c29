#pragma once
// A renderer of test code that writes real, small files the way the render engine does: the
// normalised audio as an AAC M4A file (48 kHz mono, peak-scaled), each clip as an H.264 MP4 of
// the clip's length (96 × 160 at 10 fps, solid frames), each still as a JPEG. Every call is
// recorded, and hooks let a test fail, block or interrupt a chosen call — the cases a real
// engine cannot be steered into (a kill mid-render, a failure of the third clip). Tests only.
//
// Thread-safe: calls may come from several threads at once (the render lock tests count how
// many overlap).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PipelineKit/RenderProviding.h"
#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/ImageFiles.h"
#include "Platform/Media/AacFileWriter.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Mp4Writer.h"

namespace kelvara::testing {

class SmallClipRenderer final : public RenderProviding {
 public:
  struct ClipCall {
    std::filesystem::path source;
    RenderCandidate candidate;
    std::optional<std::filesystem::path> cropTrack;
    std::optional<std::filesystem::path> normalizedAudio;
    RenderOptions options;
    std::filesystem::path output;
  };
  struct StillCall {
    std::filesystem::path video;
    std::optional<std::filesystem::path> cropTrack;
    std::filesystem::path output;
    double clipStart = 0;
    double clipEnd = 0;
  };

  static constexpr int width = 96;
  static constexpr int height = 160;
  static constexpr int fps = 10;

  /// Called before the work of each call; throw from it to fail the call, block in it to hold
  /// the call (it runs on the calling thread, inside the caller's task).
  std::function<void(const std::filesystem::path& output)> beforeNormalize;
  std::function<void(const RenderCandidate&, const std::filesystem::path& output)> beforeRender;
  std::function<void(const std::filesystem::path& output)> beforeStill;
  /// The verdict every still reports.
  std::optional<FramingIssue> verdict;
  /// false: renderClip returns without writing anything (a renderer that lies).
  bool writesClips = true;
  /// What clipsAtOnce() answers.
  std::size_t concurrentClips = 1;

  std::size_t clipsAtOnce() const override { return concurrentClips; }

  bool normalizeAudio(const std::filesystem::path& sourceURL, const std::filesystem::path& outputURL) override {
    enter();
    Leave leave{this};
    record([&] { normalizeCalls.push_back(outputURL); });
    if (beforeNormalize) beforeNormalize(outputURL);
    const auto info = platform::probeAsset(sourceURL);
    if (info.audioTracks.empty()) return false;
    std::vector<float> samples;
    const platform::AudioReader::Options read{.format = {48000, 1, platform::SampleFormat::f32},
                                              .tracks = platform::AudioReader::Tracks::first};
    platform::decodeAudio(sourceURL, read, [&](const platform::AudioChunk& c) {
      const auto f = c.f32();
      samples.insert(samples.end(), f.begin(), f.end());
    });
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::abs(s));
    if (!(peak > 0)) return false;
    const float gain = 0.8912509f / peak;
    for (float& s : samples) s = std::clamp(s * gain, -1.0f, 1.0f);
    platform::AacFileWriter writer(outputURL, {48000, 1, 128000});
    writer.append(std::span<const float>(samples));
    writer.finish();
    return true;
  }

  void renderClip(const std::filesystem::path& sourceURL, const RenderCandidate& candidate,
                  const std::optional<std::filesystem::path>& cropTrackURL,
                  const std::optional<std::filesystem::path>& normalizedAudioURL, const RenderOptions& options,
                  const std::filesystem::path& outputURL) override {
    enter();
    Leave leave{this};
    record([&] { clipCalls.push_back({sourceURL, candidate, cropTrackURL, normalizedAudioURL, options, outputURL}); });
    if (beforeRender) beforeRender(candidate, outputURL);
    if (!writesClips) return;
    platform::Mp4Writer writer(outputURL, {.width = width, .height = height, .framesPerSecond = fps, .x264Preset = "ultrafast"});
    const auto frames = std::max<std::int64_t>(1, std::llround(candidate.duration() * fps));
    // Each clip a colour of its own, so two renders of one clip can be told apart by size.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4, 255);
    const auto shade = static_cast<std::uint8_t>(candidate.clipId.rawValue().stableHash() & 0xFF);
    for (std::size_t i = 0; i < bgra.size(); i += 4) bgra[i] = shade;
    for (std::int64_t n = 0; n < frames; ++n) writer.append(bgra.data(), width * 4);
    writer.finish();
  }

  void generateThumbnail(const std::filesystem::path&, platform::MediaTime, const std::filesystem::path& outputURL) override {
    writeStill(outputURL);
  }

  std::optional<FramingIssue> renderFramedThumbnail(const std::filesystem::path& videoURL,
                                                    const std::optional<std::filesystem::path>& cropTrackURL,
                                                    const std::filesystem::path& outputURL, double clipStart,
                                                    double clipEnd) override {
    enter();
    Leave leave{this};
    record([&] { stillCalls.push_back({videoURL, cropTrackURL, outputURL, clipStart, clipEnd}); });
    if (beforeStill) beforeStill(outputURL);
    writeStill(outputURL);
    return verdict;
  }

  // What was asked, in call order (read after the pass has returned, or under lock()).
  std::vector<std::filesystem::path> normalizeCalls;
  std::vector<ClipCall> clipCalls;
  std::vector<StillCall> stillCalls;
  /// The most calls that ran at the same time, and how many run now.
  int maxConcurrentCalls() const { return maxConcurrent_.load(); }
  int callsInProgress() const { return inFlight_.load(); }
  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

 private:
  struct Leave {
    SmallClipRenderer* self;
    ~Leave() { --self->inFlight_; }
  };
  void enter() {
    const int now = ++inFlight_;
    int seen = maxConcurrent_.load();
    while (now > seen && !maxConcurrent_.compare_exchange_weak(seen, now)) {
    }
  }
  template <class F>
  void record(F f) {
    std::lock_guard guard(mutex_);
    f();
  }
  static void writeStill(const std::filesystem::path& outputURL) {
    platform::graphics::Canvas canvas(54, 96);
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) canvas.setPixel(x, y, {40, 80, 120, 255});
    }
    platform::graphics::writeJpeg(canvas, outputURL);
  }

  mutable std::mutex mutex_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxConcurrent_{0};
};

}  // namespace kelvara::testing
