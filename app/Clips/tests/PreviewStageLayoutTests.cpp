// The preview stage's fit: the 9:16 box inside the sheet's 28-pt margins, with its minimum.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "app/Clips/PreviewStageLayout.h"

namespace kelvara {
namespace {

struct StageCase {
  const char* name;
  QSizeF sheet;
  QSizeF stage;
};

TEST(PreviewStageLayout, FitsNineBySixteenInsideTheMargins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const StageCase cases[] = {
      // The sheet's minimum: 324 × 584 inside the margins, bound by the width.
      {"minimum sheet", {380, 640}, {324, 576}},
      // A wide window: bound by the height (744 → 418.5 wide).
      {"wide sheet", {1200, 800}, {418.5, 744}},
      // A tall, narrow one: bound by the width.
      {"tall sheet", {500, 1400}, {444, 444 / 0.5625}},
      // Exactly 9:16 inside the margins.
      {"exact shape", {56 + 450, 56 + 800}, {450, 800}},
      // Below the minimum the stage keeps 9:16 and stays at least 320 × 480.
      {"too small", {300, 300}, {320, 320 / 0.5625}},
      {"empty", {0, 0}, {320, 320 / 0.5625}},
      {"negative", {-50, -10}, {320, 320 / 0.5625}},
      {"not a number", {nan, 900}, {320, 320 / 0.5625}},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QSizeF stage = PreviewStageLayout::stageSize(c.sheet);
    EXPECT_NEAR(stage.width(), c.stage.width(), 1e-9);
    EXPECT_NEAR(stage.height(), c.stage.height(), 1e-9);
    EXPECT_NEAR(stage.width() / stage.height(), 0.5625, 1e-12);
    EXPECT_GE(stage.width(), 320);
    EXPECT_GE(stage.height(), 480);
  }
}

TEST(PreviewStageLayout, FollowsTheSheetAndNotifiesOnlyOnChange) {
  PreviewStageLayout layout;
  QSignalSpy changes(&layout, &PreviewStageLayout::layoutChanged);
  layout.setSheetWidth(380);
  layout.setSheetHeight(640);
  EXPECT_EQ(layout.stageWidth(), 324);
  EXPECT_EQ(layout.stageHeight(), 576);
  EXPECT_EQ(changes.count(), 2);
  layout.setSheetHeight(640);
  EXPECT_EQ(changes.count(), 2);
  layout.setSheetWidth(1200);
  layout.setSheetHeight(800);
  EXPECT_DOUBLE_EQ(layout.stageWidth(), 418.5);
  EXPECT_DOUBLE_EQ(layout.stageHeight(), 744);
}

}  // namespace
}  // namespace kelvara
