// The crop window's geometry, the held centre, the cold-open remapping and the crop track's
// conversion: exact numbers from the layout rules, no media.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <system_error>

#include "Platform/Files/Files.h"
#include "RenderEngine/Compositing/CropTracker.h"
#include "RenderEngine/Compositing/CropTransform.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::MediaTime;
using Keyframe = CropTransform::Keyframe;

MediaTime seconds(double s) { return MediaTime::fromSeconds(s, 600); }

CropTransform landscape(std::vector<Keyframe> keyframes) {
  return CropTransform(1080, 1920, 1920, 1080, 1.05, std::move(keyframes));
}

TEST(CropTransform, HeldCentreBetweenKeyframes) {
  const CropTransform t = landscape({{seconds(1), 0.8}, {seconds(0), 0.2}});  // sorted on construction
  ASSERT_EQ(t.keyframes().front().time, seconds(0));
  struct Case {
    double at;
    double centre;
  } cases[] = {{-1, 0.2}, {0, 0.2}, {0.5, 0.2}, {0.999, 0.2}, {1, 0.8}, {50, 0.8}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(t.centerX(seconds(c.at)), c.centre) << c.at;
  // An invalid time takes the first keyframe.
  EXPECT_DOUBLE_EQ(t.centerX(MediaTime::invalid()), 0.2);
}

// The held centre by a walk over every keyframe: the last valid keyframe at or before t, the
// first keyframe when t is not after it. The reference for the transform's search.
double linearCentre(const CropTransform& transform, MediaTime t) {
  const auto& keys = transform.keyframes();
  if (keys.empty()) return 0.5;
  double value = keys.front().centerX;
  if (t.isValid() && keys.front().time.isValid() && keys.front().time < t) {
    for (const Keyframe& k : keys) {
      if (!k.time.isValid() || t < k.time) break;
      value = k.centerX;
    }
  }
  return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
}

TEST(CropTransform, TheKeyframeSearchAgreesWithAWalkOverEveryKeyframe) {
  const MediaTime invalid = MediaTime::invalid();
  const struct {
    const char* name;
    std::vector<Keyframe> keyframes;
  } tracks[] = {
      {"one", {{seconds(2), 0.4}}},
      {"two", {{seconds(0), 0.1}, {seconds(1), 0.9}}},
      {"equal times keep their order", {{seconds(1), 0.3}, {seconds(1), 0.6}, {seconds(1), 0.7}, {seconds(3), 0.2}}},
      {"unsorted", {{seconds(4), 0.8}, {seconds(0.5), 0.1}, {seconds(2), 0.5}, {seconds(0.5), 0.2}}},
      {"mixed timescales", {{MediaTime(1, 30), 0.25}, {MediaTime(20, 600), 0.75}, {MediaTime(2, 29), 0.5}}},
      {"invalid times last", {{invalid, 0.9}, {seconds(1), 0.3}, {invalid, 0.1}, {seconds(2), 0.6}}},
      {"only invalid", {{invalid, 0.9}, {invalid, 0.1}}},
      {"first starts late", {{seconds(5), 0.35}, {seconds(6), 0.65}}},
      {"non-finite and clamped centres", {{seconds(0), 0.5}, {seconds(1), std::numeric_limits<double>::quiet_NaN()}, {seconds(2), 7}}},
  };
  const MediaTime probes[] = {seconds(-1), seconds(0), MediaTime(1, 30), seconds(0.5), seconds(0.999), seconds(1),
                              MediaTime(601, 600), seconds(2), MediaTime(2, 29), seconds(3.5), seconds(4), seconds(5),
                              seconds(6), seconds(1e6), invalid};
  for (const auto& track : tracks) {
    const CropTransform t = landscape(track.keyframes);
    for (const MediaTime& at : probes) {
      EXPECT_DOUBLE_EQ(t.centerX(at), linearCentre(t, at)) << track.name << " at " << at.description();
    }
  }

  // A long track of frames at 30 per second with runs of equal frames, probed at every keyframe
  // and between neighbours.
  std::mt19937 random(7);
  std::vector<Keyframe> many;
  std::int64_t frame = 0;
  for (int i = 0; i < 4000; ++i) {
    frame += static_cast<std::int64_t>(random() % 3);  // 0: the same frame again
    many.push_back(Keyframe{MediaTime(frame, 30), static_cast<double>(random() % 1000) / 1000});
  }
  const CropTransform t = landscape(many);
  for (std::int64_t f = -1; f <= frame + 1; ++f) {
    for (const MediaTime& at : {MediaTime(f, 30), MediaTime(2 * f + 1, 60)}) {
      ASSERT_DOUBLE_EQ(t.centerX(at), linearCentre(t, at)) << at.description();
    }
  }
}

TEST(CropTransform, CentreValuesAreClampedAndNonFiniteIsMiddle) {
  struct Case {
    double value;
    double expected;
  } cases[] = {{-0.3, 0}, {1.4, 1}, {std::numeric_limits<double>::quiet_NaN(), 0.5},
               {std::numeric_limits<double>::infinity(), 0.5}, {0.37, 0.37}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(landscape({{seconds(0), c.value}}).centerX(seconds(3)), c.expected);
  EXPECT_DOUBLE_EQ(landscape({}).centerX(seconds(3)), 0.5);
}

TEST(CropTransform, WindowOfAWideSourceIsPushedInsideAtTheEdges) {
  const double cropH = 1080 / 1.05, cropW = cropH * 9 / 16;
  struct Case {
    double centre;
    double x0;
  } cases[] = {{0.5, (1920 - cropW) / 2}, {0, 0}, {0.1, 0}, {0.9, 1920 - cropW}, {1, 1920 - cropW},
               {0.3, 0.3 * 1920 - cropW / 2}};
  for (const auto& c : cases) {
    const auto r = landscape({{seconds(0), c.centre}}).cropRect(seconds(0));
    EXPECT_NEAR(r.x, c.x0, 1e-9) << c.centre;
    EXPECT_NEAR(r.width, cropW, 1e-9);
    EXPECT_NEAR(r.height, cropH, 1e-9);
    EXPECT_NEAR(r.y, (1080 - cropH) / 2, 1e-9);
  }
}

TEST(CropTransform, NarrowAndExactAspectSourcesAreCroppedByTheExtraScale) {
  // Narrower than 9:16: the full width / 1.05, vertically centred.
  const auto narrow = CropTransform::centered(720, 1440).cropRect(seconds(0));
  EXPECT_NEAR(narrow.width, 720 / 1.05, 1e-9);
  EXPECT_NEAR(narrow.height, 720 / 1.05 * 16 / 9, 1e-9);
  EXPECT_NEAR(narrow.y, (1440 - narrow.height) / 2, 1e-9);
  // The output's own aspect: 1/1.05 in both directions.
  const auto exact = CropTransform::centered(1080, 1920).cropRect(seconds(0));
  EXPECT_NEAR(exact.width, 1080 / 1.05, 1e-9);
  EXPECT_NEAR(exact.height, 1920 / 1.05, 1e-9);
  EXPECT_NEAR(exact.x, (1080 - exact.width) / 2, 1e-9);
}

TEST(CropTransform, RemappingForAColdOpen) {
  // q = 5, d = 3, keyframes at 0, 6 and 10 s.
  const CropTransform t = landscape({{seconds(0), 0.1}, {seconds(6), 0.6}, {seconds(10), 0.9}});
  const CropTransform r = t.remappedForColdOpen(5, 3);
  const std::vector<Keyframe> expected{{seconds(0), 0.1},  // the centre at 5 s
                                       {seconds(1), 0.6},  // 6 s lies inside the quote
                                       {seconds(3), 0.1},  // then everything delayed by 3 s
                                       {seconds(9), 0.6},
                                       {seconds(13), 0.9}};
  EXPECT_EQ(r.keyframes(), expected);
  // The cold-open frames follow the quote's own framing; the clip's follow its own, later.
  EXPECT_DOUBLE_EQ(r.centerX(seconds(2)), 0.6);
  EXPECT_DOUBLE_EQ(r.centerX(seconds(8.9)), 0.1);
}

TEST(CropTransform, ScaledWindowForAnotherFrameSize) {
  const auto rect = landscape({{seconds(0), 0.5}}).cropRect(seconds(0));
  const auto same = scaleCropRect(rect, 1920, 1080, 1920, 1080);
  EXPECT_EQ(same, rect);
  const auto half = scaleCropRect(rect, 1920, 1080, 960, 540);
  EXPECT_NEAR(half.width, rect.width / 2, 1e-9);
  EXPECT_NEAR(half.x, rect.x / 2, 1e-9);
}

class CropTrackerTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& json) {
    const auto path = kelvara::testing::makeTempDir("croptrack") / "crop_track.json";
    platform::files::writeFileAtomically(path, json);
    return path;
  }
};

