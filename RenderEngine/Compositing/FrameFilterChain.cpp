/*
 * Turns a decoded source frame into the picture that overlays are later drawn on. The output size
 * and the source window are worked out first, then the frame's own conversion cuts and scales in
 * one call, and the colour ramp runs last on the converted BGRA pixels. The conversion into a
 * Y'CbCr picture shares the same window but has no colour step, so callers ask beforehand whether
 * the ramp is active. No method changes the chain; results go into the caller's frame or picture.
 */
#include "RenderEngine/Compositing/FrameFilterChain.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvara {

using platform::CropRect;
using platform::MediaTime;

std::optional<FrameFilterChain::ColdOpenEffect::ColorControls> FrameFilterChain::ColdOpenEffect::colorControls(
    MediaTime t) const {
  if (!t.isValid() || !rampStartTime.isValid() || rampFrames <= 0) return std::nullopt;
  // n = trunc((t − start) × 30), exactly: the ramp counts frames of 1/30 s whatever the rate.
  const MediaTime elapsed = t - rampStartTime;
  // Multiplying before the integer division keeps the count exact: 300/600 s gives 300 × 30 / 600
  // = 15.
  const std::int64_t n = elapsed.value * 30 / elapsed.timescale;
  if (n < 0 || n >= rampFrames) return std::nullopt;
  // Since n stops at rampFrames − 1, p stays below 1 and the end values are approached but not
  // reached: 10 frames run from 0 to 0.9.
  const double p = static_cast<double>(n) / rampFrames;
  return ColorControls{startDesaturation + (endDesaturation - startDesaturation) * p,
                       startBrightness + (endBrightness - startBrightness) * p - 1};
}

CropRect FrameFilterChain::ColdOpenEffect::pushedIn(const CropRect& window, MediaTime t, double boundsWidth,
                                                    double boundsHeight) const {
  // Written as !(scale > 0) so that NaN is rejected along with zero and negatives before the
  // divisions below.
  if (!(scale > 0) || !std::isfinite(scale) || scale == 1 || !(t < windowEnd)) return window;
  // A 1080 × 1920 window at scale 1.25 becomes 864 × 1536, moved in by 108 and 192 to keep its
  // centre.
  CropRect r{0, 0, window.width / scale, window.height / scale};
  r.x = window.x + (window.width - r.width) / 2;
  r.y = window.y + (window.height - r.height) / 2;
  // Only a scale below 1 enlarges the window past its old edges. The size is capped first, so the
  // upper limits given to std::clamp cannot be negative.
  if (scale < 1) {
    r.width = std::min(r.width, boundsWidth);
    r.height = std::min(r.height, boundsHeight);
    r.x = std::clamp(r.x, 0.0, boundsWidth - r.width);
    r.y = std::clamp(r.y, 0.0, boundsHeight - r.height);
  }
  return r;
}

void FrameFilterChain::ColdOpenEffect::applyColor(platform::VideoFrame& frame, MediaTime t) const {
  if (const auto controls = colorControls(t)) applyColorControls(frame, controls->saturation, controls->brightness);
}

void applyColorControls(platform::VideoFrame& frame, double saturation, double brightness) {
  constexpr double wr = 0.2125, wg = 0.7154, wb = 0.0721;
  const double k = 1 - saturation;
  // out_c = saturation·c + (1 − saturation)·luma + brightness, per channel, in 0…255 units.
  std::array<std::array<float, 256>, 3> fromR{}, fromG{}, fromB{};
  // Tabulating each input byte's share of each output leaves only lookups and additions per pixel.
  // The luma weights sum to 1, so greys keep their value at any saturation, apart from float
  // rounding.
  for (int v = 0; v < 256; ++v) {
    const double x = v;
    for (int c = 0; c < 3; ++c) {
      fromR[c][v] = static_cast<float>(x * (k * wr + (c == 0 ? saturation : 0)));
      fromG[c][v] = static_cast<float>(x * (k * wg + (c == 1 ? saturation : 0)));
      fromB[c][v] = static_cast<float>(x * (k * wb + (c == 2 ? saturation : 0)));
    }
  }
  const float offset = static_cast<float>(brightness * 255.0 + 0.5);  // + 0.5 rounds on truncation
  // Clamping must come before the cast, because converting an out-of-range float to a byte is
  // undefined.
  auto toByte = [](float v) -> std::uint8_t { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
  for (int y = 0; y < frame.height; ++y) {
    std::uint8_t* p = frame.pixels.data() + static_cast<std::size_t>(y) * frame.bytesPerRow;
    for (int x = 0; x < frame.width; ++x, p += 4) {
      // All three channels are read before any is written, as each output depends on all of them;
      // the alpha byte is left alone.
      const std::uint8_t b = p[0], g = p[1], r = p[2];
      p[2] = toByte(fromR[0][r] + fromG[0][g] + fromB[0][b] + offset);
      p[1] = toByte(fromR[1][r] + fromG[1][g] + fromB[1][b] + offset);
      p[0] = toByte(fromR[2][r] + fromG[2][g] + fromB[2][b] + offset);
    }
  }
}

void FrameFilterChain::outputSize(const platform::FrameSampler::DisplaySize& source, int& width, int& height) const {
  if (cropTransform) {
    width = cropTransform->outputWidth();
    height = cropTransform->outputHeight();
  } else {
    // At least one pixel per side, even when a tiny display size rounds to 0.
    width = std::max(1, static_cast<int>(std::lround(source.width)));
    height = std::max(1, static_cast<int>(std::lround(source.height)));
  }
}

CropRect FrameFilterChain::windowAt(const platform::FrameSampler::DecodedFrame& frame, MediaTime t) const {
  const auto size = frame.displaySize();
  CropRect window{0, 0, size.width, size.height};
  if (cropTransform)
    window = scaleCropRect(cropTransform->cropRect(t), cropTransform->sourceWidth(), cropTransform->sourceHeight(),
                           size.width, size.height);
  // The push-in comes after the crop is scaled to this frame's display size, so its bounds are the
  // whole picture, not the crop.
  if (coldOpenEffect) window = coldOpenEffect->pushedIn(window, t, size.width, size.height);
  return window;
}

void FrameFilterChain::apply(const platform::FrameSampler::DecodedFrame& frame, MediaTime t,
                             platform::VideoFrame& into) const {
  int width = 0, height = 0;
  outputSize(frame.displaySize(), width, height);
  frame.convert(windowAt(frame, t), width, height, into);
  if (coldOpenEffect) coldOpenEffect->applyColor(into, t);
}

// Asks the same colorControls() that applyColor() uses, so the two agree on which frames are in
// the ramp.
bool FrameFilterChain::changesColor(MediaTime t) const { return coldOpenEffect && coldOpenEffect->colorControls(t); }

void FrameFilterChain::apply(const platform::FrameSampler::DecodedFrame& frame, MediaTime t,
                             const platform::Yuv420View& into) const {
  frame.convert(windowAt(frame, t), into);
}

platform::VideoFrame FrameFilterChain::apply(const platform::FrameSampler::DecodedFrame& frame, MediaTime t) const {
  platform::VideoFrame out;
  apply(frame, t, out);
  return out;
}

}  // namespace kelvara
