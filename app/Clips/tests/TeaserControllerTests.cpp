// The hook teaser's rules over a player that records what it is asked: when it opens, plays,
// pauses and reports the end, how a click and the view going away end it, and how a file that
// cannot be played, or stands still, ends with a message instead of playing on for ever.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/Clips/TeaserController.h"

namespace kelvara {
namespace {

struct Recorder {
  std::vector<std::string> calls;
  std::vector<QUrl> opened;
  double position = 0;
};

class RecordingPort final : public TeaserPlayerPort {
 public:
  explicit RecordingPort(std::shared_ptr<Recorder> r) : r_(std::move(r)) {}
  void open(const QUrl& file) override {
    r_->calls.push_back("open");
    r_->opened.push_back(file);
  }
  void seekToStart() override {
    r_->calls.push_back("seek");
    r_->position = 0;
  }
  void play() override { r_->calls.push_back("play"); }
  void pause() override { r_->calls.push_back("pause"); }
  double position() const override { return r_->position; }

 private:
  std::shared_ptr<Recorder> r_;
};

const QUrl clipFile = QUrl::fromLocalFile("/clips/render_A.mp4");

struct Teaser {
  std::shared_ptr<Recorder> player = std::make_shared<Recorder>();
  TeaserController controller;
  QSignalSpy ended{&controller, &TeaserController::ended};

