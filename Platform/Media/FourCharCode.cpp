/*
 * Unpacks a code into text, reversing fourCharCode for printable characters.
 */
#include "Platform/Media/FourCharCode.h"

namespace kelvara::platform {

std::string fourCharText(FourCharCode code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const unsigned c = (code >> (24 - 8 * i)) & 0xFFu;
    // One unprintable byte voids the whole result: 0x61766300 gives "", not "avc".
    if (c < 0x20 || c > 0x7E) return {};
    text[static_cast<std::size_t>(i)] = static_cast<char>(c);
  }
  return text;
}

}  // namespace kelvara::platform
