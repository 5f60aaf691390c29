#pragma once
// Internal: a track's display matrix (preferred transform) and how frames are turned upright.

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kelvara::platform::detail {

/// The 2x2 linear part of a display matrix in QuickTime/CoreGraphics convention, acting on
/// row vectors: x' = a·x + c·y, y' = b·x + d·y (image coordinates, y down). Translation is
/// irrelevant for sizes and is recomputed so the output starts at (0, 0).
struct LinearTransform {
  double a = 1, b = 0, c = 0, d = 1;
};

/// The stream's display-matrix side data, or the identity when it has none or it is degenerate.
LinearTransform displayTransform(const AVStream* st);

/// The transform snapped to the nearest of the eight 90°-step rotations/mirrorings, with
/// integer entries in {-1, 0, 1}. A matrix at an odd angle snaps to the nearest quarter turn.
struct Orientation {
  int a = 1, b = 0, c = 0, d = 1;
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  bool swapsAxes() const { return a == 0; }
};
Orientation snapToOrientation(const LinearTransform& t);

/// Writes the BGRA image src (w x h, srcStride bytes per row) re-oriented into dst, which must
/// hold (swapsAxes ? h x w : w x h) pixels with 4-byte pixels and no row padding.
void orientBgra(const std::uint8_t* src, int w, int h, int srcStride, Orientation o, std::uint8_t* dst);

}  // namespace kelvara::platform::detail