  Teaser() { controller.setPort(std::make_unique<RecordingPort>(player)); }
  /// Started and playing from 0.
  void play(double duration) {
    controller.start(clipFile, duration);
    controller.mediaLoaded();
    player->calls.clear();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) controller.tick();
  }
  int pauses() const { return static_cast<int>(std::count(player->calls.begin(), player->calls.end(), "pause")); }
};

TEST(TeaserController, ALengthOfZeroOrLessEndsAtOnceWithoutOpeningTheFile) {
  for (const double d : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(d);
    Teaser t;
    t.controller.start(clipFile, d);
    EXPECT_EQ(t.ended.count(), 1);
    EXPECT_TRUE(t.player->calls.empty());
    EXPECT_EQ(t.controller.phase(), TeaserController::Phase::ended);
    EXPECT_FALSE(t.controller.running());
    t.ticks(3);
    t.controller.click();
    EXPECT_EQ(t.ended.count(), 1);
  }
}

TEST(TeaserController, PlaysFromTheStartOnceLoadedAndEndsAtTheFirstTickNearTheLength) {
  Teaser t;
  t.controller.start(clipFile, 3.0);
  EXPECT_EQ(t.player->opened, std::vector<QUrl>{clipFile});
  EXPECT_EQ(t.player->calls, std::vector<std::string>{"open"});  // nothing plays before the file is loaded
  t.controller.mediaLoaded();
  EXPECT_EQ(t.player->calls, (std::vector<std::string>{"open", "seek", "play"}));
  t.controller.mediaLoaded();  // a later buffering report starts nothing again
  EXPECT_EQ(t.player->calls.size(), 3u);

  struct Step {
    double position;
    bool ends;
  };
  for (const Step s : {Step{0.4, false}, Step{2.5, false}, Step{2.949, false}, Step{2.95, true}}) {
    SCOPED_TRACE(s.position);
    t.player->position = s.position;
    t.controller.tick();
    EXPECT_EQ(t.ended.count(), s.ends ? 1 : 0);
  }
  EXPECT_EQ(t.pauses(), 1);
  EXPECT_EQ(t.controller.phase(), TeaserController::Phase::ended);
  // Once: neither more ticks, nor a click, nor the player's own end report again.
  t.player->position = 3.2;
  t.ticks(5);
  t.controller.click();
  t.controller.mediaFinished();
  t.controller.mediaFailed();
  EXPECT_EQ(t.ended.count(), 1);
  EXPECT_EQ(t.controller.message(), QString());
}

TEST(TeaserController, PlaybackHaltsAtTheLengthAndTheNextTickReportsIt) {
  Teaser t;
  t.play(3.0);
  t.controller.positionChanged(2.99);
  EXPECT_EQ(t.pauses(), 0);
  t.controller.positionChanged(3.01);
  EXPECT_EQ(t.pauses(), 1);
  EXPECT_EQ(t.ended.count(), 0);  // the halt is no end report
  t.player->position = 3.01;
  t.controller.tick();
  EXPECT_EQ(t.ended.count(), 1);
}

TEST(TeaserController, AClickEndsAtOnceAndTheViewGoingAwayOnlyPauses) {
  {
    Teaser t;
    t.play(3.0);
    t.player->position = 1.0;
    t.controller.click();
    EXPECT_EQ(t.pauses(), 1);
    EXPECT_EQ(t.ended.count(), 1);
  }
  {
    // Clicked while the file still loads.
    Teaser t;
    t.controller.start(clipFile, 3.0);
    t.controller.click();
    EXPECT_EQ(t.ended.count(), 1);
    t.controller.mediaLoaded();
    EXPECT_EQ(std::count(t.player->calls.begin(), t.player->calls.end(), "play"), 0);
  }
  {
    Teaser t;
    t.play(3.0);
    t.player->position = 1.0;
    t.controller.stop();
    EXPECT_EQ(t.pauses(), 1);
    // Whatever comes after the view went reports nothing and plays nothing.
    t.player->position = 3.0;
    t.ticks(40);
    t.controller.click();
    t.controller.mediaFailed();
    t.controller.mediaFinished();
    t.controller.start(QUrl::fromLocalFile("/clips/render_B.mp4"), 3.0);
    EXPECT_EQ(t.ended.count(), 0);
    EXPECT_EQ(t.controller.phase(), TeaserController::Phase::stopped);
    EXPECT_EQ(std::count(t.player->calls.begin(), t.player->calls.end(), "play"), 0);
  }
}

// The mended fault: an unplayable file used to leave the teaser "playing" until a click.
TEST(TeaserController, AFileThatCannotBePlayedEndsWithAMessage) {
  enum class Way { errorWhileLoading, errorWhilePlaying, neverLoads, positionStandsStill };
  const struct {
    const char* name;
    Way way;
  } cases[] = {{"an error while loading", Way::errorWhileLoading},
               {"an error while playing", Way::errorWhilePlaying},
               {"the file never loads", Way::neverLoads},
               {"the position never moves", Way::positionStandsStill}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Teaser t;
    t.controller.setStallSeconds(2.0);     // 10 ticks
    t.controller.setMessageSeconds(1.0);   // 5 ticks
    QSignalSpy phases(&t.controller, &TeaserController::phaseChanged);
    t.controller.start(clipFile, 3.0);
    if (c.way != Way::errorWhileLoading && c.way != Way::neverLoads) t.controller.mediaLoaded();
    if (c.way == Way::errorWhileLoading || c.way == Way::errorWhilePlaying) {
      t.controller.mediaFailed();
    } else {
      t.ticks(9);
      EXPECT_EQ(t.controller.message(), QString()) << "failed before the stall limit";
      t.controller.tick();
    }
    EXPECT_EQ(t.controller.phase(), TeaserController::Phase::failed);
    EXPECT_EQ(t.controller.message(), TeaserController::unplayableMessage());
    EXPECT_TRUE(t.controller.running());  // the message shows for a while
    EXPECT_GE(t.pauses(), 1);
    EXPECT_EQ(t.ended.count(), 0);
    t.ticks(4);
    EXPECT_EQ(t.ended.count(), 0);
    t.controller.tick();
    EXPECT_EQ(t.ended.count(), 1);
    EXPECT_FALSE(t.controller.running());
    t.ticks(20);
    EXPECT_EQ(t.ended.count(), 1);
  }
  // A click does not wait for the message's time.
  Teaser t;
  t.controller.start(clipFile, 3.0);
  t.controller.mediaFailed();
  t.controller.click();
  EXPECT_EQ(t.ended.count(), 1);
}

TEST(TeaserController, APositionThatMovesIsNoStallAndAFileOverTooSoonEnds) {
  Teaser t;
  t.controller.setStallSeconds(1.0);  // 5 ticks
  t.play(30.0);
  // Slow but moving: one step every fourth tick never reaches five still ticks.
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 0) t.player->position += 0.1;
    t.controller.tick();
  }
  EXPECT_EQ(t.controller.phase(), TeaserController::Phase::playing);
  EXPECT_EQ(t.ended.count(), 0);
  // A file shorter than the teaser: its end is the teaser's.
  t.controller.mediaFinished();
  EXPECT_EQ(t.ended.count(), 1);
  EXPECT_EQ(t.controller.message(), QString());
}

TEST(TeaserController, TheSameFileStartsOnceAndAnotherStartsOver) {
  Teaser t;
  QSignalSpy pictures(&t.controller, &TeaserController::pictureShownChanged);
  t.play(3.0);
  t.controller.firstPicture();
  EXPECT_TRUE(t.controller.pictureShown());
  t.controller.start(clipFile, 3.0);
  EXPECT_TRUE(t.player->calls.empty());
  const QUrl other = QUrl::fromLocalFile("/clips/render_B.mp4");
  t.player->position = 1.5;
  t.controller.start(other, 2.0);
  EXPECT_EQ(t.player->calls, (std::vector<std::string>{"pause", "open"}));
  EXPECT_FALSE(t.controller.pictureShown());  // the placeholder again until the new file's picture
  EXPECT_EQ(pictures.count(), 2);
  t.controller.mediaLoaded();
  t.player->position = 1.95;
  t.controller.tick();
  EXPECT_EQ(t.ended.count(), 1);
}

}  // namespace
}  // namespace kelvara
