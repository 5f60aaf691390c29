#pragma once
// Pixel probes shared by the Platform/Graphics tests.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Graphics/Canvas.h"
#include "tests/support/CanvasProbes.h"

namespace kelvara::graphics_test {

using kelvara::platform::graphics::Canvas;
using kelvara::platform::graphics::Pixel;

using test::countPixels;
using test::differingPixels;
using test::inkBounds;
using test::PixelBox;

/// An opaque canvas of one colour.
Canvas solidCanvas(int width, int height, Pixel colour);

/// Where rendered samples go for a person to look at: $KELVARA_GRAPHICS_SAMPLES_DIR, when set.
std::optional<std::filesystem::path> samplesDir();

}  // namespace kelvara::graphics_test
