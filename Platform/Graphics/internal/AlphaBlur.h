#pragma once
// Gaussian blur of an 8-bit alpha mask, approximated by three box blurs per direction (the rule
// stated in Shadow.h). Internal to Platform/Graphics.

#include <cstdint>

namespace kelvara::platform::graphics::detail {

/// Box size d for a standard deviation (0 or 1: no blur).
int boxSizeForSigma(double sigma);
/// How far (pixels) the blur spreads coverage on each side.
int blurReach(double sigma);
/// Blurs the mask in place; pixels outside it count as 0.
void blurAlpha(std::uint8_t* pixels, int width, int height, int stride, double sigma);

}  // namespace kelvara::platform::graphics::detail
