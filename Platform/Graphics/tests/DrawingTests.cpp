#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/tests/GraphicsTestSupport.h"

using namespace kelvara::platform::graphics;
using namespace kelvara::graphics_test;

namespace {

const Color kRed{1, 0, 0, 1};
const Color kWhite = Color::white();

int alphaAt(const Canvas& c, int x, int row) { return c.pixel(x, row).alpha; }

}  // namespace

// --- Coordinates -------------------------------------------------------------------------------

TEST(DrawingCoordinates, FrameRectanglesHaveTheirOriginAtTheBottomLeft) {
  Canvas canvas(100, 100);
  {
    GraphicsContext context(canvas);
    context.fill(Rect{10, 20, 30, 40}, kRed);  // x 10…40, y 20…60 above the bottom
  }
  // Rows 40…79 from the top (100 − 60 = 40), columns 10…39: exact, integer-aligned edges.
  const auto box = inkBounds(canvas);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->left, 10);
  EXPECT_EQ(box->right, 40);
  EXPECT_EQ(box->top, 40);
  EXPECT_EQ(box->bottom, 80);
  EXPECT_EQ(canvas.pixel(10, 79), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(countPixels(canvas, [](Pixel p) { return p.alpha == 255; }), 30 * 40);
}

// An overlay drawn into a small patch (same frame coordinates) and composited at the patch's
// offset gives exactly the pixels of drawing it into the full frame.
TEST(DrawingCoordinates, APatchDrawnInFrameCoordinatesCompositesToTheFullFrameDrawing) {
  auto draw = [](GraphicsContext& context) {
    context.setShadow(Shadow{0, -6, 12, Color::black(0.5)});
    context.fill(RoundedRect{Rect{130.5, 210, 300, 90}, 22}, Color{0.04, 0.04, 0.04, 0.95});
    context.clearShadow();
    context.fill(Rect{130.5, 290, 300, 8}, kRed);
  };
  Canvas full(540, 960);
  {
    GraphicsContext context(full);
    draw(context);
  }
  const FrameRegion region{100, 960 - 340, 960};  // covers x 100…460, y 180…340 of the frame
  Canvas patch(360, 160);
  {
    GraphicsContext context(patch, region);
    draw(context);
  }
  Canvas composited(540, 960);
  composited.compositeOver(patch, region.left, region.top);
  EXPECT_EQ(differingPixels(full, composited), 0);
}

// --- Shapes --------------------------------------------------------------------------------

TEST(DrawingShapes, RoundedBoxHasTransparentCornersAndAnOpaqueInside) {
  Canvas canvas(200, 120);
  {
    GraphicsContext context(canvas);
    context.fill(RoundedRect{Rect{20, 20, 160, 80}, 20}, kWhite);
  }
  // Box rows 20…99, columns 20…179.
  EXPECT_EQ(alphaAt(canvas, 20, 20), 0);    // corner pixel lies outside the arc
  EXPECT_EQ(alphaAt(canvas, 179, 99), 0);
  EXPECT_EQ(alphaAt(canvas, 23, 23), 0);    // still outside the radius-20 arc
  EXPECT_EQ(alphaAt(canvas, 100, 60), 255);
  EXPECT_EQ(alphaAt(canvas, 20, 60), 255);   // straight edges are full
  EXPECT_EQ(alphaAt(canvas, 100, 20), 255);
  EXPECT_EQ(alphaAt(canvas, 34, 34), 255);  // inside the arc
  // The arc is antialiased: some partial pixels near each corner.
  int partial = 0;
  for (int i = 20; i < 40; ++i)
    for (int j = 20; j < 40; ++j) partial += alphaAt(canvas, i, j) > 0 && alphaAt(canvas, i, j) < 255;
  EXPECT_GT(partial, 5);
}

TEST(DrawingShapes, OverLargeRadiusGivesAPillNotABrokenPath) {
  Canvas canvas(200, 60);
  {
    GraphicsContext context(canvas);
    context.fill(RoundedRect{Rect{0, 0, 200, 60}, 500}, kWhite);
  }
  EXPECT_GT(alphaAt(canvas, 1, 30), 100);  // the left end is a half circle of radius 30
  EXPECT_EQ(alphaAt(canvas, 2, 2), 0);
  EXPECT_EQ(alphaAt(canvas, 100, 0), 255);
}

