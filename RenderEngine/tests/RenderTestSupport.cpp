/*
 * Makes test videos whose frames carry their own number, and measures what comes back out of a
 * render. The number is drawn as ten black or white cells, and writer and reader both take the
 * cell layout from counterArea(), so a change there moves both together. Sources are written once
 * per name and shared within the process; rendered files are then sampled as frames, colours or
 * audio samples. The overlays at the end give renders predictable content, one of them through a
 * locked cache shared between threads.
 */
#include "RenderEngine/tests/RenderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>

#include "Platform/Media/AudioReader.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Mp4Writer.h"
#include "tests/support/TestEnvironment.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace kelvara::render_test {

using platform::CropRect;
using platform::MediaTime;
using platform::VideoFrame;

// Takes the largest 9:16 window that fits, shrinks it by 1.05, then by zoom, and keeps it centred.
// For 640×360 the height limits: h = 360 / 1.05 = 342.9, w = 192.9, x = 223.6, y = 8.6.
CropRect centredWindow(double width, double height, double zoom) {
  double h, w;
  if (width / height > 9.0 / 16) {
    h = height / 1.05;
    w = h * 9 / 16;
  } else {
    w = width / 1.05;
    h = w * 16 / 9;
  }
  w /= zoom;
  h /= zoom;
  return CropRect{(width - w) / 2, (height - h) / 2, w, h};
}

// Sideways the area follows the unzoomed window, inset by a tenth on both sides, so a slight
// push-in still shows all the cells; vertically it spans 15 % to 60 % of the full height. For
// 640×360: x 242.9, y 54, 154.3 × 162.
CropRect counterArea(int width, int height) {
  const CropRect window = centredWindow(width, height);
  return CropRect{window.x + 0.1 * window.width, 0.15 * height, 0.8 * window.width, 0.45 * height};
}

namespace {

// The right and bottom edges are exclusive, and clamping lets a rectangle reach past the frame.
// Pixels are stored as B, G, R, A.
void fillRect(VideoFrame& f, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  x0 = std::clamp(x0, 0, f.width);
  x1 = std::clamp(x1, 0, f.width);
  y0 = std::clamp(y0, 0, f.height);
  y1 = std::clamp(y1, 0, f.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      std::uint8_t* p = f.pixel(x, y);
      p[0] = b;
      p[1] = g;
      p[2] = r;
      p[3] = 255;
    }
}

}  // namespace

void writeSource(const std::filesystem::path& path, const SourceSpec& spec) {
  platform::Mp4WriterSettings settings;
  settings.width = spec.width;
  settings.height = spec.height;
  settings.framesPerSecond = spec.fps;
  // Light compression, so the cell edges and flat colours survive for the later checks.
  settings.crf = 8;
  settings.x264Preset = "ultrafast";
  settings.keyframeInterval = 30;
  if (spec.channels > 0)
    settings.audio = platform::AacWriterSettings{.sampleRate = spec.sampleRate, .channels = spec.channels};
  platform::Mp4Writer writer(path, settings);
  const int frames = static_cast<int>(std::lround(spec.seconds * spec.fps));
  const CropRect area = counterArea(spec.width, spec.height);
  VideoFrame frame;
  frame.width = spec.width;
  frame.height = spec.height;
  frame.bytesPerRow = spec.width * 4;
  std::int64_t samplesDone = 0;
  for (int n = 0; n < frames; ++n) {
    frame.pixels.assign(static_cast<std::size_t>(spec.width) * spec.height * 4, 0);
    fillRect(frame, 0, 0, spec.width, spec.height, spec.background[0], spec.background[1], spec.background[2]);
    for (int bit = 0; bit < 10; ++bit) {
      const int col = bit % 5, row = bit / 5;
      // Neighbouring cells round the same shared boundary, so they meet without a gap or overlap.
      const int x0 = static_cast<int>(std::lround(area.x + area.width * col / 5));
      const int x1 = static_cast<int>(std::lround(area.x + area.width * (col + 1) / 5));
      const int y0 = static_cast<int>(std::lround(area.y + area.height * row / 2));
      const int y1 = static_cast<int>(std::lround(area.y + area.height * (row + 1) / 2));
      // Bit 0 is the top left cell, bit 5 starts the second row. Frame 5 (binary 101) lights
      // columns 0 and 2 of the top row. Ten bits hold 0 to 1023, after which the number wraps.
      const std::uint8_t v = (n >> bit) & 1 ? 255 : 0;
      fillRect(frame, x0, y0, x1, y1, v, v, v);
    }
    // Runs after the counter is drawn, so a callback that paints over the cells makes the number
    // unreadable.
    if (spec.draw) spec.draw(n, frame);
    writer.append(frame);
    if (spec.channels > 0) {
      // Counted from the start rather than per frame, so rounding never adds up: 44100 Hz at 24
      // fps gives 1837 samples, then 1838.
      const std::int64_t until = static_cast<std::int64_t>(n + 1) * spec.sampleRate / spec.fps;
      std::vector<float> samples(static_cast<std::size_t>(until - samplesDone) * spec.channels);
      for (std::int64_t i = samplesDone; i < until; ++i) {
        // The phase comes from the absolute sample index, which keeps the tone free of jumps
        // between frames.
        const float v = static_cast<float>(spec.amplitude * std::sin(2 * M_PI * spec.toneHz * i / spec.sampleRate));
        for (int c = 0; c < spec.channels; ++c) samples[static_cast<std::size_t>(i - samplesDone) * spec.channels + c] = v;
      }
      writer.appendAudio(samples);
      samplesDone = until;
    }
  }
  writer.finish();
}

