#pragma once
// Four-character codes as 32-bit numbers, first character in the most significant byte
// ('avc1' == 0x61766331), the form QuickTime sample entries use.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara::platform {

using FourCharCode = std::uint32_t;

/// The code of four characters, first byte most significant. Shorter text is padded with
/// blanks; only the first four bytes of longer text count.
constexpr FourCharCode fourCharCode(std::string_view text) {
  FourCharCode code = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    code = (code << 8) | c;
  }
  return code;
}

/// The four bytes, most significant first, when each is printable ASCII (0x20–0x7E); otherwise
/// an empty string.
std::string fourCharText(FourCharCode code);

}  // namespace kelvara::platform
