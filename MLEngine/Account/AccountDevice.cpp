/*
 * Converts a device entry to and from its JSON object; both dates pass through the account_json
 * helpers, so writing drops any fraction of a second and reading a date beyond the clock's range
 * throws JsonError.
 */
#include "MLEngine/Account/AccountDevice.h"

#include "MLEngine/Account/internal/AccountJson.h"

namespace kelvara {

platform::Json AccountDevice::toJson() const {
  return platform::Json{{"deviceId", deviceId},
                        {"firstSeen", account_json::unixSeconds(firstSeen)},
                        {"lastSeen", account_json::unixSeconds(lastSeen)},
                        {"isCurrent", isCurrent}};
}

AccountDevice AccountDevice::fromJson(const platform::Json& j) {
  return AccountDevice{platform::json::require<std::string>(j, "deviceId"), account_json::requireUnixDate(j, "firstSeen"),
                       account_json::requireUnixDate(j, "lastSeen"), platform::json::require<bool>(j, "isCurrent")};
}

}  // namespace kelvara
