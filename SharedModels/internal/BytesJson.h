#pragma once
// Byte buffers in JSON: standard padded Base64 text, strictly decoded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json/Base64.h"
#include "Platform/Json/Json.h"

namespace kelvara::detail {

inline platform::Json bytesToJson(const std::vector<std::uint8_t>& bytes) {
  return platform::Json(platform::base64::encode(bytes));
}

inline std::vector<std::uint8_t> decodeBytes(const std::string& text, std::string_view key) {
  auto bytes = platform::base64::decode(text);
  if (!bytes) throw platform::JsonError(std::string(key) + ": not valid Base64");
  return std::move(*bytes);
}

/// Missing, null or not text throws, as for any required member.
inline std::vector<std::uint8_t> requireBytes(const platform::Json& object, std::string_view key) {
  return decodeBytes(platform::json::require<std::string>(object, key), key);
}

/// Missing or null gives nullopt; present but not Base64 text throws.
inline std::optional<std::vector<std::uint8_t>> optionalBytes(const platform::Json& object, std::string_view key) {
  const auto text = platform::json::optional<std::string>(object, key);
  if (!text) return std::nullopt;
  return decodeBytes(*text, key);
}

}  // namespace kelvara::detail
