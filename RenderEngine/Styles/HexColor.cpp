/*
 * Turns hex text into a colour in steps: trim, drop one "#", scan a number, then let the character
 * count decide whether its lowest byte is alpha or blue. No step reports failure; each passes on a
 * usable value.
 */
#include "RenderEngine/Styles/HexColor.h"

#include <cstdint>
#include <limits>

#include "SharedModels/Text/UnicodeText.h"

namespace kelvara {
namespace {

/// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
std::size_t sequenceLength(unsigned char lead) {
  // Bytes that cannot start a sequence count as one, so trimming always moves forward.
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty()) {
    // The limit keeps a sequence cut off at the end of the text from reaching past it.
    const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(text.front())), text.size());
    if (!unicode::isWhiteSpace(unicode::firstCodePoint(text.substr(0, n)))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Steps back over at most three continuation bytes to the start of the last character, since a
    // multi-byte blank can only be recognised whole.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) --start;
    if (!unicode::isWhiteSpace(unicode::firstCodePoint(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint64_t scanHex(std::string_view text) {
  // The prefix goes only when a hex digit follows it; a bare "0x" scans as its leading 0.
  if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexDigit(text[2]) >= 0) text.remove_prefix(2);
  std::uint64_t value = 0;
  bool overflow = false;
  for (const char c : text) {
    const int d = hexDigit(c);
    if (d < 0) break;
    // Checked before the shift, which would push the top four bits out. The flag stays set because
    // later digits can make the wrapped value look small again. Leading zeros never trigger it.
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  return overflow ? std::numeric_limits<std::uint64_t>::max() : value;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  unicode::forEachGrapheme(text, [&](std::string_view) { ++count; });
  return count;
}

double component(std::uint64_t value, int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; }

}  // namespace

platform::graphics::Color cgColor(std::string_view fromHex) {
  std::string_view text = trimmed(fromHex);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const std::uint64_t value = scanHex(text);
  // "141414E6" has eight characters, so the shift by 24 gives red 0x14 and the last byte gives
  // alpha 230 / 255 ≈ 0.9.
  if (characterCount(text) == 8) return {component(value, 24), component(value, 16), component(value, 8), component(value, 0)};
  return {component(value, 16), component(value, 8), component(value, 0), 1.0};
}

}  // namespace kelvara
