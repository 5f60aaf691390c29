/*
 * Turns a list of credit transactions into what an activity list displays. Trimming comes before
 * grouping when both are used, since grouping takes a flat list and returns one bucket per
 * calendar day. The weekly spend is a separate pass over whatever list it is given, and its
 * optional result feeds the summary text. The functions share no state and leave their input
 * unchanged.
 */
#include "app/Settings/Account/CreditActivity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <limits>
#include <map>

#include "app/Settings/Account/AccountDateText.h"

namespace kelvara {

std::vector<CreditTransaction> visibleActivity(const std::vector<CreditTransaction>& transactions, bool showAll) {
  // Lists of up to 8 entries return whole, so the iterator arithmetic below cannot run past the
  // end; 9 entries give the first 8.
  if (showAll || transactions.size() <= collapsedActivityCount) return transactions;
  return {transactions.begin(), transactions.begin() + static_cast<std::ptrdiff_t>(collapsedActivityCount)};
}

std::vector<DayGroup> groupedByDay(const std::vector<CreditTransaction>& transactions, const QTimeZone& zone) {
  std::vector<DayGroup> groups;
  std::map<QDate, std::size_t> indexOfDay;
  for (const auto& tx : transactions) {
    const QDate day = calendarDay(tx.createdAt, zone);
    // The map stores each day's position in groups, and a new day gets the index its group is
    // about to take. Days met as Tuesday, Monday, Tuesday give two groups, the first holding both
    // Tuesday entries.
    auto [it, inserted] = indexOfDay.try_emplace(day, groups.size());
    if (inserted) groups.push_back(DayGroup{day, {}});
    groups[it->second].items.push_back(tx);
  }
  return groups;
}

std::optional<std::int64_t> lastSevenDaysSpend(const std::vector<CreditTransaction>& transactions, Date now,
                                               const QTimeZone& zone) {
  if (transactions.empty()) return std::nullopt;
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.timePoint.time_since_epoch()).count();
  // Going back by calendar days keeps the local clock time across a daylight-saving change, where
  // subtracting 168 hours would shift it by the change. An invalid zone falls back to UTC.
  const QDateTime cutoffTime = QDateTime::fromMSecsSinceEpoch(nowMs, zone.isValid() ? zone : QTimeZone::utc()).addDays(-7);
  const Date cutoff = cutoffTime.isValid()
                          ? Date(Date::Clock::time_point(std::chrono::milliseconds(cutoffTime.toMSecsSinceEpoch())))
                          : now;
  std::int64_t total = 0;
  for (const auto& tx : transactions) {
    if (tx.delta >= 0 || tx.createdAt < cutoff) continue;
    // Negating INT64_MIN would overflow, so that one value counts as INT64_MAX.
    const std::int64_t spent = tx.delta == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                                                    : -tx.delta;
    // The comparison subtracts from the maximum rather than adding first, so the check itself
    // cannot overflow; total is never negative here.
    total = spent > std::numeric_limits<std::int64_t>::max() - total ? std::numeric_limits<std::int64_t>::max() : total + spent;
  }
  if (total < 1) return std::nullopt;
  return total;
}

QString lastSevenDaysText(std::optional<std::int64_t> spend) {
  if (!spend) return {};
  return QCoreApplication::translate("CreditsSettings", "· Last 7 days −%1 credits").arg(*spend);
}

QString signedAmountText(std::int64_t delta) {
  // |INT64_MIN| does not fit: written from its unsigned magnitude.
  const std::uint64_t magnitude = delta < 0 ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
  return QCoreApplication::translate("CreditsSettings", "%1%2")
      .arg(delta > 0 ? QStringLiteral("+") : QStringLiteral("\u2212"))
      .arg(magnitude);
}

QString reasonLabel(CreditTxReason reason) {
  switch (reason) {
    case CreditTxReason::trialGrant:
      return QCoreApplication::translate("CreditsSettings", "Trial credits granted");
    case CreditTxReason::purchase:
      return QCoreApplication::translate("CreditsSettings", "Purchased credits");
    case CreditTxReason::spend:
      return QCoreApplication::translate("CreditsSettings", "Video analysis");
    case CreditTxReason::refund:
      return QCoreApplication::translate("CreditsSettings", "Refund");
  }
  // Reached only by a value outside the four enumerators; leaving out a default lets compilers
  // warn when a new reason has no label.
  return {};
}

}  // namespace kelvara
