#include <gtest/gtest.h>
#include "app/DesignSystem/Skyline.h"
TEST(Skyline, FirstBarOfSeedZero) {
  const auto bars = kelvara::Skyline::bars(0, QSizeF(100, 100));
  EXPECT_NEAR(bars[0].x(), 0.4223 * 8, 1e-9);
}
