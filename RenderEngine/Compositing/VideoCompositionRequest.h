#pragma once
// One frame to compose: the instruction covering it, its composition time, its source frames
// and where the composed frame goes. Made by the exporter for every output frame.

#include <cstdint>
#include <functional>

#include "Platform/Media/FrameSampler.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"
#include "RenderEngine/Compositing/VideoCompositionInstruction.h"

namespace kelvara {

/// Hands out the frames composed pictures are written into (render size, BGRA). Thread-safe.
class VideoCompositionRenderContext {
 public:
  virtual ~VideoCompositionRenderContext() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  /// Makes `buffer` a frame of the render size (its pixel values are unspecified). False when no
  /// buffer can be had.
  virtual bool newPixelBuffer(platform::VideoFrame& buffer) = 0;
};

struct VideoCompositionRequest {
  const VideoCompositionInstruction* videoCompositionInstruction = nullptr;
  platform::MediaTime compositionTime;
  /// The decoded frame of a composition track at this time, or null when there is none.
  std::function<const platform::FrameSampler::DecodedFrame*(std::int32_t trackID)> sourceFrameByTrackID;
  VideoCompositionRenderContext* renderContext = nullptr;
};

}  // namespace kelvara
