#pragma once
// UTF-8 validation (MLEngine only).

#include <string>
#include <string_view>

namespace kelvara::wire {

/// True for well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

/// A log-safe excerpt of a text: at most maxBytes bytes (cut at a character boundary, "…"
/// appended when cut), control characters written as \n, \r, \t or \u00XX.
std::string logExcerpt(std::string_view text, std::size_t maxBytes = 200);

}  // namespace kelvara::wire
