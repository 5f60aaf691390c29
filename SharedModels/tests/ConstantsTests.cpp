/*
 * Fixes the values that other code depends on: the credit price of a video by its length, the clip
 * and render constants, and the names under which log lines are filed. Pricing is checked through
 * a table of lengths and expected credits. The logger tests check that each accessor hands back
 * one shared object, also when several threads ask at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "SharedModels/Constants.h"
#include "SharedModels/KelvaraLog.h"
#include "SharedModels/Library/CreditPricing.h"

namespace kelvara {
namespace {

// The price is v = seconds / 60 / 20, rounded half away from zero and never below 1. So 540 s
// gives 0.45, which rounds to 0 and is raised to 1, while 1800 s gives 1.5 and costs 2. Negative
// lengths and NaN also cost 1, and values too large for the result stop at the largest int64.
TEST(CreditPricing, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, std::int64_t> cases[] = {
      {0, 1},
      {540, 1},      // 9 min
      {600, 1},      // v = 0.5 rounds up to 1
      {1740, 1},     // v = 1.45
      {1800, 2},     // v = 1.5, half away from zero
      {3000, 3},     // v = 2.5
      {3600, 3},
      {7200, 6},
      {-1800, 1},
      {-1e9, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1},
      {-inf, 1},
      {inf, std::numeric_limits<std::int64_t>::max()},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {1200.0 * 9007199254740992.0, 9007199254740992},  // 2^53 credits, exact
  };
  for (const auto& [seconds, credits] : cases) EXPECT_EQ(CreditPricing::credits(seconds), credits) << seconds;
  EXPECT_EQ(CreditPricing::minutesPerCredit, 20.0);
}

TEST(Constants, Values) {
  EXPECT_EQ(DurationGuard::lowestMaxClipDurationSeconds, 30.0);
  EXPECT_EQ(DurationGuard::defaultMaxClipDurationSeconds, 90.0);
  EXPECT_EQ(DurationGuard::highestMaxClipDurationSeconds, 600.0);
  EXPECT_EQ(DurationGuard::coldOpenMinSeconds, 2.0);
  EXPECT_EQ(DurationGuard::coldOpenMaxSeconds, 9.0);
  EXPECT_EQ(RenderConstants::outputWidth, 1080);
  EXPECT_EQ(RenderConstants::outputHeight, 1920);
  EXPECT_EQ(RenderConstants::fps, 30);
  EXPECT_EQ(RenderConstants::coldOpenStartDesaturation, 0.65);
  EXPECT_EQ(RenderConstants::coldOpenStartBrightness, 0.93);
  EXPECT_EQ(RenderConstants::coldOpenScale, 1.05);
}

TEST(KelvaraLog, CategoriesUnderOneSubsystem) {
  // Lambdas without captures convert to plain function pointers, so the loop can call each
  // accessor twice and compare addresses.
  const std::pair<const platform::Logger* (*)(), const char*> loggers[] = {
      {[] { return &KelvaraLog::sharedModels(); }, "SharedModels"},
      {[] { return &KelvaraLog::videoEngine(); }, "VideoEngine"},
      {[] { return &KelvaraLog::mlEngine(); }, "MLEngine"},
      {[] { return &KelvaraLog::pipelineKit(); }, "PipelineKit"},
      {[] { return &KelvaraLog::renderEngine(); }, "RenderEngine"},
      {[] { return &KelvaraLog::clientKit(); }, "ClientKit"},
      {[] { return &KelvaraLog::app(); }, "App"},
  };
  // Has to exist before the first info call below, since its entries are what the test counts.
  platform::LogCapture capture;
  for (const auto& [get, category] : loggers) {
    const platform::Logger* logger = get();
    EXPECT_EQ(logger, get()) << "shared after first use";
    EXPECT_EQ(logger->subsystem(), "com.kelvaraworks");
    EXPECT_EQ(logger->category(), category);
    logger->info("hello from %{public}s", category);
  }
  const auto entries = capture.entries();
  // One entry for each logger and nothing else; asserted first because the next lines index into
  // the list.
  ASSERT_EQ(entries.size(), std::size(loggers));
  EXPECT_EQ(entries[3].category, "PipelineKit");
  EXPECT_EQ(entries[3].message, "hello from PipelineKit");

  const platform::Logger own = KelvaraLog::makeLogger("AppContainer");
  EXPECT_EQ(own.subsystem(), "com.kelvaraworks");
  EXPECT_EQ(own.category(), "AppContainer");
}

TEST(KelvaraLog, FirstUseFromManyThreadsGivesOneLogger) {
  std::vector<const platform::Logger*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector keeps its size, so no lock is needed.
  // The index is captured by value because the loop goes on changing it.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &KelvaraLog::renderEngine(); });
  // All threads must be joined before their results are read.
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
}  // namespace kelvara
