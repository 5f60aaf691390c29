/*
 * Converts the balance to and from its JSON object; a missing or non-integer balance throws
 * JsonError.
 */
#include "MLEngine/Account/AccountSnapshot.h"

namespace kelvara {

platform::Json AccountSnapshot::toJson() const { return platform::Json{{"balance", balance}}; }

AccountSnapshot AccountSnapshot::fromJson(const platform::Json& j) {
  return AccountSnapshot{platform::json::require<std::int64_t>(j, "balance")};
}

}  // namespace kelvara
