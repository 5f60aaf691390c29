#include "Platform/Graphics/internal/AlphaBlur.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelvara::platform::graphics::detail {
namespace {

/// out[x] = mean of in[x - before … x + after], zero outside [0, n).
void boxPass(const std::uint8_t* in, std::uint8_t* out, int n, int before, int after) {
  const int size = before + after + 1;
  const unsigned half = static_cast<unsigned>(size) / 2;
  unsigned sum = 0;
  // Window for x = 0 is [-before, after].
  for (int i = 0; i <= std::min(after, n - 1); ++i) sum += in[i];
  for (int x = 0; x < n; ++x) {
    out[x] = static_cast<std::uint8_t>((sum + half) / static_cast<unsigned>(size));
    const int add = x + after + 1;
    const int drop = x - before;
    if (add < n) sum += in[add];
    if (drop >= 0) sum -= in[drop];
  }
}

/// Three box passes over one line, ping-ponging between `line` and `scratch`; result in `line`.
void blurLine(std::uint8_t* line, std::uint8_t* scratch, int n, int d) {
  if (d % 2 == 1) {
    const int r = (d - 1) / 2;
    boxPass(line, scratch, n, r, r);
    boxPass(scratch, line, n, r, r);
    boxPass(line, scratch, n, r, r);
  } else {
    const int r = d / 2;
    boxPass(line, scratch, n, r, r - 1);
    boxPass(scratch, line, n, r - 1, r);
    boxPass(line, scratch, n, r, r);
  }
  std::copy(scratch, scratch + n, line);
}

}  // namespace

int boxSizeForSigma(double sigma) {
  if (!(sigma > 0) || !std::isfinite(sigma)) return 0;
  return static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
}

int blurReach(double sigma) {
  const int d = boxSizeForSigma(sigma);
  return d < 2 ? 0 : 3 * ((d + 1) / 2) + 1;
}

void blurAlpha(std::uint8_t* pixels, int width, int height, int stride, double sigma) {
  const int d = boxSizeForSigma(sigma);
  if (d < 2 || width <= 0 || height <= 0) return;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(width, height)));
  std::vector<std::uint8_t> scratch(line.size());
  for (int y = 0; y < height; ++y) blurLine(pixels + static_cast<std::size_t>(y) * stride, scratch.data(), width, d);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) line[y] = pixels[static_cast<std::size_t>(y) * stride + x];
    blurLine(line.data(), scratch.data(), height, d);
    for (int y = 0; y < height; ++y) pixels[static_cast<std::size_t>(y) * stride + x] = line[y];
  }
}

}  // namespace kelvara::platform::graphics::detail
