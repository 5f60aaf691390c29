/*
 * Pins down how caption text is cut into word units, then how the caption artifact is stored. The
 * text tests build on each other: which characters switch a text to CJK mode, which characters
 * count as content, and how wordUnits combines both. The artifact tests share one sample with a
 * single cue and check its written form, its round trip and which edits the decoder refuses.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SharedModels/Text/CaptionText.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "SharedModels/tests/DecodingTable.h"

namespace kelvara {
namespace {

using CaptionText::WordUnit;
using platform::Json;
using platform::JsonError;
namespace json = platform::json;

// One matching character anywhere is enough. The rows sit on the edges of the ranges, so an
// off-by-one in a bound shows up.
TEST(CaptionText, ContainsCJK) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"hello world", false},
      {"\u4e00", true},            // first of the unified block
      {"\u9fff", true},            // last of it
      {"\u3400", true},            // extension A
      {"abc\uf900", true},         // compatibility ideograph only
      {"\u3042", true},            // hiragana
      {"\u30ff", true},            // katakana digraph koto, last of the range
      {"\uac00", true},            // first hangul syllable
      {"\u3131", false},           // hangul compatibility jamo: not a caption CJK range
      {"\U00020000", false},       // extension B lies outside these ranges
      {"\uff21\uff22", false},     // full-width Latin
      {"caf\u00e9 \U0001F600", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(CaptionText::containsCJK(text), expected) << text;
}

// The input is one user-visible character, possibly several code points: "e" with U+0301 counts
// because of its letter, the mark alone does not.
TEST(CaptionText, IsContentCharacter) {
  const std::pair<const char*, bool> cases[] = {
      {"a", true},   {"\u00e9", true}, {"e\u0301", true}, {"7", true},  {"\u00bd", true},  // ½ is numeric
      {"\u2167", true},  // Ⅷ roman numeral
      {"\u0663", true},  // Arabic-Indic digit three
      {"\u4e2d", true},  {"-", false},   {" ", false},      {"!", false}, {"\U0001F600", false},
      {"\u0301", false},  // a lone combining mark is neither letter nor number
      {"", false},
  };
  for (const auto& [ch, expected] : cases) EXPECT_EQ(CaptionText::isContentCharacter(ch), expected) << ch;
}

TEST(CaptionText, WordUnitsTable) {
  using Units = std::vector<WordUnit>;
  const std::pair<const char*, Units> cases[] = {
      {"Hello, world!", {{"Hello,", 5}, {"world!", 5}}},
      {"  spaced\t\tout \n", {{"spaced", 6}, {"out", 3}}},
      {"In 2024 \u2014 yes", {{"In", 2}, {"2024", 4}, {"yes", 3}}},
      {"- -- \u2014", {}},
      {"", {}},
      {"caf\u00e9 cafe\u0301", {{"caf\u00e9", 4}, {"cafe\u0301", 4}}},  // combining mark joins its letter
      {"don't", {{"don't", 4}}},
      {"wow \U0001F600 \U0001F44D\U0001F3FD ok", {{"wow", 3}, {"ok", 2}}},
      {"a\u00a0b", {{"a", 1}, {"b", 1}}},  // no-break space is White_Space
      {"\uc548\ub155 \ud558\uc138\uc694", {{"\uc548", 1}, {"\ub155", 1}, {"\ud558", 1}, {"\uc138", 1}, {"\uc694", 1}}},
      {"\u6211\u7528AI\u5199\u4f5c\u3002", {{"\u6211", 1}, {"\u7528", 1}, {"A", 1}, {"I", 1}, {"\u5199", 1}, {"\u4f5c", 1}}},
      {"\u3053\u3093\u306b\u3061\u306f\u3001\u4e16\u754c\uff01",
       {{"\u3053", 1}, {"\u3093", 1}, {"\u306b", 1}, {"\u3061", 1}, {"\u306f", 1}, {"\u4e16", 1}, {"\u754c", 1}}},
      {"\uf900 x1", {{"\uf900", 1}, {"x", 1}, {"1", 1}}},  // compatibility ideograph switches to CJK mode
      {"\u304b\u3099 \U0001F600", {{"\u304b\u3099", 1}}},  // kana + combining voiced mark is one character
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(CaptionText::wordUnits(text), expected) << text;
}

// The bad bytes, including a two-byte sequence cut off at the end, stay within their words but add
// nothing to the count, leaving 2 for "ab" and 2 for "cd".
TEST(CaptionText, IllFormedUtf8DoesNotCrash) {
  const std::string bad = "ab\xff\xfe cd\xc3";
  const auto units = CaptionText::wordUnits(bad);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].contentChars, 2);
  EXPECT_EQ(units[1].contentChars, 2);
}

// The cue id is random, so a test must keep one sample and compare against that rather than build
// a second.
ClipCaptionArtifact sampleArtifact() {
  return ClipCaptionArtifact("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE", ContentLanguage::japanese,
                             {TranscriptSegment{Uuid::random(), 0.5, 2.0, "\u3053\u3093\u306b\u3061\u306f", 0.9,
                                                {{"\u3053\u3093", 0.5, 1.0}}}},
                             CaptionTiming::anchored, std::nullopt, std::nullopt);
}

TEST(ClipCaptionArtifact, WritesVersionSevenAndRoundTrips) {
  const ClipCaptionArtifact a = sampleArtifact();
  EXPECT_EQ(a.schemaVersion, 7);
  const Json j = a.toJson();
  // Five keys, as neither optional is set; a null written for one of them would raise the count.
  EXPECT_EQ(j.size(), 5u);
  EXPECT_EQ(j["schemaVersion"], 7);
  EXPECT_EQ(j["timing"], "anchored");
  EXPECT_EQ(j["language"], "japanese");
  EXPECT_EQ(ClipCaptionArtifact::fromJson(json::parse(json::write(j, true))), a);

  // The failed form: no cues, timing none, and both optionals set, so the round trip covers them
  // too.
  const ClipCaptionArtifact failed("x", ContentLanguage::english, {}, CaptionTiming::none, "no speech", "req-1");
  EXPECT_EQ(failed.toJson()["failureReason"], "no speech");
  EXPECT_EQ(ClipCaptionArtifact::fromJson(failed.toJson()), failed);
}

// The edits start from a full artifact, since a cue is needed to show that a fault inside a nested
// segment fails the whole document.
TEST(ClipCaptionArtifact, DecodingTable) {
  const Json base = sampleArtifact().toJson();
  testing::expectDecoding<ClipCaptionArtifact>(base, {
      {"as written", [](Json&) {}, true},
      {"null optionals", [](Json& j) { j["failureReason"] = nullptr; j["restoreRequestId"] = nullptr; }, true},
      {"other version is still decodable", [](Json& j) { j["schemaVersion"] = 6; }, true},
      {"unknown timing", [](Json& j) { j["timing"] = "guessed"; }, false},
      {"capitalised timing", [](Json& j) { j["timing"] = "Anchored"; }, false},
      {"unknown language", [](Json& j) { j["language"] = "french"; }, false},
      {"missing cues", [](Json& j) { j.erase("cues"); }, false},
      {"missing schemaVersion", [](Json& j) { j.erase("schemaVersion"); }, false},
      {"fractional schemaVersion", [](Json& j) { j["schemaVersion"] = 7.5; }, false},
      {"cue without tokens", [](Json& j) { j["cues"][0].erase("tokens"); }, false},
      {"clipId as number", [](Json& j) { j["clipId"] = 7; }, false},
  });
  Json j = base;
  j["schemaVersion"] = 6;
  // Decoding must neither reject the old number nor replace it with the current one.
  EXPECT_EQ(ClipCaptionArtifact::fromJson(j).schemaVersion, 6);  // kept for the versioned read to refuse
}

}  // namespace
}  // namespace kelvara
