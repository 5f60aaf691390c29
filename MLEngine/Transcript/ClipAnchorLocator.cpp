/*
 * Finds the time span of a clip from two quotes, searching only a clamped window of transcript
 * segments. Both quotes and the window are reduced to content characters, and the matched
 * positions are turned back into times.
 */
#include "MLEngine/Transcript/ClipAnchorLocator.h"

#include <algorithm>

#include "MLEngine/Transcript/SubtitleContentChars.h"

namespace kelvara::ClipAnchorLocator {

std::optional<std::pair<double, double>> locate(std::string_view startAnchor,
                                                std::string_view endAnchor,
                                                const std::vector<TranscriptSegment>& segments,
                                                long long segStart, long long segEnd) {
  if (segments.empty()) return std::nullopt;
  // Out-of-range indices are clamped: with 5 segments, -2 to 9 becomes 0 to 4. A reversed or fully
  // outside range leaves last below first and is rejected before the iterators are formed.
  const long long last = std::min(segEnd, static_cast<long long>(segments.size()) - 1);
  const long long first = std::max(segStart, 0LL);
  if (last < first) return std::nullopt;

  const std::vector<TranscriptSegment> envelope(segments.begin() + first,
                                                segments.begin() + last + 1);
  const auto chars = SubtitleContentChars::timedChars(envelope);
  if (chars.empty()) return std::nullopt;

  const auto startKey = SubtitleContentChars::contentCharacters(startAnchor);
  const auto endKey = SubtitleContentChars::contentCharacters(endAnchor);
  if (startKey.empty() || endKey.empty()) return std::nullopt;

  const auto s = SubtitleContentChars::findRun(startKey, chars, 0);
  if (!s) return std::nullopt;
  // From where the start quote begins, not where it ends: the two quotes may overlap.
  const auto e = SubtitleContentChars::findRun(endKey, chars, *s);
  if (!e) return std::nullopt;

  const double start = chars[*s].start;
  // The match index points at the quote's first character, hence size - 1; endKey was checked to
  // be non-empty above.
  const double end = chars[*e + endKey.size() - 1].end;
  if (!(end > start)) return std::nullopt;
  return std::pair{start, end};
}

}  // namespace kelvara::ClipAnchorLocator