TEST(DrawingShapes, StrokeIsCentredOnTheOutline) {
  Canvas canvas(100, 100);
  {
    GraphicsContext context(canvas);
    // A 3-px border inset by half its width lies exactly inside the 20…80 square.
    context.stroke(RoundedRect{Rect{20, 20, 60, 60}.insetBy(1.5), 0}, 3, kRed);
  }
  const auto box = inkBounds(canvas);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->left, 20);
  EXPECT_EQ(box->right, 80);
  EXPECT_EQ(alphaAt(canvas, 22, 50), 255);
  EXPECT_EQ(alphaAt(canvas, 23, 50), 0);
  EXPECT_EQ(alphaAt(canvas, 20, 20), 255);  // mitred corner
}

TEST(DrawingShapes, ClipKeepsTheAccentStripInsideTheCardCorners) {
  Canvas canvas(200, 100);
  {
    GraphicsContext context(canvas);
    const RoundedRect card{Rect{0, 0, 200, 100}, 24};
    context.save();
    context.clip(card);
    context.fill(Rect{0, 92, 200, 8}, kRed);  // strip along the top edge
    context.restore();
    context.fill(Rect{0, 0, 10, 10}, kWhite);  // the clip is gone after restore
  }
  EXPECT_EQ(alphaAt(canvas, 0, 0), 0);      // the card's rounded corner cuts the strip
  EXPECT_EQ(alphaAt(canvas, 100, 0), 255);
  EXPECT_EQ(alphaAt(canvas, 100, 7), 255);
  EXPECT_EQ(alphaAt(canvas, 100, 8), 0);
  EXPECT_EQ(alphaAt(canvas, 0, 99), 255);   // the unclipped square in the bottom-left corner
}

// --- Paints --------------------------------------------------------------------------------

