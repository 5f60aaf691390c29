/*
 * Implements exact arithmetic on rational times. Sums, conversions and comparisons are computed in
 * 128-bit integers and brought back to 64 bits through narrow(), which throws rather than wraps.
 * Rounding happens at most once per operation, in divRound().
 */
#include "Platform/Media/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "Platform/Media/internal/Int128.h"

namespace kelvara::platform {
namespace {

using i128 = detail::Int128;

void requireValid(const MediaTime& t) {
  if (!t.isValid()) throw std::invalid_argument("invalid media time (timescale " + std::to_string(t.timescale) + ")");
}

std::int64_t narrow(i128 v) {
  if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
    throw std::overflow_error("media time value out of range");
  return static_cast<std::int64_t>(v);
}

// num / den rounded to nearest, ties away from zero; den > 0.
i128 divRound(i128 num, i128 den) {
  // Division truncates toward zero and the remainder takes the sign of num, so ties are judged on
  // its magnitude: -3/2 gives q = -1, r = -1, twice = 2, and the result is -2.
  const i128 q = num / den;
  const i128 r = num % den;
  const i128 twice = (r < 0 ? -r : r) * 2;
  if (twice >= den) return num < 0 ? q - 1 : q + 1;
  return q;
}

MediaTime combine(const MediaTime& a, const MediaTime& b, int sign) {
  requireValid(a);
  requireValid(b);
  if (a.timescale == b.timescale) return {narrow(i128(a.value) + sign * i128(b.value)), a.timescale};
  // Computed in 64 bits because the multiple of two 32-bit timescales can exceed 32. For 1/30 +
  // 1/24 it is 120, and 4 + 5 gives 9/120.
  const std::int64_t lcm = std::lcm<std::int64_t>(a.timescale, b.timescale);
  if (lcm <= std::numeric_limits<std::int32_t>::max()) {
    const i128 v = i128(a.value) * (lcm / a.timescale) + sign * i128(b.value) * (lcm / b.timescale);
    return {narrow(v), static_cast<std::int32_t>(lcm)};
  }
  // No common timescale fits: keep the finer of the two and round the sum exactly once.
  const std::int32_t ts = std::max(a.timescale, b.timescale);
  // Each product stays below 2^94, so even the sum multiplied by ts below fits in 128 bits.
  const i128 num = i128(a.value) * b.timescale + sign * i128(b.value) * a.timescale;  // over a.ts*b.ts
  const i128 den = i128(a.timescale) * b.timescale;
  return {narrow(divRound(num * ts, den)), ts};
}

}  // namespace

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale) {
  if (timescale <= 0) throw std::invalid_argument("timescale must be positive");
  if (!std::isfinite(seconds)) throw std::invalid_argument("media time from a non-finite number");
  const double v = std::round(seconds * timescale);
  // The bound is 2^63. INT64_MAX has no exact double, so the upper test must include equality,
  // while -2^63 itself is a valid value.
  if (v >= 9.2233720368547758e18 || v < -9.2233720368547758e18) throw std::overflow_error("media time value out of range");
  return {static_cast<std::int64_t>(v), timescale};
}

double MediaTime::seconds() const {
  if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(value) / static_cast<double>(timescale);
}

// Converting can lose precision and need not round-trip: 1/30 at timescale 24 is 0.8 ticks and
// becomes 1/24.
MediaTime MediaTime::convertedTo(std::int32_t newTimescale) const {
  requireValid(*this);
  if (newTimescale <= 0) throw std::invalid_argument("timescale must be positive");
  if (newTimescale == timescale) return *this;
  return {narrow(divRound(i128(value) * newTimescale, timescale)), newTimescale};
}

MediaTime operator+(const MediaTime& a, const MediaTime& b) { return combine(a, b, +1); }
MediaTime operator-(const MediaTime& a, const MediaTime& b) { return combine(a, b, -1); }

// Cross-multiplies instead of dividing, which keeps the order exact; valid timescales are
// positive, so the direction of the comparison is preserved. Equality goes through here too and
// therefore also throws for an invalid time.
std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
  requireValid(a);
  requireValid(b);
  const i128 l = i128(a.value) * b.timescale;
  const i128 r = i128(b.value) * a.timescale;
  return l <=> r;
}

std::string MediaTime::description() const { return std::to_string(value) + "/" + std::to_string(timescale); }

}  // namespace kelvara::platform
