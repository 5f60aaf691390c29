// The player view's controls: which controls each style draws, when they show, and the clock.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/Clips/PlayerControlsLayout.h"

namespace kelvara {
namespace {

// Exercises PlayerControlsLayout without a scene: the tests push raw state through its setters and
// read back the flags, texts and signals it derives. The table tests that set state build a fresh
// layout for each row, so no row inherits another's hover or playing state, and SCOPED_TRACE names
// the row that failed. The clock's formatting is checked through a static function first, then
// once through a live layout.
struct StyleCase {
  int raw;
  bool hasControls, docked, floating, minimal;
};

TEST(PlayerControlsLayout, EachStyleDrawsItsOwnControls) {
  const StyleCase cases[] = {
      {0, false, false, false, false},  // none: the picture alone
      {1, true, true, false, false},    // inline
      {2, true, false, true, false},    // floating
      {3, true, false, false, true},    // minimal
      {4, false, false, false, false},  // not a style: as none
      {-1, false, false, false, false},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.raw);
    PlayerControlsLayout layout;
    layout.setControlsStyle(c.raw);
    // With the pointer over the view, only a style without controls can hide them, so
    // controlsShown must equal hasControls for each row.
    layout.setHovered(true);
    EXPECT_EQ(layout.hasControls(), c.hasControls);
    EXPECT_EQ(layout.docked(), c.docked);
    EXPECT_EQ(layout.floating(), c.floating);
    EXPECT_EQ(layout.minimal(), c.minimal);
    EXPECT_EQ(layout.controlsShown(), c.hasControls);
  }
}

TEST(PlayerControlsLayout, ControlsGetOutOfTheWayOnlyWhilePlayingUnhovered) {
  struct Case {
    bool hovered, playing, shown;
  };
  // Of the four combinations only playing without hover hides the controls; a paused player keeps
  // them up wherever the pointer is.
  for (const Case c : {Case{false, false, true}, Case{true, false, true}, Case{true, true, true},
                       Case{false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "hovered " << c.hovered << ", playing " << c.playing);
    PlayerControlsLayout layout;
    layout.setControlsStyle(2);
    layout.setHovered(c.hovered);
    layout.setPlaying(c.playing);
    EXPECT_EQ(layout.controlsShown(), c.shown);
  }
  // A layout whose style was never set shows nothing even while paused, the state that would show
  // a floating style's controls.
  PlayerControlsLayout none;
  EXPECT_FALSE(none.controlsShown());
}

TEST(PlayerControlsLayout, PlayPauseFollowsThePlayer) {
  PlayerControlsLayout layout;
  QSignalSpy changes(&layout, &PlayerControlsLayout::layoutChanged);
  EXPECT_EQ(layout.playPauseSymbol(), "play.fill");
  EXPECT_EQ(layout.playPauseLabel(), "Play");
  layout.setPlaying(true);
  EXPECT_EQ(layout.playPauseSymbol(), "pause.fill");
  EXPECT_EQ(layout.playPauseLabel(), "Pause");
  // Writing the value it already has must not emit again, so the spy still holds the single change
  // from the first call.
  layout.setPlaying(true);
  EXPECT_EQ(changes.count(), 1);
}

TEST(PlayerControlsLayout, ClockRoundsToWholeSeconds) {
  struct Case {
    qint64 position, duration;
    const char* text;
  };
  // Times are in milliseconds: 59500 is 59.5 s, which rounds to 60 and carries into 1:00. Minutes
  // are not folded into hours, so 3600000 reads 60:00, and a negative duration counts as unknown.
  const Case cases[] = {
      {0, 0, "0:00"},                // duration not known yet: the position alone
      {0, 4000, "0:00 / 0:04"},
      {1499, 4000, "0:01 / 0:04"},
      {1500, 4000, "0:02 / 0:04"},   // halves away from zero
      {59500, 125000, "1:00 / 2:05"},
      {3'599'400, 3'600'000, "59:59 / 60:00"},
      {9000, 4000, "0:04 / 0:04"},   // never past the end
      {-300, 4000, "0:00 / 0:04"},
      {2000, -1, "0:02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PlayerControlsLayout::playbackTimeText(c.position, c.duration).toStdString(), c.text);
  }
  PlayerControlsLayout layout;
  QSignalSpy times(&layout, &PlayerControlsLayout::timeChanged);
  layout.setDuration(4000);
  // Each setter emits timeChanged once, which makes two signals for the pair.
  layout.setPosition(1500);
  EXPECT_EQ(layout.timeText(), "0:02 / 0:04");
  EXPECT_EQ(times.count(), 2);
}

}  // namespace
}  // namespace kelvara
