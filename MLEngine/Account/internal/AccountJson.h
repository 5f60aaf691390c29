#pragma once
// JSON pieces shared by the account service's records (MLEngine only).
//
// The account service sends dates as JSON integers of whole seconds since 1970-01-01Z.

#include <string_view>

#include "Platform/Json/Json.h"
#include "SharedModels/Date.h"

namespace kelvara::account_json {

/// A required integer-seconds date member. Throws platform::JsonError for a missing or null
/// member, a string, a number with a fractional part, or an instant out of Date's range.
Date requireUnixDate(const platform::Json& object, std::string_view key);

/// The date's seconds since 1970, truncated toward zero, as a JSON integer.
platform::Json unixSeconds(const Date& date);

}  // namespace kelvara::account_json
