/*
 * Provides four fixed palettes as shared constants, and converts any palette to and from JSON.
 */
#include "SharedModels/Style/AccentPalette.h"

#include "SharedModels/Hashing.h"

namespace kelvara {

namespace json = platform::json;

// Function-local statics: safe to use from other translation units' static initialisers.
const AccentPalette& AccentPalette::gold() {
  // Built on the first call, and the language makes that initialisation thread-safe. Later calls
  // return the same object, so callers may keep the reference while the program runs, but must
  // copy it to change a colour.
  static const AccentPalette palette{"#FFD700", "#1A1A2E", "#FFFFFF"};
  return palette;
}

const AccentPalette& AccentPalette::blue() {
  static const AccentPalette palette{"#2196F3", "#0D1117", "#E6E6E6"};
  return palette;
}

const AccentPalette& AccentPalette::coral() {
  static const AccentPalette palette{"#FF6B6B", "#2D1B69", "#FFFFFF"};
  return palette;
}

const AccentPalette& AccentPalette::green() {
  static const AccentPalette palette{"#81C784", "#1B2D1B", "#F0F0F0"};
  return palette;
}

platform::Json AccentPalette::toJson() const {
  return {{"primary", primary}, {"background", background}, {"text", text}};
}

AccentPalette AccentPalette::fromJson(const platform::Json& j) {
  // Runs before any key is read, so an array or a plain text is rejected as a whole.
  json::requireObject(j, "AccentPalette");
  // Three texts in field order: a swap would compile and exchange the colours.
  return {json::require<std::string>(j, "primary"), json::require<std::string>(j, "background"),
          json::require<std::string>(j, "text")};
}

}  // namespace kelvara

std::size_t std::hash<kelvara::AccentPalette>::operator()(const kelvara::AccentPalette& value) const noexcept {
  // Equality is by bytes, so "#FFD700" and "#ffd700" are different palettes even though they spell
  // the same colour.
  kelvara::HashBuilder h;
  h.add(value.primary);
  h.add(value.background);
  h.add(value.text);
  return h.value();
}
