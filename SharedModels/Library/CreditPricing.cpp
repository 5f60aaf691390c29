#include "SharedModels/Library/CreditPricing.h"

#include <cmath>
#include <limits>

namespace kelvara::CreditPricing {

std::int64_t credits(double forDurationSeconds) {
  const double v = forDurationSeconds / 60 / minutesPerCredit;
  const double r = std::round(v);  // halves away from zero
  // `r >= 2` is false for NaN, so an unknown duration gets the minimum price.
  if (!(r >= 2)) return 1;
  // 2^63 is exactly representable; anything at or above it would overflow the conversion.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(r);
}

}  // namespace kelvara::CreditPricing
