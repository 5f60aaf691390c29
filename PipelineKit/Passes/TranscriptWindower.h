#pragma once
// Cuts a transcript into consecutive windows of about a target duration, each closing at a
// natural break: among the segment boundaries that keep the window between 3/4 and 5/4 of the
// target, the one followed by the widest pause (the first of equal pauses). The curate pipeline
// scans one window per cloud request.
//
// Pure computation over the segments' own times (seconds of source time); no state, no I/O,
// thread-safe.

#include <cstddef>
#include <vector>

#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara::TranscriptWindower {

/// The target window duration of the curate pipeline, seconds.
inline constexpr double defaultWindowSeconds = 1200.0;
/// Allowed deviation from the target, as a fraction of it.
inline constexpr double windowTolerance = 0.25;

/// A closed range of segment indices, first…last (both included).
struct Window {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const Window&) const = default;
};

/// The windows in order: contiguous, non-empty, together covering every index exactly once
/// (none for no segments). Every window but the last ends at index n−2 or earlier, except that
/// a last segment which alone lasts longer than the target gets a window of its own.
std::vector<Window> windows(const std::vector<TranscriptSegment>& segments, double targetSeconds);

}  // namespace kelvara::TranscriptWindower
