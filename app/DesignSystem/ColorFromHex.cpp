/*
 * Turns a colour string into a token in two steps: a number parser that accepts signs and short
 * input, then a length check that narrows this to six characters.
 */
#include "app/DesignSystem/ColorFromHex.h"

#include <cstdint>
#include <optional>

#include "app/DesignSystem/DSColor.h"

namespace kelvara {
namespace {

std::optional<std::uint32_t> parseUnsignedHex(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
    // Checked per digit, so value stays within 32 bits before each multiplication and the 64-bit
    // sum cannot wrap, however long the text.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

ColorToken colorFromHex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const auto value = parseUnsignedHex(text);
  // A successful parse means the text is ASCII, so its length in bytes is its length in characters.
  if (!value || text.size() != 6) return DSColor::accent;
  // "#14B8A6" gives 20, 184, 166. A sign uses up a character, so "+12345" reads as 0x012345: 1,
  // 35, 69.
  return ColorToken{static_cast<std::uint8_t>((*value >> 16) & 0xFF), static_cast<std::uint8_t>((*value >> 8) & 0xFF),
                    static_cast<std::uint8_t>(*value & 0xFF), 1.0};
}

}  // namespace kelvara
