// The two button styles driven through the window: pointer, press, Reduce Motion.

#include <gtest/gtest.h>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/DesignTokens.h"
#include "app/DesignSystem/tests/views/SceneFiles.h"
#include "app/DesignSystem/tests/views/TestModels.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// Loads the button scene into a fresh window for each test, moves a simulated pointer over it, and
// compares scale, shadow radius and window pixels with fixed targets. `actions` goes into the
// scene as a property and shows which button fired and how often. Values that animate are awaited
// through `settle` or `waitFor`, so a stage is at rest before the next input is sent.
class ButtonViews : public ::testing::Test {
 protected:
  void SetUp() override {
    DesignTokens::instance()->setReduceMotion(false);
    ASSERT_NE(view.loadFile(scene("Buttons.qml"), {{"actions", QVariant::fromValue(static_cast<QObject*>(&actions))}}),
              nullptr);
    accent = view.item("accent");
    secondary = view.item("secondary");
    ASSERT_TRUE(accent && secondary);
  }
  // The tokens object is shared between tests, and this runs even when an assertion ends a test
  // early, so a Reduce Motion setting cannot leak into the next one.
  void TearDown() override { DesignTokens::instance()->setReduceMotion(false); }

  double scaleOf(QQuickItem* button) const { return button->scale(); }
  double shadowRadius() const { return view.item(accent, "buttonSurface")->property("shadowRadius").toDouble(); }
  // Waits until the scale, and the accent button's shadow radius, are within 1e-6 of the targets.
  // A negative radius skips the shadow, as the secondary button's checks do with -1;
  // `shadowRadius` reads the accent button whichever button is passed.
  bool settle(QQuickItem* button, double scale, double radius) {
    return view.waitFor([&] {
      return std::abs(button->scale() - scale) < 1e-6 && (radius < 0 || std::abs(shadowRadius() - radius) < 1e-6);
    });
  }
  // Glow a few pixels below the accent button's bottom edge, away from its label.
  int glowBelow(double distance) {
    const QColor c = view.pixelAt(accent, QPointF(accent->width() / 2, accent->height() + distance));
    return c.green() - DSColor::bg1.green;
  }

  // Declared before `view`, so it is destroyed after the window whose scene holds a pointer to it.
  ActionModel actions;
  ViewHarness view{{480, 160}};
  QQuickItem* accent = nullptr;
  QQuickItem* secondary = nullptr;
};

TEST_F(ButtonViews, AccentLiftsUnderThePointerAndSinksWhenPressedEvenWhileHovered) {
  ASSERT_TRUE(settle(accent, 1.0, 10));
  const int restingGlow = glowBelow(7);
  EXPECT_GT(restingGlow, 2) << "the resting glow is visible";

  view.hover(accent);
  ASSERT_TRUE(settle(accent, 1.005, 13)) << accent->scale() << " " << shadowRadius();
  EXPECT_GT(glowBelow(10), 0);
  view.saveScreenshot("hovered");

  view.press(accent);
  // The press spring takes time: not at 0.97 at once, there within its settle time.
  EXPECT_GT(accent->scale(), 0.975);
  ASSERT_TRUE(settle(accent, 0.97, 4)) << accent->scale() << " " << shadowRadius();
  EXPECT_LT(glowBelow(7), restingGlow) << "a pressed button's glow shrinks";
  view.saveScreenshot("pressed");

  view.release(accent);
  ASSERT_TRUE(settle(accent, 1.005, 13)) << "released under the pointer, it lifts again";
  // One full press and release makes one activation; an extra one on the press itself would give
  // 2.
  EXPECT_EQ(actions.count, 1);
  EXPECT_EQ(actions.last, "accent");

  view.hoverAway();
  EXPECT_TRUE(settle(accent, 1.0, 10));
}

TEST_F(ButtonViews, WithReduceMotionTheAccentButtonNeverLiftsButStillSinks) {
  DesignTokens::instance()->setReduceMotion(true);
  view.hover(accent);
  // A fixed wait, because `settle` on the resting values would succeed at once, before an unwanted
  // lift had time to begin.
  view.wait(DesignTokens::instance()->hoverDuration() + 150);
  EXPECT_EQ(accent->scale(), 1.0);
  EXPECT_EQ(shadowRadius(), 10);
  view.press(accent);
  EXPECT_TRUE(settle(accent, 0.97, 4));
  view.release(accent);
  EXPECT_TRUE(settle(accent, 1.0, 10));
}

TEST_F(ButtonViews, SecondaryFillBrightensUnderThePointerAndItsBorderStays) {
  // Probe the fill beside the label and the 1-pt border in the middle of the top edge.
  const QPointF fillPoint(4, secondary->height() / 2);
  const QPointF borderPoint(secondary->width() / 2, 0.5);
  const QColor restingBorder = over(DSColor::white10.toQColor(), DSColor::bg3.toQColor());
  EXPECT_TRUE(colorNear(view.pixelAt(secondary, fillPoint), DSColor::bg3.toQColor(), 2));
  EXPECT_TRUE(colorNear(view.pixelAt(secondary, borderPoint), restingBorder, 3))
      << describe(view.pixelAt(secondary, borderPoint));

  view.hover(secondary);
  ASSERT_TRUE(view.waitFor([&] { return colorNear(view.pixelAt(secondary, fillPoint), DSColor::bg4.toQColor(), 2); }))
      << describe(view.pixelAt(secondary, fillPoint));
  // The border is translucent white, so its pixel follows the fill beneath it: the same white10,
  // now over bg4 instead of bg3.
  EXPECT_TRUE(colorNear(view.pixelAt(secondary, borderPoint), over(DSColor::white10.toQColor(), DSColor::bg4.toQColor()), 3));
  EXPECT_EQ(secondary->scale(), 1.0);

  view.press(secondary);
  EXPECT_TRUE(settle(secondary, 0.97, -1));
  view.release(secondary);
  EXPECT_EQ(actions.last, "secondary");

  view.hoverAway();
  EXPECT_TRUE(view.waitFor([&] { return colorNear(view.pixelAt(secondary, fillPoint), DSColor::bg3.toQColor(), 2); }));
  EXPECT_TRUE(settle(secondary, 1.0, -1));
}

}  // namespace
}  // namespace kelvara::testing
