/*
 * Maps dates to whole Unix seconds and back, with a range check on reading.
 */
#include "MLEngine/Account/internal/AccountJson.h"

#include <chrono>
#include <cstdint>
#include <limits>

namespace kelvara::account_json {

Date requireUnixDate(const platform::Json& object, std::string_view key) {
  const auto seconds = platform::json::require<std::int64_t>(object, key);
  // Date counts in system_clock ticks; refuse what would overflow them rather than wrap.
  using Ticks = Date::Clock::duration;
  // Rounded down to whole seconds, so the limit itself still converts; with 64-bit nanosecond
  // ticks it is 9223372036.
  constexpr auto limit = std::chrono::duration_cast<std::chrono::seconds>(Ticks::max()).count();
  if (seconds > limit || seconds < -limit) throw platform::JsonError(std::string(key) + ": date out of range");
  return Date(Date::Clock::time_point(std::chrono::duration_cast<Ticks>(std::chrono::seconds(seconds))));
}

platform::Json unixSeconds(const Date& date) {
  // The cast truncates toward zero: 1.9 s gives 1 and -1.9 s gives -1.
  return platform::Json(std::chrono::duration_cast<std::chrono::seconds>(date.timePoint.time_since_epoch()).count());
}

}  // namespace kelvara::account_json