TEST(DrawingPaints, LinearGradientEndsAndMiddleInEncodedValues) {
  Canvas canvas(256, 4);
  {
    GraphicsContext context(canvas);
    LinearGradient g{Point{64, 0}, Point{192, 0}, {{0, Color{1, 0, 0, 1}}, {1, Color{0, 0, 1, 1}}}};
    context.fillAll(g);
  }
  const Pixel left = canvas.pixel(10, 1);     // before the start: padded with the first colour
  const Pixel right = canvas.pixel(250, 1);   // after the end: the last colour
  const Pixel middle = canvas.pixel(128, 1);
  EXPECT_EQ(left, (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(right, (Pixel{255, 0, 0, 255}));
  // Interpolated in sRGB-encoded values: halfway is 128, not linear light's 188.
  EXPECT_NEAR(middle.red, 128, 2);
  EXPECT_NEAR(middle.blue, 128, 2);
}

TEST(DrawingPaints, RadialVignetteIsClearInsideAndDarkestAtTheCorners) {
  const int w = 108, h = 192;
  const double R = std::sqrt(w * w + h * h) / 2;
  Canvas canvas(w, h);
  {
    GraphicsContext context(canvas);
    RadialGradient g{Point{w / 2.0, h / 2.0}, 0.65 * R, Point{w / 2.0, h / 2.0}, R,
                     {{0, Color::black(0)}, {1, Color::black(0.25)}}};
    context.fillAll(g);
  }
  EXPECT_EQ(alphaAt(canvas, w / 2, h / 2), 0);
  EXPECT_NEAR(alphaAt(canvas, 0, 0), 64, 3);   // the corners lie at R: 0.25 × 255
  EXPECT_EQ(alphaAt(canvas, 0, h / 2), 0);      // the side midpoint (54 from the centre) is inside 0.65 R
  EXPECT_GT(alphaAt(canvas, w / 2, 0), 0);      // the top midpoint (96) lies between the circles
  EXPECT_LT(alphaAt(canvas, w / 2, 0), alphaAt(canvas, 0, 0));
}

TEST(DrawingPaints, AlphaAppliesToEachOperationOnItsOwn) {
  Canvas canvas(40, 20);
  {
    GraphicsContext context(canvas);
    context.setAlpha(0.5);
    context.fill(Rect{0, 0, 30, 20}, kWhite);
    context.fill(Rect{10, 0, 30, 20}, kWhite);  // overlaps the first on x 10…30
  }
  EXPECT_NEAR(alphaAt(canvas, 5, 10), 128, 1);
  EXPECT_NEAR(alphaAt(canvas, 20, 10), 191, 1);  // 0.5 over 0.5
  EXPECT_NEAR(alphaAt(canvas, 35, 10), 128, 1);
}

TEST(DrawingPaints, ScaleAboutACentreShrinksTowardsIt) {
  Canvas canvas(200, 200);
  {
    GraphicsContext context(canvas);
    context.save();
    context.scale(0.8, Point{100, 100});
    context.fill(Rect{50, 50, 100, 100}, kWhite);
    context.restore();
  }
  const auto box = inkBounds(canvas);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->left, 60);
  EXPECT_EQ(box->right, 140);
  EXPECT_EQ(box->top, 60);
  EXPECT_EQ(box->bottom, 140);
}

// --- Shadows -------------------------------------------------------------------------------

TEST(DrawingShadows, BlurredShadowFallsOffBelowTheBox) {
  Canvas canvas(300, 300);
  {
    GraphicsContext context(canvas);
    context.setShadow(Shadow{0, -8, 32, Color::black(0.25)});
    context.fill(Rect{50, 120, 200, 100}, kWhite);  // rows 80…179
  }
  // Inside the box: the box itself.
  EXPECT_EQ(canvas.pixel(150, 150), (Pixel{255, 255, 255, 255}));
  // Below the box the shadow shows, softer with distance, and vanishes within its reach.
  std::vector<int> below;
  for (int row = 180; row < 240; row += 4) below.push_back(alphaAt(canvas, 150, row));
  EXPECT_GT(below.front(), 10);
  EXPECT_LT(below.front(), 64);  // never darker than the colour's own 0.25
  for (std::size_t i = 1; i < below.size(); ++i) EXPECT_LE(below[i], below[i - 1]) << "row " << 180 + 4 * i;
  EXPECT_GT(below[3], 0);  // 12 px below: still blurred, not a hard edge
  EXPECT_EQ(alphaAt(canvas, 150, 299), 0);
  // The offset moves it down: less shadow above the box than below it.
  EXPECT_LT(alphaAt(canvas, 150, 76), alphaAt(canvas, 150, 183));
  // Shadow pixels are black: premultiplied colour 0.
  EXPECT_EQ(canvas.pixel(150, 190).red, 0);
}

TEST(DrawingShadows, ZeroBlurGivesAHardOffsetShadow) {
  Canvas canvas(100, 100);
  {
    GraphicsContext context(canvas);
    context.setShadow(Shadow{5, -5, 0, Color::black(1)});
    context.fill(Rect{20, 40, 40, 40}, kWhite);  // rows 20…59, columns 20…59
  }
  EXPECT_EQ(canvas.pixel(62, 62), (Pixel{0, 0, 0, 255}));  // shadow covers columns 25…64, rows 25…64
  EXPECT_EQ(alphaAt(canvas, 65, 62), 0);
  EXPECT_EQ(alphaAt(canvas, 62, 65), 0);
  EXPECT_EQ(canvas.pixel(40, 40), (Pixel{255, 255, 255, 255}));
}

TEST(DrawingShadows, ShadowFollowsTheContextAlphaAndStateRestore) {
  Canvas withAlpha(100, 100);
  Canvas restored(100, 100);
  {
    GraphicsContext context(withAlpha);
    context.setAlpha(0.5);
    context.setShadow(Shadow{0, -20, 0, Color::black(1)});
    context.fill(Rect{30, 50, 40, 20}, kWhite);  // rows 30…49; shadow rows 50…69
  }
  EXPECT_NEAR(alphaAt(withAlpha, 50, 60), 128, 1);
  {
    GraphicsContext context(restored);
    context.save();
    context.setShadow(Shadow{0, -20, 0, Color::black(1)});
    context.restore();
    context.fill(Rect{30, 50, 40, 20}, kWhite);
  }
  EXPECT_EQ(alphaAt(restored, 50, 60), 0);
}
