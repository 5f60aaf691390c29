/*
 * Checks the raw Uuid and the typed ids built on it, such as ClipID, VideoID and JobID. Parsing
 * accepts either letter case but a single hyphenated layout, and output is upper case, so text,
 * JSON and database values agree for the same id. Malformed text gives an empty optional, while
 * malformed JSON throws JsonError. The typed ids also have to stay distinct types, which is
 * checked at compile time.
 */
#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "SharedModels/Identifiers.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;

TEST(Uuid, StableHashKnownValues) {
  // Literal results are pinned so that a change to the hash algorithm shows up here; a comparison
  // between two fresh hashes would not notice it.
  EXPECT_EQ(Uuid().stableHash(), 0x88201FB960FF6465ULL);
  EXPECT_EQ(Uuid::parse("00000000-0000-0000-0000-000000000001")->stableHash(), 0x88201EB960FF62B2ULL);
}

TEST(Uuid, ByteOrderFollowsText) {
  const auto u = Uuid::parse("0123456789abcdefFEDCBA9876543210");
  EXPECT_FALSE(u);  // no hyphens
  const auto v = Uuid::parse("01234567-89ab-cdef-FEDC-BA9876543210");
  ASSERT_TRUE(v);
  // Bytes follow the text from left to right with no swapping inside groups: a little-endian first
  // group would put 0x67 here instead of 0x01.
  EXPECT_EQ(v->bytes()[0], 0x01);
  EXPECT_EQ(v->bytes()[15], 0x10);
  EXPECT_EQ(v->uuidString(), "01234567-89AB-CDEF-FEDC-BA9876543210");
}

// The last entry has 36 characters but 37 bytes, as its final letter takes two bytes in UTF-8.
// Others keep the full length and move or replace a hyphen, so positions have to be checked as
// well as length.
TEST(Uuid, ParseRefusesMalformedText) {
  const char* bad[] = {
      "",
      "00000000-0000-0000-0000-00000000000",     // 35
      "00000000-0000-0000-0000-0000000000000",   // 37
      "{00000000-0000-0000-0000-000000000000}",
      " 00000000-0000-0000-0000-000000000000",
      "00000000-0000-0000-0000-00000000000g",
      "00000000_0000-0000-0000-000000000000",
      "0000000-00000-0000-0000-000000000000",    // hyphen shifted
      "000000000000-0000-0000-0000-00000000",
      "+0000000-0000-0000-0000-000000000000",
      "00000000-0000-0000-0000-00000000000\xC3\xA9",
  };
  for (const char* text : bad) EXPECT_FALSE(Uuid::parse(text)) << text;
}

TEST(Uuid, RandomIsVersion4AndDistinct) {
  std::set<Uuid> seen;
  for (int i = 0; i < 200; ++i) {
    const Uuid u = Uuid::random();
    // The version is the high half of byte 6 and the variant the top two bits of byte 8, which
    // must be binary 10. In text the version digit is at index 14, after 8 digits, a hyphen, 4
    // digits and another hyphen.
    EXPECT_EQ(u.bytes()[6] >> 4, 4);
    EXPECT_EQ(u.bytes()[8] & 0xC0, 0x80);
    const std::string text = u.uuidString();
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(Uuid::parse(text), u);
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(TypedId, TextAndJsonAreUpperCaseEvenFromLowerCase) {
  const auto id = ClipID::parse("a1b2c3d4-e5f6-47a8-99b0-c1d2e3f4a5b6");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->uuidString(), "A1B2C3D4-E5F6-47A8-99B0-C1D2E3F4A5B6");
  EXPECT_EQ(platform::json::write(id->toJson()), "\"A1B2C3D4-E5F6-47A8-99B0-C1D2E3F4A5B6\"");
  EXPECT_EQ(ClipID::fromJson(Json("A1B2C3D4-E5F6-47A8-99B0-C1D2E3F4A5B6")), *id);
}

// An id is a bare JSON string; wrapping it in an object under rawValue or in an array is refused,
// even when the text inside is valid.
TEST(TypedId, JsonRefusesNonStrings) {
  const Json bad[] = {
      Json::parse(R"({"rawValue":"A1B2C3D4-E5F6-47A8-99B0-C1D2E3F4A5B6"})"),
      Json(nullptr),
      Json(12),
      Json::array({"A1B2C3D4-E5F6-47A8-99B0-C1D2E3F4A5B6"}),
      Json("not a uuid"),
  };
  for (const auto& j : bad) EXPECT_THROW(VideoID::fromJson(j), JsonError) << j.dump();
}

TEST(TypedId, JsonRoundTripInsideContainers) {
  const std::vector<ClipID> ids{ClipID::random(), ClipID::random(), ClipID::random()};
  const Json j = platform::json::from(ids);
  ASSERT_TRUE(j.is_array());
  EXPECT_TRUE(j[0].is_string());
  EXPECT_EQ(platform::json::as<std::vector<ClipID>>(j), ids);
}

TEST(TypedId, DatabaseValues) {
  const std::string upper = "A1B2C3D4-E5F6-47A8-99B0-C1D2E3F4A5B6";
  const auto id = JobID::fromDatabaseText("a1b2c3d4-e5f6-47a8-99b0-c1d2e3f4a5b6");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->databaseValue(), upper);
  EXPECT_EQ(JobID::fromDatabaseText(upper), id);
  EXPECT_FALSE(JobID::fromDatabaseText("garbage"));

  const auto asBytes = std::as_bytes(std::span(upper.data(), upper.size()));
  // A blob is read as the id's text, so 36 text bytes work while the 16 raw bytes below are
  // refused.
  EXPECT_EQ(JobID::fromDatabaseBlob(asBytes), id);
  const auto& raw = id->rawValue().bytes();
  EXPECT_FALSE(JobID::fromDatabaseBlob(std::as_bytes(std::span(raw))));
  // Two bytes are replaced, not added, so the length stays 36 and the refusal must come from the
  // content.
  const std::string invalidUtf8 = "\xFF\xFE" + upper.substr(2);
  EXPECT_FALSE(JobID::fromDatabaseBlob(std::as_bytes(std::span(invalidUtf8.data(), invalidUtf8.size()))));
}

// A default-constructed id is nil, never a random one that would silently name a new object.
TEST(TypedId, DefaultConstructedIsNilAndRandomIsAskedForByName) {
  EXPECT_EQ(ClipID(), ClipID::nil());
  EXPECT_EQ(ClipID().uuidString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(VideoID().rawValue(), Uuid());
  EXPECT_EQ(JobID(), JobID());
  static_assert(ClipID() == ClipID::nil());  // constant, so no randomness is drawn
  const JobID fresh = JobID::random();
  EXPECT_NE(fresh, JobID::nil());
  EXPECT_EQ(fresh.uuidString()[14], '4');
}

TEST(TypedId, FreshIdsDifferAndHashByUuid) {
  const VideoID a = VideoID::random(), b = VideoID::random();
  EXPECT_NE(a, b);
  // The third element is a separate object rebuilt from the same Uuid; it must hash and compare
  // equal to the first, leaving two entries.
  std::unordered_set<VideoID> set{a, b, VideoID(a.rawValue())};
  EXPECT_EQ(set.size(), 2u);
  static_assert(!std::is_convertible_v<VideoID, ClipID>);
  // Rules out explicit construction as well, so passing a video id where a clip id belongs fails
  // to compile even with a cast-like call.
  static_assert(!std::is_constructible_v<ClipID, VideoID>);
}

}  // namespace
}  // namespace kelvara