// The name alone is the key: a second call with the same name gets the first file, whatever its
// spec says. The lock is held while writing, so a concurrent caller waits for the finished file.
std::filesystem::path source(const std::string& name, const SourceSpec& spec) {
  static std::mutex mutex;
  static std::map<std::string, std::filesystem::path> made;
  std::lock_guard lock(mutex);
  if (auto it = made.find(name); it != made.end()) return it->second;
  const auto path = kelvara::testing::makeTempDir("source") / (name + ".mp4");
  writeSource(path, spec);
  made[name] = path;
  return path;
}

// The window must be the crop the frame was rendered with, zoom included, or the wrong spots are
// sampled. Returns -1 as soon as one cell is neither clearly black nor clearly white, as in a
// blend of two frames.
int readCounter(const VideoFrame& frame, const CropRect& window, int sourceWidth, int sourceHeight) {
  const CropRect area = counterArea(sourceWidth, sourceHeight);
  const double sx = frame.width / window.width, sy = frame.height / window.height;
  int value = 0;
  for (int bit = 0; bit < 10; ++bit) {
    const int col = bit % 5, row = bit / 5;
    const double cx = area.x + area.width * (col + 0.5) / 5;
    const double cy = area.y + area.height * (row + 0.5) / 2;
    // Source position to output pixel. Bit 0 of a 640×360 source in the plain window, shown at
    // 1080×1920: (258.3 − 223.6) × 5.6 gives x 194, and (94.5 − 8.6) × 5.6 gives y 481.
    const int ox = static_cast<int>((cx - window.x) * sx), oy = static_cast<int>((cy - window.y) * sy);
    const Rgb c = meanColor(frame, ox - 5, oy - 5, 11, 11);
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    if (luma > 170) value |= 1 << bit;
    else if (luma > 70) return -1;
  }
  return value;
}

std::vector<VideoFrame> framesAt(const std::filesystem::path& path, const std::vector<int>& numbers, int fps) {
  platform::FrameSampler sampler(path);
  std::vector<VideoFrame> out;
  for (int n : numbers) {
    auto frame = sampler.frameAt(MediaTime(n, fps));
    // A frame that can't be had leaves an empty entry, so results stay in step with the requested
    // numbers.
    out.push_back(frame ? std::move(*frame) : VideoFrame{});
  }
  return out;
}

std::vector<float> decodeAudio(const std::filesystem::path& path, int& sampleRate, int& channels) {
  const auto info = platform::probeAsset(path);
  // at() throws when the file has no audio track. Asking for the track's own rate and channel
  // count below keeps the decoder from resampling or mixing; the samples come back interleaved.
  sampleRate = info.audioTracks.at(0).sampleRate;
  channels = info.audioTracks.at(0).channels;
  platform::AudioReader::Options options;
  options.format = platform::AudioFormat{sampleRate, channels, platform::SampleFormat::f32};
  options.tracks = platform::AudioReader::Tracks::first;
  std::vector<float> out;
  platform::decodeAudio(path, options, [&](const platform::AudioChunk& c) {
    const auto s = c.f32();
    out.insert(out.end(), s.begin(), s.end());
  });
  return out;
}

