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
// - blendPremultipliedBgra(bgra, bytesPerRow, box, picture): lays a premultiplied BGRA image of
//   the box's size (its top-left pixel at the box's, on the chroma grid, inside the picture)
//   source-over onto the picture, as compositing it onto the picture's BGRA would: each inked
//   pixel's colour under it comes from its Y' and its 2×2 block's chroma, the blend rounds as
//   Platform/Graphics' compositing does, the pixel gets the result's Y', and a block with ink
//   gets the chroma of its four results' mean colour. Pixels and blocks without ink keep
//   their samples exactly, so only what an overlay covers is converted, once each way.
// - storeBgra(image, left, top, keep, picture): converts the opaque BGRA image, lying in the
//   picture with its top-left pixel at (left, top), to Y'CbCr and writes only the part `keep`
//   (picture coordinates, on the chroma grid, inside both the image and the picture). Chroma
//   near `keep`'s edges is filtered from the image's pixels around it, so an image a few pixels
//   larger than `keep` gives seamless edges. The image is BGRA → Y'CbCr exactly as
//   Mp4Writer::prepare converts whole frames (same scaler and flags).
// - All are thread-safe (storeBgra keeps a conversion context per thread and size) and throw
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

void blendPremultipliedBgra(const std::uint8_t* bgra, int bytesPerRow, const PixelBox& box, const Yuv420View& picture);
void storeBgra(const VideoFrame& image, int left, int top, const PixelBox& keep, const Yuv420View& picture);
/// The same over caller-owned BGRA rows (width × height pixels, bytesPerRow apart).
void storeBgra(const std::uint8_t* bgra, int bytesPerRow, int width, int height, int left, int top, const PixelBox& keep,
               const Yuv420View& picture);

}  // namespace kelvara::platform
