#pragma once
// The one rule that cuts caption text into word units, shared by the caption locators and the
// caption renderer so both cut identically. Text without Chinese, Japanese or Korean is split at
// whitespace; text containing any of them is split into single characters. A "character" is
// one extended grapheme cluster, classified by its first code point. Texts are UTF-8.
// Stateless and thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {
namespace CaptionText {

struct WordUnit {
  std::string text;           ///< as drawn: one character (CJK mode) or one whitespace-free piece
  std::int64_t contentChars;  ///< letters and numbers in the unit: 1 in CJK mode, ≥ 1 otherwise

  bool operator==(const WordUnit& other) const;  ///< text by canonical equivalence
};

/// True when some code point lies in U+4E00–9FFF, U+3400–4DBF, U+F900–FAFF, U+3040–30FF or
/// U+AC00–D7AF.
bool containsCJK(std::string_view text);

/// A letter (Alphabetic) or a number (Numeric_Type not None), judged by the first code point of
/// `character` (one grapheme cluster). False for an empty text.
bool isContentCharacter(std::string_view character);

/// CJK mode: one unit per content character, everything else dropped. Otherwise: pieces between
/// whitespace characters, each kept unchanged with its content count; pieces without content
/// are dropped. Order follows the text.
std::vector<WordUnit> wordUnits(std::string_view text);

}  // namespace CaptionText
}  // namespace kelvara

template <>
struct std::hash<kelvara::CaptionText::WordUnit> {
  std::size_t operator()(const kelvara::CaptionText::WordUnit& v) const noexcept;
};
