// The credits tab's arithmetic and activity rules: price per credit, savings, day grouping, the
// seven-day summary and the row texts, with the time zone fixed by each test.

#include <gtest/gtest.h>

#include <QTimeZone>
#include <limits>

#include "app/Settings/Account/AccountDateText.h"
#include "app/Settings/Account/CreditActivity.h"
#include "app/Settings/Account/CreditPackPricing.h"

namespace kelvara {
namespace {

// Checks the functions that turn prices and transactions into the credits tab's texts, using small
// tables and lists built by hand. Amounts are given in hundredths of the currency unit, so 999
// reads as 9.99, and the 100-credit pack is the base that other packs are compared with. Time
// zone, locale and the current day or time are passed in as arguments, which keeps the results
// independent of the machine and of when the tests run.
ProductPrice price(CreditProduct product, std::optional<std::int64_t> credits, std::int64_t unitAmount,
                   std::string currency = "usd") {
  return ProductPrice{product, credits, unitAmount, std::move(currency)};
}

// Entries are keyed by their product, so a second entry for the same product would replace the
// first.
PriceTable table(std::initializer_list<ProductPrice> entries) {
  PriceTable t;
  for (const auto& e : entries) t[e.product] = e;
  return t;
}

constexpr auto p100 = CreditProduct::credits100;
constexpr auto p400 = CreditProduct::credits400;
constexpr auto p1500 = CreditProduct::credits1500;

TEST(CreditPackPricing, PerCreditTextAndSavingsBadge) {
  struct Case {
    const char* name;
    PriceTable prices;
    CreditProduct product;
    QString perCredit;
    QString savings;
  };
  // Per credit this is 9.99, 7.4975 and about 6.0 cents, shown as $0.10, $0.07 and $0.06. Savings
  // come from the unrounded prices: 1 - 7.4975 / 9.99 is 24.95 %, while the rounded texts would
  // suggest 30 %.
  const PriceTable catalogue = table({price(p100, 100, 999), price(p400, 400, 2999), price(p1500, 1500, 8999)});
  // A pack that saves less than one whole percent is labelled as base rate and has no badge: 3970
  // / 400 is 9.925 cents against 10, or 0.75 %, which truncates to 0. The same label appears when
  // the base entry is missing, lacks a credit count or has zero credits, as there is nothing to
  // compare with or divide by. An entry without its own credit count gets no per-credit text at
  // all.
  const Case cases[] = {
      {"base pack", catalogue, p100, "$0.10 / credit · base rate", ""},
      // 24.95 % and 39.94 %: truncated, never rounded up.
      {"400 pack", catalogue, p400, "$0.07 / credit", "Save 24%"},
      {"1500 pack", catalogue, p1500, "$0.06 / credit", "Save 39%"},
      // Exactly 25 % cheaper: binary floating point would give 24.999…
      {"exact quarter", table({price(p100, 100, 900), price(p400, 400, 2700)}), p400, "$0.07 / credit", "Save 25%"},
      {"dearer than base", table({price(p100, 100, 999), price(p400, 400, 4400)}), p400, "$0.11 / credit · base rate", ""},
      {"under one percent cheaper", table({price(p100, 100, 1000), price(p400, 400, 3970)}), p400,
       "$0.10 / credit · base rate", ""},
      {"no base entry", table({price(p400, 400, 2999)}), p400, "$0.07 / credit · base rate", ""},
      {"base without credit count", table({price(p100, std::nullopt, 999), price(p400, 400, 2999)}), p400,
       "$0.07 / credit · base rate", ""},
      {"base with zero credits", table({price(p100, 0, 999), price(p400, 400, 2999)}), p400,
       "$0.07 / credit · base rate", ""},
      {"entry without credit count", table({price(p100, 100, 999), price(p400, std::nullopt, 2999)}), p400, "", ""},
      {"no prices", PriceTable{}, p400, "", ""},
      {"other currency", table({price(p100, 100, 999, "eur"), price(p400, 400, 2999, "eur")}), p400,
       "EUR 0.07 / credit", "Save 24%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(perCreditText(c.prices, c.product), c.perCredit) << c.name;
    EXPECT_EQ(savingsText(c.prices, c.product), c.savings) << c.name;
  }
  // The base pack has no saving rather than a saving of 0 percent.
  EXPECT_EQ(savingsPercent(catalogue, p100), std::nullopt);
  // The numeric price is in whole currency units and unrounded, 0.074975 here; only the text is
  // cut to two places.
  EXPECT_DOUBLE_EQ(*perCreditPrice(catalogue, p400), 29.99 / 400);
}

TEST(CreditPackPricing, PriceTextFallsBackToAnEmDash) {
  // A missing entry gives the dash, but an entry without a credit count still has a price to show.
  const PriceTable prices = table({price(p400, std::nullopt, 2999)});
  EXPECT_EQ(priceText(prices, p100), QStringLiteral("—"));
  EXPECT_FALSE(priceText(prices, p400).isEmpty());
  EXPECT_NE(priceText(prices, p400), QStringLiteral("—"));
}

// Noon on 2026-12-24 in Berlin is 11:00 UTC.
constexpr double kChristmasEveNoonBerlin = 1'798'110'000;

// The conversion's result is dereferenced without a check, so pass only times that Date can
// represent.
CreditTransaction tx(std::string id, std::int64_t delta, CreditTxReason reason, double unixSeconds) {
  return CreditTransaction{std::move(id), delta, reason, *Date::fromTimeIntervalSince1970(unixSeconds)};
}

std::vector<std::string> ids(const std::vector<CreditTransaction>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.id);
  return out;
}

TEST(CreditActivity, GroupsByCalendarDayOfTheTimeZoneInFirstMetOrder) {
  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  const double noon = kChristmasEveNoonBerlin;
  // 23:30 and 00:30 Berlin time lie on two days there but on one UTC day.
  const std::vector<CreditTransaction> list{
      tx("a", -2, CreditTxReason::spend, noon),
      tx("b", 100, CreditTxReason::purchase, noon - 86400),
      tx("c", -1, CreditTxReason::spend, noon - 3600),  // the first day again, after another day
      tx("d", -1, CreditTxReason::spend, noon - 12.5 * 3600),  // 23:30 on the 23rd
      tx("e", 3, CreditTxReason::refund, noon - 11.5 * 3600),  // 00:30 on the 24th
  };
  // Groups appear in the order their day is first met, and items keep their list order. So "c"
  // joins the first group although "b" from the day before stands between, and no third group is
  // opened.
  const auto groups = groupedByDay(list, berlin);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].day, QDate(2026, 12, 24));
  EXPECT_EQ(ids(groups[0].items), (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_EQ(groups[1].day, QDate(2026, 12, 23));
  EXPECT_EQ(ids(groups[1].items), (std::vector<std::string>{"b", "d"}));

  // In UTC, 23:30 Berlin on the 23rd (22:30 UTC) is still the 23rd; 00:30 (23:30 UTC) too.
  const auto utc = groupedByDay(list, QTimeZone::utc());
  // Only "e" changes sides: 00:30 in Berlin is 23:30 UTC on the day before.
  ASSERT_EQ(utc.size(), 2u);
  EXPECT_EQ(ids(utc[1].items), (std::vector<std::string>{"b", "d", "e"}));
}

TEST(CreditActivity, CollapsedListShowsTheFirstEight) {
  std::vector<CreditTransaction> list;
  // Nine entries are one more than the collapsed limit; after pop_back the list is exactly as long
  // as the limit and must stay whole.
  for (int i = 0; i < 9; ++i) list.push_back(tx(std::to_string(i), -1, CreditTxReason::spend, kChristmasEveNoonBerlin - i));
  EXPECT_EQ(visibleActivity(list, false).size(), 8u);
  EXPECT_EQ(visibleActivity(list, true).size(), 9u);
  list.pop_back();
  EXPECT_EQ(visibleActivity(list, false).size(), 8u);
}

TEST(CreditActivity, SevenDaySpendCountsSpendsFromTheSameClockTimeAWeekAgo) {
  const QTimeZone berlin("Europe/Berlin");
  const double now = kChristmasEveNoonBerlin;
  const Date nowDate = *Date::fromTimeIntervalSince1970(now);
  const double week = 7 * 86400;
  struct Case {
    const char* name;
    std::vector<CreditTransaction> list;
    std::optional<std::int64_t> expected;
  };
  // Spends are negative deltas and the result is their positive sum, so -5 beside a refund of 3
  // gives 5, not 2. A sum of nothing is nullopt rather than 0, also when the only spend has a zero
  // delta. The cutoff itself still counts. In the last case the smallest 64-bit value has no
  // positive counterpart, so the sum has to stop at the maximum instead of wrapping.
  const Case cases[] = {
      {"exactly seven days counts", {tx("a", -4, CreditTxReason::spend, now - week)}, 4},
      {"a second older does not", {tx("a", -4, CreditTxReason::spend, now - week - 1)}, std::nullopt},
      {"refunds do not reduce it",
       {tx("r", 3, CreditTxReason::refund, now - 60), tx("s", -5, CreditTxReason::spend, now - 120)},
       5},
      {"only purchases, grants and refunds", {tx("p", 100, CreditTxReason::purchase, now), tx("r", 3, CreditTxReason::refund, now)},
       std::nullopt},
      {"zero delta", {tx("z", 0, CreditTxReason::spend, now)}, std::nullopt},
      {"empty", {}, std::nullopt},
      {"overflow stops at the top",
       {tx("a", std::numeric_limits<std::int64_t>::min(), CreditTxReason::spend, now),
        tx("b", -5, CreditTxReason::spend, now)},
       std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(lastSevenDaysSpend(c.list, nowDate, berlin), c.expected) << c.name;

  // Across the switch to summer time a week back is seven calendar days, not 168 hours: on
  // 2027-04-01 12:00 Berlin (UTC+2) the cutoff is 2027-03-25 12:00 (UTC+1).
  const double april1Noon = 1'806'573'600;  // 10:00 UTC
  const Date april1 = *Date::fromTimeIntervalSince1970(april1Noon);
  // The clocks go forward in between, so these seven calendar days last 167 hours and the cutoff
  // lies 3600 s later than now - week. A plain 168-hour window would also accept the spend one
  // second before the cutoff, which the second check below rules out.
  const double march25Noon = april1Noon - week + 3600;
  EXPECT_EQ(lastSevenDaysSpend({tx("a", -1, CreditTxReason::spend, march25Noon)}, april1, berlin), 1);
  EXPECT_EQ(lastSevenDaysSpend({tx("a", -1, CreditTxReason::spend, march25Noon - 1)}, april1, berlin), std::nullopt);

  // The function takes the positive sum and puts the minus sign in front itself.
  EXPECT_EQ(lastSevenDaysText(12), QStringLiteral("· Last 7 days −12 credits"));
  EXPECT_EQ(lastSevenDaysText(std::nullopt), QString());
}

TEST(CreditActivity, RowTexts) {
  EXPECT_EQ(signedAmountText(3), QStringLiteral("+3"));
  EXPECT_EQ(signedAmountText(-5), QStringLiteral("\u22125"));
  // Only amounts above zero get a plus, so zero is written with the minus sign, which is U+2212
  // and not a hyphen.
  EXPECT_EQ(signedAmountText(0), QStringLiteral("\u22120"));
  // The digits are one above the 64-bit maximum, so they cannot come from negating the value in
  // its own type.
  EXPECT_EQ(signedAmountText(std::numeric_limits<std::int64_t>::min()), QStringLiteral("\u22129223372036854775808"));
  EXPECT_EQ(reasonLabel(CreditTxReason::trialGrant), QStringLiteral("Trial credits granted"));
  EXPECT_EQ(reasonLabel(CreditTxReason::purchase), QStringLiteral("Purchased credits"));
  EXPECT_EQ(reasonLabel(CreditTxReason::spend), QStringLiteral("Video analysis"));
  EXPECT_EQ(reasonLabel(CreditTxReason::refund), QStringLiteral("Refund"));
}

TEST(CreditActivity, DayHeadingsAndTimesInTheUsersLanguage) {
  const QDate today(2026, 12, 24);
  struct Case {
    QDate day;
    const char* locale;
    QString expected;
  };
  // Only today and yesterday have words; from two days back the locale's own date format is used.
  const Case cases[] = {
      {today, "en_US", QStringLiteral("Today")},
      {today.addDays(-1), "en_US", QStringLiteral("Yesterday")},
      {today.addDays(-2), "en_US", QStringLiteral("Dec 22, 2026")},
      {today, "de_DE", QStringLiteral("Heute")},
      {today.addDays(-1), "de_DE", QStringLiteral("Gestern")},
      {today.addDays(-2), "de_DE", QStringLiteral("22.12.2026")},
  };
  for (const auto& c : cases) EXPECT_EQ(dayHeadingText(c.day, today, c.locale), c.expected) << c.locale;

  // 300 s after noon is 12:05 in Berlin, 11:05 UTC and 6:05 in New York.
  const Date noon = *Date::fromTimeIntervalSince1970(kChristmasEveNoonBerlin + 5 * 60);
  EXPECT_EQ(shortTimeText(noon, QTimeZone("Europe/Berlin"), "de_DE"), QStringLiteral("12:05"));
  // The space before AM is the narrow no-break space U+202F; an ordinary space would not match.
  EXPECT_EQ(shortTimeText(noon, QTimeZone("America/New_York"), "en_US"), QStringLiteral("6:05\u202FAM"));
}

}  // namespace
}  // namespace kelvara
