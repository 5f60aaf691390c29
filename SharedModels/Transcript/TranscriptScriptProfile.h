#pragma once
// Script counts of a transcript text, used to judge whether a transcript fits the content
// language it was recognised as (the Transcribe pass and the spoken-language probe apply the
// thresholds of SpokenLanguageHeuristics). Counts go code point by code point, not by
// grapheme cluster. Texts are UTF-8.

#include <cstdint>
#include <string_view>

#include "SharedModels/ContentLanguage.h"

namespace kelvara {

struct TranscriptScriptProfile {
  std::int64_t latinLetters = 0;   ///< Alphabetic code points in none of the three classes below
  std::int64_t hanIdeographs = 0;  ///< U+4E00–9FFF, U+3400–4DBF, U+20000–2A6DF
  std::int64_t kana = 0;           ///< U+3040–30FF
  std::int64_t hangul = 0;         ///< U+AC00–D7AF, U+1100–11FF, U+3130–318F
  std::int64_t nonWhitespace = 0;  ///< every code point without White_Space

  TranscriptScriptProfile() = default;
  explicit TranscriptScriptProfile(std::string_view text);

  /// The letters that belong to the language (japanese: han + kana).
  std::int64_t count(ContentLanguage language) const;
  /// count(language) / nonWhitespace; 0 when nonWhitespace is 0.
  double share(ContentLanguage language) const;

  bool operator==(const TranscriptScriptProfile&) const = default;
};

namespace SpokenLanguageHeuristics {
/// A text is judged only when its nonWhitespace count is at least this.
inline constexpr std::int64_t minimumLetterCount = 20;
/// A judged text fits a language when its share for it is at least this.
inline constexpr double minimumScriptShare = 0.4;
}  // namespace SpokenLanguageHeuristics

}  // namespace kelvara
