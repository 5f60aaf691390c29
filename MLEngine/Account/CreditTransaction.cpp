/*
 * Converts a balance change to and from JSON: the reason travels as its raw string from
 * RawEnumTraits, so an unlisted one fails the read, and createdAt as whole seconds, so a fraction
 * is lost on writing.
 */
#include "MLEngine/Account/CreditTransaction.h"

#include "MLEngine/Account/internal/AccountJson.h"

namespace kelvara {

platform::Json CreditTransaction::toJson() const {
  return platform::Json{{"id", id},
                        {"delta", delta},
                        {"reason", platform::json::from(reason)},
                        {"createdAt", account_json::unixSeconds(createdAt)}};
}

CreditTransaction CreditTransaction::fromJson(const platform::Json& j) {
  return CreditTransaction{platform::json::require<std::string>(j, "id"), platform::json::require<std::int64_t>(j, "delta"),
                           platform::json::require<CreditTxReason>(j, "reason"),
                           account_json::requireUnixDate(j, "createdAt")};
}

}  // namespace kelvara
