/*
 * Pins down the arithmetic of times kept as a value over a timescale: ordering, sums, conversion
 * to and from seconds, and ranges made of a start and a duration. Equality here means equal
 * rationals, so 20/600 equals 1/30, and tests that care how a result is represented check its
 * timescale as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Platform/Media/MediaTime.h"

using kelvara::platform::MediaTime;
using kelvara::platform::MediaTimeRange;

TEST(MediaTime, ComparesAsExactRationals) {
  EXPECT_EQ(MediaTime(1, 30), MediaTime(20, 600));
  // The cross products differ by very little: 1·1000000 against 3·333334 = 1000002, then against
  // 3·333333 = 999999.
  EXPECT_LT(MediaTime(1, 3), MediaTime(333334, 1000000));
  EXPECT_GT(MediaTime(1, 3), MediaTime(333333, 1000000));
  // Large values whose cross products overflow 64 bits still compare correctly.
  const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 1;
  EXPECT_LT(MediaTime(big, 1000000007), MediaTime(big, 1000000006));
  EXPECT_THROW((void)(MediaTime::invalid() < MediaTime::zero()), std::invalid_argument);
}

TEST(MediaTime, AddsExactlyOverTheCommonTimescale) {
  struct Case {
    MediaTime a, b, sum;
    std::int32_t timescale;
  };
  // The sum's timescale is the least common multiple: 1/30 + 1/25 becomes 5/150 + 6/150 = 11/150.
  const Case cases[] = {
      {{20, 600}, {20, 600}, {40, 600}, 600},
      {{1, 30}, {1, 25}, {11, 150}, 150},
      {{1, 3}, {1, 600}, {201, 600}, 600},
      {{-5, 600}, {1, 600}, {-4, 600}, 600},
  };
  for (const auto& c : cases) {
    const MediaTime s = c.a + c.b;
    EXPECT_EQ(s, c.sum) << c.a.description() << " + " << c.b.description();
    EXPECT_EQ(s.timescale, c.timescale);
  }
  // Repeated 0.1 s steps at timescale 600 land exactly on whole seconds (no float drift).
  MediaTime t = MediaTime::zero();
  for (int i = 0; i < 100; ++i) t += MediaTime(60, 600);
  EXPECT_EQ(t, MediaTime(10, 1));
  EXPECT_EQ(MediaTime(10, 1) - MediaTime(1, 600), MediaTime(5999, 600));
}

TEST(MediaTime, CoprimeTimescalesTooLargeForACommonOneRoundOnce) {
  const MediaTime a(1, 2147483647), b(1, 2147483646);
  const MediaTime s = a + b;
  // The common timescale would not fit 32 bits, so the larger one is kept, and 1/2147483646 rounds
  // to one of its ticks.
  EXPECT_EQ(s.timescale, 2147483647);
  EXPECT_EQ(s.value, 2);
}

TEST(MediaTime, OverflowThrowsInsteadOfWrapping) {
  const MediaTime big(std::numeric_limits<std::int64_t>::max(), 1);
  EXPECT_THROW((void)(big + MediaTime(1, 1)), std::overflow_error);
  EXPECT_THROW((void)(MediaTime(std::numeric_limits<std::int64_t>::min(), 1) - MediaTime(1, 1)), std::overflow_error);
  EXPECT_THROW((void)big.convertedTo(600), std::overflow_error);
}

TEST(MediaTime, SecondsConversions) {
  EXPECT_DOUBLE_EQ(MediaTime(900, 600).seconds(), 1.5);
  EXPECT_EQ(MediaTime::fromSeconds(12.345, 600), MediaTime(7407, 600));
  EXPECT_EQ(MediaTime::fromSeconds(-0.0025, 600), MediaTime(-2, 600));  // tie rounds away from zero
  // 1001·600/30000 = 20.02, which rounds to 20.
  EXPECT_EQ(MediaTime(1001, 30000).convertedTo(600), MediaTime(20, 600));
  EXPECT_THROW((void)MediaTime::fromSeconds(std::numeric_limits<double>::quiet_NaN(), 600), std::invalid_argument);
  EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
}

TEST(MediaTimeRange, EndIsExclusive) {
  const MediaTimeRange r{MediaTime(600, 600), MediaTime(30, 1)};
  EXPECT_EQ(r.end(), MediaTime(31, 1));
  EXPECT_TRUE(r.containsTime(MediaTime(1, 1)));
  // The range runs from 1 s to 31 s = 18600/600, so 18599/600 is the last tick inside.
  EXPECT_TRUE(r.containsTime(MediaTime(18599, 600)));
  EXPECT_FALSE(r.containsTime(MediaTime(31, 1)));
  EXPECT_FALSE(r.containsTime(MediaTime(599, 600)));
}
