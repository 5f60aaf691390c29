#include "RenderEngine/Compositing/ShortVideoCompositor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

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

// The request's source frame after the checks every form of compose() makes first.
const platform::FrameSampler::DecodedFrame& checkedSource(const VideoCompositionRequest& request,
                                                          const CompositorInstruction*& instruction) {
  instruction = dynamic_cast<const CompositorInstruction*>(request.videoCompositionInstruction);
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
  return *source;
}

[[noreturn]] void outputBufferFailed() {
  log().error("ShortVideoCompositor: failed to create output buffer");
  throw CompositorError(CompositorError::Code::outputBufferFailed);
}

// Ink rows closer than this are one band (fewer, longer passes over the layer).
constexpr int kBandJoin = 16;

// Transparent layers for the overlays, shared by the workers: one per frame being composed at
// a time (a few), not one per pool thread. A layer comes back only once it is transparent again;
// one left half-drawn by a failure is dropped.
class LayerPool {
 public:
  platform::graphics::Canvas take(int width, int height) {
    {
      std::lock_guard lock(mutex_);
      for (auto it = free_.begin(); it != free_.end(); ++it)
        if (it->width() == width && it->height() == height) {
          platform::graphics::Canvas layer = std::move(*it);
          free_.erase(it);
          return layer;
        }
    }
    return platform::graphics::Canvas(width, height);
  }
  void giveBack(platform::graphics::Canvas&& layer) {
    std::lock_guard lock(mutex_);
    if (free_.size() < kKept) free_.push_back(std::move(layer));
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::mutex mutex_;
  std::vector<platform::graphics::Canvas> free_;
};

LayerPool& layers() {
  static LayerPool pool;
  return pool;
}

// First and last inked column of a layer row, or false for a transparent row. Two pixels at a
// time: most rows of an overlay's box are blank, so the test for blank is what counts.
bool rowInk(const std::uint8_t* row, int width, int& first, int& last) {
  const auto* px = reinterpret_cast<const std::uint32_t*>(row);
  std::uint64_t any = 0;
  int x = 0;
  for (; x + 2 <= width; x += 2) {
    std::uint64_t two;
    std::memcpy(&two, px + x, 8);
    any |= two;
  }
  if (x < width) any |= px[x];
  if (!any) return false;
  first = 0;
  while (!px[first]) ++first;
  last = width - 1;
  while (!px[last]) --last;
  return true;
}

using Box = platform::graphics::Canvas::Box;

// The box widened to the chroma grid, where bands are blended.
Box onGrid(const Box& b, int width, int height) {
  return Box{b.left & ~1, b.top & ~1, std::min(width, (b.right + 1) & ~1), std::min(height, (b.bottom + 1) & ~1)};
}

// Bands of rows the layer inks inside `box` (on the chroma grid), each trimmed to its inked
// columns and widened to the chroma grid, so they stay inside the box.
void inkBands(const platform::graphics::Canvas& layer, const Box& box, std::vector<platform::PixelBox>& bands) {
  int top = -1, bottom = 0, left = 0, right = 0;
  auto close = [&] {
    if (top < 0) return;
    const int l = left & ~1, t = top & ~1;
    const int r = std::min(box.right, (right + 1) & ~1), b = std::min(box.bottom, (bottom + 1) & ~1);
    bands.push_back(platform::PixelBox{l, t, r - l, b - t});
    top = -1;
  };
  const int span = box.right - box.left;
  for (int y = box.top; y < box.bottom; ++y) {
    int first = 0, last = 0;
    if (!rowInk(layer.data() + static_cast<std::size_t>(y) * layer.bytesPerRow() + static_cast<std::size_t>(box.left) * 4, span, first,
                last))
      continue;
    first += box.left;
    last += box.left;
    if (top >= 0 && y - bottom >= kBandJoin) close();
    if (top < 0) {
      top = y;
      left = first;
      right = last + 1;
    } else {
      left = std::min(left, first);
      right = std::max(right, last + 1);
    }
    bottom = y + 1;
  }
  close();
}

// Lays the layer's ink inside `boxes` (which hold all of it) over the picture, band by band,
// and leaves the layer transparent. Each band is cleared once blended, so where boxes overlap
// or share a chroma block the later band finds nothing left there: no sample is blended twice.
void blendLayer(platform::graphics::Canvas& layer, const std::vector<Box>& boxes, const platform::Yuv420View& picture) {
  const platform::graphics::Canvas& ink = layer;
  std::vector<platform::PixelBox> bands;
  for (const Box& box : boxes) inkBands(ink, box, bands);
  for (const platform::PixelBox& band : bands) {
    platform::blendPremultipliedBgra(
        ink.data() + static_cast<std::size_t>(band.top) * ink.bytesPerRow() + static_cast<std::size_t>(band.left) * 4,
        ink.bytesPerRow(), band, picture);
    layer.clear(band.left, band.top, band.width, band.height);
  }
  layer.forgetWrites();
}

}  // namespace

