#pragma once
// Tolerant JSON reading of the style presets (CaptionStylePreset, TaglineCardStylePreset).
//
// A preset read from JSON must be a text; a text this version does not know gives the preset's
// fallback case instead of failing, so documents written by a newer version still open. Any
// other JSON type fails. The generic json::as / json::require / json::optional are strict for
// every raw enum, presets included: read presets through these functions instead. fromRaw()
// stays strict for texts outside JSON.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json/Json.h"
#include "Platform/Json/RawEnum.h"

namespace kelvara {

/// A raw enum whose JSON reading falls back to platform::RawEnumTraits<E>::fallback.
template <class E>
concept StylePreset = RawEnum<E> && requires {
  { platform::RawEnumTraits<E>::fallback } -> std::convertible_to<E>;
};

namespace detail {
template <StylePreset E>
E presetFromText(const std::string& text) {
  return fromRaw<E>(text).value_or(platform::RawEnumTraits<E>::fallback);
}
}  // namespace detail

/// Reads one preset value: a known text gives its case, an unknown text the fallback case.
/// Throws platform::JsonError when the value is not a text.
template <StylePreset E>
E stylePresetFromJson(const platform::Json& value, std::string_view what = "value") {
  return detail::presetFromText<E>(platform::json::as<std::string>(value, what));
}

/// A required preset member: missing or null throws; unknown text gives the fallback.
template <StylePreset E>
E requireStylePreset(const platform::Json& object, std::string_view key) {
  return detail::presetFromText<E>(platform::json::require<std::string>(object, key));
}

/// An optional preset member: missing or null gives nullopt; an unknown text gives the fallback
/// as a present value.
template <StylePreset E>
std::optional<E> optionalStylePreset(const platform::Json& object, std::string_view key) {
  const auto text = platform::json::optional<std::string>(object, key);
  if (!text) return std::nullopt;
  return detail::presetFromText<E>(*text);
}

}  // namespace kelvara
