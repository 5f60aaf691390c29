#include "Platform/Media/internal/CropGeometry.h"

#include <algorithm>
#include <cmath>

#include "Platform/Media/MediaError.h"

namespace kelvara::platform::detail {

DisplaySize uprightDisplaySize(int codedWidth, int codedHeight, double sampleAspect, Orientation orientation) {
  const double w = codedWidth * sampleAspect, h = codedHeight;
  return orientation.swapsAxes() ? DisplaySize{h, w} : DisplaySize{w, h};
}

namespace {

// One axis: the whole-pixel interval [origin, origin + size) inside [0, extent), origin on the
// chroma grid.
void roundAxis(double start, double length, int extent, int shift, int& origin, int& size) {
  size = static_cast<int>(std::clamp<long>(std::lround(length), 1, extent));
  const int step = 1 << shift;
  long o = std::lround(start / step) * step;
  o = std::clamp<long>(o, 0, extent - size);
  o -= o % step;  // the clamp may have left the grid; stepping down keeps the rectangle inside
  origin = static_cast<int>(o);
}

}  // namespace

CodedRect codedCrop(const CropRect& crop, int codedWidth, int codedHeight, double sampleAspect, Orientation o,
                    int chromaShiftX, int chromaShiftY) {
  if (!std::isfinite(crop.x) || !std::isfinite(crop.y) || !std::isfinite(crop.width) || !std::isfinite(crop.height) ||
      crop.width <= 0 || crop.height <= 0)
    throw MediaError(MediaError::Kind::invalidArgument, "crop", 0, "empty or non-finite rectangle");
  const DisplaySize upright = uprightDisplaySize(codedWidth, codedHeight, sampleAspect, o);
  constexpr double kSlack = 1.0;  // rounding upstream may overshoot an edge by a hair
  if (crop.x < -kSlack || crop.y < -kSlack || crop.x + crop.width > upright.width + kSlack ||
      crop.y + crop.height > upright.height + kSlack)
    throw MediaError(MediaError::Kind::invalidArgument, "crop", 0, "rectangle outside the picture");

  // Back through the orientation: upright (u, v) came from display (x, y) by
  // u = a·x + c·y + tx, v = b·x + d·y + ty, with the translation that puts the picture at the
  // origin; the matrix is orthogonal, so its inverse is its transpose.
  const double w = codedWidth * sampleAspect, h = codedHeight;
  const double cornersX[4] = {0, w, 0, w};
  const double cornersY[4] = {0, 0, h, h};
  double tx = 0, ty = 0;
  for (int i = 0; i < 4; ++i) {
    tx = std::min(tx, o.a * cornersX[i] + o.c * cornersY[i]);
    ty = std::min(ty, o.b * cornersX[i] + o.d * cornersY[i]);
  }
  tx = -tx;
  ty = -ty;
  auto back = [&](double u, double v, double& x, double& y) {
    x = o.a * (u - tx) + o.b * (v - ty);
    y = o.c * (u - tx) + o.d * (v - ty);
  };
  double x0, y0, x1, y1;
  back(crop.x, crop.y, x0, y0);
  back(crop.x + crop.width, crop.y + crop.height, x1, y1);
  // Display → coded: only the width is stretched.
  const double left = std::min(x0, x1) / sampleAspect, right = std::max(x0, x1) / sampleAspect;
  const double top = std::min(y0, y1), bottom = std::max(y0, y1);

  CodedRect r;
  roundAxis(left, right - left, codedWidth, chromaShiftX, r.x, r.width);
  roundAxis(top, bottom - top, codedHeight, chromaShiftY, r.y, r.height);
  return r;
}

}  // namespace kelvara::platform::detail
