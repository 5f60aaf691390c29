// A curated clip's quotes back to source times, and what is dropped.

#include <gtest/gtest.h>

#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Log/Log.h"

namespace kelvara {
namespace {

using testing::segment;

// Feeds hand-built curated clips and a synthetic transcript to DiscoverPass::locate and checks the
// span it finds. A clip gives a range of segment indexes, its envelope, and two quoted anchors:
// the first token of the start anchor sets the start time, the last token of the end anchor sets
// the end. One test runs a table of envelopes, anchors and limits; the other checks the logged
// reason for a drop and the segments a located clip carries. Both rely on segment i covering 10i
// to 10i+10 seconds.
TranscribePass::Output transcript() {
  TranscribePass::Output t;
  // 13 segments of 10 s: "alpha 0 one", "alpha 1 two", …
  const char* words[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve", "thirteen"};
  for (int i = 0; i < 13; ++i) {
    t.segments.push_back(segment(10.0 * i, 10.0 * i + 10, "alpha " + std::to_string(i) + " " + words[i]));
  }
  t.totalDuration = 130;
  return t;
}

// Passes the envelope bounds on in the order given, so a test can hand over a reversed pair. The
// fixed id w0-0 is the one the expected log messages name.
CurateClip clip(std::int64_t segStart, std::int64_t segEnd, std::string start, std::string end) {
  return CurateClip{"w0-0", segStart, segEnd, std::move(start), std::move(end), 3, IntegrityRisk::low, {}, "t"};
}

TEST(ClipAnchorLocation, LocatesInsideTheOrderedEnvelope) {
  const auto t = transcript();
  struct Case {
    const char* name;
    CurateClip clip;
    double maxDuration;
    // No value means the clip must be dropped. In the punctuation case the anchors reduce to
    // alpha2three and four, which lie in segments 2 and 3, hence 20 to 40.
    std::optional<std::pair<double, double>> expected;
  };
  // Token times: "alpha" [10i, 10i+3.33], the number, the word [10i+6.67, 10i+10].
  const Case cases[] = {
      {"a reversed envelope is searched in order", clip(12, 9, "alpha 9", "twelve"), 90, std::pair{90.0, 120.0}},
      {"an envelope past the end is searched up to the last segment", clip(11, 40, "alpha 11", "thirteen"), 90,
       std::pair{110.0, 130.0}},
      {"an envelope that starts past the end is not locatable", clip(13, 20, "alpha", "thirteen"), 90, std::nullopt},
      {"punctuation and spaces do not matter", clip(2, 3, "alpha-2, three!", "fo ur."), 90, std::pair{20.0, 40.0}},
      {"letter case does", clip(2, 3, "Alpha 2", "four"), 90, std::nullopt},
      {"the first occurrence of the start anchor", clip(0, 12, "alpha", "one"), 90, std::pair{0.0, 10.0}},
      {"an end anchor only before the start anchor", clip(0, 5, "alpha 4", "two"), 90, std::nullopt},
      {"exactly the maximum duration is kept", clip(0, 8, "alpha 0", "nine"), 90, std::pair{0.0, 90.0}},
      {"a hundredth of a second more is dropped", clip(0, 8, "alpha 0", "nine"), 89.99, std::nullopt},
      {"an anchor without letters or digits", clip(0, 3, "?!", "four"), 90, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto located = DiscoverPass::locate(c.clip, t, c.maxDuration);
    ASSERT_EQ(located.has_value(), c.expected.has_value()) << c.name;
    if (!located) continue;
    EXPECT_NEAR(located->startSeconds, c.expected->first, 1e-9) << c.name;
    EXPECT_NEAR(located->endSeconds, c.expected->second, 1e-9) << c.name;
    // The clip comes back as it was given: the envelope 12 to 9 stays reversed although the search
    // ran from 9 to 12.
    EXPECT_EQ(located->clip, c.clip) << c.name;
  }
}

TEST(ClipAnchorLocation, DropsAreLoggedAndOverlapIsStrict) {
  const auto t = transcript();
  platform::LogCapture log;
  EXPECT_FALSE(DiscoverPass::locate(clip(12, 9, "nowhere", "twelve"), t, 90));
  EXPECT_TRUE(log.contains("Curate clip w0-0: anchors not locatable in envelope [9\u202612]; dropped"));
  EXPECT_FALSE(DiscoverPass::locate(clip(0, 8, "alpha 0", "nine"), t, 30));
  EXPECT_TRUE(log.contains("Curate clip w0-0: located duration 90.0s exceeds max 30.000000s; dropped"));

  // [20, 40): the segment ending at 20 and the one starting at 40 only touch it.
  const auto located = DiscoverPass::locate(clip(0, 12, "alpha 2", "four"), t, 90);
  ASSERT_TRUE(located);
  ASSERT_EQ(located->segments.size(), 2u);
  EXPECT_EQ(located->segments[0], t.segments[2]);
  EXPECT_EQ(located->segments[1], t.segments[3]);
  // A start a moment before a segment's end makes that segment part of the clip.
  const auto inside = DiscoverPass::locate(clip(0, 12, "one", "alpha 1"), t, 90);
  ASSERT_TRUE(inside);
  // The word "one" starts at 6.67 in segment 0 and "alpha 1" ends at 16.67 in segment 1, so the
  // clip overlaps both.
  EXPECT_EQ(inside->segments.size(), 2u);
}

}  // namespace
}  // namespace kelvara