Rgb meanColor(const VideoFrame& frame, int x, int y, int w, int h) {
  Rgb sum;
  int n = 0;
  // Only the part of the rectangle inside the frame counts, and the mean is taken over those
  // pixels alone.
  for (int yy = std::max(0, y); yy < std::min(frame.height, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(frame.width, x + w); ++xx) {
      const std::uint8_t* p = frame.pixel(xx, yy);
      sum.b += p[0];
      sum.g += p[1];
      sum.r += p[2];
      ++n;
    }
  if (n > 0) {
    sum.r /= n;
    sum.g /= n;
    sum.b /= n;
  }
  return sum;
}

std::vector<std::string> folderEntries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

void writeWav(const std::filesystem::path& path, int sampleRate, int channels, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  // Integers are written as they lie in memory, which matches WAV's little-endian layout only on a
  // little-endian machine.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(3);  // IEEE float
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(sampleRate));
  u32(static_cast<std::uint32_t>(sampleRate * channels * 4));
  u16(static_cast<std::uint16_t>(channels * 4));
  u16(32);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
}

void BoxOverlay::composite(MediaTime, platform::graphics::Canvas& frame) const {
  // Frame coordinates (y up) to raster rows.
  const int left = static_cast<int>(std::lround(x_));
  // The top edge in y-up terms becomes the first raster row: y 1500 and height 200 in a 1920 frame
  // give 1920 − 1700 = 220.
  const int top = frame.height() - static_cast<int>(std::lround(y_ + h_));
  const int w = static_cast<int>(std::lround(w_)), h = static_cast<int>(std::lround(h_));
  platform::graphics::Canvas patch(std::max(1, w), std::max(1, h));
  for (int row = 0; row < patch.height(); ++row)
    for (int x = 0; x < patch.width(); ++x) patch.setPixel(x, row, pixel_);
  frame.compositeOver(patch, left, top);
}

void CachedPatchOverlay::composite(MediaTime t, platform::graphics::Canvas& frame) const {
  // Drawn once per process for a seed and shared, as cached overlays do.
  static std::mutex mutex;
  static std::map<int, std::shared_ptr<const platform::graphics::Canvas>> patches;
  std::shared_ptr<const platform::graphics::Canvas> patch;
  {
    std::lock_guard lock(mutex);
    // Creates an empty slot for a new seed; the first caller fills it under the lock, later ones
    // reuse the canvas.
    auto& slot = patches[seed_];
    if (!slot) {
      auto canvas = std::make_shared<platform::graphics::Canvas>(300, 200);
      for (int row = 0; row < 200; ++row)
        for (int x = 0; x < 300; ++x) {
          // Alpha climbs from 0 at the left edge to 255 at x = 299. The colours are at most equal
          // to it, as premultiplied pixels require.
          const auto a = static_cast<std::uint8_t>((x * 255) / 299);
          const std::uint8_t v = ((x / 10 + row / 10 + seed_) % 2) ? a : static_cast<std::uint8_t>(a / 2);
          canvas->setPixel(x, row, {v, static_cast<std::uint8_t>(v / 3), v, a});
        }
      slot = canvas;
    }
    // Taking a shared reference here lets the blending below run outside the lock.
    patch = slot;
  }
  frame.compositeOver(*patch, 100, 300, 0.5);
  // A part that changes with time: a bar growing over the first second.
  const double s = t.seconds();
  if (s < 1) {
    // One pixel wide at 0 s, 401 at 0.5 s; the added 1 avoids an empty canvas at the start.
    const int w = 1 + static_cast<int>(s * 800);
    platform::graphics::Canvas bar(w, 12);
    for (int row = 0; row < 12; ++row)
      for (int x = 0; x < w; ++x) bar.setPixel(x, row, {0, 180, 180, 200});
    frame.compositeOver(bar, 100, 520);
  }
}

std::unique_ptr<platform::FrameSampler::DecodedFrame> counterSourceFrame() {
  SourceSpec spec;
  spec.seconds = 1;
  spec.channels = 0;
  platform::FrameSampler sampler(source("counter1", spec));
  // 10/30 s is frame 10 at 30 fps.
  return std::make_unique<platform::FrameSampler::DecodedFrame>(
      std::move(*sampler.decodedFrameAt(platform::MediaTime(10, 30))));
}

}  // namespace kelvara::render_test
