/*
 * Walks UTF-8 through ICU, either decoding it code point by code point or cutting it at grapheme
 * boundaries. The code point walk keeps nothing between calls. The grapheme walk reuses a
 * per-thread break iterator, which is attached to the text, read out into a list and detached
 * before the first callback runs.
 */
#include "SharedModels/Text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kelvara::unicode {

bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool isWhiteSpace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool isNumeric(char32_t c) { return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

void forEachCodePoint(std::string_view text, const std::function<void(char32_t)>& fn) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT moves i past what it read and yields a negative value for an ill-formed sequence, so
    // "ab" followed by 0xFF calls fn three times, the last with U+FFFD.
    U8_NEXT(s, i, length, c);
    fn(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
}

char32_t firstCodePoint(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void forEachGrapheme(std::string_view text, const std::function<void(std::string_view)>& fn) {
  if (text.empty()) return;
  // Making a break iterator loads rule data; keep one per thread.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A throw here leaves the thread_local uninitialised, so the next call on this thread tries
    // again.
    if (U_FAILURE(status)) throw std::runtime_error("ICU character break iterator unavailable");
    return it;
  }();
  UErrorCode status = U_ZERO_ERROR;
  // A UTF-8 UText makes the boundaries byte offsets into `text`.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("cannot open UTF-8 text");
  iterator->setText(ut, status);
  if (U_FAILURE(status)) {
    utext_close(ut);
    throw std::runtime_error("cannot segment text");
  }
  // Collect the boundaries first and detach, so fn may throw or segment text itself.
  std::vector<int32_t> bounds;
  // Boundaries include 0 and the end of the text: "e", U+0301, "x" gives 0, 3, 4, hence views of 3
  // and 1 bytes.
  for (int32_t b = iterator->first(); b != icu::BreakIterator::DONE; b = iterator->next()) bounds.push_back(b);
  icu::UnicodeString empty;
  // The iterator outlives this call, so it must let go of the caller's bytes.
  iterator->setText(empty);
  utext_close(ut);
  for (std::size_t i = 1; i < bounds.size(); ++i) {
    fn(text.substr(static_cast<std::size_t>(bounds[i - 1]), static_cast<std::size_t>(bounds[i] - bounds[i - 1])));
  }
}

}  // namespace kelvara::unicode
