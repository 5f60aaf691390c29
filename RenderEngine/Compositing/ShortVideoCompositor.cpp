#include "RenderEngine/Compositing/ShortVideoCompositor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Platform/Graphics/Canvas.h"
#include "RenderEngine/Compositing/CompositorError.h"
#include "RenderEngine/Compositing/CompositorInstruction.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

void drawOverlays(const CompositorInstruction& instruction, platform::MediaTime t, platform::VideoFrame& frame) {
  const auto overlays = instruction.activeOverlays(t);
  if (overlays.empty()) return;
  auto canvas = platform::graphics::Canvas::wrapping(frame.pixels.data(), frame.width, frame.height, frame.bytesPerRow);
  for (const OverlayRenderable* overlay : overlays) overlay->composite(t, canvas);
}

}  // namespace

platform::VideoFrame ShortVideoCompositor::compose(const VideoCompositionRequest& request,
                                                   platform::VideoFrame buffer) const {
  const auto* instruction = dynamic_cast<const CompositorInstruction*>(request.videoCompositionInstruction);
  if (!instruction) {
    log().error("ShortVideoCompositor: invalid instruction type");
    throw CompositorError(CompositorError::Code::invalidInstruction);
  }
  const platform::FrameSampler::DecodedFrame* source = nullptr;
  const auto ids = instruction->requiredSourceTrackIDs();
  if (ids && !ids->empty() && ids->front() >= std::numeric_limits<std::int32_t>::min() &&
      ids->front() <= std::numeric_limits<std::int32_t>::max() &&
      static_cast<std::int32_t>(ids->front()) == request.sourceTrackID) {
    source = request.sourceFrame;
  }
  if (!source) {
    log().error("ShortVideoCompositor: missing source frame");
    throw CompositorError(CompositorError::Code::missingSourceFrame);
  }
  if (buffer.width <= 0 || buffer.height <= 0 || buffer.bytesPerRow < buffer.width * 4 ||
      buffer.pixels.size() < static_cast<std::size_t>(buffer.bytesPerRow) * static_cast<std::size_t>(buffer.height)) {
    log().error("ShortVideoCompositor: failed to create output buffer");
    throw CompositorError(CompositorError::Code::outputBufferFailed);
  }

  const platform::MediaTime t = request.compositionTime;
  const FrameFilterChain& chain = instruction->filterChain();
  int width = 0, height = 0;
  chain.outputSize(source->displaySize(), width, height);
  if (width == buffer.width && height == buffer.height) {
    chain.apply(*source, t, buffer);
    drawOverlays(*instruction, t, buffer);
  } else {
    platform::VideoFrame image;
    chain.apply(*source, t, image);
    drawOverlays(*instruction, t, image);
    CompositeBlender::render(image, buffer);
  }
  return buffer;
}

void CompositeBlender::render(const platform::VideoFrame& image, platform::VideoFrame& buffer) {
  const std::size_t rowBytes = static_cast<std::size_t>(buffer.width) * 4;
  const int copyW = std::min(image.width, buffer.width);
  for (int row = 0; row < buffer.height; ++row) {
    std::uint8_t* dst = buffer.pixels.data() + static_cast<std::size_t>(row) * buffer.bytesPerRow;
    // Bottom-left alignment: the image's last row is the buffer's last row.
    const int imageRow = row - (buffer.height - image.height);
    if (imageRow < 0 || imageRow >= image.height) {
      std::memset(dst, 0, rowBytes);
      continue;
    }
    const std::uint8_t* src = image.pixels.data() + static_cast<std::size_t>(imageRow) * image.bytesPerRow;
    std::memcpy(dst, src, static_cast<std::size_t>(copyW) * 4);
    if (copyW < buffer.width) std::memset(dst + copyW * 4, 0, rowBytes - static_cast<std::size_t>(copyW) * 4);
  }
}

}  // namespace kelvara
