#include "MLEngine/Transcript/CaptionLineLocator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "MLEngine/Transcript/internal/LocatorText.h"
#include "SharedModels/Text/CanonicalText.h"
#include "SharedModels/Text/CaptionText.h"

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

    const std::vector<SubtitleContentChars::TimedChar> run(chars.begin() + p,
                                                           chars.begin() + p + m);
    auto lineTokens = tokens(text, run);
    out.push_back(makeSegment(run.front().start, run.back().end, std::move(text),
                              std::move(lineTokens)));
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
