#include "MLEngine/Transcript/CaptionLineLocator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "MLEngine/Transcript/internal/LocatorText.h"
#include "SharedModels/Text/CanonicalText.h"
#include "SharedModels/Text/CaptionText.h"
#include "SharedModels/Text/UnicodeText.h"

namespace kelvara::CaptionLineLocator {

namespace {

TranscriptSegment makeSegment(double startTime, double endTime, std::string text,
                              std::vector<TranscriptToken> tokens) {
  TranscriptSegment segment;
  segment.id = Uuid::random();
  segment.startTime = startTime;
  segment.endTime = endTime;
  segment.text = std::move(text);
  segment.tokens = std::move(tokens);
  return segment;
}

std::int64_t lineWeight(std::string_view line, ContentLanguage language) {
  std::int64_t weight = 0;
  switch (language) {
    case ContentLanguage::chinese:
    case ContentLanguage::traditionalChinese:
    case ContentLanguage::japanese:
      // These scripts put no spaces between words, so spaces carry no reading time.
      weight = locator_text::nonWhitespaceCharacterCount(line);
      break;
    case ContentLanguage::english:
    case ContentLanguage::korean:
      weight = locator_text::characterCount(line);
      break;
  }
  return std::max<std::int64_t>(weight, 1);
}

// Byte offsets in `text` where its word units (CaptionText::wordUnits, same order) begin: the
// start of each whitespace-free piece with content, or of each content character in CJK mode.
std::vector<std::size_t> wordUnitStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  const bool cjk = CaptionText::containsCJK(text);
  std::optional<std::size_t> pieceStart;
  bool pieceHasContent = false;
  auto flush = [&] {
    if (pieceStart && pieceHasContent) starts.push_back(*pieceStart);
    pieceStart.reset();
    pieceHasContent = false;
  };
  unicode::forEachGrapheme(text, [&](std::string_view g) {
    const auto at = static_cast<std::size_t>(g.data() - text.data());
    if (cjk) {
      if (CaptionText::isContentCharacter(g)) starts.push_back(at);
      return;
    }
    if (unicode::isWhiteSpace(unicode::firstCodePoint(g))) {
      flush();
      return;
    }
    if (!pieceStart) pieceStart = at;
    if (CaptionText::isContentCharacter(g)) pieceHasContent = true;
  });
  flush();
  return starts;
}

struct LinePiece {
  std::string text;
  std::vector<SubtitleContentChars::TimedChar> run;
};

// A line stays on screen from its first letter to its last, so a line whose words lie on both
// sides of a long silence (or of speech the recogniser missed) would stand there through it: the
// line is cut at every such pause that falls between two of its words. A word goes to the side
// where its share of the letters begins; a pause inside one display word does not cut.
std::vector<LinePiece> splitAtPauses(std::string text, std::vector<SubtitleContentChars::TimedChar> run) {
  std::vector<LinePiece> pieces;
  for (;;) {
    const auto units = CaptionText::wordUnits(text);
    const auto starts = wordUnitStarts(text);
    std::int64_t total = 0;
    for (const auto& unit : units) total += unit.contentChars;
    const auto n = static_cast<std::int64_t>(run.size());
    std::size_t cutUnit = 0;
    std::int64_t cutChar = 0;
    if (total >= 1 && starts.size() == units.size()) {
      for (std::int64_t k = 1; k < n && cutUnit == 0; ++k) {
        if (!(run[static_cast<std::size_t>(k)].start - run[static_cast<std::size_t>(k - 1)].end > longestPauseInLineSeconds)) {
          continue;
        }
        // The first unit whose share of the run (tokens() spreads units by letter count)
        // begins at or after character k, in exact integers: c ÷ total × n ≥ k. Never unit 0,
        // which begins at character 0.
        std::int64_t c = 0;
        for (std::size_t u = 0; u < units.size(); ++u) {
          if (c * n >= k * total) {
            cutUnit = u;
            cutChar = k;
            break;
          }
          c += units[u].contentChars;
        }
      }
    }
    if (cutUnit == 0) {
      pieces.push_back({std::move(text), std::move(run)});
      return pieces;
    }
    std::string before = locator_text::trimmingWhitespaceAndNewlines(std::string_view(text).substr(0, starts[cutUnit]));
    std::string after = locator_text::trimmingWhitespaceAndNewlines(std::string_view(text).substr(starts[cutUnit]));
    pieces.push_back({std::move(before), std::vector<SubtitleContentChars::TimedChar>(run.begin(), run.begin() + cutChar)});
    run.erase(run.begin(), run.begin() + cutChar);
    text = std::move(after);
  }
}

}  // namespace

