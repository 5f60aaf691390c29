#include "MLEngine/Transcript/internal/LocatorText.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "SharedModels/Text/UnicodeText.h"

namespace kelvara::locator_text {

namespace {

// One code point at `i`: its value and byte length. An ill-formed sequence reads as U+FFFD of
// one byte, so the walk always advances and never treats bad bytes as whitespace.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
  constexpr std::pair<char32_t, std::size_t> bad{0xFFFD, 1};
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return bad;
  }
  if (i + len > s.size()) return bad;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return bad;
    cp = (cp << 6) | (b & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return bad;
  }
  return {cp, len};
}

}  // namespace

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
  std::size_t first = text.size();  // byte offset of the first kept code point
  std::size_t last = 0;             // byte offset just past the last kept code point
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = decodeAt(text, i);
    if (!unicode::isWhiteSpace(cp)) {
      if (first == text.size()) first = i;
      last = i + len;
    }
    i += len;
  }
  if (first >= last) return {};
  return std::string(text.substr(first, last - first));
}

std::int64_t characterCount(std::string_view text) {
  std::int64_t n = 0;
  unicode::forEachGrapheme(text, [&](std::string_view) { ++n; });
  return n;
}

std::int64_t nonWhitespaceCharacterCount(std::string_view text) {
  std::int64_t n = 0;
  unicode::forEachGrapheme(text, [&](std::string_view g) {
    if (!unicode::isWhiteSpace(unicode::firstCodePoint(g))) ++n;
  });
  return n;
}

}  // namespace kelvara::locator_text
