#pragma once
// A point in time (UTC), with the two stored forms the system uses.
//
// JSON: a number of seconds since 2001-01-01T00:00:00Z (a double, fractions kept).
// Database: ISO 8601 UTC text with whole seconds and "Z", e.g. "2025-03-01T14:05:09Z".
//
// The value is a system_clock time point (nanoseconds on this platform), so it spans roughly
// the years 1678 to 2262; conversions of anything outside that range are refused, never wrapped.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json/Json.h"

namespace kelvara {

struct Date {
  using Clock = std::chrono::system_clock;

  Clock::time_point timePoint{};

  constexpr Date() = default;
  constexpr explicit Date(Clock::time_point tp) : timePoint(tp) {}

  static Date now() { return Date(Clock::now()); }

  /// Seconds between 1970-01-01Z and 2001-01-01Z.
  static constexpr double unixTimeOfReferenceDate = 978307200.0;

  /// From seconds since 2001-01-01Z. nullopt when not finite or outside the representable range.
  static std::optional<Date> fromTimeIntervalSinceReferenceDate(double seconds);
  /// From seconds since 1970-01-01Z. nullopt when not finite or outside the representable range.
  static std::optional<Date> fromTimeIntervalSince1970(double seconds);

  double timeIntervalSinceReferenceDate() const;
  double timeIntervalSince1970() const;

  /// "YYYY-MM-DDTHH:MM:SSZ", floored to whole seconds (also before 1970).
  std::string databaseText() const;

  /// Strict reading of exactly the databaseText() form: 20 characters, upper-case "T" and "Z",
  /// a real calendar date (leap years honoured), hour 00-23, minute and second 00-59. No
  /// fractions, offsets, blanks or other variants. Anything else gives nullopt.
  static std::optional<Date> fromDatabaseText(std::string_view text);

  /// JSON number, seconds since 2001-01-01Z.
  platform::Json toJson() const { return platform::Json(timeIntervalSinceReferenceDate()); }
  /// Refuses non-numbers and values outside the representable range (JsonError).
  static Date fromJson(const platform::Json& j);

  constexpr auto operator<=>(const Date&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::Date> {
  std::size_t operator()(const kelvara::Date& d) const noexcept {
    return std::hash<std::int64_t>{}(static_cast<std::int64_t>(d.timePoint.time_since_epoch().count()));
  }
};
