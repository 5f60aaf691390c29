/*
 * Sorts each code point that is not white space into at most one script class, then answers per
 * language from those counters. "Hi 中文!" gives nonWhitespace 5, latinLetters 2 and hanIdeographs
 * 2, so the chinese share is 2 / 5 = 0.4.
 */
#include "SharedModels/Transcript/TranscriptScriptProfile.h"

#include "SharedModels/Text/UnicodeText.h"

namespace kelvara {

TranscriptScriptProfile::TranscriptScriptProfile(std::string_view text) {
  unicode::forEachCodePoint(text, [this](char32_t c) {
    if (unicode::isWhiteSpace(c)) return;
    ++nonWhitespace;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF)) {
      ++hanIdeographs;
    } else if (c >= 0x3040 && c <= 0x30FF) {
      ++kana;
    } else if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F)) {
      ++hangul;
    } else if (unicode::isAlphabetic(c)) {
      ++latinLetters;
    }
  });
}

std::int64_t TranscriptScriptProfile::count(ContentLanguage language) const {
  switch (language) {
    case ContentLanguage::english: return latinLetters;
    case ContentLanguage::chinese:
    case ContentLanguage::traditionalChinese: return hanIdeographs;
    case ContentLanguage::japanese: return hanIdeographs + kana;
    case ContentLanguage::korean: return hangul;
  }
  return 0;
}

double TranscriptScriptProfile::share(ContentLanguage language) const {
  if (nonWhitespace == 0) return 0;
  return static_cast<double>(count(language)) / static_cast<double>(nonWhitespace);
}

}  // namespace kelvara
