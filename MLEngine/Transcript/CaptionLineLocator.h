#pragma once
// One timed caption segment per restored caption line: exactly, by laying each line's source
// letters over the transcript's timed letters, or by estimate, spreading the lines over the
// clip's span by their length. Stateless pure functions; thread-safe. Every produced segment
// gets a fresh random id and no confidence. Times are seconds.

#include <optional>
#include <string_view>
#include <vector>

#include "MLEngine/Cloud/LLMCaptionLine.h"
#include "MLEngine/Transcript/SubtitleContentChars.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {
namespace CaptionLineLocator {

/// Shortest time a line stays on screen when the next line leaves room.
inline constexpr double minimumDisplaySeconds = 1.3;
/// Gap kept before the next line's start when a line is lengthened.
inline constexpr double minimumGapSeconds = 0.2;
/// A pause between two words of one line longer than this cuts the line in two there: a line is
/// on screen from its first word to its last, and must not stay up through a silence (or
/// through speech the recogniser missed) between them.
inline constexpr double longestPauseInLineSeconds = 2.0;

/// Exact placement: the lines' sources must cover the transcript's content characters in
/// order, each one matched, with none left over; otherwise none. One segment per line, except
/// that a line is cut at each pause longer than longestPauseInLineSeconds between two of its
/// display words (the display text split there, each part timed by its own letters). `language`
/// does not change the result.
std::optional<std::vector<TranscriptSegment>> anchoredSegments(
    const std::vector<LLMCaptionLine>& lines, const std::vector<TranscriptSegment>& segments,
    ContentLanguage language);

/// Estimated placement over the segments' span, weighted by characters per line (non-space
/// characters for Chinese and Japanese, all characters otherwise). Blank lines are dropped.
/// None when no line is left or the span is empty.
std::optional<std::vector<TranscriptSegment>> estimatedSegments(
    const std::vector<LLMCaptionLine>& lines, const std::vector<TranscriptSegment>& segments,
    ContentLanguage language);

/// The display text's word units spread over `run` in proportion to their letter counts.
std::vector<TranscriptToken> tokens(std::string_view forDisplayText,
                                    const std::vector<SubtitleContentChars::TimedChar>& run);

/// Lengthens short lines toward 1.3 s, keeping 0.2 s before the next line's start; never
/// shortens a line or moves its tokens.
std::vector<TranscriptSegment> applyMinimumDisplayTime(
    const std::vector<TranscriptSegment>& segments);

}  // namespace CaptionLineLocator
}  // namespace kelvara
