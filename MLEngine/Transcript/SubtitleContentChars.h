#pragma once
// The timed letters and numbers of a transcript, and the run search that matches quoted text
// against them. A character is one extended grapheme cluster (UTF-8); only content characters
// (letters and numbers, see CaptionText::isContentCharacter) take part. Nothing is case- or
// width-folded; two characters are equal when canonically equivalent.
// Stateless pure functions; thread-safe.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {
namespace SubtitleContentChars {

struct TimedChar {
  std::string character;  ///< one content grapheme cluster, UTF-8
  double start = 0;       ///< seconds
  double end = 0;         ///< seconds

  /// `character` by canonical equivalence, times exactly.
  bool operator==(const TimedChar& other) const;
};

/// Every content character of the segments' tokens in order; a segment without tokens counts
/// as one token of its own text and times. Each token's span (clamped at 0) is split evenly
/// among its content characters.
std::vector<TimedChar> timedChars(const std::vector<TranscriptSegment>& segments);

/// The content characters of `text` in order (one grapheme cluster each, unchanged).
std::vector<std::string> contentCharacters(std::string_view text);

/// Canonical equivalence of two characters (same NFD form).
bool charactersEqual(std::string_view a, std::string_view b);

/// The smallest index i ≥ `from` where `key` occurs in `chars`; none for an empty key, a key
/// longer than `chars`, or `from` beyond the last possible start.
std::optional<std::size_t> findRun(const std::vector<std::string>& key,
                                   const std::vector<TimedChar>& chars, std::size_t from);

}  // namespace SubtitleContentChars
}  // namespace kelvara
