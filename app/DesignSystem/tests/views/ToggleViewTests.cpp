// DSToggle bound to a C++ Boolean: clicks write the owner's value, the owner's changes move it.

#include <gtest/gtest.h>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/tests/views/SceneFiles.h"
#include "app/DesignSystem/tests/views/TestModels.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

class ToggleViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(view.loadFile(scene("Toggle.qml"), {{"model", QVariant::fromValue(static_cast<QObject*>(&model))}}), nullptr);
    toggle = view.item("toggle");
    ASSERT_TRUE(toggle);
    knob = view.item(toggle, "toggleKnob");
    track = view.item(toggle, "toggleTrack");
  }
  bool knobAt(double x) {
    return view.waitFor([&] { return std::abs(knob->x() - x) < 1e-6; });
  }

  SwitchModel model;
  ViewHarness view{{200, 100}};
  QQuickItem* toggle = nullptr;
  QQuickItem* knob = nullptr;
  QQuickItem* track = nullptr;
};

TEST_F(ToggleViews, ClickingTwiceReturnsTheOwnersValueToWhereItStarted) {
  EXPECT_EQ(knob->x(), 2);
  EXPECT_EQ(toggle->width(), 32);
  EXPECT_EQ(toggle->height(), 18);
  // Off: the knob on the left, the bg4 track showing on the right.
  EXPECT_TRUE(colorNear(view.pixelAt(track, {26, 9}), DSColor::bg4.toQColor(), 2));
  EXPECT_TRUE(colorNear(view.pixelAt(track, {2 + 7, 9}), Qt::white, 2));

  view.click(toggle);
  EXPECT_TRUE(model.enabled());
  ASSERT_TRUE(knobAt(16));
  EXPECT_EQ(knob->y(), 2);
  EXPECT_TRUE(view.waitFor([&] { return colorNear(view.pixelAt(track, {5, 9}), DSColor::accent.toQColor(), 2); }));
  // The knob is white, 14 across, 2 from the trailing end.
  EXPECT_TRUE(colorNear(view.pixelAt(track, {16 + 7, 9}), Qt::white, 2));
  view.saveScreenshot("on");

  view.click(toggle);
  EXPECT_FALSE(model.enabled());
  ASSERT_TRUE(knobAt(2));
  EXPECT_EQ(model.writes, 2);
}

TEST_F(ToggleViews, OwnersChangeMovesTheKnobWithTheToggleAnimation) {
  const int glowOff = view.pixelAt(track, {16, 18 + 3}).green();
  model.setEnabled(true);
  // Animated over 0.12 s: on its way at first, at 16 well within a second.
  view.wait(20);
  EXPECT_LT(knob->x(), 16);
  EXPECT_GT(knob->x(), 2 - 1e-9);
  ASSERT_TRUE(knobAt(16));
  // On, the track glows: teal light shows just below it.
  EXPECT_TRUE(view.waitFor([&] { return view.pixelAt(track, {16, 18 + 3}).green() > glowOff + 3; }))
      << describe(view.pixelAt(track, {16, 18 + 3}));
  model.setEnabled(false);
  ASSERT_TRUE(knobAt(2));
  EXPECT_EQ(model.writes, 2);
}

TEST_F(ToggleViews, SpaceTogglesWhenFocused) {
  toggle->forceActiveFocus();
  view.key(Qt::Key_Space);
  EXPECT_TRUE(model.enabled());
}

}  // namespace
}  // namespace kelvara::testing
