#pragma once
// Stored documents hold finite numbers only: JSON has no NaN or infinity, so writing one would
// fail later in the writer (or, worse, turn into null elsewhere). Checking at the field names
// the key in the error.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json/Json.h"

namespace kelvara::internal {

inline double finiteNumber(double value, std::string_view key) {
  if (!std::isfinite(value)) throw platform::JsonError(std::string(key) + ": number is not finite");
  return value;
}

inline std::optional<double> finiteNumber(std::optional<double> value, std::string_view key) {
  if (value) finiteNumber(*value, key);
  return value;
}

/// A required finite number member (missing, null, ill-typed or non-finite throws).
inline double requireFinite(const platform::Json& object, std::string_view key) {
  return finiteNumber(platform::json::require<double>(object, key), key);
}

/// An optional finite number member (missing or null gives nullopt).
inline std::optional<double> optionalFinite(const platform::Json& object, std::string_view key) {
  return finiteNumber(platform::json::optional<double>(object, key), key);
}

}  // namespace kelvara::internal
