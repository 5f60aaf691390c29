#include "Platform/Media/internal/DisplayMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
}

namespace kelvara::platform::detail {

LinearTransform displayTransform(const AVStream* st) {
  std::size_t size = 0;
  const std::uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!data || size < 9 * sizeof(std::int32_t)) return {};
  std::int32_t m[9];
  std::memcpy(m, data, sizeof m);
  // Entries a, b, c, d are 16.16 fixed point.
  LinearTransform t{m[0] / 65536.0, m[1] / 65536.0, m[3] / 65536.0, m[4] / 65536.0};
  if (!std::isfinite(t.a * t.d - t.b * t.c) || std::fabs(t.a * t.d - t.b * t.c) < 1e-9) return {};
  return t;
}

Orientation snapToOrientation(const LinearTransform& t) {
  // Rotation angle of the first row, snapped to a quarter turn; mirroring from the determinant.
  const double angle = std::atan2(t.b, t.a);
  int quarter = static_cast<int>(std::lround(angle / (M_PI / 2))) & 3;
  const int cs[4] = {1, 0, -1, 0};
  const int sn[4] = {0, 1, 0, -1};
  Orientation o;
  o.a = cs[quarter];
  o.b = sn[quarter];
  // Second row is the first rotated by +90° (a proper rotation) or -90° (mirrored).
  const bool mirrored = (t.a * t.d - t.b * t.c) < 0;
  if (!mirrored) {
    o.c = -o.b;
    o.d = o.a;
  } else {
    o.c = o.b;
    o.d = -o.a;
  }
  return o;
}

void orientBgra(const std::uint8_t* src, int w, int h, int srcStride, Orientation o, std::uint8_t* dst) {
  const int outW = o.swapsAxes() ? h : w;
  // Offsets that move the transformed corners back to (0, 0).
  const int xs[4] = {0, w - 1, 0, w - 1};
  const int ys[4] = {0, 0, h - 1, h - 1};
  int minX = 0, minY = 0;
  for (int i = 0; i < 4; ++i) {
    minX = std::min(minX, o.a * xs[i] + o.c * ys[i]);
    minY = std::min(minY, o.b * xs[i] + o.d * ys[i]);
  }
  auto* out = reinterpret_cast<std::uint32_t*>(dst);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = src + static_cast<std::size_t>(y) * srcStride;
    for (int x = 0; x < w; ++x) {
      const int nx = o.a * x + o.c * y - minX;
      const int ny = o.b * x + o.d * y - minY;
      std::uint32_t px;
      std::memcpy(&px, row + x * 4, 4);
      out[static_cast<std::size_t>(ny) * outW + nx] = px;
    }
  }
}

}  // namespace kelvara::platform::detail
