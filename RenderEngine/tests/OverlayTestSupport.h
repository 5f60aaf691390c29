#pragma once
// Probes and fixtures shared by the render engine's overlay tests: rendered overlay images are
// checked by their pixels, in raster coordinates (row 0 at the top) unless a helper says
// otherwise.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "tests/support/CanvasProbes.h"

namespace kelvara::render_test {

using platform::MediaTime;
using platform::graphics::Canvas;
using platform::graphics::Color;
using platform::graphics::Pixel;

constexpr int kFrameWidth = 1080;
constexpr int kFrameHeight = 1920;

/// Frame n of a 30 fps clip: 20 n / 600 exactly.
inline MediaTime frameTime(std::int64_t n) { return MediaTime(20 * n, 600); }
inline MediaTime seconds(double s) { return MediaTime::fromSeconds(s, 600); }

using test::countPixels;
using test::differingPixels;
using test::inkBounds;
using test::PixelBox;

/// True when every byte of the two canvases is equal.
bool identical(const Canvas& a, const Canvas& b);

/// The pixel of a colour drawn opaque ("accent pixel").
bool nearColor(Pixel p, const Color& c, int tolerance = 2);

/// An opaque frame with a gradient and a few shapes, like a video frame under the overlays.
Canvas backgroundFrame(int width = kFrameWidth, int height = kFrameHeight);

/// The overlay's image over a copy of the frame.
Canvas composited(const OverlayRenderable& overlay, MediaTime t, const Canvas& frame);

/// Where samples go for a person to look at: $KELVARA_RENDER_SAMPLES_DIR, when set.
std::optional<std::filesystem::path> samplesDir();

/// Runs the body with reference drawing on (every overlay drawn afresh over the whole frame,
/// nothing cached), restoring it afterwards.
void withReferenceDrawing(const std::function<void()>& body);

}  // namespace kelvara::render_test
