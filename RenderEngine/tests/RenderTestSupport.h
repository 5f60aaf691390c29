#pragma once
// Helpers of the render engine tests: sources made with the MP4 writer (a frame number drawn
// into every frame, a tone), facts of written files as libav reads them, probes of decoded
// frames, and small overlays of the tests' own.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Media/CropRect.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "tests/support/media/MediaFileFacts.h"

namespace kelvara::render_test {

// --- Sources -----------------------------------------------------------------------------------

/// A generated source: width × height at fps, `seconds` long. Every frame has the background
/// colour and frame number n drawn as ten blocks (bit i white when set, black when not) in the
/// source rectangle counterArea() (inside the centred 9:16 window of a 16:9 source). Sound: a
/// sine of `toneHz` at `amplitude` (0 = digital silence; no track when channels is 0).
struct SourceSpec {
  int width = 640;
  int height = 360;
  int fps = 30;
  double seconds = 4;
  std::uint8_t background[3] = {200, 60, 40};  ///< R, G, B
  int channels = 1;
  int sampleRate = 48000;
  double toneHz = 440;
  double amplitude = 0.5;
  /// Extra drawing on each frame after the counter (frame index, BGRA frame).
  std::function<void(int, platform::VideoFrame&)> draw;
};

void writeSource(const std::filesystem::path& path, const SourceSpec& spec);
/// A cached source in the process's scratch area (made once per spec name).
std::filesystem::path source(const std::string& name, const SourceSpec& spec);

/// Frame 10 of a one-second silent "counter1" source, decoded: the compositor tests' input.
std::unique_ptr<platform::FrameSampler::DecodedFrame> counterSourceFrame();

/// Where the ten counter blocks lie in the source: 5 columns × 2 rows in this rectangle.
platform::CropRect counterArea(int width, int height);

/// The frame number read from an output frame, given the source window the output shows
/// (output = window scaled to the frame's size). -1 when a block is neither white nor black.
int readCounter(const platform::VideoFrame& frame, const platform::CropRect& window, int sourceWidth, int sourceHeight);

/// The window a centred crop shows of a source (1/1.05 of the height, 9:16), and the same
/// narrowed by the cold open's push-in.
platform::CropRect centredWindow(double width, double height, double zoom = 1.0);

// --- Written files -----------------------------------------------------------------------------

using test::FileFacts;
using test::readFileFacts;
using test::StreamFacts;

/// Decoded frames of a file at the given output frame numbers (times n / fps), upright BGRA.
std::vector<platform::VideoFrame> framesAt(const std::filesystem::path& path, const std::vector<int>& numbers,
                                           int fps = 30);
/// All audio of a file's first track as float at its own rate, channels interleaved.
std::vector<float> decodeAudio(const std::filesystem::path& path, int& sampleRate, int& channels);

/// Mean of R, G, B (0…255) over a rectangle of raster pixels (top-left origin).
struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb meanColor(const platform::VideoFrame& frame, int x, int y, int w, int h);

/// The entries of a folder (names), sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& dir);

/// Writes a float32 WAV file (interleaved samples).
void writeWav(const std::filesystem::path& path, int sampleRate, int channels, const std::vector<float>& samples);

// --- Test overlays -----------------------------------------------------------------------------

/// A solid rectangle (frame coordinates: origin bottom-left) in one colour. Pure.
class BoxOverlay final : public OverlayRenderable {
 public:
  BoxOverlay(double x, double y, double w, double h, platform::graphics::Pixel premultiplied)
      : x_(x), y_(y), w_(w), h_(h), pixel_(premultiplied) {}
  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  double x_, y_, w_, h_;
  platform::graphics::Pixel pixel_;
};

/// Text-like content drawn once and cached (the way a card is): a patch with a gradient and
/// stripes, composited at half opacity, with a time-dependent width in its first second. Counts
/// how many times it drew its patch.
class CachedPatchOverlay final : public OverlayRenderable {
 public:
  explicit CachedPatchOverlay(int seed) : seed_(seed) {}
  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  int seed_;
};

/// Calls `hook` with each frame's composition time (to act during a render).
class HookOverlay final : public OverlayRenderable {
 public:
  explicit HookOverlay(std::function<void(platform::MediaTime)> hook) : hook_(std::move(hook)) {}
  void composite(platform::MediaTime t, platform::graphics::Canvas&) const override { hook_(t); }

 private:
  std::function<void(platform::MediaTime)> hook_;
};

}  // namespace kelvara::render_test
