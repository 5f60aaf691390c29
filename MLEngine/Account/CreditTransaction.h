#pragma once
// One change of the credit balance, and why it happened.
// JSON: {"id": str, "delta": int, "reason": "purchase"|"spend"|"refund", "createdAt": int}.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Json/Json.h"
#include "SharedModels/Date.h"

namespace kelvara {

enum class CreditTxReason { trialGrant, purchase, spend, refund };

template <>
struct platform::RawEnumTraits<CreditTxReason> {
  static constexpr std::array cases{
      std::pair{CreditTxReason::trialGrant, std::string_view{"trial_grant"}},
      std::pair{CreditTxReason::purchase, std::string_view{"purchase"}},
      std::pair{CreditTxReason::spend, std::string_view{"spend"}},
      std::pair{CreditTxReason::refund, std::string_view{"refund"}},
  };
};

struct CreditTransaction {
  /// The service's identifier of the transaction.
  std::string id;
  /// Signed change of the balance in whole credits; negative when credits were spent.
  std::int64_t delta = 0;
  CreditTxReason reason = CreditTxReason::purchase;
  Date createdAt;

  bool operator==(const CreditTransaction&) const = default;

  platform::Json toJson() const;
  /// Strict: every key required; "reason" matched exactly (case-sensitive); "createdAt" an
  /// integer. Throws platform::JsonError.
  static CreditTransaction fromJson(const platform::Json& j);
};

}  // namespace kelvara
