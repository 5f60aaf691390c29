#pragma once
// The rules of the credits tab's "Recent activity" section: which entries are visible, how they
// group by calendar day, the seven-day spend summary and the row texts.
//
// The service's order is kept everywhere: entries are never re-sorted, and days appear in the
// order in which they are first met. Days are calendar days in the given time zone. Pure; any
// thread.

#include <QDate>
#include <QString>
#include <QTimeZone>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "MLEngine/Account/CreditTransaction.h"

namespace kelvara {

/// A collapsed list shows at most this many entries.
inline constexpr std::size_t collapsedActivityCount = 8;
/// The activity load asks for at most this many entries.
inline constexpr std::int64_t activityLoadLimit = 50;

struct DayGroup {
  QDate day;
  std::vector<CreditTransaction> items;  ///< in list order
};

/// All entries when `showAll`, else the first collapsedActivityCount.
std::vector<CreditTransaction> visibleActivity(const std::vector<CreditTransaction>& transactions, bool showAll);

/// One group per calendar day (in `zone`), in first-met order; each group keeps list order.
std::vector<DayGroup> groupedByDay(const std::vector<CreditTransaction>& transactions, const QTimeZone& zone);

/// Credits spent (negative deltas, negated) at or after the same clock time seven calendar days
/// before `now` in `zone`, over every loaded entry; none when the total is below 1. Sums that
/// would overflow stop at INT64_MAX.
std::optional<std::int64_t> lastSevenDaysSpend(const std::vector<CreditTransaction>& transactions, Date now,
                                               const QTimeZone& zone);

/// "· Last 7 days −N credits", or empty for none.
QString lastSevenDaysText(std::optional<std::int64_t> spend);

/// "+N" when delta > 0, otherwise "−N" (U+2212) with N = |delta|.
QString signedAmountText(std::int64_t delta);

/// "Trial credits granted", "Purchased credits", "Video analysis", "Refund".
QString reasonLabel(CreditTxReason reason);

}  // namespace kelvara
