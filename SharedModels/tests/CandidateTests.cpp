/*
 * Pins down how a candidate clip is decoded, encoded, compared, hashed and labelled. Two builders
 * feed the candidate tests: a JSON object with just the required keys, and a value with every
 * optional filled. Tests change one of these and check the effect, often through tables whose rows
 * pair an input with the expected result. Smaller tests cover the quality tiers, the cold open's
 * playability and the raw names of the list options.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/CandidateFilter.h"
#include "SharedModels/tests/DecodingTable.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;
namespace json = platform::json;

// Ids must be in UUID form to decode; the decoding table shows that "video-1" is refused.
const char* const kClip = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
const char* const kVideo = "11111111-2222-4333-8444-555555555555";

// The six keys a candidate cannot do without. The times are chosen to give an exact duration: 40 -
// 12.5 = 27.5.
Json minimalCandidateJson() {
  return Json{{"id", kClip}, {"videoId", kVideo}, {"startSeconds", 12.5}, {"endSeconds", 40},
              {"source", "localBasic"}, {"stage", "evaluated"}};
}

// The ids are random, so two calls never serve as equal values; tests copy one result instead.
Candidate fullCandidate() {
  return Candidate{ClipID::random(), VideoID::random(), 12.5, 48.25, 4, 2, IntegrityRisk::medium,
                   std::vector<std::string>{"severed_payoff", "low_energy"},
                   std::vector<Tagline>{{"Why caf\u00e9s fail", true}, {"Second", false}},
                   ColdOpen{"You won't believe it", 30.0, 33.5}, CandidateSource::llmEnhanced,
                   CandidateStage::rendered, "/tmp/thumb.jpg", "/tmp/render.mp4", FramingIssue::letterboxed};
}

// An absent optional must stay absent on writing, not come back as null. The expected keys are in
// alphabetical order, which is how the object iterates, not the order in which the builder lists
// them.
TEST(Candidate, MinimalEncodesOnlyRequiredKeys) {
  const Candidate c = Candidate::fromJson(minimalCandidateJson());
  const Json j = c.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"endSeconds", "id", "source", "stage", "startSeconds", "videoId"}));
  EXPECT_EQ(Candidate::fromJson(j), c);
  // The tier comes from the quality score, and the minimal document has none.
  EXPECT_FALSE(c.tier());
  EXPECT_EQ(c.duration(), 27.5);
}

// Goes through written text rather than the Json value alone, so number and non-ASCII string
// output are exercised as well.
TEST(Candidate, FullRoundTripThroughText) {
  const Candidate c = fullCandidate();
  const Candidate back = Candidate::fromJson(json::parse(json::write(c.toJson())));
  EXPECT_EQ(back, c);
  EXPECT_EQ(std::hash<Candidate>{}(back), std::hash<Candidate>{}(c));
  EXPECT_EQ(c.toJson()["framingIssue"], "letterboxed");
  EXPECT_EQ(c.toJson()["taglines"][0]["integrityCheckPassed"], true);
}

// Each row names an edit to the minimal document and says whether the result must decode. Null is
// accepted for an optional member but not for a required one. An integer field takes 4.0 but
// refuses 3.5 and "4", and enum names must match in case.
TEST(Candidate, DecodingTable) {
  testing::expectDecoding<Candidate>(minimalCandidateJson(), {
      {"minimal", [](Json&) {}, true},
      {"without rank", [](Json& j) { j.erase("rank"); }, true},
      {"null optionals",
       [](Json& j) {
         for (const char* k : {"qualityScore", "rank", "integrityRisk", "defects", "taglines", "coldOpen",
                               "thumbnailPath", "renderPath", "framingIssue"})
           j[k] = nullptr;
       },
       true},
      {"integral float score", [](Json& j) { j["qualityScore"] = 4.0; }, true},
      {"empty lists", [](Json& j) { j["defects"] = Json::array(); j["taglines"] = Json::array(); }, true},
      {"without stage", [](Json& j) { j.erase("stage"); }, false},
      {"null source", [](Json& j) { j["source"] = nullptr; }, false},
      {"unknown stage", [](Json& j) { j["stage"] = "Rendered"; }, false},
      {"unknown integrityRisk", [](Json& j) { j["integrityRisk"] = "severe"; }, false},
      {"unknown framingIssue", [](Json& j) { j["framingIssue"] = "blurry"; }, false},
      {"fractional score", [](Json& j) { j["qualityScore"] = 3.5; }, false},
      {"score as text", [](Json& j) { j["qualityScore"] = "4"; }, false},
      {"start as text", [](Json& j) { j["startSeconds"] = "12.5"; }, false},
      {"tagline without integrityCheckPassed", [](Json& j) { j["taglines"] = Json::array({Json{{"text", "x"}}}); }, false},
      {"coldOpen without endSeconds",
       [](Json& j) { j["coldOpen"] = Json{{"quoteText", "x"}, {"startSeconds", 1}}; }, false},
      {"defects with a number", [](Json& j) { j["defects"] = Json::array({"a", 1}); }, false},
      {"video id not a uuid", [](Json& j) { j["videoId"] = "video-1"; }, false},
  });
}

// Two fields are bad at once: rank has the wrong type and stage is missing. The error must name
// rank, which fixes the reading order as rank before stage.
TEST(Candidate, DecodingErrorNamesTheFirstBadField) {
  Json j = minimalCandidateJson();
  j["rank"] = "first";
  j.erase("stage");
  try {
    Candidate::fromJson(j);
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_NE(std::string(e.what()).find("rank"), std::string::npos) << e.what();
  }
}

TEST(Candidate, EqualityUsesCanonicalEquivalenceAndNaN) {
  Candidate a = fullCandidate();
  Candidate b = a;
  // U+00E9 and "e" plus U+0301 differ in bytes but are canonically equivalent, so both equality
  // and the hash have to treat them alike.
  b.taglines = std::vector<Tagline>{{"Why cafe\u0301s fail", true}, {"Second", false}};  // decomposed é
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Candidate>{}(a), std::hash<Candidate>{}(b));
  b.taglines->at(1).integrityCheckPassed = true;
  EXPECT_NE(a, b);

  Candidate n = a;
  n.startSeconds = std::numeric_limits<double>::quiet_NaN();
  // Comparing an object with itself is deliberate: a NaN field makes it unequal, so equality may
  // not take a shortcut on identical addresses.
  EXPECT_NE(n, n);

  Candidate z = a, nz = a;
  z.endSeconds = 0.0;
  nz.endSeconds = -0.0;
  // The two zeros compare equal though their bits differ, so a hash over the raw bits would break
  // the rule that equal values hash alike.
  EXPECT_EQ(z, nz);
  EXPECT_EQ(std::hash<Candidate>{}(z), std::hash<Candidate>{}(nz));

  Candidate absent = a;
  absent.framingIssue.reset();
  EXPECT_NE(a, absent);
}

// 5 and 4 have tiers of their own; the other scores tried, including 6 and -5 beyond them, fall
// back to fair instead of failing.
TEST(QualityTier, FromScore) {
  const std::pair<std::int64_t, QualityTier> cases[] = {
      {5, QualityTier::strong}, {4, QualityTier::good}, {3, QualityTier::fair}, {0, QualityTier::fair},
      {6, QualityTier::fair},   {-5, QualityTier::fair},
  };
  for (const auto& [score, tier] : cases) EXPECT_EQ(quality_tier::fromScore(score), tier) << score;
  EXPECT_EQ(label(QualityTier::good), "Good");
  EXPECT_EQ(level(QualityTier::good), 2);
  EXPECT_EQ(level(QualityTier::strong), quality_tier::levelCount);
  EXPECT_EQ(label(QualityTier::fair), "Fair");
  Candidate c = fullCandidate();
  c.qualityScore = 5;
  EXPECT_EQ(c.tier(), QualityTier::strong);
}

// The quote must start far enough after the clip does: a gap of 0.5 s plays, 10.49 - 10.0 = 0.49 s
// does not, and neither does a quote before the clip. NaN on either side gives false.
TEST(ColdOpen, Playability) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start, clipStart;
    bool playable;
  } cases[] = {{10.5, 10.0, true}, {10.49, 10.0, false}, {9.0, 10.0, false}, {100, 0, true}, {nan, 0, false},
               {1, nan, false}};
  for (const auto& c : cases)
    EXPECT_EQ((ColdOpen{"q", c.start, c.start + 3}.isPlayable(c.clipStart)), c.playable) << c.start << " " << c.clipStart;
}

// Known codes map to fixed sentences, matched by exact case, which is why "Dangling_Reference"
// misses its sentence. Other codes turn each underscore into a space and get a capital at each
// word start with the rest lowered. "a__b_" becomes "A  B " because doubled and trailing
// underscores are kept as spaces.
TEST(Candidate, DefectDisplayText) {
  const std::pair<const char*, const char*> cases[] = {
      {"severed_payoff", "Ends before the payoff lands"},
      {"incomplete_payoff", "Cuts off before the thought finishes"},
      {"dangling_reference", "Refers to something not shown"},
      {"unresolved_demonstrative", "Mentions 'this/that' without context"},
      {"opens_on_connector", "Opens mid-sentence (but/and/so\u2026)"},
      {"reversed_meaning", "May read as the opposite of intent"},
      {"Dangling_Reference", "Dangling Reference"},
      {"low_energy_delivery", "Low Energy Delivery"},
      {"LOUD_NOISE", "Loud Noise"},
      {"", ""},
      {"a__b_", "A  B "},
      {"\u00e9cho_\u00fcber", "\u00c9cho \u00dcber"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(Candidate::defectDisplayText(code), text) << code;
}

// Raw names are case-sensitive: fromRaw returns an empty result for a wrong name, while json::as
// throws. The allCases checks also fix the order of the cases, so reordering an enum's table fails
// here.
TEST(CandidateListOptions, RawValues) {
  EXPECT_EQ(fromRaw<CandidateSortOrder>("bestFirst"), CandidateSortOrder::bestFirst);
  EXPECT_FALSE(fromRaw<CandidateSortOrder>("BestFirst"));
  EXPECT_EQ(allCases<CandidateSortOrder>(),
            (std::array{CandidateSortOrder::bestFirst, CandidateSortOrder::timeInSource, CandidateSortOrder::duration}));
  EXPECT_EQ(allCases<CandidateFilter>(), (std::array{CandidateFilter::all, CandidateFilter::edited}));
  EXPECT_EQ(allCases<CandidateViewMode>(), (std::array{CandidateViewMode::grid, CandidateViewMode::list}));
  EXPECT_EQ(json::as<CandidateViewMode>(Json("list")), CandidateViewMode::list);
  EXPECT_THROW(json::as<CandidateFilter>(Json("All")), JsonError);
  EXPECT_EQ(fromRaw<IntegrityRisk>("high"), IntegrityRisk::high);
  EXPECT_FALSE(fromRaw<IntegrityRisk>("High"));
}

}  // namespace
}  // namespace kelvara