TEST_F(CropTrackerTest, KeyframesCountFramesAtTheTruncatedRate) {
  const auto path = write(R"({"version":3,"sourceWidth":1920,"sourceHeight":1080,"sourceFPS":29.97,
      "smoothingWindow":5,"keyframes":[{"frame":58,"centerX":0.7,"confidence":0.9,"type":"face"},
      {"frame":0,"centerX":0.3,"confidence":0.9,"type":"fallback"}],"fallbackRanges":[]})");
  const CropTransform t = CropTracker::contentsOf(path).cropTransform(1080, 1920);
  EXPECT_EQ(t.sourceWidth(), 1920);
  EXPECT_EQ(t.sourceHeight(), 1080);
  EXPECT_DOUBLE_EQ(t.extraScale(), 1.05);
  ASSERT_EQ(t.keyframes().size(), 2u);
  EXPECT_EQ(t.keyframes()[0].time, MediaTime(0, 29));
  EXPECT_EQ(t.keyframes()[1].time, MediaTime(58, 29));  // 2 s: frame / 29
  EXPECT_DOUBLE_EQ(t.centerX(seconds(1.99)), 0.3);
  EXPECT_DOUBLE_EQ(t.centerX(seconds(2)), 0.7);
}

TEST_F(CropTrackerTest, BadFilesFailAndUnusableRatesAreTold) {
  EXPECT_THROW(CropTracker::contentsOf("/nonexistent/crop.json"), std::system_error);
  EXPECT_THROW(CropTracker::contentsOf(write("{not json")), platform::JsonError);
  // A missing key fails the whole track.
  EXPECT_THROW(CropTracker::contentsOf(write(R"({"version":3,"sourceWidth":1920,"sourceHeight":1080,
      "sourceFPS":30,"keyframes":[],"fallbackRanges":[]})")), platform::JsonError);
  const auto slow = CropTracker::contentsOf(write(R"({"version":3,"sourceWidth":1920,"sourceHeight":1080,
      "sourceFPS":0.5,"smoothingWindow":5,"keyframes":[],"fallbackRanges":[]})"));
  EXPECT_THROW(slow.cropTransform(1080, 1920), CropTrackError);
}

// A track file larger than the longest clip's track can be is refused before it is read (as a
// file that cannot be read); one within the bound, however many keyframes it holds, is used.
TEST_F(CropTrackerTest, AFileBeyondAnyClipsTrackIsRefusedUnread) {
  const std::string head = R"({"version":3,"sourceWidth":1920,"sourceHeight":1080,"sourceFPS":30,"smoothingWindow":5,)"
                           R"("fallbackRanges":[],"keyframes":[)";
  auto track = [&](std::size_t keyframes) {
    std::string json = head;
    for (std::size_t i = 0; i < keyframes; ++i) {
      json += (i ? "," : "") + std::string(R"({"frame":)") + std::to_string(i) + R"(,"centerX":0.5,"confidence":0.9,"type":"face"})";
    }
    return json + "]}";
  };
  auto refused = [&](const std::filesystem::path& path) {
    try {
      CropTracker::contentsOf(path);
    } catch (const std::system_error& e) {
      return e.code() == std::errc::file_too_large;
    }
    return false;
  };

  // Padded with white space to exactly the bound: read; one byte more: refused.
  std::string atBound = track(3);
  atBound.insert(0, CropTrack::maxFileBytes - atBound.size(), ' ');
  EXPECT_EQ(CropTracker::contentsOf(write(atBound)).cropTrack().keyframes.size(), 3u);
  EXPECT_TRUE(refused(write(" " + atBound)));

  // Many keyframes within the bound are used; a flood of them beyond it is not read.
  const std::string dense = track(30000);  // more than the longest clip has frames
  ASSERT_LT(dense.size(), CropTrack::maxFileBytes);
  const CropTransform t = CropTracker::contentsOf(write(dense)).cropTransform(1080, 1920);
  EXPECT_EQ(t.keyframes().size(), 30000u);
  EXPECT_DOUBLE_EQ(t.centerX(MediaTime(29999, 30)), 0.5);
  const std::string flood = track(200000);
  ASSERT_GT(flood.size(), CropTrack::maxFileBytes);
  EXPECT_TRUE(refused(write(flood)));
}

}  // namespace
}  // namespace kelvara
