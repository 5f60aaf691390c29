#include "PipelineKit/Passes/TranscriptWindower.h"

#include <algorithm>

namespace kelvara::TranscriptWindower {

std::vector<Window> windows(const std::vector<TranscriptSegment>& segments, double targetSeconds) {
  const std::size_t n = segments.size();
  if (n == 0) return {};
  if (n == 1) return {{0, 0}};
  const double low = targetSeconds - windowTolerance * targetSeconds;
  const double high = targetSeconds + windowTolerance * targetSeconds;
  const double lastEnd = segments[n - 1].endTime;

  std::vector<Window> out;
  std::size_t start = 0;
  while (true) {
    const double origin = segments[start].startTime;
    if (targetSeconds >= lastEnd - origin) {
      out.push_back({start, n - 1});
      return out;
    }
    // Only the last segment is left and it alone is longer than the target: no cut point lies
    // inside the window's bounds, so it closes on its own.
    if (start == n - 1) {
      out.push_back({start, start});
      return out;
    }
    std::size_t first = start;
    while (first < n - 2 && segments[first].endTime - origin < low) ++first;
    std::size_t last = n - 2;
    for (std::size_t k = first + 1; k <= n - 2; ++k) {
      if (segments[k].endTime - origin > high) {
        last = k - 1;
        break;
      }
    }
    std::size_t cut = first;
    double best = -1.0;
    for (std::size_t i = first; i <= last; ++i) {
      const double pause = segments[i + 1].startTime - segments[i].endTime;
      if (pause > best) {
        best = pause;
        cut = i;
      }
    }
    cut = std::clamp(cut, start, n - 2);
    out.push_back({start, cut});
    start = cut + 1;
  }
}

}  // namespace kelvara::TranscriptWindower
