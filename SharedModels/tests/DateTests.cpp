/*
 * Checks how Date converts between an instant and its two stored forms: database text in whole UTC
 * seconds, and a JSON number of seconds counted from 2001 with its fraction kept. Failure shows in
 * two ways: the factories return an empty optional, while fromJson throws JsonError. The tests
 * share no state and mostly compare against fixed instants; two of them also take the current
 * time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SharedModels/Date.h"

namespace kelvara {
namespace {

using namespace std::chrono;
using platform::Json;
using platform::JsonError;

TEST(Date, ReferenceDateIs2001) {
  const auto d = Date::fromTimeIntervalSinceReferenceDate(0);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->databaseText(), "2001-01-01T00:00:00Z");
  EXPECT_EQ(d->timeIntervalSince1970(), 978307200.0);
}

// Rounding goes toward the past, not toward zero: -0.5 lies half a second before 1970 and must
// print 23:59:59 of the previous day, where truncation would print midnight of 1970-01-01.
TEST(Date, DatabaseTextFloorsToWholeSeconds) {
  struct Case {
    double unix;
    const char* text;
  } cases[] = {
      {1740837909.0, "2025-03-01T14:05:09Z"},
      {1740837909.999, "2025-03-01T14:05:09Z"},
      {-0.5, "1969-12-31T23:59:59Z"},
      {951782400.0, "2000-02-29T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(Date::fromTimeIntervalSince1970(c.unix)->databaseText(), c.text) << c.unix;
}

TEST(Date, DatabaseTextRoundTrip) {
  const auto d = Date::fromDatabaseText("2025-03-01T14:05:09Z");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->timeIntervalSince1970(), 1740837909.0);
  EXPECT_EQ(d->databaseText(), "2025-03-01T14:05:09Z");
  const Date now = Date::now();
  // The text has no fraction, so the parsed value can match the current time only once that is
  // floored to seconds too.
  EXPECT_EQ(Date::fromDatabaseText(now.databaseText())->timePoint, floor<seconds>(now.timePoint));
}

// Some entries, such as the one starting with +025, have the right length and separators, so a
// check of the shape alone would let them through.
TEST(Date, DatabaseTextParsingIsStrict) {
  const char* bad[] = {
      "",
      "2025-03-01T14:05:09",
      "2025-03-01T14:05:09z",
      "2025-03-01t14:05:09Z",
      "2025-03-01 14:05:09Z",
      "2025-03-01T14:05:09.5Z",
      "2025-03-01T14:05:09+00:00",
      "2025-3-01T14:05:09Z",
      "2025-13-01T14:05:09Z",
      "2025-00-01T14:05:09Z",
      "2025-02-29T14:05:09Z",  // not a leap year
      "2025-04-31T14:05:09Z",
      "2025-03-01T24:00:00Z",
      "2025-03-01T14:60:09Z",
      "2025-03-01T14:05:60Z",
      "+025-03-01T14:05:09Z",
      " 2025-03-01T14:05:09Z",
      "2025-03-01T14:05:09Z ",
      "9999-12-31T23:59:59Z",  // beyond the representable range
  };
  for (const char* text : bad) EXPECT_FALSE(Date::fromDatabaseText(text)) << text;
  EXPECT_TRUE(Date::fromDatabaseText("2024-02-29T23:59:59Z"));
  EXPECT_TRUE(Date::fromDatabaseText("1970-01-01T00:00:00Z"));
}

TEST(Date, JsonIsSecondsSinceReferenceDateWithFractions) {
  const auto d = Date::fromTimeIntervalSince1970(978307200.0 + 761234567.125);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->toJson(), Json(761234567.125));
  EXPECT_EQ(Date::fromJson(Json(761234567.125)), *d);
  EXPECT_EQ(Date::fromJson(Json(761234567)), Date::fromTimeIntervalSinceReferenceDate(761234567.0));

  // Microsecond precision survives a round trip for present-day dates.
  const Date now = Date::now();
  const Date back = Date::fromJson(now.toJson());
  // Near 7.6e8 seconds, neighbouring doubles lie about 119 ns apart, so nanoseconds cannot survive
  // exactly; the limit here is 1000 ns.
  EXPECT_LE(std::abs(duration_cast<nanoseconds>(back.timePoint - now.timePoint).count()), 1000);
}

TEST(Date, JsonRefusesNonNumbersAndOutOfRange) {
  // Both 1e300 values are finite numbers, so they test the range limit rather than the type check.
  const Json bad[] = {Json("2025-03-01T14:05:09Z"), Json(nullptr), Json(true), Json(1e300), Json(-1e300),
                      Json::object()};
  for (const auto& j : bad) EXPECT_THROW(Date::fromJson(j), JsonError) << j.dump();
  EXPECT_FALSE(Date::fromTimeIntervalSinceReferenceDate(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(Date::fromTimeIntervalSinceReferenceDate(std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace kelvara
