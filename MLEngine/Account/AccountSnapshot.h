#pragma once
// The account as the account service reports it. JSON: {"balance": <integer>}.

#include <cstdint>

#include "Platform/Json/Json.h"

namespace kelvara {

struct AccountSnapshot {
  /// Credits available to the user.
  std::int64_t balance = 0;

  bool operator==(const AccountSnapshot&) const = default;

  platform::Json toJson() const;
  /// Strict: "balance" required, an integer. Extra keys are ignored. Throws platform::JsonError.
  static AccountSnapshot fromJson(const platform::Json& j);
};

}  // namespace kelvara
