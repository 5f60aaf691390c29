/*
 * Softens an 8-bit coverage mask in place by averaging it over sliding windows, three times along
 * the rows and then three times along the columns. blurAlpha and blurReach both take the window
 * size from boxSizeForSigma, so the margin matches the blur. Each pass keeps running sums, so its
 * cost per pixel does not grow with the window. A pass needs separate input and output buffers,
 * because it still reads input behind the position it has already written.
 */
#include "Platform/Graphics/internal/AlphaBlur.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kelvara::platform::graphics::detail {
namespace {

/// sum / size rounded, by a fixed-point reciprocal (a division per pixel would dominate).
struct Divider {
  // 2^32 / size to the nearest integer. For size 3 it is 1431655765, and a sum of 5 then divides
  // to 2.
  std::uint64_t reciprocal;
  explicit Divider(unsigned size) : reciprocal(((std::uint64_t{1} << 32) + size / 2) / size) {}
  std::uint8_t operator()(unsigned sum) const {
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum * reciprocal + (std::uint64_t{1} << 31)) >> 32));
  }
};

/// out[x] = mean of in[x - before … x + after], zero outside [0, n).
void boxPass(const std::uint8_t* in, std::uint8_t* out, int n, int before, int after) {
  const Divider divide(static_cast<unsigned>(before + after + 1));
  unsigned sum = 0;
  // Window for x = 0 is [-before, after].
  for (int i = 0; i <= std::min(after, n - 1); ++i) sum += in[i];
  for (int x = 0; x < n; ++x) {
    out[x] = divide(sum);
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
    // An even window has no centre pixel, so the first two passes lean opposite ways and their
    // half-pixel shifts cancel; the third is one pixel wider and centred. For d = 4 the windows
    // are [-2, 1], [-1, 2] and [-2, 2].
    const int r = d / 2;
    boxPass(line, scratch, n, r, r - 1);
    boxPass(scratch, line, n, r - 1, r);
    boxPass(line, scratch, n, r, r);
  }
  std::copy(scratch, scratch + n, line);
}

/// One vertical box pass over whole rows (cache-friendly running column sums).
void verticalPass(const std::uint8_t* in, std::uint8_t* out, int width, int height, int stride, int before, int after,
                  std::vector<unsigned>& sums) {
  const Divider divide(static_cast<unsigned>(before + after + 1));
  // The three passes share sums, so the totals left by the previous one must go first.
  std::fill(sums.begin(), sums.end(), 0u);
  auto row = [&](const std::uint8_t* base, int y) { return base + static_cast<std::size_t>(y) * stride; };
  for (int y = 0; y <= std::min(after, height - 1); ++y) {
    const std::uint8_t* r = row(in, y);
    for (int x = 0; x < width; ++x) sums[x] += r[x];
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* o = out + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) o[x] = divide(sums[x]);
    const int add = y + after + 1;
    const int drop = y - before;
    if (add < height) {
      const std::uint8_t* r = row(in, add);
      for (int x = 0; x < width; ++x) sums[x] += r[x];
    }
    if (drop >= 0) {
      const std::uint8_t* r = row(in, drop);
      for (int x = 0; x < width; ++x) sums[x] -= r[x];
    }
  }
}

}  // namespace

int boxSizeForSigma(double sigma) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(sigma > 0) || !std::isfinite(sigma)) return 0;
  // A sigma of 2 gives about 3.76 + 0.5, floored to 4.
  return static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
}

int blurReach(double sigma) {
  const int d = boxSizeForSigma(sigma);
  // For d = 4 this is 7, enough for the 5 pixels the three passes spread to each side.
  return d < 2 ? 0 : 3 * ((d + 1) / 2) + 1;
}

void blurAlpha(std::uint8_t* pixels, int width, int height, int stride, double sigma) {
  const int d = boxSizeForSigma(sigma);
  if (d < 2 || width <= 0 || height <= 0) return;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width));
  std::vector<std::uint8_t> scratch(line.size());
  for (int y = 0; y < height; ++y) blurLine(pixels + static_cast<std::size_t>(y) * stride, scratch.data(), width, d);

  std::vector<std::uint8_t> other(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  std::vector<unsigned> sums(static_cast<std::size_t>(width));
  if (d % 2 == 1) {
    const int r = (d - 1) / 2;
    verticalPass(pixels, other.data(), width, height, stride, r, r, sums);
    verticalPass(other.data(), pixels, width, height, stride, r, r, sums);
    verticalPass(pixels, other.data(), width, height, stride, r, r, sums);
  } else {
    const int r = d / 2;
    verticalPass(pixels, other.data(), width, height, stride, r, r - 1, sums);
    verticalPass(other.data(), pixels, width, height, stride, r - 1, r, sums);
    verticalPass(pixels, other.data(), width, height, stride, r, r, sums);
  }
  // The third pass ended in other. Only width bytes per row are copied back, so row padding in
  // pixels keeps its contents.
  for (int y = 0; y < height; ++y)
    std::copy_n(other.data() + static_cast<std::size_t>(y) * stride, width, pixels + static_cast<std::size_t>(y) * stride);
}

}  // namespace kelvara::platform::graphics::detail
