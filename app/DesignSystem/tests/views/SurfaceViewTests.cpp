// Elevated cards and inset wells as drawn.

#include <gtest/gtest.h>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/tests/views/SceneFiles.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

class SurfaceViews : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(view.loadFile(scene("Surfaces.qml")), nullptr); }
  ViewHarness view{{420, 380}};
};

TEST_F(SurfaceViews, CardGradientRunsFromBg2AtTheTopToBg1AtTheBottom) {
  for (const char* name : {"card", "shadowCard"}) {
    SCOPED_TRACE(name);
    QQuickItem* card = view.item(name);
    const QColor top = view.pixelAt(card, {80, 1.5});
    const QColor bottom = view.pixelAt(card, {80, card->height() - 1.5});
    EXPECT_TRUE(colorNear(top, DSColor::bg2.toQColor(), 2)) << describe(top);
    EXPECT_TRUE(colorNear(bottom, DSColor::bg1.toQColor(), 2)) << describe(bottom);
    // The top-lit edge: white 10 % over bg2 on the top row.
    EXPECT_TRUE(colorNear(view.pixelAt(card, {80, 0.5}), over(ColorToken::white(0.10).toQColor(), DSColor::bg2.toQColor()), 3));
  }
}

TEST_F(SurfaceViews, OnlyTheCardWithAShadowTokenCastsOne) {
  QQuickItem* plain = view.item("card");
  QQuickItem* shadowed = view.item("shadowCard");
  // 4 pt below the bottom edge (medium: black 35 %, radius 10, 4 down).
  EXPECT_EQ(view.pixelAt(plain, {80, plain->height() + 4}), DSColor::bg1.toQColor());
  // There the blurred edge of the shadow covers about half: bg1 darkened by about 17 %.
  const QColor under = view.pixelAt(shadowed, {80, shadowed->height() + 4});
  EXPECT_TRUE(colorNear(under, over(ColorToken::black(0.35 / 2).toQColor(), DSColor::bg1.toQColor()), 2)) << describe(under);
  const QColor closer = view.pixelAt(shadowed, {80, shadowed->height() + 1});
  EXPECT_LT(closer.blue(), under.blue());
  EXPECT_EQ(view.pixelAt(shadowed, {80, shadowed->height() + 30}), DSColor::bg1.toQColor());
}

TEST_F(SurfaceViews, WellClipsItsContentWithSixPointsLessRadius) {
  // Large well (radius 20): content clipped with 14, so the content's corner pixel is covered by
  // the well's fill; small well (radius 6): clipped with 2, its corner pixel is nearly all content.
  QQuickItem* large = view.item("wellLarge");
  QQuickItem* small = view.item("wellSmall");
  EXPECT_EQ(large->width(), 140 + 12);
  EXPECT_EQ(large->height(), 80 + 12);
  const QColor largeCorner = view.pixelAt(large, {6.5, 6.5});
  EXPECT_TRUE(colorNear(largeCorner, DSColor::bg0.toQColor(), 2)) << describe(largeCorner);
  const QColor largeInside = view.pixelAt(large, {6 + 8, 6 + 8});
  EXPECT_TRUE(colorNear(largeInside, Qt::white, 2)) << describe(largeInside);
  const QColor smallCorner = view.pixelAt(small, {7.5, 7.5});
  EXPECT_TRUE(colorNear(smallCorner, Qt::white, 2)) << describe(smallCorner);
  const QColor smallVeryCorner = view.pixelAt(small, {6.5, 6.5});
  EXPECT_LT(smallVeryCorner.red(), 250);
  // The 6-pt ring around the content is the bg0 fill; the recessed edge is dark at the top.
  EXPECT_TRUE(colorNear(view.pixelAt(large, {76, 3}), DSColor::bg0.toQColor(), 2));
  const QColor topEdge = view.pixelAt(large, {76, 0.5});
  const QColor bottomEdge = view.pixelAt(large, {76, large->height() - 0.5});
  EXPECT_LE(topEdge.red(), DSColor::bg0.red);
  EXPECT_GT(bottomEdge.red(), DSColor::bg0.red + 10);
  view.saveCloseUp(large, "large-well", 4, 4);
}

}  // namespace
}  // namespace kelvara::testing
