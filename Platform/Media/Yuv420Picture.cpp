#include "Platform/Media/Yuv420Picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Media/MediaError.h"
#include "Platform/Media/internal/FFmpeg.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kelvara::platform {

using namespace detail;

namespace {

// Conversion contexts of one thread. Overlay boxes come in a few sizes that alternate from
// frame to frame (a caption band, a corner mark), and building a context costs more than
// converting a small box, so several are kept rather than one rebuilt on every change.
class ContextCache {
 public:
  SwsContext* get(int width, int height, AVPixelFormat from, AVPixelFormat to, int flags) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.width == width && e.height == height && e.from == from && e.to == to && e.context) {
        std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i), entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return entries_.front().context.get();
      }
    }
    SwsPtr context(sws_getContext(width, height, from, width, height, to, flags, nullptr, nullptr, nullptr));
    if (!context)
      throw MediaError(MediaError::Kind::unsupported, "sws_getContext", 0,
                       std::string(av_get_pix_fmt_name(from)) + " to " + av_get_pix_fmt_name(to));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Y'CbCr is always BT.709 limited range here; the RGB side is full range.
    const bool toYuv = to == AV_PIX_FMT_YUV420P;
    check(sws_setColorspaceDetails(context.get(), bt709, toYuv ? 1 : 0, bt709, toYuv ? 0 : 1, 0, 1 << 16, 1 << 16),
          MediaError::Kind::unsupported, "sws_setColorspaceDetails");
    if (entries_.size() == kEntries) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{width, height, from, to, std::move(context)});
    return entries_.front().context.get();
  }

 private:
  static constexpr std::size_t kEntries = 8;
  struct Entry {
    int width = 0, height = 0;
    AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
    SwsPtr context;
  };
  std::vector<Entry> entries_;
};

ContextCache& contexts() {
  thread_local ContextCache cache;
  return cache;
}

bool onGrid(const PixelBox& b) { return b.left % 2 == 0 && b.top % 2 == 0 && b.width % 2 == 0 && b.height % 2 == 0; }

bool inside(const PixelBox& b, int left, int top, int width, int height) {
  return !b.empty() && b.left >= left && b.top >= top && b.right() <= left + width && b.bottom() <= top + height;
}

void requirePicture(const Yuv420View& p) {
  if (p.width <= 0 || p.height <= 0 || p.width % 2 || p.height % 2 || !p.data[0] || !p.data[1] || !p.data[2] ||
      p.stride[0] < p.width || p.stride[1] < p.width / 2 || p.stride[2] < p.width / 2)
    throw MediaError(MediaError::Kind::invalidArgument, "Yuv420View", 0, "not a 4:2:0 picture");
}

[[noreturn]] void badBox(const char* what) { throw MediaError(MediaError::Kind::invalidArgument, what, 0, "box off the chroma grid or outside"); }

// The planes of `p` from the box's top-left pixel on (the box is on the chroma grid).
void planesAt(const Yuv420View& p, int left, int top, std::uint8_t* data[4], int stride[4]) {
  data[0] = p.data[0] + static_cast<std::ptrdiff_t>(top) * p.stride[0] + left;
  data[1] = p.data[1] + static_cast<std::ptrdiff_t>(top / 2) * p.stride[1] + left / 2;
  data[2] = p.data[2] + static_cast<std::ptrdiff_t>(top / 2) * p.stride[2] + left / 2;
  data[3] = nullptr;
  for (int i = 0; i < 3; ++i) stride[i] = p.stride[i];
  stride[3] = 0;
}

}  // namespace

void bgraFromYuv420(const Yuv420View& picture, const PixelBox& box, VideoFrame& out) {
  requirePicture(picture);
  if (!onGrid(box) || !inside(box, 0, 0, picture.width, picture.height)) badBox("bgraFromYuv420");
  // Accurate rounding keeps swscale off its unscaled table converter, which repeats each chroma
  // sample instead of interpolating it.
  SwsContext* ctx = contexts().get(box.width, box.height, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
  out.width = box.width;
  out.height = box.height;
  out.bytesPerRow = box.width * 4;
  out.pixels.resize(static_cast<std::size_t>(out.bytesPerRow) * out.height);
  std::uint8_t* src[4];
  int srcStride[4];
  planesAt(picture, box.left, box.top, src, srcStride);
  std::uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {out.bytesPerRow, 0, 0, 0};
  const int rows = sws_scale(ctx, src, srcStride, 0, box.height, dst, dstStride);
  if (rows != box.height) throw MediaError(MediaError::Kind::encodeFailed, "sws_scale", rows < 0 ? rows : 0);
}

void storeBgra(const VideoFrame& image, int left, int top, const PixelBox& keep, const Yuv420View& picture) {
  if (image.bytesPerRow < image.width * 4 || image.pixels.size() < static_cast<std::size_t>(image.bytesPerRow) * image.height)
    badBox("storeBgra");
  storeBgra(image.pixels.data(), image.bytesPerRow, image.width, image.height, left, top, keep, picture);
}

void storeBgra(const std::uint8_t* bgra, int bytesPerRow, int width, int height, int left, int top, const PixelBox& keep,
               const Yuv420View& picture) {
  requirePicture(picture);
  const PixelBox extent{left, top, width, height};
  if (!bgra || bytesPerRow < width * 4 || !onGrid(extent) || !onGrid(keep) ||
      !inside(extent, 0, 0, picture.width, picture.height) || !inside(keep, left, top, width, height))
    badBox("storeBgra");
  // BGRA → Y'CbCr 4:2:0 with the BT.709 matrix in limited range: swscale's default would be
  // BT.601, which shifts every colour of an HD picture that players decode as BT.709.
  SwsContext* ctx = contexts().get(width, height, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP);
  const std::uint8_t* src[4] = {bgra, nullptr, nullptr, nullptr};
  const int srcStride[4] = {bytesPerRow, 0, 0, 0};
  std::uint8_t* dst[4];
  int dstStride[4];
  const bool whole = keep == extent;
  thread_local std::vector<std::uint8_t> scratch;
  if (whole) {
    planesAt(picture, left, top, dst, dstStride);
  } else {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    scratch.resize(luma + luma / 2);
    dst[0] = scratch.data();
    dst[1] = dst[0] + luma;
    dst[2] = dst[1] + luma / 4;
    dst[3] = nullptr;
    dstStride[0] = width;
    dstStride[1] = dstStride[2] = width / 2;
    dstStride[3] = 0;
  }
  const int rows = sws_scale(ctx, src, srcStride, 0, height, dst, dstStride);
  if (rows != height) throw MediaError(MediaError::Kind::encodeFailed, "sws_scale", rows < 0 ? rows : 0);
  if (whole) return;
  std::uint8_t* to[4];
  int toStride[4];
  planesAt(picture, keep.left, keep.top, to, toStride);
  const int dx = keep.left - left, dy = keep.top - top;
  for (int y = 0; y < keep.height; ++y)
    std::memcpy(to[0] + static_cast<std::ptrdiff_t>(y) * toStride[0], dst[0] + static_cast<std::ptrdiff_t>(dy + y) * dstStride[0] + dx,
                static_cast<std::size_t>(keep.width));
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < keep.height / 2; ++y)
      std::memcpy(to[p] + static_cast<std::ptrdiff_t>(y) * toStride[p],
                  dst[p] + static_cast<std::ptrdiff_t>(dy / 2 + y) * dstStride[p] + dx / 2, static_cast<std::size_t>(keep.width / 2));
}

}  // namespace kelvara::platform
