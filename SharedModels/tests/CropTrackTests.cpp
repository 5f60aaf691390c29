/*
 * Holds the crop track and face sample types to their stored JSON form. One track exists twice, as
 * text and as a value, and the tests compare the two, spoil one part of them at a time, or send
 * the value through text and back. Reading refuses missing, null or wrongly typed parts but
 * ignores unknown keys. Numbers that are not finite are refused in both directions, and equality
 * and hashing must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/CropTrack.h"
#include "SharedModels/Clips/FaceTrackSample.h"
#include "SharedModels/Clips/NormalizedRect.h"
#include "SharedModels/tests/DecodingTable.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;
namespace json = platform::json;

// Describes the same track as sampleTrack below, so the two have to be changed together. The
// second confidence is written as the integer 0 to show that a floating-point field takes it.
const char* kTrackText = R"({
  "version": 3,
  "sourceWidth": 1920,
  "sourceHeight": 1080,
  "sourceFPS": 29.97,
  "smoothingWindow": 0,
  "keyframes": [
    {"frame": 0, "centerX": 0.42, "confidence": 0.9, "type": "face"},
    {"frame": 45, "centerX": 0.5, "confidence": 0, "type": "fallback"}
  ],
  "fallbackRanges": [{"start": 30, "end": 59}]
})";

CropTrack sampleTrack() {
  return CropTrack{3,
                   1920,
                   1080,
                   29.97,
                   0,
                   {{0, 0.42, 0.9, CropKeyframeType::face}, {45, 0.5, 0.0, CropKeyframeType::fallback}},
                   {{30, 59}}};
}

// Compares the whole track first, then two nested values on their own, so an error shared by
// reader and equality could still show.
TEST(CropTrackJson, ReadsTheStoredForm) {
  const CropTrack track = CropTrack::fromJson(json::parse(kTrackText));
  EXPECT_EQ(track, sampleTrack());
  EXPECT_EQ(track.keyframes[1].type, CropKeyframeType::fallback);
  EXPECT_EQ(track.fallbackRanges[0].end, 59);
}

TEST(CropTrackJson, StrictReading) {
  // Each row names a change to the stored text and says whether the read must still succeed. Whole
  // numbers may cross kinds: 12.0 is fine as a frame and 1 as a centre, but 1920.5 is no width.
  // Unlike the style names of a clip edit, an unknown keyframe type has no fallback, so "Face"
  // fails the read. The NaN row sets the value in memory because JSON text cannot express it.
  testing::expectDecoding<CropTrack>(json::parse(kTrackText), {
      {"unchanged", [](Json&) {}, true},
      {"extra unknown key", [](Json& j) { j["producer"] = "discover"; }, true},
      {"unknown key inside a keyframe", [](Json& j) { j["keyframes"][0]["note"] = 1; }, true},
      {"empty arrays", [](Json& j) { j["keyframes"] = Json::array(); j["fallbackRanges"] = Json::array(); }, true},
      {"integral float as frame", [](Json& j) { j["keyframes"][0]["frame"] = 12.0; }, true},
      {"integer centre", [](Json& j) { j["keyframes"][0]["centerX"] = 1; }, true},
      {"missing version", [](Json& j) { j.erase("version"); }, false},
      {"missing sourceWidth", [](Json& j) { j.erase("sourceWidth"); }, false},
      {"missing sourceHeight", [](Json& j) { j.erase("sourceHeight"); }, false},
      {"missing sourceFPS", [](Json& j) { j.erase("sourceFPS"); }, false},
      {"missing smoothingWindow", [](Json& j) { j.erase("smoothingWindow"); }, false},
      {"missing keyframes", [](Json& j) { j.erase("keyframes"); }, false},
      {"missing fallbackRanges", [](Json& j) { j.erase("fallbackRanges"); }, false},
      {"null version", [](Json& j) { j["version"] = nullptr; }, false},
      {"null keyframes", [](Json& j) { j["keyframes"] = nullptr; }, false},
      {"number where an array is due", [](Json& j) { j["fallbackRanges"] = 0; }, false},
      {"fractional width", [](Json& j) { j["sourceWidth"] = 1920.5; }, false},
      {"text width", [](Json& j) { j["sourceWidth"] = "1920"; }, false},
      {"text fps", [](Json& j) { j["sourceFPS"] = "30"; }, false},
      {"type with capital", [](Json& j) { j["keyframes"][0]["type"] = "Face"; }, false},
      {"empty type", [](Json& j) { j["keyframes"][0]["type"] = ""; }, false},
      {"numeric type", [](Json& j) { j["keyframes"][0]["type"] = 0; }, false},
      {"keyframe without confidence", [](Json& j) { j["keyframes"][1].erase("confidence"); }, false},
      {"keyframe without type", [](Json& j) { j["keyframes"][1].erase("type"); }, false},
      {"range without end", [](Json& j) { j["fallbackRanges"][0].erase("end"); }, false},
      {"keyframe not an object", [](Json& j) { j["keyframes"][0] = 5; }, false},
      {"non-finite centre in memory", [](Json& j) { j["keyframes"][0]["centerX"] = std::nan(""); }, false},
  });
  EXPECT_THROW(CropTrack::fromJson(Json::array()), JsonError);
}

TEST(CropTrackJson, RoundTripsThroughSortedPrettyText) {
  // The second track has neither keyframes nor ranges, so the empty lists make the trip as well.
  for (const CropTrack& track : {sampleTrack(), CropTrack{3, 1920, 1080, 30, 0, {}, {}}}) {
    const std::string text = json::write(track.toJson(), true);
    const CropTrack back = CropTrack::fromJson(json::parse(text));
    EXPECT_EQ(back, track);
    EXPECT_EQ(std::hash<CropTrack>{}(back), std::hash<CropTrack>{}(track));
  }

  // Empty lists must be written as [] and not as null, since the reader refuses null for them.
  const Json empty = CropTrack{3, 1920, 1080, 30, 0, {}, {}}.toJson();
  EXPECT_EQ(empty.at("keyframes"), Json::array());
  EXPECT_EQ(empty.at("fallbackRanges"), Json::array());
  EXPECT_EQ(empty.at("keyframes").dump(), "[]");

  // Written keys appear in sorted order: the artifact store writes them this way.
  const std::string text = json::write(sampleTrack().toJson(), true);
  const std::vector<std::string> order = {"fallbackRanges", "keyframes", "smoothingWindow", "sourceFPS",
                                          "sourceHeight",   "sourceWidth", "version"};
  std::size_t last = 0;
  for (const auto& key : order) {
    // A line break, exactly two spaces and a quote match top-level keys only; keys inside a
    // keyframe are indented further.
    const auto at = text.find("\n  \"" + key + "\"");
    // Must come before the comparison: npos is the largest size value, so a missing key would
    // otherwise pass as "later".
    ASSERT_NE(at, std::string::npos) << key;
    // Even the first key passes against last = 0, because the opening brace takes position 0 and
    // the match starts at 1 or later.
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_EQ(sampleTrack().toJson().at("keyframes")[1].at("type"), "fallback");
}

TEST(CropTrackJson, NonFiniteFloatsRefuseToEncode) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One entry for each place a float can sit: in the track itself and in both float fields of a
  // keyframe.
  std::vector<std::function<void(CropTrack&)>> spoil = {
      [&](CropTrack& t) { t.sourceFPS = inf; },
      [&](CropTrack& t) { t.keyframes[0].centerX = nan; },
      [&](CropTrack& t) { t.keyframes[1].confidence = -inf; },
  };
  for (std::size_t i = 0; i < spoil.size(); ++i) {
    // Starts from a clean track, so that each throw is owed to a single bad value.
    CropTrack track = sampleTrack();
    spoil[i](track);
    EXPECT_THROW(json::write(track.toJson()), JsonError) << i;
  }
  // Here toJson alone has to throw, with no write step to catch the value later.
  EXPECT_THROW(NormalizedRect({0, nan, 1, 1}).toJson(), JsonError);
  EXPECT_THROW(FaceTrackSample({inf, {}}).toJson(), JsonError);
}

TEST(CropKeyframeType, RawValues) {
  EXPECT_EQ(fromRaw<CropKeyframeType>("face"), CropKeyframeType::face);
  EXPECT_EQ(fromRaw<CropKeyframeType>("fallback"), CropKeyframeType::fallback);
  // Matching is exact: case, a leading space or an extra letter each give no value.
  for (const char* bad : {"Face", "FALLBACK", "", " face", "faces"}) {
    EXPECT_FALSE(fromRaw<CropKeyframeType>(bad)) << bad;
  }
  EXPECT_EQ(toRaw(CropKeyframeType::fallback), "fallback");
  const auto all = allCases<CropKeyframeType>();
  // Compares as a list, so the order of the cases counts as well as their presence.
  EXPECT_EQ(std::vector<CropKeyframeType>(all.begin(), all.end()),
            (std::vector<CropKeyframeType>{CropKeyframeType::face, CropKeyframeType::fallback}));
}

// Equality works field by field with the floating-point rules: the two zeros are equal and so must
// hash alike, while a rect that holds NaN is not even equal to itself. A comparison of raw bytes
// would get both wrong.
TEST(CropTrackEquality, FieldsAndSignedZero) {
  const CropKeyframe a{10, 0.5, 0.9, CropKeyframeType::face};
  CropKeyframe b = a;
  b.confidence = 0.8;
  EXPECT_NE(a, b);

  const NormalizedRect pos{0.0, 0.1, 0.2, 0.3};
  const NormalizedRect neg{-0.0, 0.1, 0.2, 0.3};
  EXPECT_EQ(pos, neg);
  EXPECT_EQ(std::hash<NormalizedRect>{}(pos), std::hash<NormalizedRect>{}(neg));

  const NormalizedRect nan{std::nan(""), 0, 0, 0};
  EXPECT_NE(nan, nan);

  // Order matters in arrays, and field order matters in the hash.
  CropTrack t1 = sampleTrack();
  CropTrack t2 = sampleTrack();
  std::swap(t2.keyframes[0], t2.keyframes[1]);
  EXPECT_NE(t1, t2);
  // A hash that merely added or xored its fields would give 1,2 and 2,1 the same result.
  EXPECT_NE(std::hash<FallbackRange>{}({1, 2}), std::hash<FallbackRange>{}({2, 1}));
}

TEST(FaceTrackSampleJson, ReadsAndRefuses) {
  // A moment without faces is a valid sample, so an empty list must not be taken for a missing
  // one.
  const FaceTrackSample none = FaceTrackSample::fromJson(json::parse(R"({"time": 12.5, "faces": []})"));
  EXPECT_EQ(none.time, 12.5);
  EXPECT_TRUE(none.faces.empty());

  // An integer time and the unknown key "roll" are both accepted.
  const FaceTrackSample two = FaceTrackSample::fromJson(json::parse(
      R"({"time": 1, "faces": [{"x": 0.1, "y": 0.2, "width": 0.3, "height": 0.4},
                               {"x": 0.5, "y": 0.6, "width": 0.1, "height": 0.1, "roll": 3}]})"));
  ASSERT_EQ(two.faces.size(), 2u);
  EXPECT_EQ(two.faces[0], (NormalizedRect{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(FaceTrackSample::fromJson(json::parse(json::write(two.toJson()))), two);

  // All of these are well-formed JSON, so the exception comes from fromJson and not from the
  // parser. One incomplete face is enough to refuse the whole sample.
  for (const char* bad : {
           R"({"time": 1})",
           R"({"faces": []})",
           R"({"time": 1, "faces": null})",
           R"({"time": null, "faces": []})",
           R"({"time": 1, "faces": {}})",
           R"({"time": 1, "faces": [{"x": 0.1, "y": 0.2, "width": 0.3}]})",
           R"({"time": 1, "faces": [{"x": "0.1", "y": 0.2, "width": 0.3, "height": 0.4}]})",
       }) {
    EXPECT_THROW(FaceTrackSample::fromJson(json::parse(bad)), JsonError) << bad;
  }
}

}  // namespace
}  // namespace kelvara
