/*
 * Converts between Date, a count of clock ticks, and its stored forms: seconds as a floating-point
 * number and fixed-width UTC text. Both numeric readers go through fromUnixSeconds, which holds
 * the rounding and the range check, and both numeric getters go through toSeconds. The text reader
 * makes its own checks, so out-of-range input gives nullopt on either path; fromJson turns that
 * nullopt into a JsonError.
 */
#include "SharedModels/Date.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kelvara {
namespace {

using Ticks = Date::Clock::duration;

std::optional<Date> fromUnixSeconds(long double seconds) {
  if (!std::isfinite(seconds)) return std::nullopt;
  // Rounds to the nearest tick, halves away from zero; with nanosecond ticks 1.5 s becomes
  // 1500000000.
  const long double ticks = std::round(seconds * static_cast<long double>(Ticks::period::den) /
                                       static_cast<long double>(Ticks::period::num));
  // Compare in long double against the int64 bounds before converting: the cast itself would be UB.
  constexpr auto maxTicks = std::numeric_limits<Ticks::rep>::max();
  constexpr auto minTicks = std::numeric_limits<Ticks::rep>::min();
  // Both comparisons are strict, so the two extreme tick values are refused as well.
  if (!(ticks < static_cast<long double>(maxTicks) && ticks > static_cast<long double>(minTicks))) return std::nullopt;
  return Date(Date::Clock::time_point(Ticks(static_cast<Ticks::rep>(ticks))));
}

// Reads exactly count ASCII digits; the caller must ensure that pos + count stays within text. A
// sign or blank fails, and out is written only on success.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::optional<Date> Date::fromTimeIntervalSinceReferenceDate(double seconds) {
  return fromUnixSeconds(static_cast<long double>(seconds) + unixTimeOfReferenceDate);
}

std::optional<Date> Date::fromTimeIntervalSince1970(double seconds) { return fromUnixSeconds(seconds); }

namespace {
// Whole seconds plus the fraction, each exact in a double, so the only rounding is the final sum.
double toSeconds(Ticks ticks) {
  // Floor rather than truncation keeps the fraction non-negative: -0.25 s splits into -1 s and
  // +0.75 s.
  const auto whole = std::chrono::floor<std::chrono::seconds>(ticks);
  const auto fraction = ticks - whole;
  return static_cast<double>(whole.count()) +
         static_cast<double>(fraction.count()) * Ticks::period::num / Ticks::period::den;
}
}  // namespace

double Date::timeIntervalSince1970() const { return toSeconds(timePoint.time_since_epoch()); }

double Date::timeIntervalSinceReferenceDate() const {
  // Subtract in integer ticks first so dates near 2001 keep their full precision.
  const auto reference = std::chrono::seconds(static_cast<std::int64_t>(unixTimeOfReferenceDate));
  return toSeconds(timePoint.time_since_epoch() - reference);
}

std::string Date::databaseText() const {
  using namespace std::chrono;
  // The fraction is lost here, so a Date read back from its text can be up to a second earlier.
  const auto secs = floor<seconds>(timePoint);
  // Flooring to the day leaves 0 to 86399 seconds for the time: one second before 1970 is day -1
  // plus 86399 s, 23:59:59.
  const auto day = floor<days>(secs);
  const year_month_day ymd(day);
  const hh_mm_ss hms(secs - day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

std::optional<Date> Date::fromDatabaseText(std::string_view text) {
  using namespace std::chrono;
  // Must come first, because the fixed indexes below rely on 20 characters.
  if (text.size() != 20) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  int y, mo, d, h, mi, s;
  if (!digits(text, 0, 4, y) || !digits(text, 5, 2, mo) || !digits(text, 8, 2, d) || !digits(text, 11, 2, h) ||
      !digits(text, 14, 2, mi) || !digits(text, 17, 2, s))
    return std::nullopt;
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // Refuses days the month lacks: 2023-02-29 fails, 2024-02-29 passes.
  if (!ymd.ok()) return std::nullopt;
  // Years 0000-9999 in seconds are far inside the nanosecond range only between 1678 and 2262.
  const auto secs = sys_days(ymd).time_since_epoch() + hours(h) + minutes(mi) + seconds(s);
  // With nanosecond ticks this is 9223372036 s. Comparing in whole seconds first keeps the cast to
  // ticks below from overflowing.
  const auto limit = duration_cast<seconds>(Ticks::max());
  if (secs >= limit || secs <= -limit) return std::nullopt;
  return Date(Clock::time_point(duration_cast<Ticks>(secs)));
}

Date Date::fromJson(const platform::Json& j) {
  const double seconds = platform::json::as<double>(j, "date");
  auto date = fromTimeIntervalSinceReferenceDate(seconds);
  if (!date) throw platform::JsonError("date: seconds since 2001 out of range");
  return *date;
}

}  // namespace kelvara
