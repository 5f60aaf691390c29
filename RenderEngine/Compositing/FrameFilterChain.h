#pragma once
// What the compositor does to a source frame before any overlay is drawn: the face-tracked crop
// (CropTransform) and the cold-open effect, the slight push-in while the cold open plays and the
// colour dip that marks its end.
//
// Contract
// - apply(frame, t): the crop window at t (or the whole upright picture without a crop
//   transform), narrowed by the push-in while t < windowEnd, is converted to the output size in
//   one scaling pass; then the colour ramp, when t lies in it. Without a crop transform the
//   picture keeps its own (rounded) display size.
// - The push-in about the centre by `scale` equals scaling the converted frame by `scale` about
//   its middle and cutting it back to its extent; it is done by cutting a window 1/scale of the
//   size from the source instead, so each frame is resampled once.
// - Colour controls: saturation mixes each pixel with its luma (0.2125, 0.7154, 0.0721), then
//   the brightness offset is added, on sRGB-encoded values (the frame is opaque, so straight and
//   premultiplied values agree), each result clamped to [0, 1]; contrast is unchanged.
// - Times are composition times. Immutable values; any number of threads may use one chain.

#include <cstdint>
#include <optional>

#include "Platform/Media/CropRect.h"
#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/Media/Yuv420Picture.h"
#include "RenderEngine/Compositing/CropTransform.h"

namespace kelvara {

class FrameFilterChain {
 public:
  class ColdOpenEffect {
   public:
    ColdOpenEffect(double startDesaturation, double endDesaturation, double startBrightness, double endBrightness,
                   int rampFrames, platform::MediaTime rampStartTime, double scale, platform::MediaTime windowEnd)
        : startDesaturation(startDesaturation),
          endDesaturation(endDesaturation),
          startBrightness(startBrightness),
          endBrightness(endBrightness),
          rampFrames(rampFrames),
          rampStartTime(rampStartTime),
          scale(scale),
          windowEnd(windowEnd) {}

    double startDesaturation;  ///< saturation factor at the ramp's start (1 = unchanged)
    double endDesaturation;
    double startBrightness;    ///< 1 = unchanged; the colour controls get the value minus 1
    double endBrightness;
    int rampFrames;            ///< frames of 1/30 s
    platform::MediaTime rampStartTime;
    double scale;              ///< push-in zoom while the cold open runs (1 = none)
    platform::MediaTime windowEnd;

    /// The colour controls at t: saturation and brightness offset, or nullopt outside the ramp
    /// (n = trunc((t − rampStartTime) × 30) outside [0, rampFrames)).
    struct ColorControls {
      double saturation = 1;
      double brightness = 0;
    };
    std::optional<ColorControls> colorControls(platform::MediaTime t) const;

    /// The source window that shows the pushed-in picture at t: `window` narrowed about its
    /// centre by `scale` while t < windowEnd and scale ≠ 1 (a scale below 1 cannot show more than
    /// `bounds`, the whole picture); `window` unchanged otherwise.
    platform::CropRect pushedIn(const platform::CropRect& window, platform::MediaTime t, double boundsWidth,
                                double boundsHeight) const;

    /// The colour ramp of t applied to an opaque BGRA frame in place (nothing outside the ramp).
    void applyColor(platform::VideoFrame& frame, platform::MediaTime t) const;

    bool operator==(const ColdOpenEffect&) const = default;
  };

  FrameFilterChain(std::optional<CropTransform> cropTransform, std::optional<ColdOpenEffect> coldOpenEffect)
      : cropTransform(std::move(cropTransform)), coldOpenEffect(std::move(coldOpenEffect)) {}

  std::optional<CropTransform> cropTransform;
  std::optional<ColdOpenEffect> coldOpenEffect;

  /// Size of the filtered frame for a source of that display size.
  void outputSize(const platform::FrameSampler::DisplaySize& source, int& width, int& height) const;

  /// The filtered frame at t (see the contract). The second form reuses `into`'s memory.
  platform::VideoFrame apply(const platform::FrameSampler::DecodedFrame& frame, platform::MediaTime t) const;
  void apply(const platform::FrameSampler::DecodedFrame& frame, platform::MediaTime t, platform::VideoFrame& into) const;

  /// Whether the colour ramp runs at t. Its controls work on BGRA, so such a frame cannot be
  /// filtered straight into the encoder's picture.
  bool changesColor(platform::MediaTime t) const;
  /// The crop (with the push-in) at t scaled straight into the encoder's picture `into`, whose
  /// size must be outputSize(); no colour ramp (callers take the BGRA form where changesColor).
  void apply(const platform::FrameSampler::DecodedFrame& frame, platform::MediaTime t, const platform::Yuv420View& into) const;

 private:
  platform::CropRect windowAt(const platform::FrameSampler::DecodedFrame& frame, platform::MediaTime t) const;
};

/// The colour-controls filter on an opaque BGRA frame in place (see FrameFilterChain).
void applyColorControls(platform::VideoFrame& frame, double saturation, double brightness);

}  // namespace kelvara
