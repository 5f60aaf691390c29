#include "MLEngine/Transcript/internal/TranscriptText.h"

namespace kelvara::transcript_text {

namespace {

// Byte length of the space separator or tab that starts at text[i], or 0.
std::size_t spaceAt(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  if (b(0) == 0x20 || b(0) == 0x09) return 1;
  if (b(0) == 0xC2 && b(1) == 0xA0) return 2;                                // U+00A0
  if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                // U+1680
  if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xAF) && b(2) >= 0x80) return 3;  // U+2000–200A, U+202F
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                // U+205F
  if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                // U+3000
  return 0;
}

}  // namespace

std::string trimSpacesAndTabs(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = spaceAt(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // A separator ending at `end` is 1 or 2 or 3 bytes long.
    std::size_t n = 0;
    for (std::size_t len : {1u, 2u, 3u}) {
      if (end - begin >= len && spaceAt(text, end - len) == len) {
        n = len;
        break;
      }
    }
    if (n == 0) break;
    end -= n;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace kelvara::transcript_text
