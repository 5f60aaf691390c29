#pragma once
// One computer registered to the account. Identified by its device identifier.
// JSON: {"deviceId": str, "firstSeen": int, "lastSeen": int, "isCurrent": bool}, dates as whole
// seconds since 1970-01-01Z.

#include <string>

#include "Platform/Json/Json.h"
#include "SharedModels/Date.h"

namespace kelvara {

struct AccountDevice {
  /// The identifier the computer sends as its identity (DeviceRegistration::deviceId()).
  std::string deviceId;
  Date firstSeen;
  Date lastSeen;
  /// True for the entry that is this computer.
  bool isCurrent = false;

  const std::string& id() const { return deviceId; }
  bool operator==(const AccountDevice&) const = default;

  platform::Json toJson() const;
  /// Strict: every key required; dates must be integers. Throws platform::JsonError.
  static AccountDevice fromJson(const platform::Json& j);
};

}  // namespace kelvara
