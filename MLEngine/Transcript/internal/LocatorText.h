#pragma once
// Small text measures the caption locators need beyond CaptionText (MLEngine only). UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara::locator_text {

/// The text without leading and trailing whitespace and newlines, trimmed code point by code
/// point: the space separators (Zs), tab, U+000A–U+000D, U+0085, U+2028 and U+2029 — exactly
/// the White_Space property. Ill-formed bytes count as non-whitespace.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

/// Number of extended grapheme clusters.
std::int64_t characterCount(std::string_view text);

/// Number of extended grapheme clusters whose first code point is not White_Space.
std::int64_t nonWhitespaceCharacterCount(std::string_view text);

}  // namespace kelvara::locator_text
