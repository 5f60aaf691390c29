/*
 * Checks the engine's version string and how an overlay becomes a still image: render() is
 * expected to give a canvas of the asked size holding only what composite() drew.
 */
#include <gtest/gtest.h>

#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/RenderEngine.h"

namespace kelvara {
namespace {

// A square of one colour, shown from one second on: what every overlay promises about render().
class SquareOverlay : public OverlayRenderable {
 public:
  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override {
    // Strictly less, so 600/600 = 1 s is the first moment that draws.
    if (t < platform::MediaTime(600, 600)) return;
    platform::graphics::Canvas patch(2, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) patch.setPixel(x, y, {0, 0, 255, 255});
    frame.compositeOver(patch, 1, 1);
  }
};

TEST(RenderEngine, VersionAndTheOverlayImage) {
  EXPECT_EQ(RenderEngine::version, "0.3.0");
  const SquareOverlay overlay;
  const auto before = overlay.render(platform::MediaTime(0, 600), {4, 4});
  // The fractional size 4.9 must be cut to 4, not rounded to 5.
  const auto after = overlay.render(platform::MediaTime(600, 600), {4.9, 4.9});
  ASSERT_EQ(after.width(), 4);
  EXPECT_EQ(before.pixel(1, 1).alpha, 0);
  EXPECT_EQ(after.pixel(1, 1), (platform::graphics::Pixel{0, 0, 255, 255}));
  EXPECT_EQ(after.pixel(0, 0).alpha, 0);
}

}  // namespace
}  // namespace kelvara
