#pragma once
// The part of a transcript inside a clip's time window. Stateless pure function; thread-safe.

#include <vector>

#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {
namespace ClipWindowSegments {

/// Segments overlapping (start, end) in seconds (touching is not overlapping). A segment with
/// tokens is trimmed to its overlapping tokens (same id and confidence, texts joined by one
/// space) and dropped when none overlap; a segment without tokens is kept whole.
std::vector<TranscriptSegment> segments(const std::vector<TranscriptSegment>& from, double start,
                                        double end);

}  // namespace ClipWindowSegments
}  // namespace kelvara
