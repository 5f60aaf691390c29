/*
 * Checks how transcript text is counted by script, how those counts become a share for a language,
 * and how pieces of text are joined. A table of strings fixes the raw counts first, and the later
 * profile tests then query share() and count() by language. A local predicate combines the
 * non-whitespace total and the share with two threshold constants, so its test covers both the
 * constants and the behaviour at their edges. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "SharedModels/Text/LanguageTextUtils.h"
#include "SharedModels/Transcript/TranscriptScriptProfile.h"

namespace kelvara {
namespace {

// Expected results for one table row. The four script counts need not add up to nonWhitespace:
// "abc 123 !?" has 3 letters but 8 visible characters.
struct Counts {
  std::int64_t latin, han, kana, hangul, nonWhitespace;
};

TEST(TranscriptScriptProfile, CountsCodePoints) {
  const std::pair<const char*, Counts> cases[] = {
      {"", {0, 0, 0, 0, 0}},
      {"Hello world", {10, 0, 0, 0, 10}},
      {"\u4eca\u65e5\u306f\u30c6\u30b9\u30c8", {0, 2, 4, 0, 6}},
      {"\uc548\ub155\ud558\uc138\uc694 \u1100\u3131", {0, 0, 0, 7, 7}},  // syllables, jamo, compatibility jamo
      {"\U00020000\U0002A6DF\U0002A700", {1, 2, 0, 0, 3}},                // extension C is not han here
      {"\uf900", {1, 0, 0, 0, 1}},                                        // compatibility ideograph
      {"\uff21\uff22\uff76", {3, 0, 0, 0, 3}},                            // full-width Latin, half-width katakana
      {"abc 123 !?", {3, 0, 0, 0, 8}},
      {"\u3000\u00a0\t\n", {0, 0, 0, 0, 0}},                              // ideographic and no-break spaces
      {"e\u0301", {1, 0, 0, 0, 2}},                                       // the combining mark is not alphabetic
      {"\U0001F600\U0001F44D\U0001F3FD", {0, 0, 0, 0, 3}},               // emoji and a skin-tone modifier
      {"\u041f\u0440\u0438\u0432\u0435\u0442 \u03b1\u03b2", {8, 0, 0, 0, 8}},  // Cyrillic and Greek count as Latin
  };
  for (const auto& [text, c] : cases) {
    // Expectations do not stop the loop, so one wrong row does not hide the others; the streamed
    // text tells which row failed.
    const TranscriptScriptProfile p(text);
    EXPECT_EQ(p.latinLetters, c.latin) << text;
    EXPECT_EQ(p.hanIdeographs, c.han) << text;
    EXPECT_EQ(p.kana, c.kana) << text;
    EXPECT_EQ(p.hangul, c.hangul) << text;
    EXPECT_EQ(p.nonWhitespace, c.nonWhitespace) << text;
  }
}

TEST(TranscriptScriptProfile, SharesAndCounts) {
  // Ideographs count in full for both Chinese variants and for Japanese, so the share alone cannot
  // tell these three apart.
  const TranscriptScriptProfile kanji("\u65e5\u672c\u8a9e\u6f22\u5b57");
  EXPECT_EQ(kanji.share(ContentLanguage::chinese), 1.0);
  EXPECT_EQ(kanji.share(ContentLanguage::traditionalChinese), 1.0);
  EXPECT_EQ(kanji.share(ContentLanguage::japanese), 1.0);
  EXPECT_EQ(kanji.share(ContentLanguage::english), 0.0);

  const TranscriptScriptProfile hiragana("\u3072\u3089\u304c\u306a");
  EXPECT_EQ(hiragana.share(ContentLanguage::japanese), 1.0);
  EXPECT_EQ(hiragana.share(ContentLanguage::chinese), 0.0);

  // Digits enlarge the divisor but the space does not: 10 letters of 20 visible characters give
  // 0.5.
  const TranscriptScriptProfile mixed("abcdefghij 0123456789");
  EXPECT_EQ(mixed.share(ContentLanguage::english), 0.5);

  // One ideograph and one kana add up to 2 for Japanese.
  const TranscriptScriptProfile mixedJa("\u79c1\u306fAI");
  EXPECT_EQ(mixedJa.count(ContentLanguage::japanese), 2);
  EXPECT_EQ(mixedJa.count(ContentLanguage::english), 2);
  EXPECT_EQ(mixedJa.count(ContentLanguage::korean), 0);

  // Blank text has nothing to divide by, and the share must still be 0.0.
  EXPECT_EQ(TranscriptScriptProfile("   ").share(ContentLanguage::english), 0.0);
}

// How the Transcribe pass applies the thresholds.
bool mismatch(const TranscriptScriptProfile& p, ContentLanguage chosen) {
  return p.nonWhitespace >= SpokenLanguageHeuristics::minimumLetterCount &&
         p.share(chosen) < SpokenLanguageHeuristics::minimumScriptShare;
}

TEST(SpokenLanguageHeuristics, Thresholds) {
  EXPECT_EQ(SpokenLanguageHeuristics::minimumLetterCount, 20);
  EXPECT_EQ(SpokenLanguageHeuristics::minimumScriptShare, 0.4);
  const TranscriptScriptProfile short19("abcdefghijklmnopqrs");
  ASSERT_EQ(short19.nonWhitespace, 19);
  EXPECT_FALSE(mismatch(short19, ContentLanguage::chinese));
  // These are 25 letters without the spaces, so the length condition holds and the share alone
  // decides.
  const TranscriptScriptProfile english20("the quick brown fox jumps over");
  EXPECT_TRUE(mismatch(english20, ContentLanguage::chinese));
  EXPECT_FALSE(mismatch(english20, ContentLanguage::english));
  // 8 of 20 is exactly the threshold: it fits.
  const TranscriptScriptProfile edge("\uc548\ub155\ud558\uc138\uc694\uc5ec\ub7ec\ubd84 123456789012");
  // The total must be exactly 20, or the share below would not sit on the threshold.
  ASSERT_EQ(edge.nonWhitespace, 20);
  EXPECT_FALSE(mismatch(edge, ContentLanguage::korean));
}

TEST(LanguageTextUtils, Join) {
  using LanguageTextUtils::join;
  const std::vector<std::string> two{"\u3053\u3093", "\u306b\u3061\u306f"};
  // Japanese and both Chinese variants join without a separator, while Korean and English put a
  // space between pieces.
  EXPECT_EQ(join(two, ContentLanguage::japanese), "\u3053\u3093\u306b\u3061\u306f");
  EXPECT_EQ(join(two, ContentLanguage::chinese), "\u3053\u3093\u306b\u3061\u306f");
  EXPECT_EQ(join(two, ContentLanguage::traditionalChinese), "\u3053\u3093\u306b\u3061\u306f");
  EXPECT_EQ(join({"\uc548\ub155", "\ud558\uc138\uc694"}, ContentLanguage::korean), "\uc548\ub155 \ud558\uc138\uc694");
  EXPECT_EQ(join({"hello", "world"}, ContentLanguage::english), "hello world");
  EXPECT_EQ(join({"one"}, ContentLanguage::english), "one");
  EXPECT_EQ(join({}, ContentLanguage::korean), "");
  // An empty piece is kept, so the separators on either side of it leave two spaces.
  EXPECT_EQ(join({"a", "", "b"}, ContentLanguage::english), "a  b");
}

}  // namespace
}  // namespace kelvara