std::optional<std::vector<TranscriptSegment>> anchoredSegments(
    const std::vector<LLMCaptionLine>& lines, const std::vector<TranscriptSegment>& segments,
    ContentLanguage /*language*/) {
  if (lines.empty()) return std::nullopt;
  const auto chars = SubtitleContentChars::timedChars(segments);
  if (chars.empty()) return std::nullopt;

  std::vector<TranscriptSegment> out;
  out.reserve(lines.size());
  std::size_t p = 0;
  for (const LLMCaptionLine& line : lines) {
    const auto key = SubtitleContentChars::contentCharacters(line.source);
    const std::size_t m = key.size();
    if (m == 0 || m > chars.size() - p) return std::nullopt;
    for (std::size_t j = 0; j < m; ++j) {
      if (!canonicallyEqual(key[j], chars[p + j].character)) return std::nullopt;
    }
    std::string text = locator_text::trimmingWhitespaceAndNewlines(line.displayText);
    if (text.empty()) return std::nullopt;

    std::vector<SubtitleContentChars::TimedChar> run(chars.begin() + p, chars.begin() + p + m);
    for (auto& piece : splitAtPauses(std::move(text), std::move(run))) {
      auto pieceTokens = tokens(piece.text, piece.run);
      out.push_back(makeSegment(piece.run.front().start, piece.run.back().end, std::move(piece.text),
                                std::move(pieceTokens)));
    }
    p += m;
  }
  // Every transcript letter and number must belong to some line.
  if (p != chars.size()) return std::nullopt;
  return applyMinimumDisplayTime(out);
}

std::vector<TranscriptToken> tokens(std::string_view forDisplayText,
                                    const std::vector<SubtitleContentChars::TimedChar>& run) {
  const auto units = CaptionText::wordUnits(forDisplayText);
  std::int64_t total = 0;
  for (const auto& unit : units) total += unit.contentChars;
  const auto n = static_cast<std::int64_t>(run.size());
  if (n == 0 || total < 1) return {};

  const auto totalD = static_cast<double>(total);
  const auto nD = static_cast<double>(n);
  std::vector<TranscriptToken> out;
  out.reserve(units.size());
  std::int64_t c = 0;
  for (const auto& unit : units) {
    // c ÷ total × n, in that order.
    const auto a = std::min(
        static_cast<std::int64_t>(std::floor(static_cast<double>(c) / totalD * nD)), n - 1);
    c += unit.contentChars;
    auto b = std::min(
        static_cast<std::int64_t>(std::ceil(static_cast<double>(c) / totalD * nD)) - 1, n - 1);
    b = std::max(a, b);
    out.push_back({unit.text, run[static_cast<std::size_t>(a)].start,
                   run[static_cast<std::size_t>(b)].end});
  }
  return out;
}

std::optional<std::vector<TranscriptSegment>> estimatedSegments(
    const std::vector<LLMCaptionLine>& lines, const std::vector<TranscriptSegment>& segments,
    ContentLanguage language) {
  std::vector<std::string> texts;
  for (const LLMCaptionLine& line : lines) {
    std::string text = locator_text::trimmingWhitespaceAndNewlines(line.displayText);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  if (texts.empty()) return std::nullopt;
  if (segments.empty()) return std::nullopt;
  const double spanStart = segments.front().startTime;
  const double spanEnd = segments.back().endTime;
  if (!(spanEnd > spanStart)) return std::nullopt;

  std::vector<std::int64_t> weights;
  weights.reserve(texts.size());
  std::int64_t total = 0;
  for (const std::string& text : texts) {
    weights.push_back(lineWeight(text, language));
    total += weights.back();
  }

  const auto totalD = static_cast<double>(total);
  const double length = spanEnd - spanStart;
  std::vector<TranscriptSegment> out;
  out.reserve(texts.size());
  std::int64_t w = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const double startTime = static_cast<double>(w) / totalD * length + spanStart;
    w += weights[i];
    const double endTime = static_cast<double>(w) / totalD * length + spanStart;
    out.push_back(makeSegment(startTime, endTime, std::move(texts[i]), {}));
  }
  return applyMinimumDisplayTime(out);
}

std::vector<TranscriptSegment> applyMinimumDisplayTime(
    const std::vector<TranscriptSegment>& segments) {
  std::vector<TranscriptSegment> out;
  out.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TranscriptSegment& segment = segments[i];
    const double cap = segment.startTime + minimumDisplaySeconds;
    const double limit =
        i + 1 < segments.size() ? segments[i + 1].startTime - minimumGapSeconds : cap;
    const double target = std::min(limit, cap);
    const double endTime = std::max(segment.endTime, target);
    out.push_back(makeSegment(segment.startTime, endTime, segment.text, segment.tokens));
  }
  return out;
}

}  // namespace kelvara::CaptionLineLocator
