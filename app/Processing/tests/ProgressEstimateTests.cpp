/*
 * Drives a ProgressEstimate with made-up clock times and checks the bar, the remaining-time text
 * and the elapsed time that come out. Calibration comes first wherever an instance is used,
 * because it gives the passes their segments of the 0 to 1 bar; pass events and ticks then move
 * progress inside those segments. A tick credits the time since the tick before it, so the tests
 * send a first tick as a baseline and build later times on the one tickFor returns. No test sleeps
 * or reads the real clock, which keeps the numbers repeatable.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "app/Processing/ProgressEstimate.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The order is part of the expectation: segments are laid end to end in it, each pass starting
// where the one before it ends. The totals of 559 s and 590 s need all six.
constexpr std::array kAllPasses{PassType::ingest,   PassType::transcribe,   PassType::discover,
                                PassType::evaluate, PassType::cloudEnhance, PassType::render};
const VideoID kVideo = VideoID::random();

// Ticks every 0.1 s from `from` for `seconds`, as the screen's clock does; returns the last time.
Clock::time_point tickFor(ProgressEstimate& estimate, Clock::time_point from, double seconds, PassType pass,
                          std::optional<ProgressEstimate::ClipProgress> clips = std::nullopt) {
  // Rounded rather than cut: a product that lands just below a whole number would otherwise lose a
  // tick and with it 0.1 s of credit.
  const int steps = static_cast<int>(std::lround(seconds * 10));
  Clock::time_point now = from;
  // Starts at 1 because the caller has already ticked at `from`. For 39 s it sends 390 ticks, the
  // last at exactly from + 39 s, where the next call can continue.
  for (int i = 1; i <= steps; ++i) {
    now = from + std::chrono::milliseconds(100 * i);
    estimate.tick(now, true, pass, clips);
  }
  return now;
}

TEST(ProgressEstimateCalibration, SegmentsFollowTheExpectedDurationOfEachPass) {
  ProgressEstimate estimate;
  estimate.calibrateSegments(kVideo, 1800.0, kAllPasses);  // 30 minutes: 2 windows, total 590 s
  EXPECT_EQ(estimate.currentWindows(), 2.0);
  // Running sums of the expected seconds over the total: 8, 71, 96, 15, 280 and 120 s add up to
  // 590. Discover, for example, takes the 96 s from 79 to 175.
  const std::vector<std::pair<PassType, ProgressEstimate::Segment>> expected{
      {PassType::ingest, {0, 8.0 / 590}},          {PassType::transcribe, {8.0 / 590, 79.0 / 590}},
      {PassType::discover, {79.0 / 590, 175.0 / 590}}, {PassType::evaluate, {175.0 / 590, 190.0 / 590}},
      {PassType::cloudEnhance, {190.0 / 590, 470.0 / 590}}, {PassType::render, {470.0 / 590, 1.0}}};
  for (const auto& [pass, segment] : expected) {
    SCOPED_TRACE(std::string(platform::toRaw(pass)));
    ASSERT_TRUE(estimate.segments().contains(pass));
    EXPECT_NEAR(estimate.segments().at(pass).start, segment.start, 1e-12);
    EXPECT_NEAR(estimate.segments().at(pass).end, segment.end, 1e-12);
  }
  EXPECT_NEAR(estimate.segments().at(PassType::discover).start, 0.1339, 5e-5);
  EXPECT_NEAR(estimate.segments().at(PassType::cloudEnhance).end, 0.7966, 5e-5);
}

TEST(ProgressEstimateCalibration, WindowsOfAVideoLength) {
  struct Case {
    std::optional<double> duration;
    double windows;
  };
  // A window covers up to 1200 s and a started one counts whole: 1200 gives 1, 1201 gives 2, 3600
  // gives 3. Missing, zero, negative, NaN and infinite lengths fall back to 1.
  const Case cases[] = {{1200.0, 1}, {1201.0, 2}, {600.0, 1}, {std::nullopt, 1}, {0.0, 1},
                        {std::nan(""), 1}, {INFINITY, 1}, {-50.0, 1}, {3600.0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration ? std::to_string(*c.duration) : "none");
    EXPECT_EQ(ProgressEstimate::windowsFor(c.duration), c.windows);
  }
  // One window over all passes totals 559 s.
  double total = 0;
  for (const PassType pass : kAllPasses) total += ProgressEstimate::expectedPassSeconds(pass, 1);
  EXPECT_EQ(total, 559);
}

TEST(ProgressEstimateCalibration, ARestyleHoldsTheRenderPassAloneAndAnEmptyListNothing) {
  ProgressEstimate estimate;
  const std::array renderOnly{PassType::render};
  estimate.calibrateSegments(kVideo, 600.0, renderOnly);
  ASSERT_EQ(estimate.segments().size(), 1u);
  EXPECT_EQ(estimate.segments().at(PassType::render), (ProgressEstimate::Segment{0, 1}));
  // Calibrating again replaces the earlier segments, so the render segment from above must be
  // gone.
  estimate.calibrateSegments(kVideo, 600.0, std::span<const PassType>{});
  EXPECT_TRUE(estimate.segments().empty());
}

TEST(ProgressEstimateTicks, ATimeBasedPassCreepsTowardsItsCeilingAndWaitsForItsEnd) {
  ProgressEstimate estimate;
  estimate.calibrateSegments(kVideo, 600.0, kAllPasses);  // discover expects 78 s
  const auto segment = estimate.segments().at(PassType::discover);
  estimate.passStarted(PassType::discover);
  EXPECT_DOUBLE_EQ(estimate.overall(), segment.start);

  const auto t0 = Clock::time_point{} + 1000s;
  estimate.tick(t0, true, PassType::discover, std::nullopt);  // first tick credits nothing
  // 39 of the 78 expected seconds make 0.5. The tolerance is a little more than one tick, which is
  // worth 0.1 / 78 ≈ 0.0013.
  auto now = tickFor(estimate, t0, 39, PassType::discover);
  EXPECT_NEAR(estimate.passProgress(), 0.5, 0.002);
  // 39 + 35.1 = 74.1 s, and 74.1 / 78 = 0.95 is just where time alone stops counting. The 30 s
  // after that change nothing; the end of the pass closes the last 5 %.
  now = tickFor(estimate, now, 35.1, PassType::discover);  // 74.1 s in
  EXPECT_NEAR(estimate.passProgress(), 0.95, 1e-9);
  now = tickFor(estimate, now, 30, PassType::discover);
  EXPECT_DOUBLE_EQ(estimate.passProgress(), 0.95);
  EXPECT_NEAR(estimate.overall(), segment.start + (segment.end - segment.start) * 0.95, 1e-12);

  estimate.passCompleted(PassType::discover);
  EXPECT_EQ(estimate.passProgress(), 1);
  EXPECT_DOUBLE_EQ(estimate.overall(), segment.end);
  // Later ticks in the same pass never lower what the pass's end raised.
  tickFor(estimate, now, 5, PassType::discover);
  EXPECT_DOUBLE_EQ(estimate.overall(), segment.end);
  EXPECT_EQ(estimate.passProgress(), 1);
}

TEST(ProgressEstimateTicks, TheRenderPassMovesByClipsAndByTimeBeforeTheFirstClip) {
  ProgressEstimate estimate;
  estimate.calibrateSegments(kVideo, 600.0, kAllPasses);
  const auto segment = estimate.segments().at(PassType::render);
  estimate.passStarted(PassType::render);
  const auto t0 = Clock::time_point{} + 10s;
  estimate.tick(t0, true, PassType::render, std::nullopt);
  auto now = tickFor(estimate, t0, 12, PassType::render);  // time-based against 120 s
  EXPECT_NEAR(estimate.passProgress(), 0.1, 1e-6);
  // A clip count replaces the time-based value at once: 2 of 4 is 0.5, although only about 13 of
  // the 120 s have passed.
  now = tickFor(estimate, now, 1, PassType::render, ProgressEstimate::ClipProgress{2, 4});
  EXPECT_DOUBLE_EQ(estimate.passProgress(), 0.5);
  EXPECT_DOUBLE_EQ(estimate.overall(), segment.start + (segment.end - segment.start) * 0.5);
  // Counts past the total stop at the segment's end; a lower count never lowers the bar.
  tickFor(estimate, now, 1, PassType::render, ProgressEstimate::ClipProgress{9, 4});
  EXPECT_DOUBLE_EQ(estimate.passProgress(), 1.0);
  // The call before ticked up to now + 1 s and its return value was dropped, so this one starts
  // there to keep the clock running forward.
  tickFor(estimate, now + 1s, 1, PassType::render, ProgressEstimate::ClipProgress{1, 4});
  EXPECT_DOUBLE_EQ(estimate.overall(), segment.end);
}

TEST(ProgressEstimateTicks, APauseIsNeverCreditedToThePass) {
  ProgressEstimate estimate;
  estimate.calibrateSegments(kVideo, 600.0, kAllPasses);
  estimate.passStarted(PassType::evaluate);  // expects 15 s
  const auto t0 = Clock::time_point{} + 5s;
  estimate.tick(t0, true, PassType::evaluate, std::nullopt);
  auto now = tickFor(estimate, t0, 3, PassType::evaluate);
  const double before = estimate.passProgress();
  EXPECT_NEAR(before, 0.2, 1e-6);
  // Ten minutes paused: the ticks only forget the previous tick's time.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(estimate.tick(now + std::chrono::minutes(i + 1), false, PassType::evaluate, std::nullopt));
  now += 10min;
  // Same instant as the last paused tick, so it only sets a new baseline. Measured from the last
  // running tick, the step would be 600 s against 15 s expected and push the pass to its ceiling.
  estimate.tick(now, true, PassType::evaluate, std::nullopt);
  EXPECT_EQ(estimate.passProgress(), before);
  tickFor(estimate, now, 1.5, PassType::evaluate);
  EXPECT_NEAR(estimate.passProgress(), 0.3, 1e-6);
}

TEST(ProgressEstimateTicks, ASkippedPassAndAPassWithoutSegmentMoveOnlyWhatTheyOwn) {
  ProgressEstimate estimate;
  const std::array renderOnly{PassType::render};
  estimate.calibrateSegments(kVideo, 600.0, renderOnly);
  estimate.passSkipped(PassType::discover);  // no segment: nothing
  EXPECT_EQ(estimate.overall(), 0);
  EXPECT_FALSE(estimate.tick(Clock::time_point{} + 1s, true, PassType::discover, std::nullopt));
  EXPECT_FALSE(estimate.tick(Clock::time_point{} + 2s, true, std::nullopt, std::nullopt));
  // Skipping a pass that owns a segment lifts the bar to its end, here 1 because render holds the
  // whole bar.
  estimate.passSkipped(PassType::render);
  EXPECT_EQ(estimate.overall(), 1);
  estimate.finish();
  EXPECT_EQ(estimate.passProgress(), 1);
}

TEST(ProgressEstimateTimes, RemainingTimeTable) {
  // The bar is driven to p by the render pass (segment 0..1 in a restyle) at 100 s after the
  // run's first tick.
  struct Case {
    double progress;
    bool running;
    std::optional<std::string> text;
  };
  // The remaining time is (1 - p) / p × the elapsed 100 s: 0.5 gives 100 s, and 0.021 gives 4661.9
  // s, cut to 77m 41s. Progress must be above 0.02 for a text, so exactly 0.02 gives none, and
  // neither does a full bar or a run that is not running.
  const Case cases[] = {
      {0.5, true, "1m 40s"}, {0.02, true, std::nullopt},  {0.021, true, "77m 41s"},
      {0.0025, true, std::nullopt}, {0.5, false, std::nullopt}, {1.0, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    ProgressEstimate estimate;
    const std::array renderOnly{PassType::render};
    estimate.calibrateSegments(kVideo, 600.0, renderOnly);
    estimate.markRunStart();
    estimate.passStarted(PassType::render);
    const auto start = Clock::time_point{} + 50s;
    estimate.tick(start, true, PassType::render, std::nullopt);
    const auto total = std::int64_t{10000};
    // A clip count sets p in one tick: 0.021 becomes 210 of 10000. The tick before carries no
    // clips and only starts the clock.
    estimate.tick(start + 100s, true, PassType::render,
                  ProgressEstimate::ClipProgress{static_cast<std::int64_t>(std::llround(c.progress * total)), total});
    const auto text = estimate.remainingTime(start + 100s, c.running);
    EXPECT_EQ(text, c.text);
  }
}

TEST(ProgressEstimateTimes, AnEstimateOfTenHoursOrMoreIsNotShown) {
  ProgressEstimate estimate;
  const std::array renderOnly{PassType::render};
  estimate.calibrateSegments(kVideo, 600.0, renderOnly);
  estimate.markRunStart();
  const auto start = Clock::time_point{} + 1s;
  estimate.tick(start, true, PassType::render, std::nullopt);
  // 3 % after 20 minutes: (0.97 / 0.03) × 1200 s ≈ 38800 s.
  estimate.tick(start + 1200s, true, PassType::render, ProgressEstimate::ClipProgress{3, 100});
  EXPECT_EQ(estimate.remainingTime(start + 1200s, true), std::nullopt);
}

TEST(ProgressEstimateTimes, AResumedRunEstimatesFromTheProgressItMakesNotFromZero) {
  ProgressEstimate estimate;
  estimate.calibrateSegments(kVideo, 600.0, kAllPasses);
  // An earlier attempt got through Discover.
  estimate.passCompleted(PassType::discover);
  const double resumedAt = estimate.overall();
  ASSERT_GT(resumedAt, 0.25);

  estimate.markRunStart();
  estimate.resetPassTiming();
  const auto start = Clock::time_point{} + 100s;
  estimate.tick(start, true, PassType::evaluate, std::nullopt);  // lifts to Evaluate's start
  const auto now = tickFor(estimate, start, 1, PassType::evaluate);
  // One second in, the bar has moved by a fraction of a percent: no estimate yet, where counting
  // the resumed part as made in that second would have promised "0s".
  EXPECT_EQ(estimate.remainingTime(now, true), std::nullopt);

  // Once it moves, the rate is the rate since the resume.
  estimate.passCompleted(PassType::evaluate);
  estimate.passStarted(PassType::cloudEnhance);
  const auto later = now + 29s;
  estimate.tick(later, true, PassType::cloudEnhance, std::nullopt);
  // Measured from Evaluate's start, where the first tick of the resumed run put the bar, so the
  // part gained by the earlier attempt is left out.
  const double made = estimate.overall() - estimate.segments().at(PassType::evaluate).start;
  // Evaluate's 15 s share of the 559 s total, about 0.027, is enough by itself to pass the 0.02
  // needed for an estimate.
  ASSERT_GT(made, 0.02);
  const auto text = estimate.remainingTime(later, true);
  ASSERT_TRUE(text.has_value());
  // The 30 is the 1 s ticked in Evaluate plus the 29 s added for `later`.
  EXPECT_EQ(*text, formatRemaining((1 - estimate.overall()) * 30 / made));
}

TEST(ProgressEstimateTimes, ElapsedRunsUntilTheEndIsSet) {
  const auto start = Clock::time_point{} + 10s;
  EXPECT_EQ(elapsedSeconds(start + 5s, std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(elapsedSeconds(start + 5s, start, std::nullopt), 5.0);
  EXPECT_EQ(elapsedSeconds(start + 500s, start, std::nullopt), 500.0);
  EXPECT_EQ(elapsedSeconds(start + 500s, start, start + 7s), 7.0);
}

TEST(ProgressEstimateTimes, FormatRemainingTable) {
  // Seconds are cut, not rounded, and there is no hour unit, so 35999.9 s reads 599m 59s. NaN and
  // infinity read 0s.
  const std::pair<double, const char*> cases[] = {{45.9, "45s"},   {59.5, "59s"},      {75, "1m 15s"}, {720, "12m 0s"},
                                                  {3599, "59m 59s"}, {0, "0s"},         {60, "1m 0s"},  {35999.9, "599m 59s"},
                                                  {NAN, "0s"},      {INFINITY, "0s"}};
  for (const auto& [seconds, text] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(formatRemaining(seconds), text);
  }
}

}  // namespace
}  // namespace kelvara
