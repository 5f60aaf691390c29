/*
 * Holds the steps by which a clip's still is made from a video: a checked time, a frame near it, a
 * crop transform and the scaled crop. Callers convert seconds with stillTime, pass the result to
 * grabFrame, use the frame's display size for stillCropTransform, and give both to renderStill.
 * Bad times and missing frames throw, an unusable track falls back to the centre, and an empty
 * result is a nullopt.
 */
#include "RenderEngine/Thumbnails/internal/StillFrames.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/Errors/Errors.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Compositing/CropTracker.h"
#include "RenderEngine/Compositing/ShortVideoCompositor.h"

namespace kelvara::render_engine {

using platform::MediaTime;

MediaTime stillTime(double seconds) {
  // 2^53 ticks: far beyond any video, well inside what the conversion can represent.
  if (!std::isfinite(seconds) || std::abs(seconds) * 600 > 9007199254740992.0) {
    throw platform::MediaError(platform::MediaError::Kind::invalidArgument, "still time", 0,
                               "the time " + std::to_string(seconds) + " s lies outside any video");
  }
  return MediaTime::fromSeconds(seconds, 600);
}

platform::FrameSampler::DecodedFrame grabFrame(platform::FrameSampler& sampler, MediaTime t) {
  if (auto frame = sampler.decodedFrameAt(t)) return std::move(*frame);
  // Clamped at zero so that a time near the start is not stepped back before the video: 0.3 s
  // retries at 0, while 10.2 s retries at 9.7 s.
  const MediaTime earlier = std::max(MediaTime(0, 600), t - MediaTime::fromSeconds(kStillFrameTolerance, 600));
  if (auto frame = sampler.decodedFrameAt(earlier)) return std::move(*frame);
  throw platform::MediaError(platform::MediaError::Kind::decodeFailed, "frame grab", 0,
                             "no frame within 0.5 s of " + std::to_string(t.seconds()) + " s");
}

CropTransform stillCropTransform(const std::optional<std::filesystem::path>& cropTrackURL,
                                 const platform::FrameSampler::DisplaySize& frameSize,
                                 std::optional<std::string>* trackError) {
  const int width = std::max(1, static_cast<int>(std::lround(frameSize.width)));
  const int height = std::max(1, static_cast<int>(std::lround(frameSize.height)));
  if (cropTrackURL) {
    try {
      // The track's own source size is replaced by that of the grabbed frame, so the crop is
      // framed for the pixels actually decoded.
      return CropTracker::contentsOf(*cropTrackURL).cropTransform(1080, 1920).withSourceSize(width, height);
    } catch (const std::exception& e) {
      if (trackError) *trackError = platform::localizedDescription(e);
    }
  }
  return CropTransform::centered(width, height);
}

std::optional<platform::VideoFrame> renderStill(const platform::FrameSampler::DecodedFrame& frame,
                                                const CropTransform& transform, MediaTime offset,
                                                platform::graphics::Size maxSize) {
  // Height alone sets the scale. For 540 × 960 it is 0.5 and the crop fills the image; for 600 ×
  // 960 the crop is still 540 wide and goes through the second pass below.
  const double scale = maxSize.height / transform.outputHeight();
  const int scaledW = static_cast<int>(std::lround(transform.outputWidth() * scale));
  const int scaledH = static_cast<int>(std::lround(transform.outputHeight() * scale));
  const int outW = static_cast<int>(std::lround(maxSize.width));
  const int outH = static_cast<int>(std::lround(maxSize.height));
  if (!std::isfinite(scale) || scaledW <= 0 || scaledH <= 0 || outW <= 0 || outH <= 0) return std::nullopt;
  const auto size = frame.displaySize();
  // The crop comes in the transform's whole-pixel source size and is rescaled to the frame's
  // display size, which convert works in.
  const platform::CropRect window = scaleCropRect(transform.cropRect(offset), transform.sourceWidth(),
                                                  transform.sourceHeight(), size.width, size.height);
  platform::VideoFrame scaled = frame.convert(window, scaledW, scaledH);
  if (scaledW == outW && scaledH == outH) return scaled;
  platform::VideoFrame out;
  out.width = outW;
  out.height = outH;
  // Rows are packed at four bytes a pixel without padding, so 600 pixels take 2400 bytes.
  out.bytesPerRow = outW * 4;
  out.pixels.resize(static_cast<std::size_t>(outW) * outH * 4);
  out.presentationTime = scaled.presentationTime;
  CompositeBlender::render(scaled, out);
  return out;
}

}  // namespace kelvara::render_engine
