#include "MLEngine/Transcript/SubtitleContentChars.h"

#include <algorithm>

#include "SharedModels/Text/CanonicalText.h"
#include "SharedModels/Text/CaptionText.h"
#include "SharedModels/Text/UnicodeText.h"

namespace kelvara::SubtitleContentChars {

namespace {

void appendToken(std::string_view text, double startTime, double endTime,
                 std::vector<TimedChar>& out) {
  const std::vector<std::string> chars = contentCharacters(text);
  if (chars.empty()) return;
  const double span = std::max(0.0, endTime - startTime);
  const auto k = static_cast<double>(chars.size());
  for (std::size_t j = 0; j < chars.size(); ++j) {
    const auto jd = static_cast<double>(j);
    // j × span ÷ k + start, in that order, so neighbouring characters share exact boundaries.
    out.push_back({chars[j], jd * span / k + startTime, (jd + 1) * span / k + startTime});
  }
}

}  // namespace

bool TimedChar::operator==(const TimedChar& other) const {
  return start == other.start && end == other.end && canonicallyEqual(character, other.character);
}

std::vector<std::string> contentCharacters(std::string_view text) {
  std::vector<std::string> chars;
  unicode::forEachGrapheme(text, [&](std::string_view g) {
    if (CaptionText::isContentCharacter(g)) chars.emplace_back(g);
  });
  return chars;
}

bool charactersEqual(std::string_view a, std::string_view b) { return canonicallyEqual(a, b); }

std::vector<TimedChar> timedChars(const std::vector<TranscriptSegment>& segments) {
  std::vector<TimedChar> out;
  for (const TranscriptSegment& segment : segments) {
    if (segment.tokens.empty()) {
      appendToken(segment.text, segment.startTime, segment.endTime, out);
      continue;
    }
    for (const TranscriptToken& token : segment.tokens) {
      appendToken(token.text, token.startTime, token.endTime, out);
    }
  }
  return out;
}

std::optional<std::size_t> findRun(const std::vector<std::string>& key,
                                   const std::vector<TimedChar>& chars, std::size_t from) {
  const std::size_t m = key.size();
  const std::size_t n = chars.size();
  if (m == 0 || n < m || n - m < from) return std::nullopt;

  // Decompose each character once so the naive scan compares bytes.
  std::vector<std::string> k;
  k.reserve(m);
  for (const std::string& c : key) k.push_back(canonicalDecomposition(c));
  std::vector<std::string> t;
  t.reserve(n - from);
  for (std::size_t i = from; i < n; ++i) t.push_back(canonicalDecomposition(chars[i].character));

  for (std::size_t i = 0; i + m <= t.size(); ++i) {
    std::size_t j = 0;
    while (j < m && t[i + j] == k[j]) ++j;
    if (j == m) return from + i;
  }
  return std::nullopt;
}

}  // namespace kelvara::SubtitleContentChars
