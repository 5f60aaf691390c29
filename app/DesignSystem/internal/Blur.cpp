/*
 * Blurs an image by running three box averages over its rows and columns, with widths chosen from
 * sigma. Each pass reads a copied line and writes the result back, so the next starts from already
 * blurred pixels. A running sum keeps the cost per sample independent of the radius.
 */
#include "app/DesignSystem/internal/Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvara::detail {
namespace {

// Widths of three boxes whose succession has the variance of a Gaussian of this sigma.
std::array<int, 3> boxesForGauss(double sigma) {
  const int n = 3;
  const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
  int wl = static_cast<int>(std::floor(ideal));
  // Widths must be odd so that a box is centred on its sample. For sigma 2, ideal is about 4.12,
  // wl drops from 4 to 3 and wu is 5; mIdeal is 1.5, so m is 2 and the boxes are 3, 3 and 5.
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
  const int m = static_cast<int>(std::lround(mIdeal));
  std::array<int, 3> sizes{};
  for (int i = 0; i < n; ++i) sizes[static_cast<std::size_t>(i)] = i < m ? wl : wu;
  return sizes;
}

// One box pass along a line of `count` samples with `channels` interleaved channels, stride in
// samples. Outside the image counts as transparent (zero), so edges fade out.
void boxLine(const std::uint8_t* src, std::uint8_t* dst, int count, int stride, int channels, int radius) {
  const int window = 2 * radius + 1;
  for (int ch = 0; ch < channels; ++ch) {
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) {
      if (i >= 0 && i < count) sum += src[i * stride + ch];
    }
    for (int i = 0; i < count; ++i) {
      // Adding half the window rounds to nearest: a sum of 5 over 3 samples gives 2, not 1.
      dst[i * stride + ch] = static_cast<std::uint8_t>((sum + window / 2) / window);
      const int add = i + radius + 1;
      const int drop = i - radius;
      if (add < count) sum += src[add * stride + ch];
      // src must not alias dst: this subtracts an original sample whose place in dst has already
      // been overwritten.
      if (drop >= 0) sum -= src[drop * stride + ch];
    }
  }
}

}  // namespace

void gaussianBlur(QImage& image, double sigma) {
  // The negated comparison also turns away NaN.
  if (!(sigma > 0.2) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_Alpha8) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const int channels = image.format() == QImage::Format_Alpha8 ? 1 : 4;
  const int w = image.width();
  const int h = image.height();
  const auto boxes = boxesForGauss(sigma);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(w, h) * channels));
  for (int box : boxes) {
    const int radius = (box - 1) / 2;
    // A width of 1 would leave the samples as they are; sigma 0.5 gives three such boxes.
    if (radius <= 0) continue;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = image.scanLine(y);
      std::copy(row, row + w * channels, line.begin());
      boxLine(line.data(), row, w, channels, channels, radius);
    }
    // Scan lines may be padded, so vertical steps use bytesPerLine, not w * channels.
    const auto bpl = image.bytesPerLine();
    std::vector<std::uint8_t> column(static_cast<std::size_t>(h * channels));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(h * channels));
    std::uint8_t* bits = image.bits();
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) {
        for (int ch = 0; ch < channels; ++ch) column[static_cast<std::size_t>(y * channels + ch)] = bits[y * bpl + x * channels + ch];
      }
      boxLine(column.data(), out.data(), h, channels, channels, radius);
      for (int y = 0; y < h; ++y) {
        for (int ch = 0; ch < channels; ++ch) bits[y * bpl + x * channels + ch] = out[static_cast<std::size_t>(y * channels + ch)];
      }
    }
  }
}

}  // namespace kelvara::detail
