#pragma once
// UTF-8 text walked by code point or by extended grapheme cluster (ICU's character break rules),
// and the three Unicode properties the text rules use. For every text rule that needs to see
// characters rather than bytes: caption word units, script counts, locator matching, layout.
//
// Input is UTF-8 as stored; ill-formed UTF-8 reads as U+FFFD per bad sequence, so no input
// throws. Stateless and thread-safe. Views handed to a callback point into the caller's text
// and are valid only while it is.

#include <cstddef>
#include <functional>
#include <string_view>

namespace kelvara::unicode {

bool isAlphabetic(char32_t c);
bool isWhiteSpace(char32_t c);
/// Numeric_Type other than None.
bool isNumeric(char32_t c);

/// Calls fn for each code point in order.
void forEachCodePoint(std::string_view text, const std::function<void(char32_t)>& fn);

/// The first code point of the text (U+FFFD when ill-formed); the text must not be empty.
char32_t firstCodePoint(std::string_view text);

/// Calls fn for each extended grapheme cluster, given as a view into `text`.
void forEachGrapheme(std::string_view text, const std::function<void(std::string_view)>& fn);

}  // namespace kelvara::unicode
