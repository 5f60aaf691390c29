#pragma once
// Text equality and hashing by Unicode canonical equivalence, as the domain values compare
// their texts: "é" precomposed (U+00E9) equals "e" + U+0301. Texts are UTF-8. A text that is
// not valid UTF-8 is compared and hashed byte for byte. Thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

/// The NFD form (UTF-8). Invalid UTF-8 is returned unchanged.
std::string canonicalDecomposition(std::string_view text);

bool canonicallyEqual(std::string_view a, std::string_view b);
inline bool canonicallyEqual(const std::string& a, const std::string& b) {
  return canonicallyEqual(std::string_view(a), std::string_view(b));
}
inline bool canonicallyEqual(const char* a, const char* b) {
  return canonicallyEqual(std::string_view(a), std::string_view(b));
}
bool canonicallyEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);
bool canonicallyEqual(const std::vector<std::string>& a, const std::vector<std::string>& b);
bool canonicallyEqual(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b);

/// Equal for canonically equivalent texts. Not stable across versions; use for hash tables only.
std::uint64_t canonicalTextHash(std::string_view text);

}  // namespace kelvara
