#pragma once
// Rational media times: a 64-bit count over a 32-bit timescale (ticks per second).
//
// Comparison and equality are exact rational comparisons (1/30 == 20/600). Arithmetic is exact
// when the result is representable: the result's timescale is the least common multiple of the
// operands' timescales when that fits in 32 bits, otherwise the larger timescale with the value
// rounded to nearest. A result whose value does not fit in 64 bits throws std::overflow_error.
// A time with a timescale <= 0 is invalid; arithmetic and comparison on it throw
// std::invalid_argument. Plain values, no shared state.

#include <compare>
#include <cstdint>
#include <string>

namespace kelvara::platform {

struct MediaTime {
  std::int64_t value = 0;
  std::int32_t timescale = 1;

  constexpr MediaTime() = default;
  constexpr MediaTime(std::int64_t v, std::int32_t ts) : value(v), timescale(ts) {}

  static constexpr MediaTime zero() { return {0, 1}; }
  static constexpr MediaTime invalid() { return {0, 0}; }
  /// The nearest time at the given timescale (ties away from zero). Throws std::invalid_argument
  /// for a non-finite number or a timescale <= 0, std::overflow_error when out of range.
  static MediaTime fromSeconds(double seconds, std::int32_t timescale);

  constexpr bool isValid() const { return timescale > 0; }
  /// value / timescale as a double (NaN for an invalid time).
  double seconds() const;
  /// The same instant at another timescale, rounded to nearest (ties away from zero).
  MediaTime convertedTo(std::int32_t newTimescale) const;

  friend MediaTime operator+(const MediaTime& a, const MediaTime& b);
  friend MediaTime operator-(const MediaTime& a, const MediaTime& b);
  MediaTime& operator+=(const MediaTime& other) { return *this = *this + other; }
  MediaTime& operator-=(const MediaTime& other) { return *this = *this - other; }

  friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b);
  friend bool operator==(const MediaTime& a, const MediaTime& b) { return (a <=> b) == 0; }

  /// "value/timescale", for logs and test output.
  std::string description() const;
};

/// A time range: start and duration (duration >= 0). end() is start + duration; a time t lies
/// in the range when start <= t < end.
struct MediaTimeRange {
  MediaTime start;
  MediaTime duration;

  MediaTime end() const { return start + duration; }
  bool containsTime(const MediaTime& t) const { return start <= t && t < end(); }
  friend bool operator==(const MediaTimeRange&, const MediaTimeRange&) = default;
};

}  // namespace kelvara::platform
