/*
 * Cuts caption text into the units that are drawn and counted. A first scan picks the mode for the
 * whole text: single characters if it holds any CJK code point, otherwise pieces between
 * whitespace. In both modes a unit must contain at least one letter or number to be kept.
 */
#include "SharedModels/Text/CaptionText.h"

#include "SharedModels/Hashing.h"
#include "SharedModels/Text/UnicodeText.h"

namespace kelvara::CaptionText {

namespace {
// CJK punctuation such as U+3002 lies outside these ranges, so it does not switch the mode by
// itself.
bool isCJKCodePoint(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
}
}  // namespace

bool WordUnit::operator==(const WordUnit& o) const {
  return contentChars == o.contentChars && canonicallyEqual(text, o.text);
}

bool containsCJK(std::string_view text) {
  bool found = false;
  // The callback cannot stop the walk; keeping the old value of found stops a later code point
  // from resetting it.
  unicode::forEachCodePoint(text, [&](char32_t c) { found = found || isCJKCodePoint(c); });
  return found;
}

bool isContentCharacter(std::string_view character) {
  if (character.empty()) return false;
  const char32_t c = unicode::firstCodePoint(character);
  return unicode::isAlphabetic(c) || unicode::isNumeric(c);
}

std::vector<WordUnit> wordUnits(std::string_view text) {
  std::vector<WordUnit> units;
  // One CJK character changes the cut of the whole text: "OK 中文" gives the four units O, K, 中 and
  // 文.
  if (containsCJK(text)) {
    unicode::forEachGrapheme(text, [&](std::string_view g) {
      if (isContentCharacter(g)) units.push_back({std::string(g), 1});
    });
    return units;
  }
  std::string piece;
  std::int64_t count = 0;
  // Closes the current piece and resets both variables. "Hi, - you!" gives "Hi," with 2 and "you!"
  // with 3; the dash has count 0 and is dropped, as are the empty pieces between repeated spaces.
  auto flush = [&] {
    if (count > 0) units.push_back({piece, count});
    piece.clear();
    count = 0;
  };
  unicode::forEachGrapheme(text, [&](std::string_view g) {
    if (unicode::isWhiteSpace(unicode::firstCodePoint(g))) {
      flush();
      return;
    }
    // Punctuation stays in the drawn piece but does not raise its count.
    piece += g;
    if (isContentCharacter(g)) ++count;
  });
  // The last piece usually has no whitespace after it and would be lost without this call.
  flush();
  return units;
}

}  // namespace kelvara::CaptionText

std::size_t std::hash<kelvara::CaptionText::WordUnit>::operator()(const kelvara::CaptionText::WordUnit& v) const noexcept {
  // The text must hash by canonical equivalence here, since operator== compares it that way.
  return kelvara::HashBuilder().add(v.text).add(v.contentChars).value();
}
