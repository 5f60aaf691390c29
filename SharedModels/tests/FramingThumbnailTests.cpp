/*
 * Checks how a video frame is judged from its face count, capture quality, aesthetic value,
 * utility flag and edge brightness. classify returns a clean flag, at most one issue and a score,
 * and a table of rows pins all three, including the limits and non-finite inputs. The remaining
 * tests pin the shared constants and the equality and hashing of the value types.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "SharedModels/Clips/FramingThumbnail.h"

namespace kelvara {
namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Row {
  const char* name;
  std::int64_t faces;
  float quality;
  float aesthetic;
  bool utility;
  double luma;
  bool clean;
  std::optional<FramingIssue> issue;
  std::optional<double> score;  // exact where the inputs are exact in binary
};

// When several problems apply, one issue is reported, in this order: utility flag, more than one
// face, dark edges, then no face or low quality. The score still counts them together. Where
// scores are given, they fit quality + (aesthetic + 1) / 4 + a face term, minus 1 for utility and
// minus 1 for dark edges. The face term is 1 for one face, -1 for none, and -0.5 for each face
// beyond the first. The first row gives 0.75 + 0.375 + 1 = 2.125.
TEST(FramingThumbnailClassify, DecisionTable) {
  using enum FramingIssue;
  // The largest float below 0.2f. Together with the row at exactly 0.2f it fixes the limit as
  // inclusive: equal quality passes, one step less does not.
  const float justBelow = std::nextafter(0.2f, 0.0f);
  const std::vector<Row> rows = {
      {"clean single speaker", 1, 0.75f, 0.5f, false, 0.3, true, std::nullopt, 2.125},
      {"best possible frame", 1, 1.0f, 1.0f, false, 1.0, true, std::nullopt, 2.5},
      {"no face", 0, 0.0f, -1.0f, false, 0.5, false, lowQuality, -1.0},
      {"negative face count counts as none", -2, 0.5f, -1.0f, false, 0.5, false, lowQuality, -0.5},
      {"two faces", 2, 0.5f, -1.0f, false, 0.5, false, multiPerson, 0.0},
      {"three faces", 3, 0.875f, -1.0f, false, 0.5, false, multiPerson, -0.125},
      {"five faces", 5, 0.5f, -1.0f, false, 0.5, false, multiPerson, -1.5},
      {"utility outranks several faces", 3, 0.875f, -1.0f, true, 0.5, false, onScreenText, -1.125},
      {"utility outranks faces and dark edges", 2, 0.5f, -1.0f, true, 0.01, false, onScreenText, -2.0},
      {"utility with one good face", 1, 0.5f, 0.0f, true, 0.5, false, onScreenText, 0.75},
      {"several faces outrank dark edges", 2, 0.5f, -1.0f, false, 0.01, false, multiPerson, -1.0},
      {"dark edges just below threshold", 1, 0.875f, 0.0f, false, 0.059, false, letterboxed, 1.125},
      {"luma exactly at threshold is bright", 1, 0.875f, 0.0f, false, 0.06, true, std::nullopt, 2.125},
      {"luma just below threshold", 1, 0.875f, 0.0f, false, std::nextafter(0.06, 0.0), false, letterboxed, 1.125},
      {"NaN luma is bright", 1, 0.5f, 0.0f, false, kNaN, true, std::nullopt, 1.75},
      {"infinite luma is bright", 1, 0.5f, 0.0f, false, kInf, true, std::nullopt, 1.75},
      {"negative infinite luma is dark", 1, 0.5f, 0.0f, false, -kInf, false, letterboxed, 0.75},
      {"quality exactly 0.2f is enough", 1, 0.2f, 0.0f, false, 0.5, true, std::nullopt, std::nullopt},
      {"quality one ulp below 0.2f", 1, justBelow, 0.0f, false, 0.5, false, lowQuality, std::nullopt},
      {"low quality face", 1, 0.19f, 0.0f, false, 0.5, false, lowQuality, std::nullopt},
      {"low quality face with dark edges", 1, 0.19f, 0.0f, false, 0.02, false, letterboxed, std::nullopt},
      {"NaN quality counts as 0", 1, kNaNf, 0.0f, false, 0.5, false, lowQuality, 1.25},
      {"infinite quality counts as 0", 1, kInff, 0.0f, false, 0.5, false, lowQuality, 1.25},
      {"negative infinite quality counts as 0", 1, -kInff, 0.0f, false, 0.5, false, lowQuality, 1.25},
      {"NaN aesthetic counts as -1", 1, 0.5f, kNaNf, false, 0.5, true, std::nullopt, 1.5},
      {"infinite aesthetic counts as -1", 1, 0.5f, kInff, false, 0.5, true, std::nullopt, 1.5},
  };
  for (const auto& r : rows) {
    const FrameClassification c =
        FramingThumbnail::classify(FrameQualitySignals{r.faces, r.quality, r.aesthetic, r.utility}, r.luma);
    EXPECT_EQ(c.isClean, r.clean) << r.name;
    EXPECT_EQ(c.issue, r.issue) << r.name;
    // A frame is clean exactly when no issue is set, so callers may test either one.
    EXPECT_EQ(c.issue.has_value(), !c.isClean) << r.name;
    // Must hold for the NaN and infinity rows too, since a NaN score would compare false against
    // every other and upset any ranking.
    EXPECT_TRUE(std::isfinite(c.score)) << r.name;
    // Rows built on 0.2f or 0.19f carry no expected score, because those values are not exact in
    // binary.
    if (r.score) {
      EXPECT_EQ(c.score, *r.score) << r.name;
    }
  }
}

TEST(FramingThumbnailClassify, ScoreUsesSinglePrecisionInputs) {
  // 0.9f is 0.89999997615814208984375 in double: the score carries that, not 0.9.
  const auto c = FramingThumbnail::classify({3, 0.9f, -1.0f, false}, 0.5);
  EXPECT_EQ(c.issue, FramingIssue::multiPerson);
  // Three faces contribute -1 and an aesthetic of -1 contributes 0, so what remains is the widened
  // float minus 1.
  EXPECT_EQ(c.score, static_cast<double>(0.9f) - 1.0);
  EXPECT_NE(c.score, 0.9 - 1.0);
}

TEST(FramingThumbnailConstants, SharedWithTheSelector) {
  EXPECT_EQ(FramingThumbnail::candidateCount, 7);
  EXPECT_EQ(FramingThumbnail::legacyOffsetFraction, 0.4);
  EXPECT_EQ(FramingThumbnail::letterboxLumaThreshold, 0.06);
  EXPECT_EQ(FramingThumbnail::edgeBandFraction, 0.06);
  EXPECT_EQ(FramingThumbnail::minFaceCaptureQuality, 0.2f);
  const double start = FramingThumbnail::candidateStartFraction;
  const double end = FramingThumbnail::candidateEndFraction;
  // Seven candidates leave six equal gaps, hence the division by count minus one: at(3) is 0.1 + 3
  // * 0.8 / 6 = 0.5. The start is a double, so no integer division takes place.
  const auto at = [&](int i) { return start + i * (end - start) / (FramingThumbnail::candidateCount - 1); };
  EXPECT_DOUBLE_EQ(at(0), 0.1);
  EXPECT_DOUBLE_EQ(at(3), 0.5);
  EXPECT_DOUBLE_EQ(at(6), 0.9);
}

TEST(FramingValues, EqualityAndHash) {
  const FrameClassification clean{true, 2.0, std::nullopt};
  const FrameClassification flagged{true, 2.0, FramingIssue::lowQuality};
  EXPECT_EQ(clean, (FrameClassification{true, 2.0, std::nullopt}));
  EXPECT_NE(clean, flagged);
  // 0.0 and -0.0 compare equal, so they must hash alike or equal values could land in different
  // buckets of an unordered container.
  EXPECT_EQ(std::hash<FrameClassification>{}({false, 0.0, FramingIssue::letterboxed}),
            std::hash<FrameClassification>{}({false, -0.0, FramingIssue::letterboxed}));
  const FrameClassification nanScore{false, kNaN, FramingIssue::lowQuality};
  // NaN is unequal to itself, so a value holding one does not even equal its own copy and cannot
  // be found again by lookup in a hash container.
  EXPECT_NE(nanScore, nanScore);

  const FrameQualitySignals s{1, 0.5f, 0.0f, false};
  EXPECT_EQ(s, (FrameQualitySignals{1, 0.5f, -0.0f, false}));
  EXPECT_EQ(std::hash<FrameQualitySignals>{}(s), std::hash<FrameQualitySignals>{}({1, 0.5f, -0.0f, false}));
  EXPECT_NE(s, (FrameQualitySignals{1, 0.5f, 0.0f, true}));
  EXPECT_NE((FrameQualitySignals{1, kNaNf, 0.0f, false}), (FrameQualitySignals{1, kNaNf, 0.0f, false}));
}

}  // namespace
}  // namespace kelvara
