#pragma once
// The credit price of analysing a video, shown before the cloud service charges it.

#include <cstdint>

namespace kelvara::CreditPricing {

/// Minutes of video that one credit pays for.
inline constexpr double minutesPerCredit = 20;

/// round-half-away-from-zero(seconds ÷ 60 ÷ minutesPerCredit), at least 1: every analysis costs
/// at least one credit. Total over all doubles: a negative or NaN duration costs 1, and a
/// duration whose price does not fit 64 bits (including +infinity) costs INT64_MAX.
std::int64_t credits(double forDurationSeconds);

}  // namespace kelvara::CreditPricing