platform::VideoFrame ShortVideoCompositor::compose(const VideoCompositionRequest& request,
                                                   platform::VideoFrame buffer) const {
  const CompositorInstruction* instruction = nullptr;
  const platform::FrameSampler::DecodedFrame& source = checkedSource(request, instruction);
  if (buffer.width <= 0 || buffer.height <= 0 || buffer.bytesPerRow < buffer.width * 4 ||
      buffer.pixels.size() < static_cast<std::size_t>(buffer.bytesPerRow) * static_cast<std::size_t>(buffer.height))
    outputBufferFailed();

  const platform::MediaTime t = request.compositionTime;
  const FrameFilterChain& chain = instruction->filterChain();
  int width = 0, height = 0;
  chain.outputSize(source.displaySize(), width, height);
  if (width == buffer.width && height == buffer.height) {
    chain.apply(source, t, buffer);
    drawOverlays(*instruction, t, buffer);
  } else {
    platform::VideoFrame image;
    chain.apply(source, t, image);
    drawOverlays(*instruction, t, image);
    CompositeBlender::render(image, buffer);
  }
  return buffer;
}

void ShortVideoCompositor::compose(const VideoCompositionRequest& request, const platform::Yuv420View& picture) const {
  const CompositorInstruction* instruction = nullptr;
  const platform::FrameSampler::DecodedFrame& source = checkedSource(request, instruction);
  if (picture.width <= 0 || picture.height <= 0 || picture.width % 2 || picture.height % 2 || !picture.data[0] ||
      !picture.data[1] || !picture.data[2] || picture.stride[0] < picture.width || picture.stride[1] < picture.width / 2 ||
      picture.stride[2] < picture.width / 2)
    outputBufferFailed();

  const platform::MediaTime t = request.compositionTime;
  const FrameFilterChain& chain = instruction->filterChain();
  int width = 0, height = 0;
  chain.outputSize(source.displaySize(), width, height);
  if (width != picture.width || height != picture.height || chain.changesColor(t)) {
    platform::VideoFrame bgra;  // a few frames of a clip: not worth keeping per thread
    bgra.width = picture.width;
    bgra.height = picture.height;
    bgra.bytesPerRow = picture.width * 4;
    bgra.pixels.resize(static_cast<std::size_t>(bgra.bytesPerRow) * bgra.height);
    bgra = compose(request, std::move(bgra));
    platform::storeBgra(bgra, 0, 0, platform::PixelBox{0, 0, picture.width, picture.height}, picture);
    return;
  }
  chain.apply(source, t, picture);
  const auto overlays = instruction->activeOverlays(t);
  if (overlays.empty()) return;
  platform::graphics::Canvas layer = layers().take(picture.width, picture.height);
  std::vector<Box> written;
  for (const OverlayRenderable* overlay : overlays) {
    overlay->composite(t, layer);
    // Each overlay's box on its own: a card at the top and captions at the bottom are two
    // small boxes, not one that spans the frame.
    const Box box = layer.writtenBox();
    if (!box.empty()) written.push_back(onGrid(box, layer.width(), layer.height()));
    layer.forgetWrites();
  }
  blendLayer(layer, written, picture);
  layers().giveBack(std::move(layer));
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
