/*
 * Typed text and stepper moves end in the same clamp, while unreadable text returns the current
 * duration as it is, even one out of range.
 */
#include "app/Library/AnalysisOptionsRules.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace kelvara::analysis_options {

bool isCustomDuration(std::int64_t maxClipDurationSeconds) {
  return std::find(durationPresets.begin(), durationPresets.end(), maxClipDurationSeconds) == durationPresets.end();
}

std::int64_t committedDuration(const QString& text, std::int64_t current) {
  qsizetype first = 0;
  qsizetype last = text.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  if (first == last) return current;
  const std::string digits = text.mid(first, last - first).toStdString();
  const char* begin = digits.data();
  const char* end = begin + digits.size();
  // from_chars takes a "-" but not a "+".
  if (*begin == '+') {
    ++begin;
    // Refuses a lone "+" and also "+-5", which from_chars would otherwise read as -5.
    if (begin == end || *begin == '-') return current;
  }
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be a number, so "90s" keeps the current value; so does one too large for
  // 64 bits.
  if (ec != std::errc{} || ptr != end) return current;
  return std::clamp(value, minimumDuration, maximumDuration);
}

std::int64_t steppedDuration(std::int64_t current, int direction) {
  // Clamping first makes an out-of-range value step from the nearest bound: 1000 stepped down
  // gives 595.
  const std::int64_t clampedStart = std::clamp(current, minimumDuration, maximumDuration);
  const std::int64_t next = direction > 0 ? clampedStart + durationStep : direction < 0 ? clampedStart - durationStep : clampedStart;
  return std::clamp(next, minimumDuration, maximumDuration);
}

double displayedCaptionScale(double scale) {
  return scale == 0.85 || scale == 1.0 || scale == 1.2 ? scale : 1.0;
}

}  // namespace kelvara::analysis_options
