/*
 * Checks how library records are written to JSON, read back, compared and hashed. Required keys
 * must be present with the right type, whereas optional ones may be missing or null and are left
 * out when empty. The decoding tables apply one edit at a time to a fresh copy of a valid
 * document, so a refusal can be traced to that edit. Round trips go from value to JSON and back,
 * some through written text, and must give an equal value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/tests/DecodingTable.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;
namespace json = platform::json;

// Empty optionals leave no key behind, not even a null, so the size check would catch one written
// by mistake. The bytes 1, 2, 3 appear as base64 text.
TEST(LibraryVideo, AbsentOptionalsGiveExactlyFourKeys) {
  const LibraryVideo v{VideoID::random(), "Talk", "/home/u/talk.mov", {1, 2, 3}, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, std::nullopt};
  const Json j = v.toJson();
  EXPECT_EQ(j.size(), 4u);
  for (const char* k : {"id", "title", "filePath", "bookmarkData"}) EXPECT_TRUE(j.contains(k)) << k;
  EXPECT_EQ(j["bookmarkData"], "AQID");
  EXPECT_EQ(LibraryVideo::fromJson(j), v);
}

TEST(LibraryVideo, FullRoundTrip) {
  const LibraryVideo v{VideoID::random(),
                       "\u8a2a\u8ac7 \u2014 caf\u00e9",
                       "/media/talk.mp4",
                       {},
                       3600.5,
                       VideoResolution{1920, 1080},
                       ContentLanguage::traditionalChinese,
                       SourceMediaIdentity{"talk.mp4", 1 << 30, Date::fromTimeIntervalSinceReferenceDate(0),
                                           Date::fromTimeIntervalSinceReferenceDate(7.5e8), 3600.5, "avc1"},
                       "/data/video_thumb.jpg"};
  const Json j = v.toJson();
  EXPECT_EQ(j["contentLanguage"], "traditionalChinese");
  // Bookmark data is required, so an empty vector is written as an empty string instead of being
  // left out.
  EXPECT_EQ(j["bookmarkData"], "");
  // The creation date is the reference date itself, so its number is 0; it must still be written,
  // as zero is a real date and not an absent one.
  EXPECT_EQ(j["sourceIdentity"]["creationDate"], 0.0);
  EXPECT_TRUE(j["sourceIdentity"]["creationDate"].is_number());
  const LibraryVideo back = LibraryVideo::fromJson(json::parse(json::write(j)));
  EXPECT_EQ(back, v);
  EXPECT_EQ(std::hash<LibraryVideo>{}(back), std::hash<LibraryVideo>{}(v));
}

// Numbers are taken by kind: the integer 60 is fine for a floating-point duration, but 5.5 is
// refused for an integer width rather than cut to 5. Null counts as absent for optional keys and
// as an error for the title.
TEST(LibraryVideo, DecodingTable) {
  const Json base = {{"id", "11111111-2222-4333-8444-555555555555"}, {"title", "t"}, {"filePath", "/f"},
                     {"bookmarkData", "AQID"}};
  testing::expectDecoding<LibraryVideo>(
      base, {
                {"minimal", [](Json&) {}, true},
                {"unknown keys ignored", [](Json& j) { j["extra"] = 1; }, true},
                {"nulls for optionals", [](Json& j) { j["resolution"] = nullptr; j["thumbnailPath"] = nullptr; }, true},
                {"integer duration", [](Json& j) { j["durationSeconds"] = 60; }, true},
                {"missing bookmarkData", [](Json& j) { j.erase("bookmarkData"); }, false},
                {"null title", [](Json& j) { j["title"] = nullptr; }, false},
                {"title as number", [](Json& j) { j["title"] = 3; }, false},
                {"duration as text", [](Json& j) { j["durationSeconds"] = "60"; }, false},
                {"capitalised language", [](Json& j) { j["contentLanguage"] = "English"; }, false},
                {"resolution without height", [](Json& j) { j["resolution"] = Json{{"width", 5}}; }, false},
                {"fractional width", [](Json& j) { j["resolution"] = Json{{"width", 5.5}, {"height", 2}}; }, false},
                {"bookmark with whitespace", [](Json& j) { j["bookmarkData"] = "AQ ID"; }, false},
            });
}

TEST(LibraryVideo, TextsCompareByCanonicalEquivalence) {
  LibraryVideo a{VideoID::random(), "Caf\u00e9", "/x/caf\u00e9.mov", {}, {}, {}, {}, {}, {}};
  LibraryVideo b = a;
  // The same visible letter is one code point in the first record and e plus a combining accent in
  // this one. They compare equal, so their hashes must match too.
  b.title = "Cafe\u0301";
  b.filePath = "/x/cafe\u0301.mov";
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<LibraryVideo>{}(a), std::hash<LibraryVideo>{}(b));
  // Equivalence does not mean dropping accents: without the accent it is a different title.
  b.title = "Cafe";
  EXPECT_NE(a, b);
  b = a;
  b.bookmarkData = {0};
  EXPECT_NE(a, b);
  b = a;
  b.durationSeconds = std::numeric_limits<double>::quiet_NaN();
  // Both sides get the NaN; otherwise the records would differ simply because one has a duration
  // and the other has none.
  a.durationSeconds = b.durationSeconds;
  EXPECT_NE(a, b);
}

// Dates may lie before 2001: -3600.25 stands for 2000-12-31T22:59:59.75Z. A finite number such as
// 1e300 is still refused, because it falls outside the range Date can hold.
TEST(SourceMediaIdentity, DecodingTable) {
  const Json base = {{"originalPathDisplayName", "a.mov"}, {"fileSize", 10}, {"durationSeconds", 1.5}};
  testing::expectDecoding<SourceMediaIdentity>(
      base, {
                {"minimal", [](Json&) {}, true},
                {"null creationDate", [](Json& j) { j["creationDate"] = nullptr; }, true},
                {"negative creationDate", [](Json& j) { j["creationDate"] = -3600.25; }, true},
                {"missing fileSize", [](Json& j) { j.erase("fileSize"); }, false},
                {"fractional fileSize", [](Json& j) { j["fileSize"] = 10.5; }, false},
                {"date as ISO text", [](Json& j) { j["creationDate"] = "2025-03-01T14:05:09Z"; }, false},
                {"date out of range", [](Json& j) { j["modificationDate"] = 1e300; }, false},
                {"format as number", [](Json& j) { j["videoTrackFormat"] = 1; }, false},
            });
  const auto s = SourceMediaIdentity::fromJson(base);
  EXPECT_FALSE(s.creationDate);
  EXPECT_FALSE(s.toJson().contains("creationDate"));
}

TEST(SourceMediaIdentity, OptionalPresenceMatters) {
  const SourceMediaIdentity a{"a.mov", 10, std::nullopt, std::nullopt, 1.5, std::nullopt};
  SourceMediaIdentity b = a;
  b.videoTrackFormat = "avc1";
  // An absent value differs from any present one, so learning the track format later makes the
  // identity unequal.
  EXPECT_NE(a, b);
  b = a;
  b.modificationDate = Date::fromTimeIntervalSinceReferenceDate(1.000001);
  const auto back = SourceMediaIdentity::fromJson(b.toJson());
  EXPECT_EQ(back, b);  // microseconds survive the JSON number
}

TEST(VideoMetadata, RoundTripAndNestedFailure) {
  const VideoMetadata m{123.25, {1280, 720}, 29.97, "H.264", 2};
  EXPECT_EQ(VideoMetadata::fromJson(json::parse(json::write(m.toJson()))), m);
  Json j = m.toJson();
  j["resolution"].erase("height");
  EXPECT_THROW(VideoMetadata::fromJson(j), JsonError);
  // The document is built afresh because the earlier copy already lacks a height and would throw
  // whatever the track count was.
  j = m.toJson();
  j["audioTrackCount"] = 1.5;
  EXPECT_THROW(VideoMetadata::fromJson(j), JsonError);
}

}  // namespace
}  // namespace kelvara
