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

inline std::vector<std::uint8_t> bytesFromJson(const platform::Json& value, std::string_view key) {
  const auto text = platform::json::as<std::string>(value, key);
  auto bytes = platform::base64::decode(text);
  if (!bytes) throw platform::JsonError(std::string(key) + ": not valid Base64");
  return std::move(*bytes);
}

inline std::vector<std::uint8_t> requireBytes(const platform::Json& object, std::string_view key) {
  platform::json::requireObject(object, key);
  auto it = object.find(key);
  if (it == object.end()) throw platform::JsonError(std::string(key) + ": missing required key");
  if (it->is_null()) throw platform::JsonError(std::string(key) + ": required key is null");
  return bytesFromJson(*it, key);
}

inline std::optional<std::vector<std::uint8_t>> optionalBytes(const platform::Json& object, std::string_view key) {
  platform::json::requireObject(object, key);
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return bytesFromJson(*it, key);
}

}  // namespace kelvara::detail
