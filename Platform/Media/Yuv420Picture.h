#pragma once
// The encoder's picture format as a view over caller-owned planes, and the conversions between
// parts of such a picture and BGRA.
//
// Contract
// - Yuv420View: 8-bit Y'CbCr 4:2:0, BT.709 matrix, limited range — what Mp4Writer encodes.
//   Width and height are even; plane 0 is Y' (width × height), planes 1 and 2 Cb and Cr
//   (width/2 × height/2), rows top to bottom, `stride` bytes apart. The view does not own the
//   planes. Writing through it needs exclusive access to the picture.
// - PixelBox: pixels [left, left + width) × [top, top + height) in raster coordinates (row 0 at
//   the top). A box on the chroma grid has even left, top, width and height.
// - bgraFromYuv420(picture, box, out): the box (on the chroma grid, inside the picture) as an
//   opaque BGRA VideoFrame of the box's size in `out` (its memory is reused). Chroma is
//   interpolated to full resolution; only the box (and the chroma it needs) is read.
// - storeBgra(image, left, top, keep, picture): converts the opaque BGRA image, lying in the
//   picture with its top-left pixel at (left, top), to Y'CbCr and writes only the part `keep`
//   (picture coordinates, on the chroma grid, inside both the image and the picture). Chroma
//   near `keep`'s edges is filtered from the image's pixels around it, so an image a few pixels
//   larger than `keep` gives seamless edges. The image is BGRA → Y'CbCr exactly as
//   Mp4Writer::prepare converts whole frames (same scaler and flags).
// - Both are thread-safe (one conversion context per thread and size, kept for reuse) and throw
//   MediaError: invalidArgument for a box off the grid or outside, unsupported or encodeFailed
//   when swscale refuses.

#include <cstdint>

#include "Platform/Media/VideoFrame.h"

namespace kelvara::platform {

struct Yuv420View {
  int width = 0;   ///< pixels, even
  int height = 0;  ///< pixels, even
  std::uint8_t* data[3] = {nullptr, nullptr, nullptr};
  int stride[3] = {0, 0, 0};  ///< bytes per row of each plane
};

struct PixelBox {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelBox&) const = default;
};

void bgraFromYuv420(const Yuv420View& picture, const PixelBox& box, VideoFrame& out);
void storeBgra(const VideoFrame& image, int left, int top, const PixelBox& keep, const Yuv420View& picture);
/// The same over caller-owned BGRA rows (width × height pixels, bytesPerRow apart).
void storeBgra(const std::uint8_t* bgra, int bytesPerRow, int width, int height, int left, int top, const PixelBox& keep,
               const Yuv420View& picture);

}  // namespace kelvara::platform
