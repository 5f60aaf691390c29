/*
 * Checks how TranscriptWindower::windows splits a transcript into runs of consecutive segments,
 * each given as an inclusive pair of first and last index. A table compares small hand-built
 * timings with the exact windows expected, while a longer generated transcript is checked only for
 * general rules: full coverage, order and a cap on length.
 */
#include <gtest/gtest.h>

#include "PipelineKit/Passes/TranscriptWindower.h"
#include "PipelineKit/tests/PassTestSupport.h"

namespace kelvara {
namespace {

using TranscriptWindower::Window;
using testing::segment;

// Back-to-back segments of `length` seconds from `start`, with extra pauses after given ends.
std::vector<TranscriptSegment> evenSegments(int count, double length, std::vector<std::pair<double, double>> pauses = {}) {
  std::vector<TranscriptSegment> out;
  double t = 0;
  for (int i = 0; i < count; ++i) {
    out.push_back(segment(t, t + length, "words"));
    t += length;
    for (const auto& [after, pause] : pauses) {
      // t already includes earlier pauses, so a pause's position is given on the shifted timeline:
      // with 3 s added at 1000, the segment two later ends at 1103, not 1100. The tolerance
      // absorbs rounding in the summed times.
      if (std::abs(t - after) < 1e-9) t += pause;
    }
  }
  return out;
}

// Takes the times as they are, so a case can set gaps and overlaps directly: {0, 400} then {399.5,
// 950} gives a pause of -0.5 s.
std::vector<TranscriptSegment> timed(std::vector<std::pair<double, double>> spans) {
  std::vector<TranscriptSegment> out;
  for (const auto& [s, e] : spans) out.push_back(segment(s, e, "words"));
  return out;
}

TEST(TranscriptWindower, Windows) {
  struct Case {
    const char* name;
    std::vector<TranscriptSegment> segments;
    std::vector<Window> expected;
  };
  // The expected values rest on a 1200 s target, with a window's end sought between 900 s and 1500
  // s after its start. In the 48-segment cases the second window starts at 1003 s and meets no
  // pause inside those bounds, so it closes at the first end at least 900 s on, which is index 37.
  const Case cases[] = {
      {"no segments", {}, {}},
      {"one segment of any length", timed({{0, 5000}}), {{0, 0}}},
      {"exactly the target in one window", timed({{0, 600}, {600, 1200}}), {{0, 1}}},
      {"two segments together longer than the target", timed({{0, 700}, {700, 1400}}), {{0, 0}, {1, 1}}},
      // 48 segments of 50 s (40 minutes), a 3-second pause after the one ending at 1000 s.
      {"the widest pause inside the bounds closes the window", evenSegments(48, 50, {{1000, 3}}),
       {{0, 19}, {20, 37}, {38, 47}}},
      {"equal widest pauses: the earlier one", evenSegments(48, 50, {{1000, 3}, {1103, 3}}),
       {{0, 19}, {20, 37}, {38, 47}}},
      {"overlaps: the least overlap wins", timed({{0, 400}, {399.5, 950}, {949.9, 1300}, {1299, 1700}, {1699, 2000}}),
       {{0, 1}, {2, 4}}},
      {"every pause -1 s or less: the first candidate", timed({{0, 950}, {949, 1300}, {1298, 1800}}), {{0, 0}, {1, 2}}},
      {"nothing reaches 3/4 of the target before n-2: the window runs to n-2",
       timed({{0, 100}, {100, 200}, {200, 2000}}), {{0, 1}, {2, 2}}},
      // The 100-second pause after the segment ending at 1600 s lies beyond 1500 s.
      {"a segment beyond 5/4 of the target bounds the search",
       timed({{0, 950}, {952, 1000}, {1000, 1600}, {1700, 1800}, {1800, 2600}}), {{0, 0}, {1, 3}, {4, 4}}},
      // The last segment alone is longer than the target: it gets a window of its own.
      {"a last segment longer than the target", timed({{0, 100}, {100, 1500}}), {{0, 0}, {1, 1}}},
      {"a last segment longer than the target after several windows",
       timed({{0, 1000}, {1000, 2100}, {2100, 4000}}), {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TranscriptWindower::windows(c.segments, TranscriptWindower::defaultWindowSeconds), c.expected) << c.name;
  }
}

TEST(TranscriptWindower, WindowsCoverEverySegmentOnceInOrder) {
  // Irregular lengths and pauses over about three hours.
  std::vector<TranscriptSegment> segments;
  double t = 0;
  for (int i = 0; i < 900; ++i) {
    // The remainders vary the timing yet repeat on every run: lengths are 3 to 25 s, pauses 0 to 3
    // s. For i = 1 they give 10 s and 2.7 s.
    const double length = 3 + (i * 7919 % 23);
    const double pause = (i * 104729 % 11) * 0.3;
    segments.push_back(segment(t, t + length, "w"));
    t += length + pause;
  }
  const auto windows = TranscriptWindower::windows(segments, 1200);
  ASSERT_FALSE(windows.empty());
  std::size_t next = 0;
  for (const auto& w : windows) {
    // A gap, an overlap or a wrong order between neighbouring windows fails here.
    EXPECT_EQ(w.first, next);
    EXPECT_LE(w.first, w.last);
    // 1500 is 5/4 of the 1200 s target passed above.
    EXPECT_LE(segments[w.last].endTime - segments[w.first].startTime, 1500) << w.first;
    next = w.last + 1;
  }
  // Catches a result that stops before the final segment.
  EXPECT_EQ(next, segments.size());
}

}  // namespace
}  // namespace kelvara
