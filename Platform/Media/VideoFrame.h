#pragma once
// A decoded picture in memory, ready for analysis or compositing.

#include <cstdint>
#include <vector>

#include "Platform/Media/MediaTime.h"

namespace kelvara::platform {

/// An upright (display-oriented) 8-bit BGRA image: bytes B, G, R, A per pixel, rows top to
/// bottom, alpha 255 (opaque, so premultiplied and straight alpha agree). This is the memory
/// layout of Cairo's ARGB32 on little-endian machines and of OpenCV's CV_8UC4 "BGRA".
/// The frame owns its pixels; copy or move it freely.
struct VideoFrame {
  int width = 0;        ///< pixels
  int height = 0;       ///< pixels
  int bytesPerRow = 0;  ///< always width * 4 (no padding)
  std::vector<std::uint8_t> pixels;
  /// Presentation time of the decoded frame in the stream's timeline (not the requested time).
  MediaTime presentationTime;

  const std::uint8_t* pixel(int x, int y) const { return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow + x * 4; }
  std::uint8_t* pixel(int x, int y) { return pixels.data() + static_cast<std::size_t>(y) * bytesPerRow + x * 4; }
};

}  // namespace kelvara::platform
