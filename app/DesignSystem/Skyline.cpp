/*
 * Turns a seed and a size into rectangles, using one generator chain that runs through all six
 * bars, so each bar's numbers follow from those of the bar before.
 */
#include "app/DesignSystem/Skyline.h"

namespace kelvara {

QRectF Skyline::ground(QSizeF size) { return {0, 0.68 * size.height(), size.width(), 0.32 * size.height()}; }

std::array<QRectF, 6> Skyline::bars(std::int64_t seed, QSizeF size) {
  const double w = size.width();
  const double h = size.height();
  auto s = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed) & 0xFFFFFFFFULL);
  std::array<QRectF, 6> out{};
  for (int i = 0; i < 6; ++i) {
    const std::uint32_t a = next(s);
    const std::uint32_t b = next(a);
    const std::uint32_t c = next(b);
    s = c;
    const double ua = static_cast<double>(a % 10000U) / 10000.0;
    const double ub = static_cast<double>(b % 10000U) / 10000.0;
    const double uc = static_cast<double>(c % 10000U) / 10000.0;
    // Slots are w / 6.25 apart, plus a shift below 0.08 w: with w = 625, bar 2 starts at 200 or
    // more and below 250.
    const double x = ua * 0.08 * w + i * (w / 6.25);
    const double width = (ub * 0.14 + 0.08) * w;
    // Ranges from 0.2 h to just under 0.8 h.
    const double height = (uc * 0.6 + 0.2) * h;
    out[static_cast<std::size_t>(i)] = QRectF(x, h - height, width, height);
  }
  return out;
}

}  // namespace kelvara
