#pragma once
// JSON text in database columns (taglines, defects, cold open, completed clip ids, source
// identity). Written compactly; a value that cannot be encoded (a NaN, text that is not UTF-8)
// is stored as NULL. Read tolerantly: NULL, text that is not JSON, or JSON of the wrong shape
// reads as an absent value, never as an error.

#include <optional>
#include <string>

#include "Platform/Json/Json.h"

namespace kelvara::JsonColumn {

/// Compact JSON text, or nullopt when the value cannot be encoded.
std::optional<std::string> encode(const platform::Json& value);

/// Compact JSON of any value with a JSON form (types with toJson(), vectors of them, …).
template <class T>
std::optional<std::string> encodeValue(const T& value) {
  try {
    return encode(platform::json::from(value));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// The column's text decoded strictly as T; nullopt for NULL or any failure.
template <class T>
std::optional<T> decode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    return platform::json::as<T>(platform::json::parse(*text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kelvara::JsonColumn
