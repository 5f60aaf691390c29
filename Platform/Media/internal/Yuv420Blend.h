#pragma once
// The blend of Yuv420Picture with its kernel chosen: `fastest` takes the processor's vector
// kernel where it has one, `scalar` the plain loop. Both give the same samples; tests compare them.

#include <cstdint>

#include "Platform/Media/Yuv420Picture.h"

namespace kelvara::platform::detail {

enum class BlendKernel { fastest, scalar };

void blendPremultipliedBgra(const std::uint8_t* bgra, int bytesPerRow, const PixelBox& box, const Yuv420View& picture,
                            BlendKernel kernel);

}  // namespace kelvara::platform::detail
