/*
 * Covers the content language enumeration, including how a default is chosen from locale
 * information, and transcript segments with their JSON form, equality, hash and duration. The
 * locale tests go in layers: suggest() turns a code and script into a language,
 * fromPosixLocaleName() turns a locale name into such a pair, and fromSystemLocale() starts from
 * environment variables. The segment tests begin with one sample builder and alter copies of its
 * result or its JSON. The environment is shared by the whole process, so the test that changes it
 * holds its values in scoped objects for one row at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Transcript/TranscriptSegment.h"
#include "SharedModels/tests/DecodingTable.h"
#include "tests/support/ScopedEnv.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;
namespace json = platform::json;

TEST(ContentLanguage, CasesNamesAndCodes) {
  struct Row {
    ContentLanguage language;
    const char *raw, *name, *tag;
  } rows[] = {
      {ContentLanguage::english, "english", "English", "en"},
      {ContentLanguage::chinese, "chinese", "\u7b80\u4f53\u4e2d\u6587", "zh-Hans"},
      {ContentLanguage::traditionalChinese, "traditionalChinese", "\u7e41\u9ad4\u4e2d\u6587", "zh-Hant"},
      {ContentLanguage::japanese, "japanese", "\u65e5\u672c\u8a9e", "ja"},
      {ContentLanguage::korean, "korean", "\ud55c\uad6d\uc5b4", "ko"},
  };
  const auto all = allCases<ContentLanguage>();
  // Stops the test on a size difference, because the loop indexes rows by the size of all and
  // could otherwise read past the array.
  ASSERT_EQ(all.size(), std::size(rows));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i], rows[i].language);
    EXPECT_EQ(toRaw(rows[i].language), rows[i].raw);
    EXPECT_EQ(displayName(rows[i].language), rows[i].name);
    EXPECT_EQ(code(rows[i].language), rows[i].tag);
  }
  // Only the exact raw spelling is accepted: display names, capitalised forms and language tags
  // all give an empty result.
  for (const char* text : {"English", "Chinese", "en", "zh-Hans", ""}) EXPECT_FALSE(fromRaw<ContentLanguage>(text)) << text;
  // Decoding from JSON reports an unknown name by throwing, where fromRaw gives an empty result.
  EXPECT_THROW(json::as<ContentLanguage>(Json("Korean")), JsonError);
}

TEST(ContentLanguage, SuggestionRule) {
  struct Case {
    const char *code, *script;
    ContentLanguage expected;
  } cases[] = {
      {"", "", ContentLanguage::english},
      {"ja", "", ContentLanguage::japanese},
      {"ko", "Kore", ContentLanguage::korean},
      {"yue", "Hans", ContentLanguage::traditionalChinese},
      {"yue", "", ContentLanguage::traditionalChinese},
      {"zh", "", ContentLanguage::chinese},
      {"zh", "Hant", ContentLanguage::traditionalChinese},
      {"zh", "Hans", ContentLanguage::chinese},
      {"zh", "hant", ContentLanguage::chinese},
      {"de", "", ContentLanguage::english},
      {"JA", "", ContentLanguage::english},
  };
  // Matching is case-sensitive: "JA" falls back to English, and "hant" is not taken as Hant, so zh
  // stays chinese. The code yue gives traditionalChinese even with the script Hans.
  for (const auto& c : cases)
    EXPECT_EQ(content_language::suggest(c.code, c.script), c.expected) << c.code << "/" << c.script;
}

TEST(ContentLanguage, PosixLocaleNames) {
  struct Case {
    const char* name;
    const char* code;
    const char* script;
  } cases[] = {
      {"", "", ""},
      {"C", "", ""},
      {"POSIX", "", ""},
      {"C.UTF-8", "", ""},
      {"en_US.UTF-8", "en", "Latn"},
      {"zh_TW.UTF-8", "zh", "Hant"},
      {"zh_HK", "zh", "Hant"},
      {"zh_CN.GB18030", "zh", "Hans"},
      {"zh", "zh", "Hans"},
      {"yue_HK", "yue", "Hant"},
      {"ja_JP.eucJP", "ja", "Jpan"},
      {"sr_RS@latin", "sr", "Cyrl"},
      {"de_DE@euro", "de", "Latn"},
  };
  // The script follows from language and territory: zh_TW gives Hant, while zh_CN and plain zh
  // give Hans. Encoding and modifier do not affect it, so sr_RS@latin is still Cyrl. C and POSIX
  // give two empty strings, which suggest() maps to English.
  for (const auto& c : cases) {
    const auto got = content_language::fromPosixLocaleName(c.name);
    EXPECT_EQ(got.languageCode, c.code) << c.name;
    EXPECT_EQ(got.script, c.script) << c.name;
  }
}

TEST(ContentLanguage, FromSystemLocaleReadsTheEnvironment) {
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang;
    ContentLanguage expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "zh_TW.UTF-8", ContentLanguage::traditionalChinese},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", ContentLanguage::chinese},
      {nullptr, nullptr, "ko_KR.UTF-8", "en_US.UTF-8", ContentLanguage::korean},
      {nullptr, "ja_JP.UTF-8", "ko_KR.UTF-8", "en_US.UTF-8", ContentLanguage::japanese},
      {"zh_HK:en", nullptr, nullptr, "de_DE.UTF-8", ContentLanguage::traditionalChinese},
      {"ja", "C", nullptr, nullptr, ContentLanguage::english},  // LANGUAGE is ignored for C
      {nullptr, nullptr, nullptr, nullptr, ContentLanguage::english},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", ContentLanguage::english},
  };
  for (const auto& c : cases) {
    // All four variables are handled in every row, so settings of the machine running the tests do
    // not decide the result. The objects are named so that they live until the end of the
    // iteration; unnamed temporaries would be gone before the call below.
    testing::ScopedEnv a("LANGUAGE", c.language), b("LC_ALL", c.lcAll), d("LC_MESSAGES", c.lcMessages), e("LANG", c.lang);
    // LC_ALL wins over LC_MESSAGES, which wins over LANG. A LANGUAGE list goes before LANG and its
    // first entry counts: "zh_HK:en" with a German LANG gives traditionalChinese.
    EXPECT_EQ(content_language::fromSystemLocale(), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// Each call draws a new random id, so tests that need equal segments copy one result instead of
// calling this twice.
TranscriptSegment sampleSegment() {
  return TranscriptSegment{Uuid::random(), 1.25, 3.5, "hello world", std::nullopt,
                           {{"hello", 1.25, 2.0}, {"world", 2.1, 3.5}}};
}

TEST(TranscriptSegment, RoundTripWithoutConfidence) {
  const TranscriptSegment s = sampleSegment();
  const Json j = s.toJson();
  // An unset confidence leaves the key out instead of writing null, although the decoding table
  // below accepts null too.
  EXPECT_FALSE(j.contains("confidence"));
  EXPECT_TRUE(j["id"].is_string());
  // Going through text also tests number formatting: 2.1 has no exact binary form, so equality
  // needs enough digits to be written.
  EXPECT_EQ(TranscriptSegment::fromJson(json::parse(json::write(j))), s);
  TranscriptSegment c = s;
  c.confidence = 0.875;
  EXPECT_EQ(TranscriptSegment::fromJson(c.toJson()), c);
  EXPECT_NE(c, s);
}

TEST(TranscriptSegment, DecodingTable) {
  // The flag in each row tells whether the altered JSON must decode. Tokens may be empty but not
  // absent or null, confidence may be null, and numbers given as text are refused. The rows rely
  // on the sample having two tokens.
  const Json base = sampleSegment().toJson();
  testing::expectDecoding<TranscriptSegment>(base, {
      {"as written", [](Json&) {}, true},
      {"empty tokens", [](Json& j) { j["tokens"] = Json::array(); }, true},
      {"null confidence", [](Json& j) { j["confidence"] = nullptr; }, true},
      {"lower-case id", [](Json& j) { j["id"] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"; }, true},
      {"no tokens", [](Json& j) { j.erase("tokens"); }, false},
      {"null tokens", [](Json& j) { j["tokens"] = nullptr; }, false},
      {"no text", [](Json& j) { j.erase("text"); }, false},
      {"id not a uuid", [](Json& j) { j["id"] = "seg-1"; }, false},
      {"confidence as text", [](Json& j) { j["confidence"] = "high"; }, false},
      {"token without endTime", [](Json& j) { j["tokens"][0].erase("endTime"); }, false},
      {"token time as text", [](Json& j) { j["tokens"][1]["startTime"] = "2.1"; }, false},
  });
}

TEST(TranscriptSegment, EqualityAndDuration) {
  const TranscriptSegment a = sampleSegment();
  TranscriptSegment b = a;
  b.id = Uuid::random();
  EXPECT_NE(a, b);
  // Restoring b first makes the missing token the only difference.
  b = a;
  b.tokens.pop_back();
  EXPECT_NE(a, b);
  b = a;
  // Only equal values are compared, since unequal ones are allowed to share a hash.
  EXPECT_EQ(std::hash<TranscriptSegment>{}(a), std::hash<TranscriptSegment>{}(b));
  EXPECT_EQ(a.duration(), 2.25);
  // A token ending before it starts gives a negative duration, 4.5 - 5.0 = -0.5, and is not
  // clamped to zero.
  EXPECT_EQ((TranscriptToken{"x", 5.0, 4.5}.duration()), -0.5);
}

}  // namespace
}  // namespace kelvara
