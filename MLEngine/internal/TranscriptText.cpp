#include "MLEngine/internal/TranscriptText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace kelvara::transcript_text {

namespace {

bool isSpaceOrTab(UChar32 c) { return c == 0x09 || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

}  // namespace

std::string trimSpacesAndTabs(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t i = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (!isSpaceOrTab(c)) break;
    begin = i;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t i = end;
    UChar32 c = 0;
    U8_PREV(bytes, begin, i, c);
    if (!isSpaceOrTab(c)) break;
    end = i;
  }
  return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

}  // namespace kelvara::transcript_text
